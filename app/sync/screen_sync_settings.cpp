// What screen sync keeps per controller and globally, the program's list of
// screens, and the choice to start with the system.

#include "app/platform/settings_store.h"
#include "app/sync/screen_sync.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace lumavex {

using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

namespace {

// Layout and screen are kept per controller by adding the host to the key: host "desk" reads
// screen_layout_desk. The smoothing and saturation keys below carry no host, so all controllers
// share them.
QString layoutKey(const QString& host)
{
    return QStringLiteral("screen_layout_") + host;
}

QString monitorKey(const QString& host)
{
    return QStringLiteral("screen_monitor_") + host;
}

const QString kSmoothKey = QStringLiteral("screen_smooth_ms");
const QString kSaturationKey = QStringLiteral("screen_saturation");
// There is a single host and title pair, so switching autostart on for one controller replaces the
// one stored before.
const QString kAutoHostKey = QStringLiteral("screen_auto_host");
const QString kAutoTitleKey = QStringLiteral("screen_auto_title");

// The stored layout, or none when it is absent or does not read (the engine
// writes it itself, so anything else came from elsewhere).
std::optional<ScreenLayout> storedLayout(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const std::optional<Json> doc = json::parse(text->toUtf8());
    if (!doc)
        return std::nullopt;
    // One key of the wrong kind makes fromJson throw, so the whole layout is dropped and load uses
    // its default instead of a half-read one.
    try {
        return ScreenLayout::fromJson(*doc);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<> ScreenSyncEngine::load(QString target, int count)
{
    SettingsStore& store = settings();
    const int leds = std::clamp(count, 0, kMaxPixels);
    if (std::optional<ScreenLayout> stored = storedLayout(store.getString(layoutKey(target)))) {
        layout = *stored;
    } else {
        // Without a stored layout all LEDs go on the top edge, up to the edge limit: 120 LEDs give
        // t = 120 and leave the other three edges at 0.
        layout = ScreenLayout();
        layout.t = std::min(leds, ScreenLayout::maxEdge);
    }
    smoothMs = store.getDouble(kSmoothKey).value_or(kDefaultSmoothMs);
    saturation = store.getDouble(kSaturationKey).value_or(kDefaultSaturation);
    screen = store.getString(monitorKey(target)).value_or(QString());
    // startNow and save do nothing while host is unset; it is filled in after the values they
    // would use.
    host = target;
    pixels = leds;
    emit changed();
    co_return;
}

QCoro::Task<> ScreenSyncEngine::save()
{
    if (!host)
        co_return;
    SettingsStore& store = settings();
    store.setString(layoutKey(*host), qstr(json::dump(layout.toJson())));
    store.setDouble(kSmoothKey, smoothMs);
    store.setDouble(kSaturationKey, saturation);
    // No chosen screen is stored as an absent key, which load reads back as an empty id.
    if (screen.isEmpty())
        store.remove(monitorKey(*host));
    else
        store.setString(monitorKey(*host), screen);
    co_return;
}

// Has to run after a change to layout during a sync, because the ticks read the stored zones and
// not the layout itself.
void ScreenSyncEngine::relayout()
{
    zones = layout.zones();
    // The smoothing state and the target hold one entry per colour byte of the old zones. Kept,
    // they would ease an LED from a colour that belonged to another position.
    smoothState.reset();
    m_target.reset();
    m_settled = true;
    // A still picture sends no new frame by itself: asking from the start
    // again brings the newest one, read with the new zones.
    if (running && !external)
        seq = 0;
}

QCoro::Task<> ScreenSyncEngine::setScreen(QString id)
{
    QPointer<ScreenSyncEngine> self(this);
    screen = id;
    emit changed();
    auto saving = save();
    co_await std::move(saving);
    // Only a capture of the program's switches over; pictures pushed from
    // inside the app have no capture to move.
    if (!self || !running || external)
        co_return;
    // A stop or restart during the call below changes m_run. The answer then belongs to a finished
    // run and must not reset the new run's state.
    const std::uint64_t run = m_run;
    const ValueMap args{{QLatin1String(channels::screen::kFps), Value(kFps)},
                        {QLatin1String(channels::screen::kScreen), Value(id)}};
    auto asking = channel().call(QLatin1String(channels::screen::kStart), Value(args));
    const MethodResult result = co_await std::move(asking);
    if (self && result.isSuccess() && running && run == m_run) {
        // The next picture shows the new screen's colours at once instead of fading over from the
        // old screen's.
        smoothState.reset();
        m_target.reset();
        m_settled = true;
    }
}

QCoro::Task<> ScreenSyncEngine::loadScreens()
{
    QPointer<ScreenSyncEngine> self(this);
    auto asking = channel().call(QLatin1String(channels::screen::kScreens));
    const MethodResult result = co_await std::move(asking);
    if (!self)
        co_return;
    std::vector<Monitor> list;
    // A failed call or an answer that is no list leaves the list empty, and that replaces the
    // screens known before.
    if (result.isSuccess() && result.value().isList()) {
        for (const Value& entry : result.value().asList()) {
            std::optional<Monitor> m = Monitor::fromMap(entry);
            if (!m) {
                // One unreadable entry voids the whole answer: two good entries followed by a bad
                // one give no screens, not two.
                list.clear();
                break;
            }
            list.push_back(std::move(*m));
        }
    }
    screens = std::move(list);
    emit changed();
}

// Separate passes make an exact match win over list order. With A as primary and B second, a
// stored B gives B, while an id that is no longer listed gives A. With no primary the first screen
// is taken, and an empty list gives none.
std::optional<Monitor> ScreenSyncEngine::currentScreen() const
{
    for (const Monitor& m : screens)
        if (m.id == screen)
            return m;
    for (const Monitor& m : screens)
        if (m.primary)
            return m;
    if (!screens.empty())
        return screens.front();
    return std::nullopt;
}

QCoro::Task<bool> ScreenSyncEngine::autostartFor(QString target)
{
    QPointer<ScreenSyncEngine> self(this);
    // Checked first, so the program is not asked when autostart is stored for another controller
    // or for none.
    if (settings().getString(kAutoHostKey) != target)
        co_return false;
    auto asking = channel().call(QLatin1String(channels::screen::kAutostart));
    const MethodResult result = co_await std::move(asking);
    // The stored host alone is not enough: the program has to report that autostart is on as well.
    co_return self&& result.isSuccess() && result.value() == Value(true);
}

QCoro::Task<bool> ScreenSyncEngine::setAutostart(QString target, QString title, bool on)
{
    QPointer<ScreenSyncEngine> self(this);
    auto asking = channel().call(QLatin1String(channels::screen::kSetAutostart),
                                 Value(ValueMap{{QLatin1String(channels::screen::kOn), Value(on)}}));
    const MethodResult result = co_await std::move(asking);
    // The settings change only after the program has answered true, so a refused or failed request
    // leaves the stored pair as it was.
    if (!self || !result.isSuccess() || result.value() != Value(true))
        co_return false;
    SettingsStore& store = settings();
    if (on) {
        store.setString(kAutoHostKey, target);
        store.setString(kAutoTitleKey, title);
    } else {
        store.remove(kAutoHostKey);
        store.remove(kAutoTitleKey);
    }
    co_return true;
}

} // namespace lumavex
