#include "engine/method_channel.h"

#include <coroutine>

namespace lumavex::engine {

void MethodResponder::success(const Value& value) const
{
    if (!reply_.answered())
        reply_.send(encodeSuccessReply(value));
}

void MethodResponder::error(const QString& code, const QString& message, const Value& details) const
{
    if (!reply_.answered())
        reply_.send(encodeErrorReply(MethodError{code, message, details}));
}

void MethodResponder::notImplemented() const
{
    reply_.sendNotImplemented();
}

MethodChannel::MethodChannel(Messenger& messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel()
{
    if (handlerSet_)
        messenger_.setHandler(name_, {});
}

void MethodChannel::invokeMethod(const QString& method, const Value& arguments, ResultCallback onResult)
{
    Messenger::ReplyCallback onReply;
    if (onResult) {
        onReply = [onResult = std::move(onResult)](const QByteArray& reply) {
            QString why;
            std::optional<MethodResult> result = decodeReply(reply, &why);
            if (!result)
                result = MethodResult::failure(QString::fromLatin1(kMalformedReply), why);
            onResult(*result);
        };
    }
    messenger_.send(name_, encodeMethodCall(MethodCall{method, arguments}), std::move(onReply));
}

namespace {

// Suspends until the reply arrives. It lives in the awaiting coroutine's frame,
// which stays put while suspended, so the callback may point at it.
class ReplyAwaiter {
public:
    ReplyAwaiter(MethodChannel& channel, QString method, Value arguments)
        : channel_(channel), method_(std::move(method)), arguments_(std::move(arguments))
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The reply is always queued, so it cannot resume us before this returns.
        channel_.invokeMethod(method_, arguments_, [this, awaiting](const MethodResult& result) {
            result_ = result;
            awaiting.resume();
        });
    }

    MethodResult await_resume() { return std::move(result_); }

private:
    MethodChannel& channel_;
    QString method_;
    Value arguments_;
    MethodResult result_;
};

} // namespace

QCoro::Task<MethodResult> MethodChannel::call(QString method, Value arguments)
{
    co_return co_await ReplyAwaiter(*this, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        messenger_.setHandler(name_, {});
        handlerSet_ = false;
        return;
    }
    messenger_.setHandler(name_, [handler = std::move(handler)](const QByteArray& message, Reply reply) {
        QString why;
        std::optional<MethodCall> call = decodeMethodCall(message, &why);
        if (!call) {
            reply.send(encodeErrorReply(MethodError{QString::fromLatin1(kMalformedCall), why, {}}));
            return;
        }
        handler(*call, MethodResponder(std::move(reply)));
    });
    handlerSet_ = true;
}

} // namespace lumavex::engine
