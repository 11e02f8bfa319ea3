/*
 * Answers the read, write and delete calls that reach the secret store's channel. The handler
 * decodes and checks each message on the thread that delivers it, then queues a job for one worker
 * thread, where the backend does the slow part and the responder sends the answer. The two threads
 * share a Work, whose mutex guards the making of the backend and the flag that ends the work.
 */
#include "plugins/secret_store/secret_store_plugin.h"

#include "plugins/secret_store/secret_store_backend.h"

#include "engine/codec.h"
#include "engine/method_channel.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>

namespace lumavex {

namespace {

using engine::MethodCall;
using engine::MethodResponder;
using engine::Value;

const QString kBadArguments = QStringLiteral("bad_arguments");
const QString kFailed = QStringLiteral("secret_store_failed");

enum class Op { Read, Write, Delete };

// What the worker thread works on. The backend is made there on first use,
// so looking for the Secret Service never holds up the UI thread; making it
// waits for nothing (the look is its first call's), so the mutex is never
// held through a bus call: the plugin's end takes it to cancel whatever call
// is under way, and must not wait seconds for that call first.
struct Work {
    std::mutex mutex;
    std::unique_ptr<SecretStoreBackend> backend;
    // Set once, by the plugin's destructor, and never cleared; a job that starts afterwards gets
    // no backend and answers with an error.
    bool stopping = false;

    SecretStoreBackend* get()
    {
        std::lock_guard lock(mutex);
        if (stopping)
            return nullptr;
        // Made under the lock, so the destructor either finds a backend to cancel or has set
        // `stopping` first and none is made.
        if (!backend)
            backend = std::make_unique<SecretStoreBackend>();
        // The pointer is used after the lock is released; it stays valid because the backend is
        // never replaced and the job holds a share of the Work.
        return backend.get();
    }
};

void carryOut(Work& work, Op op, const QString& key, const QString& value, const MethodResponder& responder)
{
    SecretStoreBackend* backend = work.get();
    if (!backend) {
        responder.error(kFailed, QStringLiteral("the secret store is closing"));
        return;
    }
    try {
        switch (op) {
        case Op::Read:
            // A missing key is answered with an empty success, while a stored empty string still
            // goes back as a string.
            if (auto v = backend->read(key))
                responder.success(*v);
            else
                responder.success();
            return;
        case Op::Write:
            backend->write(key, value);
            responder.success();
            return;
        case Op::Delete:
            backend->remove(key);
            responder.success();
            return;
        }
    } catch (const SecretStoreBackendError& e) {
        responder.error(kFailed, QString::fromUtf8(e.what()));
    }
}

class SecretStorePlugin {
public:
    SecretStorePlugin() : m_work(std::make_shared<Work>())
    {
        m_thread.setObjectName(QStringLiteral("secret store"));
        // Made without a parent, since Qt does not move an object that has one to another thread.
        // It only gives the queued jobs a thread to run on.
        m_worker = new QObject;
        m_worker->moveToThread(&m_thread);
        m_thread.start();
    }

    ~SecretStorePlugin()
    {
        {
            // The lock must be released before the wait below: a job blocked in `get()` could
            // otherwise never finish, and the wait would not end.
            std::lock_guard lock(m_work->mutex);
            m_work->stopping = true;
            if (m_work->backend)
                m_work->backend->cancel();
        }
        m_thread.quit();
        m_thread.wait();
        // Calls still queued go with it, answered not-implemented.
        delete m_worker;
    }

    void handle(const MethodCall& call, MethodResponder responder)
    {
        Op op;
        if (call.method == QLatin1String("read"))
            op = Op::Read;
        else if (call.method == QLatin1String("write"))
            op = Op::Write;
        else if (call.method == QLatin1String("delete"))
            op = Op::Delete;
        else {
            responder.notImplemented();
            return;
        }
        const Value* key = call.arguments.find(QStringLiteral("key"));
        const Value* value = call.arguments.find(QStringLiteral("value"));
        // `value` is required for a write only: {"key": "email"} alone passes for a read or delete
        // and is refused for a write.
        if (!key || !key->isString() || (op == Op::Write && (!value || !value->isString()))) {
            responder.error(kBadArguments,
                            op == Op::Write ? QStringLiteral("expected {key: string, value: string}")
                                            : QStringLiteral("expected {key: string}"));
            return;
        }
        // The job takes copies, because `call` belongs to the handler and is gone by the time the
        // worker runs.
        QMetaObject::invokeMethod(
            m_worker,
            [work = m_work, op, k = key->asString(), v = value ? value->asString() : QString(), responder] {
                carryOut(*work, op, k, v, responder);
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Work> m_work;
    QThread m_thread;
    QObject* m_worker = nullptr;
};

} // namespace

void registerSecretStorePlugin(engine::PluginRegistrar& registrar)
{
    // The handler's capture keeps the plugin alive, so dropping the handler runs the destructor,
    // which blocks until the job under way has returned.
    auto plugin = std::make_shared<SecretStorePlugin>();
    registrar.messenger().setHandler(
        QString::fromLatin1(kSecretStoreChannel), [plugin](const QByteArray& message, engine::Reply reply) {
            QString why;
            std::optional<MethodCall> call = engine::decodeMethodCall(message, &why);
            if (!call) {
                reply.send(engine::encodeErrorReply(
                    engine::MethodError{QString::fromLatin1(engine::kMalformedCall), why, {}}));
                return;
            }
            plugin->handle(*call, MethodResponder(std::move(reply)));
        });
}

} // namespace lumavex
