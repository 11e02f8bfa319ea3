#pragma once
// Binary messages between the program and the application.
//
// A MessengerHub has two ends, the host end (the program's side) and the app
// end (the application library's side). A message sent on one end on a named
// channel reaches the handler that the other end set for that channel, and the
// handler's reply travels back to the sender's callback.
//
// Delivery of messages and of replies is always queued onto the thread that
// owns the hub (the UI thread), even when the sender is that thread itself or
// another one: the program's capture and audio threads may send, but handlers
// and reply callbacks only ever run on the UI thread. Every message and reply is
// copied, so neither side ever sees memory the other side owns.
//
// The empty reply means "not implemented": it is what a message to a channel
// without a handler gets, and what a Reply that is dropped unanswered sends.
//
// The application library reaches its end only through the abstract Messenger
// and Reply below (virtual calls, std::function and Qt value types), so that
// the two sides share no engine code.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace lumavex::engine {

// The receiving side of one reply. Implemented by the hub.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Sends the reply; only the first answer counts. Thread-safe.
    virtual void answer(const QByteArray& reply) = 0;
    virtual bool answered() const = 0;
};

// A handler's way to answer one message. Copies share one answer: the first
// send wins, later ones are ignored, and when the last copy goes away without
// an answer, the empty (not-implemented) reply is sent so that no caller waits
// forever. Thread-safe.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::shared_ptr<ReplySink> sink) : m_sink(std::move(sink)) {}

    void send(const QByteArray& reply) const
    {
        if (m_sink)
            m_sink->answer(reply);
    }
    void sendNotImplemented() const { send(QByteArray()); }
    bool answered() const { return !m_sink || m_sink->answered(); }

private:
    std::shared_ptr<ReplySink> m_sink;
};

class Messenger {
public:
    // Runs on the UI thread with the other side's reply (empty: not implemented).
    using ReplyCallback = std::function<void(const QByteArray& reply)>;
    // Runs on the UI thread for every message that arrives on the channel.
    using Handler = std::function<void(const QByteArray& message, Reply reply)>;

    virtual ~Messenger() = default;

    // Sends `message` to the other end's handler for `channel`. Any thread may
    // call it; without a callback, the reply is dropped.
    virtual void send(const QString& channel, const QByteArray& message, ReplyCallback onReply = {}) = 0;

    // Sets (or with an empty handler removes) this end's handler for
    // `channel`, replacing an earlier one. Messages already queued see the
    // handler in place when they are delivered.
    virtual void setHandler(const QString& channel, Handler handler) = 0;
};

namespace detail {
struct HubCore;
class HubEnd;
} // namespace detail

// Owns both ends. Create it on the UI thread and destroy it there, after every
// thread that sends on it has stopped; messages and replies still queued then
// are dropped. An end stays usable after its hub has gone: what is sent on it
// then goes nowhere, and a handler set on it is let go.
class MessengerHub {
public:
    MessengerHub();
    ~MessengerHub();
    MessengerHub(const MessengerHub&) = delete;
    MessengerHub& operator=(const MessengerHub&) = delete;

    Messenger& hostEnd();
    Messenger& appEnd();

private:
    std::shared_ptr<detail::HubCore> m_core;
    std::unique_ptr<detail::HubEnd> m_host;
    std::unique_ptr<detail::HubEnd> m_app;
};

} // namespace lumavex::engine
