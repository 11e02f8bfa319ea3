// Starting and stopping music sync: the host's permission and screen calls,
// switching the "together" lights and back, the senders, the quit hook and
// the watchdog that notices when no sound arrives.
//
// Only one start runs at a time. A stop (or a close) while a start waits
// bumps the run number; the start notices when it resumes and undoes what it
// did so far instead of going on.

#include "app/core/api.h"
#include "app/sync/music_page.h"
#include "app/sync/sync_logging.h"

#include <QUrl>

#include <exception>
#include <memory>

namespace lumavex {

using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

namespace {

// An effect name from a controller, safe inside a set query.
QString queryName(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

// Awaits every task, in parallel.
QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    for (auto& t : tasks)
        co_await std::move(t);
}

QCoro::Task<> fireSet(QString host, QString query, int light)
{
    auto setting = Api::set(std::move(host), std::move(query), light);
    co_await std::move(setting);
}

// The hook cannot hold the state: a page that is gone has nothing to restore.
QCoro::Task<> runQuitHook(std::weak_ptr<MusicPageState> weak)
{
    if (auto state = weak.lock()) {
        auto quitting = state->_onQuit();
        co_await std::move(quitting);
    }
}

} // namespace

QCoro::Task<> MusicPageState::prepareLight(SyncLight* light, QString fx)
{
    const DevicePtr d = light->device;
    auto reading = Api::state(d->host, d->light);
    const std::optional<LightState> state = co_await std::move(reading);
    light->prevFx = state ? std::optional<QString>(state->fx) : std::nullopt;
    light->prevOn = state ? std::optional<bool>(state->on) : std::nullopt;
    auto setting = Api::set(d->host, QStringLiteral("fx=") + queryName(fx) + QStringLiteral("&on=1"), d->light);
    co_await std::move(setting);
}

QCoro::Task<> MusicPageState::restoreLights(std::vector<SyncLight> lights)
{
    std::vector<QCoro::Task<>> sets;
    for (const SyncLight& l : lights) {
        QString query = QStringLiteral("fx=") + queryName(l.prevFx.value_or(QStringLiteral("none")));
        if (l.prevOn == false)
            query += QStringLiteral("&on=0");
        sets.push_back(fireSet(l.device->host, query, l.device->light));
    }
    auto all = awaitAll(std::move(sets));
    co_await std::move(all);
}

QCoro::Task<> MusicPageState::_start()
{
    if (m_starting || running || m_disposed)
        co_return;
    auto keep = shared_from_this();
    m_starting = true;
    const std::uint64_t run = m_run;
    bool started = false;
    try {
        auto asking = m_mic.call(QLatin1String(channels::mic::kPermission));
        const MethodResult permission = co_await std::move(asking);
        if (overtaken(run)) {
            undoStart();
        } else if (!permission.isSuccess() || permission.value() != Value(true)) {
            errorKey = QStringLiteral("micDenied");
            refresh();
        } else {
            auto starting = together ? startTogether(run) : startAlone(run);
            started = co_await std::move(starting);
        }
    } catch (...) {
        // A sender that could not open: the start ends as if stopped, with
        // the page's own text. The exception object is not read here: under
        // GCC 12 a coroutine's catch clause can be handed one whose type no
        // longer reads (the sanitizers catch the call).
        qCWarning(lcSync, "music sync could not start sending to %s", qUtf8Printable(device->host));
        undoStart();
        if (!overtaken(run)) {
            sendError.reset();
            errorKey = QStringLiteral("m.sendFailed");
            refresh();
        }
    }
    m_starting = false;
    if (!started)
        co_return;

    // From here on nothing waits: the start cannot be overtaken any more.
    m_screen.invokeMethod(QLatin1String(channels::screen::kHideOnClose),
                          Value(ValueMap{{QLatin1String(channels::screen::kOn), true},
                                         {QLatin1String(channels::screen::kWho), channels::screen::kWhoMusic}}));
    if (m_quitHook)
        ScreenSyncEngine::quitHooks.remove(*m_quitHook);
    std::weak_ptr<MusicPageState> weak = weak_from_this();
    m_quitHook = ScreenSyncEngine::quitHooks.add([weak] { return runQuitHook(weak); });
    chunks = 0;
    heard = false;
    m_tick = 0;
    m_watchdog = m_clock.every(watchdogTick, [this] { _watchdogTick(++m_tick); });
    sendError.reset();
    m_pcm.listen(
        Value(), [this](const Value& v) { _onChunk(v); },
        [this](const engine::MethodError& e) {
            errorKey = e.code == QLatin1String("denied") ? QStringLiteral("micDenied") : QStringLiteral("micNone");
            refresh();
            _stop();
        });
    m_runTogether = together;
    running = true;
    errorKey.reset();
    refresh();
}

QCoro::Task<bool> MusicPageState::startTogether(std::uint64_t run)
{
    std::vector<SyncLight> chosen;
    for (const SyncLight& l : syncLights)
        if (l.selected)
            chosen.push_back(l);
    if (chosen.empty()) {
        errorKey = QStringLiteral("m.noneChosen");
        refresh();
        co_return false;
    }
    std::vector<QCoro::Task<>> steps;
    for (SyncLight& l : chosen)
        steps.push_back(prepareLight(&l, l.pick(chosenFx)));
    auto preparing = awaitAll(std::move(steps));
    co_await std::move(preparing);
    // Switched lights go back even when the start goes no further.
    inUse = std::move(chosen);
    if (gaveUp(run))
        co_return false;
    QStringList hosts;
    for (const SyncLight& l : inUse)
        if (!hosts.contains(l.device->host))
            hosts << l.device->host;
    audioSync = std::make_unique<AudioSyncSender>(hosts);
    auto opening = audioSync->open();
    co_await std::move(opening);
    if (gaveUp(run))
        co_return false;
    auto screenOn = m_mic.call(QLatin1String(channels::mic::kKeepScreenOn), Value(true));
    co_await std::move(screenOn);
    if (gaveUp(run))
        co_return false;
    co_return true;
}

QCoro::Task<bool> MusicPageState::startAlone(std::uint64_t run)
{
    const double kept = renderer ? renderer->brightness : 1.0;
    renderer = std::make_unique<MusicRenderer>(count, w, h);
    renderer->brightness = kept;
    if (device->count > 1) {
        auto live = Api::set(device->host, QStringLiteral("live=1"), device->light);
        co_await std::move(live);
        if (gaveUp(run))
            co_return false;
    }
    realtime = std::make_unique<RealtimeSender>(device->host);
    auto opening = realtime->open();
    co_await std::move(opening);
    if (gaveUp(run))
        co_return false;
    auto screenOn = m_mic.call(QLatin1String(channels::mic::kKeepScreenOn), Value(true));
    co_await std::move(screenOn);
    if (gaveUp(run))
        co_return false;
    co_return true;
}

void MusicPageState::undoStart()
{
    if (realtime)
        realtime->close();
    realtime.reset();
    if (audioSync)
        audioSync->close();
    audioSync.reset();
    auto restoring = _restore();
    if (m_quitHook)
        ScreenSyncEngine::quitHooks.remove(*m_quitHook);
    m_quitHook.reset();
}

void MusicPageState::_stop()
{
    // A start waiting somewhere gives up when it resumes.
    ++m_run;
    m_watchdog.reset();
    m_pcm.cancel();
    if (realtime)
        realtime->close();
    realtime.reset();
    if (audioSync)
        audioSync->close();
    audioSync.reset();
    auto restoring = _restore();
    m_mic.invokeMethod(QLatin1String(channels::mic::kKeepScreenOn), Value(false));
    m_screen.invokeMethod(QLatin1String(channels::screen::kHideOnClose),
                          Value(ValueMap{{QLatin1String(channels::screen::kOn), false},
                                         {QLatin1String(channels::screen::kWho), channels::screen::kWhoMusic}}));
    if (m_quitHook)
        ScreenSyncEngine::quitHooks.remove(*m_quitHook);
    m_quitHook.reset();
    running = false;
    refresh();
}

QCoro::Task<> MusicPageState::_restore()
{
    // Taken first, so that a second call has nothing to send.
    std::vector<SyncLight> lights = std::move(inUse);
    inUse.clear();
    return restoreLights(std::move(lights));
}

QCoro::Task<> MusicPageState::_onQuit()
{
    auto keep = shared_from_this();
    if (audioSync)
        audioSync->close();
    audioSync.reset();
    auto restoring = _restore();
    co_await std::move(restoring);
}

void MusicPageState::dispose()
{
    if (m_disposed)
        return;
    _stop();
    m_disposed = true;
}

void MusicPageState::_watchdogTick(int t)
{
    if (!shown() || !running) {
        m_watchdog.reset();
        return;
    }
    if (t >= 3 && chunks == 0) {
        errorKey = QStringLiteral("micNone");
        refresh();
    } else if (t >= 8 && !heard) {
        errorKey = QStringLiteral("micSilent");
        refresh();
    } else if (heard && errorKey == QStringLiteral("micSilent")) {
        errorKey.reset();
        refresh();
    }
}

void MusicPageState::chooseFx(const QString& fx)
{
    chosenFx = fx;
    if (running) {
        for (const SyncLight& l : inUse)
            fireSet(l.device->host, QStringLiteral("fx=") + queryName(l.pick(fx)) + QStringLiteral("&on=1"),
                    l.device->light);
    }
    refresh();
}

void MusicPageState::setBrightness(double brightness)
{
    if (!renderer)
        renderer = std::make_unique<MusicRenderer>(count, w, h);
    renderer->brightness = std::clamp(brightness, 0.1, 1.0);
}

} // namespace lumavex
