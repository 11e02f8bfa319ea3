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
    std::atomic<bool> active{true};
};

void EventSink::send(const QByteArray& event) const
{
    state_->messenger.send(state_->channel, event);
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
    if (state_ && state_->active.exchange(false))
        send(encodeEndOfStream());
}

bool EventSink::isActive() const
{
    return state_ && state_->active.load();
}

struct EventChannel::Handlers {
    ListenHandler onListen;
    CancelHandler onCancel;
    // The sink of the open subscription (UI thread only).
    std::shared_ptr<EventSink::State> current;

    void closeCurrent()
    {
        if (current)
            current->active.store(false);
        current.reset();
    }
};

EventChannel::EventChannel(Messenger& messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

EventChannel::~EventChannel()
{
    if (handlers_) {
        messenger_.setHandler(name_, {});
        handlers_->closeCurrent();
    }
}

void EventChannel::setStreamHandler(ListenHandler onListen, CancelHandler onCancel)
{
    if (handlers_)
        handlers_->closeCurrent();
    if (!onListen) {
        handlers_.reset();
        messenger_.setHandler(name_, {});
        return;
    }
    handlers_ = std::make_shared<Handlers>();
    handlers_->onListen = std::move(onListen);
    handlers_->onCancel = std::move(onCancel);

    Messenger* messenger = &messenger_;
    const QString name = name_;
    std::weak_ptr<Handlers> weak = handlers_;
    messenger_.setHandler(name_, [messenger, name, weak](const QByteArray& message, Reply reply) {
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
            h->current = std::make_shared<EventSink::State>(*messenger, name);
            h->onListen(call->arguments, EventSink(h->current));
            responder.success();
        } else if (call->method == kCancel) {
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

    void fail(const MethodError& error)
    {
        if (open && onError)
            onError(error);
    }
};

EventStream::EventStream(Messenger& messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

EventStream::~EventStream()
{
    cancel();
}

bool EventStream::isListening() const
{
    return current_ && current_->open;
}

void EventStream::listen(const Value& arguments, EventCallback onEvent, ErrorCallback onError, DoneCallback onDone)
{
    cancel();
    auto sub = std::make_shared<Subscription>();
    sub->onEvent = std::move(onEvent);
    sub->onError = std::move(onError);
    sub->onDone = std::move(onDone);
    current_ = sub;
    std::weak_ptr<Subscription> weak = sub;

    // The handler goes in before "listen" is sent, so that no event the
    // program pushes from its listen handler is missed.
    messenger_.setHandler(name_, [weak](const QByteArray& message, Reply) {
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
        case Event::Kind::Error:
            s->fail(event->error);
            break;
        case Event::Kind::EndOfStream:
            s->open = false;
            if (s->onDone)
                s->onDone();
            break;
        }
    });

    const QString name = name_;
    messenger_.send(name_, encodeMethodCall(MethodCall{kListen, arguments}), [weak, name](const QByteArray& reply) {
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
            s->fail(MethodError{QString::fromLatin1(kNotImplemented),
                                QStringLiteral("no stream handler on %1").arg(name), {}});
    });
}

void EventStream::cancel(const Value& arguments)
{
    if (!current_)
        return;
    const bool wasOpen = current_->open;
    current_->open = false;
    current_.reset();
    messenger_.setHandler(name_, {});
    if (wasOpen)
        messenger_.send(name_, encodeMethodCall(MethodCall{kCancel, arguments}));
}

} // namespace lumavex::engine
