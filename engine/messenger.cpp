#include "engine/messenger.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <map>
#include <mutex>

namespace lumavex::engine {

namespace {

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
        : core_(std::move(core)), onReply_(std::move(onReply))
    {
    }

    ~HubReply() override
    {
        if (!done_.load())
            answer(QByteArray());
    }

    void answer(const QByteArray& reply) override
    {
        if (done_.exchange(true))
            return;
        if (!onReply_)
            return;
        auto core = core_.lock();
        if (!core)
            return;
        core->post([cb = std::move(onReply_), bytes = copyOf(reply)] { cb(bytes); });
    }

    bool answered() const override { return done_.load(); }

private:
    std::weak_ptr<HubCore> core_;
    Messenger::ReplyCallback onReply_;
    std::atomic<bool> done_{false};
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
    if (!handler)
        return; // `reply` answers not-implemented as it goes
    handler(message, std::move(reply));
}

class HubEnd final : public Messenger {
public:
    HubEnd(HubCore* core, int side) : core_(core), side_(side) {}

    void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override
    {
        const int to = 1 - side_;
        core_->post([core = core_, to, channel, bytes = copyOf(message), cb = std::move(onReply)]() mutable {
            core->deliver(to, channel, bytes, std::move(cb));
        });
    }

    void setHandler(const QString& channel, Handler handler) override
    {
        core_->setHandler(side_, channel, std::move(handler));
    }

private:
    // Queued calls run on the hub's context object, which goes before the core
    // does, so a plain pointer is safe in them.
    HubCore* core_;
    int side_;
};

} // namespace detail

MessengerHub::MessengerHub() : core_(std::make_shared<detail::HubCore>())
{
    core_->context = new QObject();
    host_ = std::make_unique<detail::HubEnd>(core_.get(), 0);
    app_ = std::make_unique<detail::HubEnd>(core_.get(), 1);
}

MessengerHub::~MessengerHub()
{
    QObject* context = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        context = core_->context;
        core_->context = nullptr;
    }
    // Deleting the context drops the calls still queued on it; the replies they
    // hold find the context gone and are dropped too.
    delete context;
    // Handlers may hold anything; let them go outside the lock.
    std::map<QString, Messenger::Handler> handlers[2];
    {
        std::lock_guard lock(core_->mutex);
        handlers[0].swap(core_->handlers[0]);
        handlers[1].swap(core_->handlers[1]);
    }
}

Messenger& MessengerHub::hostEnd()
{
    return *host_;
}

Messenger& MessengerHub::appEnd()
{
    return *app_;
}

} // namespace lumavex::engine
