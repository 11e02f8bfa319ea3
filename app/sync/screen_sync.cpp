#include "app/sync/screen_sync.h"

#include "app/core/l10n.h"
#include "app/platform/host_messenger.h"
#include "app/platform/settings_store.h"
#include "app/shared/clock_sleep.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace lumavex {

using engine::MethodCall;
using engine::MethodResponder;
using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

QuitHooks ScreenSyncEngine::quitHooks;

QuitHooks::Id QuitHooks::add(Hook hook)
{
    const Id id = m_next++;
    m_hooks.emplace_back(id, std::move(hook));
    return id;
}

void QuitHooks::remove(Id id)
{
    std::erase_if(m_hooks, [id](const auto& entry) { return entry.first == id; });
}

std::vector<QuitHooks::Hook> QuitHooks::copy() const
{
    std::vector<Hook> out;
    out.reserve(m_hooks.size());
    for (const auto& entry : m_hooks)
        out.push_back(entry.second);
    return out;
}

bool SerialGate::Entry::await_ready()
{
    if (gate.m_busy)
        return false;
    gate.m_busy = true;
    return true;
}

void SerialGate::leave()
{
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    // The turn passes straight on; the next one resumes from the event loop,
    // not inside the coroutine that is leaving.
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

namespace {

// One answer to "quitting", shared by the hooks still running and the time limit.
struct QuitRun {
    MethodResponder responder;
    std::size_t left = 0;
    std::unique_ptr<ClockTimer> limit;

    void finish() const
    {
        if (!responder.answered())
            responder.success(Value());
    }
};

QCoro::Task<> runHook(QuitHooks::Hook hook, std::shared_ptr<QuitRun> run)
{
    try {
        auto running = hook();
        co_await std::move(running);
    } catch (...) {
        // A hook that fails must not keep the program from closing.
    }
    if (--run->left == 0)
        run->finish();
}

} // namespace

ScreenSyncEngine& ScreenSyncEngine::instance()
{
    // Never destroyed: a running sync outlives every screen, and the handler
    // must answer "quitting" until the very end.
    static ScreenSyncEngine* engine = new ScreenSyncEngine();
    return *engine;
}

ScreenSyncEngine::ScreenSyncEngine(engine::Messenger* messenger, SettingsStore* settings, Clock* clock, QObject* parent)
    : QObject(parent),
      m_messenger(messenger),
      m_settings(settings),
      m_clock(clock ? clock : &Clock::system())
{
}

ScreenSyncEngine::~ScreenSyncEngine() = default;

engine::Messenger& ScreenSyncEngine::messenger() const
{
    return m_messenger ? *m_messenger : hostMessenger();
}

engine::MethodChannel& ScreenSyncEngine::channel()
{
    if (!m_channel)
        m_channel =
            std::make_unique<engine::MethodChannel>(messenger(), QString::fromLatin1(channels::screen::kChannel));
    return *m_channel;
}

SettingsStore& ScreenSyncEngine::settings() const
{
    return m_settings ? *m_settings : SettingsStore::instance();
}

QCoro::Task<> ScreenSyncEngine::sleep(std::chrono::milliseconds duration)
{
    auto waiting = sleepOn(*m_clock, duration);
    co_await std::move(waiting);
}

void ScreenSyncEngine::installHandler()
{
    channel().setMethodCallHandler([this](const MethodCall& call, MethodResponder responder) {
        if (call.method == QLatin1String(channels::screen::kQuitting))
            _quitting(std::move(responder));
        else
            responder.success(Value());
    });
}

void ScreenSyncEngine::_quitting(MethodResponder responder)
{
    std::vector<QuitHooks::Hook> work = quitHooks.copy();
    if (running) {
        QPointer<ScreenSyncEngine> self(this);
        work.push_back([self]() -> QCoro::Task<> {
            if (self)
                co_await self->stop();
        });
    }
    auto run = std::make_shared<QuitRun>();
    run->responder = std::move(responder);
    run->left = work.size();
    if (work.empty()) {
        run->finish();
        return;
    }
    run->limit = m_clock->after(timing.quitWait, [weak = std::weak_ptr<QuitRun>(run)] {
        if (auto r = weak.lock())
            r->finish();
    });
    // All together: each runs up to its first wait here.
    for (const auto& hook : work)
        runHook(hook, run);
}

QCoro::Task<> ScreenSyncEngine::initWindows()
{
    try {
        installHandler();
        const QLocale locale = systemLocale();
        const ValueMap tray{
            {QLatin1String(channels::screen::kOpen), trLocale(locale, QStringLiteral("ss.trayOpen"))},
            {QLatin1String(channels::screen::kQuit), trLocale(locale, QStringLiteral("ss.trayQuit"))},
            {QLatin1String(channels::screen::kTip), QStringLiteral("LUMAVEX")},
        };
        // Calls made outside the co_await expressions: GCC 12 may destroy a
        // by-value argument's temporary there twice.
        auto sending = channel().call(QLatin1String(channels::screen::kTray), Value(tray));
        const MethodResult sent = co_await std::move(sending);
        if (!sent.isSuccess())
            co_return;
        auto asking = channel().call(QLatin1String(channels::screen::kLaunchedHidden));
        const MethodResult hidden = co_await std::move(asking);
        if (!hidden.isSuccess() || hidden.value() != Value(true))
            co_return;
        m_launchedHidden = true;
    } catch (const std::exception&) {
        // Nothing here may stop the application.
        co_return;
    }
    auto starting = hiddenStart();
    co_await std::move(starting);
}

QCoro::Task<> ScreenSyncEngine::hiddenStart()
{
    QPointer<ScreenSyncEngine> self(this);
    const std::optional<QString> autoHost = settings().getString(QStringLiteral("screen_auto_host"));
    if (!autoHost)
        co_return;
    // Kept with the choice; nothing here shows it.
    (void)settings().getString(QStringLiteral("screen_auto_title"));
    const QString target = *autoHost;
    // A controller that is still booting or joining the network answers no
    // LED count, or 0 or 1: it is asked again for a few minutes.
    for (int attempt = 0; attempt < timing.hiddenTries && !running; ++attempt) {
        auto counting = pixelsOf(target);
        const int count = co_await std::move(counting);
        if (!self)
            co_return;
        if (count > 1 && !running) {
            auto loading = load(target, count);
            co_await std::move(loading);
            if (!self)
                co_return;
            auto starting = start();
            const bool started = co_await std::move(starting);
            if (!self || started)
                co_return;
        }
        if (running || attempt + 1 >= timing.hiddenTries)
            break;
        auto waiting = sleep(timing.hiddenRetry);
        co_await std::move(waiting);
        if (!self)
            co_return;
    }
}

} // namespace lumavex
