#include "engine/messenger.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace lumavex::engine {

namespace {

// Messages that find no handler; never a message's contents, which may hold
// secrets.
Q_LOGGING_CATEGORY(lcEngine, "lumavex.engine", QtWarningMsg)

// A deep copy: a QByteArray made with fromRawData, or one the sender keeps
// changing, must not reach the receiver as shared storage.
QByteArray copyOf(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QByteArray() : QByteArray(bytes.constData(), bytes.size());
}

} // namespace

namespace detail {

struct HubCore : std::enable_shared_from_this<HubCore> {
    std::mutex mutex;
    // The object on the UI thread that queued calls run on; null once the hub
    // is going away.
    QObject* context = nullptr;
    std::map<QString, Messenger::Handler> handlers[2];

    // Queues `fn` onto the UI thread. When the hub is gone, `fn` is dropped,
    // outside the lock: dropping it may drop a Reply, which posts again.
    void post(std::function<void()> fn)
    {
        std::unique_lock lock(mutex);
        if (context) {
            // Qt may drop its copy of the posted functor on this thread, after
            // the UI thread already ran it, while we still hold the lock. So
            // the callable (and whatever it captured) is moved out and dropped
            // on the UI thread when it runs; what is left here is empty.
            auto box = std::make_shared<std::function<void()>>(std::move(fn));
            QMetaObject::invokeMethod(
                context,
                [box] {
                    std::function<void()> run = std::move(*box);
                    *box = nullptr;
                    run();
                },
                Qt::QueuedConnection);
            return;
        }
        lock.unlock();
        fn = nullptr;
    }

    void setHandler(int side, const QString& channel, Messenger::Handler handler)
    {
        Messenger::Handler old;
        {
            std::lock_guard lock(mutex);
            // A hub that has gone delivers nothing: the handler is let go below.
            if (!context) {
                old = std::move(handler);
                handler = nullptr;
            }
            auto& map = handlers[side];
            auto it = map.find(channel);
            if (it != map.end()) {
                old = std::move(it->second);
                if (handler)
                    it->second = std::move(handler);
                else
                    map.erase(it);
            } else if (handler) {
                map.emplace(channel, std::move(handler));
            }
        }
        // `old` (and whatever it holds) goes away here, outside the lock.
    }

    // UI thread: hands one message to side `to`.
    void deliver(int to, const QString& channel, const QByteArray& message, Messenger::ReplyCallback onReply);
};

namespace {

class HubReply final : public ReplySink {
public:
    HubReply(std::weak_ptr<HubCore> core, Messenger::ReplyCallback onReply)
        : m_core(std::move(core)),
          m_onReply(std::move(onReply))
    {
    }

    ~HubReply() override
    {
        if (!m_done.load())
            answer(QByteArray());
    }

    void answer(const QByteArray& reply) override
    {
        if (m_done.exchange(true))
            return;
        if (!m_onReply)
            return;
        auto core = m_core.lock();
        if (!core)
            return;
        core->post([cb = std::move(m_onReply), bytes = copyOf(reply)] { cb(bytes); });
    }

    bool answered() const override { return m_done.load(); }

private:
    std::weak_ptr<HubCore> m_core;
    Messenger::ReplyCallback m_onReply;
    std::atomic<bool> m_done{false};
};

} // namespace

void HubCore::deliver(int to, const QString& channel, const QByteArray& message, Messenger::ReplyCallback onReply)
{
    Messenger::Handler handler;
    {
        std::lock_guard lock(mutex);
        auto it = handlers[to].find(channel);
        if (it != handlers[to].end())
            handler = it->second; // a copy: the handler may replace itself
    }
    Reply reply(std::make_shared<HubReply>(weak_from_this(), std::move(onReply)));
    if (!handler) {
        qCDebug(lcEngine, "no handler on channel %s; answered not-implemented", qUtf8Printable(channel));
        return; // `reply` answers not-implemented as it goes
    }
    handler(message, std::move(reply));
}

class HubEnd final : public Messenger {
public:
    HubEnd(std::shared_ptr<HubCore> core, int side) : m_core(std::move(core)), m_side(side) {}

    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override
    {
        const int to = 1 - m_side;
        // Queued calls run on the hub's context object, which goes before the
        // core does, so a plain pointer is safe in them.
        m_core->post([core = m_core.get(), to, channel, bytes = copyOf(message), cb = std::move(onReply)]() mutable {
            core->deliver(to, channel, bytes, std::move(cb));
        });
    }

    void setHandler(const QString& channel, Handler handler) override
    {
        m_core->setHandler(m_side, channel, std::move(handler));
    }

private:
    // Kept by the end, so that an end used after its hub has gone (by an
    // application object that outlives the engine) finds a closed core.
    std::shared_ptr<HubCore> m_core;
    int m_side;
};

// The ends of the hubs that have gone: an application object may still hold
// one (a stream that ends after the engine did), and what it sends then goes
// nowhere. They are small and stay until the process ends.
void retire(std::unique_ptr<HubEnd> end)
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<HubEnd>> retired;
    std::lock_guard lock(mutex);
    retired.push_back(std::move(end));
}

} // namespace detail

MessengerHub::MessengerHub() : m_core(std::make_shared<detail::HubCore>())
{
    m_core->context = new QObject();
    m_host = std::make_unique<detail::HubEnd>(m_core, 0);
    m_app = std::make_unique<detail::HubEnd>(m_core, 1);
}

MessengerHub::~MessengerHub()
{
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_core->mutex);
        context = m_core->context;
        m_core->context = nullptr;
    }
    // Deleting the context drops the calls still queued on it; the replies they
    // hold find the context gone and are dropped too.
    delete context;
    // Handlers may hold anything; let them go outside the lock.
    std::map<QString, Messenger::Handler> handlers[2];
    {
        std::lock_guard lock(m_core->mutex);
        handlers[0].swap(m_core->handlers[0]);
        handlers[1].swap(m_core->handlers[1]);
    }
    detail::retire(std::move(m_host));
    detail::retire(std::move(m_app));
}

Messenger& MessengerHub::hostEnd()
{
    return *m_host;
}

Messenger& MessengerHub::appEnd()
{
    return *m_app;
}

} // namespace lumavex::engine
