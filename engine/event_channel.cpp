/*
 * Carries event streams over a messenger, with the program's half first and the application's half
 * second. Listening installs a message handler and sends a method call; the program's handler
 * answers it by opening a fresh sink state and passing the sink to the listen callback. Events
 * then travel back on the same channel name and are decoded into the subscription's callbacks.
 * Each half keeps one current shared object, which its messenger callbacks hold only weakly, and a
 * flag in that object silences whatever arrives or is pushed after closing.
 */
#include "engine/event_channel.h"

#include "engine/method_channel.h"

#include <atomic>

namespace lumavex::engine {

namespace {

const QString kListen = QStringLiteral("listen");
const QString kCancel = QStringLiteral("cancel");

} // namespace

// --- Program side ----------------------------------------------------------

struct EventSink::State {
    State(Messenger& m, QString c) : messenger(m), channel(std::move(c)) {}
    Messenger& messenger;
    const QString channel;
    // Atomic because sinks may push from other threads while the UI thread closes the
    // subscription.
    std::atomic<bool> active{true};
};

void EventSink::send(const QByteArray& event) const
{
    m_state->messenger.send(m_state->channel, event);
}

void EventSink::success(const Value& value) const
{
    if (isActive())
        send(encodeDataEvent(value));
}

void EventSink::error(const QString& code, const QString& message, const Value& details) const
{
    if (isActive())
        send(encodeErrorEvent(MethodError{code, message, details}));
}

void EventSink::endOfStream() const
{
    // The exchange lets just one caller see true, so two threads ending the stream together send
    // one end event, and a sink already closed by a cancel sends none.
    if (m_state && m_state->active.exchange(false))
        send(encodeEndOfStream());
}

bool EventSink::isActive() const
{
    return m_state && m_state->active.load();
}

struct EventChannel::Handlers {
    ListenHandler onListen;
    CancelHandler onCancel;
    // The sink of the open subscription (UI thread only).
    std::shared_ptr<EventSink::State> current;

    // Clearing the flag must come before dropping the pointer: copies of the sink keep the state
    // alive, and the flag is how they learn that it is closed.
    void closeCurrent()
    {
        if (current)
            current->active.store(false);
        current.reset();
    }
};

EventChannel::EventChannel(Messenger& messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) {}

EventChannel::~EventChannel()
{
    // A channel that has no stream handler leaves the name alone, since clearing it could remove a
    // handler that someone else set there.
    if (m_handlers) {
        m_messenger.setHandler(m_name, {});
        m_handlers->closeCurrent();
    }
}

void EventChannel::setStreamHandler(ListenHandler onListen, CancelHandler onCancel)
{
    if (m_handlers)
        m_handlers->closeCurrent();
    if (!onListen) {
        m_handlers.reset();
        m_messenger.setHandler(m_name, {});
        return;
    }
    m_handlers = std::make_shared<Handlers>();
    m_handlers->onListen = std::move(onListen);
    m_handlers->onCancel = std::move(onCancel);

    Messenger* messenger = &m_messenger;
    const QString name = m_name;
    // Held weakly so that the messenger's copy of the callback does not keep replaced handlers
    // alive.
    std::weak_ptr<Handlers> weak = m_handlers;
    m_messenger.setHandler(m_name, [messenger, name, weak](const QByteArray& message, Reply reply) {
        std::shared_ptr<Handlers> h = weak.lock();
        if (!h)
            return; // replaced meanwhile: `reply` answers not-implemented
        QString why;
        std::optional<MethodCall> call = decodeMethodCall(message, &why);
        MethodResponder responder(std::move(reply));
        if (!call) {
            responder.error(QString::fromLatin1(kMalformedCall), why);
            return;
        }
        if (call->method == kListen) {
            h->closeCurrent();
            // The state is current and active before onListen runs, so events pushed from inside
            // it go out, ahead of the success reply.
            h->current = std::make_shared<EventSink::State>(*messenger, name);
            h->onListen(call->arguments, EventSink(h->current));
            responder.success();
        } else if (call->method == kCancel) {
            // Closed first, so anything onCancel still pushes into the old sink is dropped.
            h->closeCurrent();
            if (h->onCancel)
                h->onCancel(call->arguments);
            responder.success();
        } else {
            responder.notImplemented();
        }
    });
}

// --- Application side ------------------------------------------------------

struct EventStream::Subscription {
    EventCallback onEvent;
    ErrorCallback onError;
    DoneCallback onDone;
    bool open = true;

    // Reports without closing: after an error event, later data events still reach onEvent.
    void fail(const MethodError& error)
    {
        if (open && onError)
            onError(error);
    }
};

EventStream::EventStream(Messenger& messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) {}

EventStream::~EventStream()
{
    cancel();
}

bool EventStream::isListening() const
{
    return m_current && m_current->open;
}

void EventStream::listen(const Value& arguments, EventCallback onEvent, ErrorCallback onError, DoneCallback onDone)
{
    cancel();
    auto sub = std::make_shared<Subscription>();
    sub->onEvent = std::move(onEvent);
    sub->onError = std::move(onError);
    sub->onDone = std::move(onDone);
    m_current = sub;
    std::weak_ptr<Subscription> weak = sub;

    // The handler goes in before "listen" is sent, so that no event the
    // program pushes from its listen handler is missed.
    m_messenger.setHandler(m_name, [weak](const QByteArray& message, Reply) {
        // The locked pointer keeps the callbacks alive while one runs, even if it calls cancel or
        // listen on this stream.
        std::shared_ptr<Subscription> s = weak.lock();
        if (!s || !s->open)
            return;
        QString why;
        std::optional<Event> event = decodeEvent(message, &why);
        if (!event) {
            s->fail(MethodError{QString::fromLatin1(kMalformedEvent), why, {}});
            return;
        }
        switch (event->kind) {
        case Event::Kind::Data:
            if (s->onEvent)
                s->onEvent(event->value);
            break;
        case Event::Kind::Error: s->fail(event->error); break;
        case Event::Kind::EndOfStream:
            // Closed before onDone, so a callback that listens again sends no "cancel" for the
            // stream that has just ended.
            s->open = false;
            if (s->onDone)
                s->onDone();
            break;
        }
    });

    const QString name = m_name;
    m_messenger.send(m_name, encodeMethodCall(MethodCall{kListen, arguments}), [weak, name](const QByteArray& reply) {
        std::shared_ptr<Subscription> s = weak.lock();
        if (!s)
            return;
        QString why;
        std::optional<MethodResult> result = decodeReply(reply, &why);
        if (!result)
            s->fail(MethodError{QString::fromLatin1(kMalformedReply), why, {}});
        else if (result->isError())
            s->fail(result->error());
        else if (result->isNotImplemented())
            s->fail(MethodError{
                QString::fromLatin1(kNotImplemented), QStringLiteral("no stream handler on %1").arg(name), {}});
    });
}

void EventStream::cancel(const Value& arguments)
{
    if (!m_current)
        return;
    const bool wasOpen = m_current->open;
    // The flag is needed beside the reset, because a running callback may still hold the
    // subscription.
    m_current->open = false;
    m_current.reset();
    m_messenger.setHandler(m_name, {});
    if (wasOpen)
        m_messenger.send(m_name, encodeMethodCall(MethodCall{kCancel, arguments}));
}

} // namespace lumavex::engine
