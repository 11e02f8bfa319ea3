#pragma once
// Event streams over a named channel: the application subscribes with the
// method call "listen" and unsubscribes with "cancel"; in between, the program
// sends events (a value, an error, or the end of the stream) on the same
// channel name, which arrive in the order they were sent.

#include "engine/codec.h"
#include "engine/messenger.h"

#include <functional>
#include <memory>

namespace lumavex::engine {

// The program's handle for pushing events to one subscription. Copies share
// it. Any thread may push (the program's audio thread does). Once the stream
// has ended, or the subscription was cancelled or replaced by a newer listen,
// the sink drops whatever it is given.
class EventSink {
public:
    EventSink() = default; // sends nothing

    void success(const Value& value) const;
    void error(const QString& code, const QString& message = {}, const Value& details = {}) const;
    void endOfStream() const;
    bool isActive() const;

private:
    friend class EventChannel;
    struct State;
    explicit EventSink(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void send(const QByteArray& event) const;
    std::shared_ptr<State> m_state;
};

// The program's side of an event channel.
class EventChannel {
public:
    // Called on the UI thread for "listen", with the argument the application
    // sent and the sink of the new subscription.
    using ListenHandler = std::function<void(const Value& arguments, EventSink sink)>;
    // Called on the UI thread for "cancel".
    using CancelHandler = std::function<void(const Value& arguments)>;

    // `messenger` must outlive the channel and every sink it hands out.
    EventChannel(Messenger& messenger, QString name);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    const QString& name() const { return m_name; }

    // Both calls are answered with success (null). A listen while a
    // subscription is open does not cancel it: only the new sink delivers from
    // then on. An empty onListen removes the handler (calls are then answered
    // not-implemented).
    void setStreamHandler(ListenHandler onListen, CancelHandler onCancel = {});

private:
    struct Handlers;
    Messenger& m_messenger;
    QString m_name;
    std::shared_ptr<Handlers> m_handlers;
};

// The application's side of an event channel: one subscription at a time.
class EventStream {
public:
    using EventCallback = std::function<void(const Value& value)>;
    using ErrorCallback = std::function<void(const MethodError& error)>;
    using DoneCallback = std::function<void()>;

    // `messenger` must outlive the stream.
    EventStream(Messenger& messenger, QString name);
    // Cancels an open subscription.
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    const QString& name() const { return m_name; }

    // Subscribes (cancelling an open subscription first). Events, error events
    // and the end of the stream reach the callbacks on the UI thread. A listen
    // that the program refuses, or does not implement ("not_implemented"),
    // and an event that cannot be read ("malformed_event") reach onError too.
    // After the end of the stream the subscription is closed and onDone runs.
    void listen(const Value& arguments, EventCallback onEvent, ErrorCallback onError = {}, DoneCallback onDone = {});
    // Unsubscribes; nothing more reaches the callbacks.
    void cancel(const Value& arguments = {});
    bool isListening() const;

private:
    struct Subscription;
    Messenger& m_messenger;
    QString m_name;
    std::shared_ptr<Subscription> m_current;
};

inline constexpr const char* kNotImplemented = "not_implemented";
inline constexpr const char* kMalformedEvent = "malformed_event";

} // namespace lumavex::engine
