// The music page's state: what it finds out about the light when the page
// opens (LED layout, realtime switch, the lights with sound effects) and the
// effect each light runs for the chosen one.

#include "app/core/api.h"
#include "app/platform/host_messenger.h"
#include "app/sync/music_page.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// What a light runs when it lacks the chosen effect, tried in order.
const QHash<QString, QStringList>& substitutes()
{
    // A light's list is tried from left to right and not followed further, so snd_ripple names
    // snd_flash itself instead of relying on the snd_beat_color entry. snd_flash, snd_breathe and
    // snd_bass have no entry; pick() goes straight to its general fallbacks for them.
    static const QHash<QString, QStringList> table{
        {QStringLiteral("snd_level"), {QStringLiteral("snd_breathe")}},
        {QStringLiteral("snd_spectrum"), {QStringLiteral("snd_pitch"), QStringLiteral("snd_breathe")}},
        {QStringLiteral("snd_ripple"), {QStringLiteral("snd_beat_color"), QStringLiteral("snd_flash")}},
        {QStringLiteral("snd_beat_color"), {QStringLiteral("snd_flash")}},
        {QStringLiteral("snd_pitch"), {QStringLiteral("snd_breathe")}},
    };
    return table;
}

// A member that must be of one kind when present: another kind ends the probe.
std::optional<std::int64_t> intMember(const Json& object, std::string_view key)
{
    return json::readInt(object, key);
}

} // namespace

// The order matters to the page: it makes one chip per name in this order and later matches chips
// to names by index.
const QStringList& MusicPageState::soundEffects()
{
    static const QStringList names{
        QStringLiteral("snd_beat_color"), QStringLiteral("snd_flash"), QStringLiteral("snd_ripple"),
        QStringLiteral("snd_spectrum"),   QStringLiteral("snd_level"), QStringLiteral("snd_breathe"),
        QStringLiteral("snd_pitch"),      QStringLiteral("snd_bass"),
    };
    return names;
}

// Tries the chosen effect, then its substitutes, then snd_flash, then the first effect the light
// has. For example, with snd_spectrum chosen and a light that has snd_flash and snd_breathe,
// snd_pitch is missing, so the result is snd_breathe. An empty list gives the chosen name back
// unchanged.
QString MusicPageState::pick(const QStringList& fxSound, const QString& chosen)
{
    if (fxSound.contains(chosen))
        return chosen;
    for (const QString& s : substitutes().value(chosen))
        if (fxSound.contains(s))
            return s;
    if (fxSound.contains(QStringLiteral("snd_flash")))
        return QStringLiteral("snd_flash");
    return fxSound.isEmpty() ? chosen : fxSound.first();
}

QString MusicPageState::SyncLight::pick(const QString& chosen) const
{
    return MusicPageState::pick(fxSound, chosen);
}

// The state has to be owned by a shared_ptr, because its coroutines call shared_from_this() and
// the quit hook holds a weak_ptr. A null messenger or clock selects the host's messenger or the
// system clock.
std::shared_ptr<MusicPageState> MusicPageState::make(DevicePtr device, engine::Messenger* messenger, Clock* clock)
{
    return std::shared_ptr<MusicPageState>(new MusicPageState(
        std::move(device), messenger ? *messenger : hostMessenger(), clock ? *clock : Clock::system()));
}

MusicPageState::MusicPageState(DevicePtr device, engine::Messenger& messenger, Clock& clock)
    : device(std::move(device)),
      m_messenger(messenger),
      m_clock(clock),
      m_mic(messenger, QString::fromLatin1(channels::mic::kChannel)),
      m_screen(messenger, QString::fromLatin1(channels::screen::kChannel)),
      m_pcm(messenger, QString::fromLatin1(channels::mic::kPcmChannel))
{
}

MusicPageState::~MusicPageState()
{
    // Whatever ends the state ends its work too.
    m_watchdog.reset();
    // The watchdog and the PCM listener both hold a bare this, so neither may outlive the object.
    m_pcm.cancel();
    if (m_quitHook)
        ScreenSyncEngine::quitHooks.remove(*m_quitHook);
}

