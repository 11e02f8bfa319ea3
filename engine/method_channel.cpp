/*
 * Turns method calls into messages on one named channel and replies back into results. An outgoing
 * call is encoded and sent through the messenger, and its reply is decoded before the result
 * callback runs; the coroutine form takes the same path. An incoming message is decoded first, and
 * the handler then gets a responder wrapped around that message's reply.
 */
#include "engine/method_channel.h"

#include <coroutine>

namespace lumavex::engine {

void MethodResponder::success(const Value& value) const
{
    // The check only spares encoding a late answer: two threads can both pass it, and the reply's
    // sink then decides which one counts.
    if (!m_reply.answered())
        m_reply.send(encodeSuccessReply(value));
}

void MethodResponder::error(const QString& code, const QString& message, const Value& details) const
{
    if (!m_reply.answered())
        m_reply.send(encodeErrorReply(MethodError{code, message, details}));
}

void MethodResponder::notImplemented() const
{
    m_reply.sendNotImplemented();
}

MethodChannel::MethodChannel(Messenger& messenger, QString name) : m_messenger(messenger), m_name(std::move(name)) {}

MethodChannel::~MethodChannel()
{
    // A channel that set no handler must not clear the one another channel object of the same name
    // set on this messenger.
    if (m_handlerSet)
        m_messenger.setHandler(m_name, {});
}

void MethodChannel::invokeMethod(const QString& method, const Value& arguments, ResultCallback onResult)
{
    Messenger::ReplyCallback onReply;
    if (onResult) {
        // Captures the callback but not the channel, so a reply may still arrive after the channel
        // is destroyed.
        onReply = [onResult = std::move(onResult)](const QByteArray& reply) {
            QString why;
            std::optional<MethodResult> result = decodeReply(reply, &why);
            if (!result)
                result = MethodResult::failure(QString::fromLatin1(kMalformedReply), why);
            onResult(*result);
        };
    }
    m_messenger.send(m_name, encodeMethodCall(MethodCall{method, arguments}), std::move(onReply));
}

namespace {

// Suspends until the reply arrives. It lives in the awaiting coroutine's frame,
// which stays put while suspended, so the callback may point at it.
class ReplyAwaiter {
public:
    ReplyAwaiter(MethodChannel& channel, QString method, Value arguments)
        : m_channel(channel),
          m_method(std::move(method)),
          m_arguments(std::move(arguments))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The reply is always queued, so it cannot resume us before this returns.
        m_channel.invokeMethod(m_method, m_arguments, [this, awaiting](const MethodResult& result) {
            // Stored before resuming, because await_resume moves it out. Resuming may also run the
            // coroutine to its end and free the frame holding this awaiter, so nothing here may
            // touch a member afterwards.
            m_result = result;
            awaiting.resume();
        });
    }

    MethodResult await_resume() { return std::move(m_result); }

private:
    MethodChannel& m_channel;
    QString m_method;
    Value m_arguments;
    MethodResult m_result;
};

} // namespace

QCoro::Task<MethodResult> MethodChannel::call(QString method, Value arguments)
{
    co_return co_await ReplyAwaiter(*this, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        m_messenger.setHandler(m_name, {});
        m_handlerSet = false;
        return;
    }
    m_messenger.setHandler(m_name, [handler = std::move(handler)](const QByteArray& message, Reply reply) {
        QString why;
        std::optional<MethodCall> call = decodeMethodCall(message, &why);
        if (!call) {
            reply.send(encodeErrorReply(MethodError{QString::fromLatin1(kMalformedCall), why, {}}));
            return;
        }
        handler(*call, MethodResponder(std::move(reply)));
    });
    m_handlerSet = true;
}

} // namespace lumavex::engine
