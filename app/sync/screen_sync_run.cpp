// Starting and stopping screen sync: one at a time, in the order asked.

#include "app/core/api.h"
#include "app/shared/http.h"
#include "app/sync/screen_sync.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace lumavex {

using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

namespace {

// Gives the gate's turn back however the operation ends.
struct GateTurn {
    // Shared ownership keeps the gate alive until the turn is given back, even if the engine is
    // destroyed during the operation.
    std::shared_ptr<SerialGate> gate;
    ~GateTurn() { gate->leave(); }
};

// The text a failed call leaves in `error`.
QString failureText(const MethodResult& result)
{
    if (result.isNotImplemented())
        return QStringLiteral("not implemented");
    // The message goes before the code, and a fixed word covers a failure that carries neither, so
    // the user is never left with an empty text.
    if (!result.errorMessage().isEmpty())
        return result.errorMessage();
    return result.errorCode().isEmpty() ? QStringLiteral("failed") : result.errorCode();
}

ValueMap hideOnClose(bool on)
{
    return ValueMap{{QLatin1String(channels::screen::kOn), Value(on)},
                    {QLatin1String(channels::screen::kWho), Value(channels::screen::kWhoScreen)}};
}

} // namespace

// A negative count adds nothing, just as its loop in ScreenLayout::zones adds no zone: t = 10 and
// r = -1 with the others 0 give 10. startNow refuses a total of 0, and _send sizes its buffer by
// this number.
int ScreenSyncEngine::placed() const
{
    // Each edge holds at most maxEdge LEDs, so the sum cannot overflow.
    return std::max(layout.t, 0) + std::max(layout.r, 0) + std::max(layout.b, 0) + std::max(layout.l, 0);
}

QCoro::Task<int> ScreenSyncEngine::pixelsOf(QString host)
{
    // A failed request gives 0, the same answer as an info object without a LED count, so callers
    // cannot tell the two apart.
    try {
        auto reading = Api::getJson(host, QStringLiteral("/json/info"));
        const Json info = co_await std::move(reading);
        const Json* leds = json::getObject(info, "leds");
        const std::int64_t count = leds ? json::getInt(*leds, "count").value_or(0) : 0;
        // Clamped while still 64 bits wide, so a huge count cannot wrap when it is narrowed to
        // int.
        co_return static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxPixels));
    } catch (const std::exception&) {
        co_return 0;
    }
}

QCoro::Task<bool> ScreenSyncEngine::start(bool external)
{
    const std::shared_ptr<SerialGate> gate = m_gate;
    co_await gate->enter();
    // Made after enter() has returned, so a turn is given back only once it has been taken.
    GateTurn turn{gate};
    QPointer<ScreenSyncEngine> self(this);
    auto starting = startNow(external);
    const bool started = co_await std::move(starting);
    co_return self&& started;
}

QCoro::Task<> ScreenSyncEngine::stop()
{
    const std::shared_ptr<SerialGate> gate = m_gate;
    co_await gate->enter();
    GateTurn turn{gate};
    auto stopping = stopNow();
    co_await std::move(stopping);
}

