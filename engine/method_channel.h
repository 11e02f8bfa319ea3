#pragma once
// Method calls over a named channel: a method name and one argument value in,
// one result out (a value, an error or not-implemented).
//
// Either end may call and either end may answer; the same channel name may
// carry calls both ways (the program's "quitting" goes to the application on
// the channel the application calls the program on).

#include "engine/codec.h"
#include "engine/messenger.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace lumavex::engine {

// Answers one method call. Copies share one answer: the first one counts, and
// a call whose responders all go away unanswered is answered not-implemented.
// Any thread may answer; the caller still sees the result on the UI thread.
class MethodResponder {
public:
    MethodResponder() = default;
    explicit MethodResponder(Reply reply) : m_reply(std::move(reply)) {}

    void success(const Value& value = {}) const;
    void error(const QString& code, const QString& message = {}, const Value& details = {}) const;
    void notImplemented() const;
    bool answered() const { return m_reply.answered(); }

private:
    Reply m_reply;
};

class MethodChannel {
public:
    using ResultCallback = std::function<void(const MethodResult& result)>;
    using CallHandler = std::function<void(const MethodCall& call, MethodResponder responder)>;

    // `messenger` must outlive the channel.
    MethodChannel(Messenger& messenger, QString name);
    // Removes the call handler this channel set.
    ~MethodChannel();
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return m_name; }

    // Calls `method` on the other end; `onResult` runs on the UI thread. A reply
    // that cannot be read arrives as the error "malformed_reply". Any thread may
    // call.
    void invokeMethod(const QString& method, const Value& arguments = {}, ResultCallback onResult = {});

    // The same as a coroutine. The awaiting coroutine resumes on the UI thread.
    QCoro::Task<MethodResult> call(QString method, Value arguments = {});

    // Handles calls from the other end (UI thread). A call that cannot be read
    // is answered with the error "malformed_call" and never reaches `handler`.
    // An empty handler removes it: calls are then answered not-implemented.
    void setMethodCallHandler(CallHandler handler);

private:
    Messenger& m_messenger;
    QString m_name;
    bool m_handlerSet = false;
};

// Error codes the engine itself answers with.
inline constexpr const char* kMalformedCall = "malformed_call";
inline constexpr const char* kMalformedReply = "malformed_reply";

} // namespace lumavex::engine