bool MusicPageState::shown() const
{
    // False before a view is attached, after it is detached, and once either side is disposed.
    // Coroutines can therefore call refresh() at any point without checking for the page
    // themselves.
    return !m_disposed && m_view && !m_view->isDisposed();
}

void MusicPageState::refresh()
{
    if (shown())
        m_view->build();
}

QCoro::Task<> MusicPageState::_probe()
{
    // Holds the state across the waits below, since the page may drop its own reference before an
    // answer comes.
    auto keep = shared_from_this();
    const QString host = device->host;
    try {
        auto reading = Api::getJson(host, QStringLiteral("/json/info"));
        const Json info = co_await std::move(reading);
        if (m_disposed)
            co_return;
        // A missing "leds" is accepted and leaves the defaults, whereas one that is not an object
        // throws.
        if (const Json* leds = json::find(info, "leds")) {
            if (!leds->is_object())
                throw json::TypeError("leds");
            // Clamped as a 64-bit number before the cast, so a huge value cannot wrap in int. A
            // missing count or a count of 0 gives 1.
            count = int(std::clamp<std::int64_t>(intMember(*leds, "count").value_or(1), 1, kMaxLeds));
            if (const Json* matrix = json::find(*leds, "matrix"); matrix && matrix->is_object()) {
                w = int(std::clamp<std::int64_t>(intMember(*matrix, "w").value_or(0), 0, kMaxLeds));
                h = int(std::clamp<std::int64_t>(intMember(*matrix, "h").value_or(0), 0, kMaxLeds));
            }
        }
        // A light with an index above 0 is treated as a single LED, whatever count was read above.
        if (device->light > 0)
            count = 1;
        auto asking = Api::getJson(host, QStringLiteral("/api/features"));
        const Json features = co_await std::move(asking);
        if (m_disposed)
            co_return;
        rtOff = json::readBool(features, "realtime") == false;
        refresh();
    } catch (const std::exception&) {
        // What was read so far stands; the rest keeps its default.
    }
    if (m_disposed)
        co_return;
    // Reached after a failed read as well: the search for sound effects does not depend on the
    // layout or the features.
    auto together = _probeTogether();
    co_await std::move(together);
}

QCoro::Task<> MusicPageState::_probeTogether()
{
    auto keep = shared_from_this();
    // This page's light goes in first, online or not; the check of front() at the end relies on
    // that.
    std::vector<DevicePtr> candidates{device};
    // An unset hook lists no lights.
    const std::vector<DevicePtr> known = KnownLights::all ? KnownLights::all() : std::vector<DevicePtr>{};
    for (const DevicePtr& d : known) {
        // Host and light are compared together, so other lights on the same controller stay in
        // while this one is not listed twice.
        if (d && d->online && !(d->host == device->host && d->light == device->light))
            candidates.push_back(d);
    }
    // One state request per controller, whatever it answered.
    QHash<QString, std::optional<Json>> answers;
    std::vector<SyncLight> found;
    for (const DevicePtr& candidate : candidates) {
        if (!answers.contains(candidate->host)) {
            std::optional<Json> answer;
            try {
                auto asking = Api::getJson(candidate->host, QStringLiteral("/api/state"));
                answer = co_await std::move(asking);
            } catch (const std::exception&) {
            }
            if (m_disposed)
                co_return;
            // A failure is stored too, as an empty optional. Three lights on a controller that
            // does not answer cost one request, not three.
            answers.insert(candidate->host, std::move(answer));
        }
        const std::optional<Json>& answer = answers[candidate->host];
        if (!answer)
            continue;
        const std::optional<LightState> state = LightState::tryOf(*answer, candidate->light);
        if (!state || state->fxSound.isEmpty())
            continue;
        SyncLight light;
        light.device = candidate;
        light.fxSound = state->fxSound;
        found.push_back(std::move(light));
    }
    if (m_disposed)
        co_return;
    // Published in one go after the last wait, so the page never shows a half-filled list.
    syncLights = std::move(found);
    // The found lights keep the candidates' order, so the first one is this page's light exactly
    // when it has sound effects itself. If only other lights have them, the list is filled but
    // "together" is not offered.
    canTogether = !syncLights.empty() && syncLights.front().device == device;
    together = canTogether;
    probed = true;
    refresh();
}

} // namespace lumavex