QCoro::Task<bool> ScreenSyncEngine::startNow(bool externalMode)
{
    // Turns null when the engine is destroyed. It is tested after each await below, before a
    // member is touched again.
    QPointer<ScreenSyncEngine> self(this);
    // A refused start returns before the stop below, so a sync that is already running carries on.
    if (!host || placed() == 0)
        co_return false;
    if (running) {
        // The caller already holds the gate's turn, so this uses stopNow directly; stop() would
        // queue for a turn of its own.
        auto stopping = stopNow();
        co_await std::move(stopping);
        if (!self)
            co_return false;
    }

    // tickCapture and setScreen remember this number before they wait, and ignore an answer when
    // it has changed meanwhile.
    ++m_run;
    zones = layout.zones();
    smoothState.reset();
    seq = 0;
    pendingFrame.reset();
    lastColors.reset();
    // Set after stopNow, which reads the old mode to decide whether there is a capture to stop.
    external = externalMode;
    sendError.reset();
    lastSendFailed = false;
    // tickCapture leaves this flag set when it drops an answer of an earlier run. Without clearing
    // it here, the new run would never ask for a picture.
    frameInFlight = false;
    // Send failures are timed from here, so a new run gets the full sendErrorAfter before the
    // first one is shown.
    lastSendAt = m_clock->now();
    m_target.reset();
    m_settled = true;

    sender = std::make_unique<RealtimeSender>(*host);
    // Carried out of the try block because the cleanup below awaits a call, and C++ does not allow
    // co_await in a catch handler.
    std::optional<QString> failure;
    bool captureStarted = false;
    try {
        auto opening = sender->open();
        co_await std::move(opening);
        if (!self)
            co_return false;
        if (!external) {
            const ValueMap args{{QLatin1String(channels::screen::kFps), Value(kFps)},
                                {QLatin1String(channels::screen::kScreen), Value(screen)}};
            auto asking = channel().call(QLatin1String(channels::screen::kStart), Value(args));
            const MethodResult started = co_await std::move(asking);
            if (!self)
                co_return false;
            if (!started.isSuccess()) {
                failure = failureText(started);
            } else {
                // Set before the hide-on-close call, so that a failure there still stops the
                // capture that has begun.
                captureStarted = true;
                auto hiding = channel().call(QLatin1String(channels::screen::kHideOnClose), Value(hideOnClose(true)));
                const MethodResult hidden = co_await std::move(hiding);
                if (!self)
                    co_return false;
                if (!hidden.isSuccess())
                    failure = failureText(hidden);
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        failure = QString::fromUtf8(e.what());
    }

    if (failure) {
        // Nothing of the failed start is left behind: its socket, and the
        // capture if the program had begun one.
        if (sender) {
            sender->close();
            sender.reset();
        }
        if (captureStarted) {
            auto stopping = channel().call(QLatin1String(channels::screen::kStop));
            co_await std::move(stopping);
            if (!self)
                co_return false;
        }
        error = *failure;
        emit changed();
        co_return false;
    }

    // Until now pushFrame has dropped its pictures and no timer has run, so no tick can see a
    // half-started sync.
    running = true;
    error.reset();
    timer = m_clock->every(timing.tick, [this] { onTimer(); });
    emit changed();
    co_return true;
}

QCoro::Task<> ScreenSyncEngine::stopNow()
{
    QPointer<ScreenSyncEngine> self(this);
    timer.reset();
    if (!running)
        co_return;
    // Cleared before the first await, so a tick that resumes during the stop sees that the run is
    // over and sends nothing.
    running = false;
    // Answers still on their way belong to the run that ends here.
    ++m_run;
    if (!external) {
        auto stopping = channel().call(QLatin1String(channels::screen::kStop));
        const MethodResult stopped = co_await std::move(stopping);
        if (!self)
            co_return;
        // Hide-on-close is switched off only after the capture has confirmed its stop.
        if (stopped.isSuccess()) {
            auto showing = channel().call(QLatin1String(channels::screen::kHideOnClose), Value(hideOnClose(false)));
            co_await std::move(showing);
            if (!self)
                co_return;
        }
    }
    // Closed before the request below, so no colour packet of this run is sent after the
    // controller was told to leave realtime mode.
    if (sender) {
        sender->close();
        sender.reset();
    }
    if (host) {
        auto posting = postLiveOff(*host);
        co_await std::move(posting);
        if (!self)
            co_return;
    }
    emit changed();
}

QCoro::Task<> ScreenSyncEngine::postLiveOff(QString target)
{
    // The controller leaves realtime mode at once instead of after the
    // packets' own time-out. The answer is not read.
    const std::optional<QUrl> url = Api::url(target, QStringLiteral("/json/state"));
    if (!url)
        co_return;
    http::Request request;
    request.method = "POST";
    request.url = *url;
    request.header("Content-Type", "application/json");
    request.body = QByteArrayLiteral(R"({"live":false})");
    request.maxBodyBytes = 64 * 1024;
    try {
        // The time limit also bounds how long a silent controller can hold the gate's turn and
        // delay the next start.
        auto sending = http::send(std::move(request), timing.liveOffTimeout);
        co_await std::move(sending);
    } catch (const std::exception&) {
        // A controller that does not answer drops out of realtime mode by itself.
    }
}

} // namespace lumavex
