// The home screen's places: the one places load at a time with its time-out,
// the place the user is at (worked out from the lights that answer here),
// the place shown, and the lights filed by themselves into the place they
// were found at.

#include "app/home/home_lights.h"

#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/platform/settings_store.h"
#include "app/ui/answer.h"

#include <QPointer>

#include <exception>

namespace lumavex {

namespace {

QString homeLightsFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Ends the answer once the task has ended, however it ended.
QCoro::Task<> homeLightsEndInto(QCoro::Task<> task, ui::Answer ended)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
    ended.give();
}

// The load, or the time-out when it strikes first; the load goes on then.
QCoro::Task<Done> homeLightsTimedLoad(QCoro::Task<> load, Clock* clock, std::chrono::milliseconds limit)
{
    ui::Answer ended;
    const std::unique_ptr<ClockTimer> timer = clock->after(limit, [ended]() mutable {
        if (ended.isGiven())
            return;
        Places::note(QStringLiteral("load: timed out"));
        ended.give();
    });
    homeLightsEndInto(std::move(load), ended);
    co_await ended;
    co_return Done{};
}

} // namespace

QCoro::Task<> HomeLights::_loadPlaces()
{
    if (!_placesLoad.valid() || _placesLoad.done()) {
        auto load = _doLoadPlaces();
        _placesLoad =
            SharedOutcome<Done>::start(homeLightsTimedLoad(std::move(load), m_services.clock, kPlacesLoadTimeout));
        // However it ended, the next call starts a new load.
        const QPointer<HomeLights> self(this);
        _placesLoad.whenSettled([self] {
            if (self)
                self->_placesLoad = {};
        });
    }
    const SharedOutcome<Done> running = _placesLoad;
    co_await running;
}

QCoro::Task<> HomeLights::_doLoadPlaces()
{
    const QPointer<HomeLights> self(this);
    if (!live())
        co_return;
    const std::shared_ptr<Places> places = _pl;
    const bool signedIn = m_services.cloud->signedIn();
    std::exception_ptr failure;
    if (!_placesLoaded || places->cloudMode != signedIn) {
        Places::note(QStringLiteral("list: loaded ") + homeLightsFlag(_placesLoaded) + QStringLiteral(", cloud ")
                     + homeLightsFlag(places->cloudMode) + QStringLiteral(", signed in ") + homeLightsFlag(signedIn));
        try {
            // The store's own load joins one still running (also one whose
            // wait timed out here), so an upload never runs twice.
            auto loading = places->load(lumavex::tr(nullptr, QStringLiteral("myHome")));
            co_await std::move(loading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && self)
            self->_placesLoaded = true;
    } else if (places->cloudMode) {
        try {
            auto refreshing = places->refresh();
            co_await std::move(refreshing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        Places::note(QStringLiteral("list: ") + failureText(failure));
}

void HomeLights::_savePlace()
{
    if (_placeId)
        m_services.settings->setString(QStringLiteral("place"), *_placeId);
}

void HomeLights::_learnPlace()
{
    const PlacePtr here = _here();
    if (here) {
        QStringList keys;
        for (const DevicePtr& light : _newHere())
            keys << _keyOf(*light);
        if (!keys.isEmpty() && here->admin())
            fileQuietly(here, keys);
        // The shown place follows the user whenever the here-place changes;
        // one chosen by hand stays until then.
        if (!_hereId || *_hereId != here->id) {
            _placeId = here->id;
            _savePlace();
        }
    }
    _hereId = here ? std::optional<QString>(here->id) : std::nullopt;
}

QCoro::Task<> HomeLights::fileQuietly(PlacePtr place, QStringList keys)
{
    const ui::ScreenGuard alive(this);
    const std::shared_ptr<Places> places = _pl;
    try {
        auto filing = places->place(std::move(place), std::move(keys));
        co_await std::move(filing);
    } catch (const std::exception&) {
        // Tried again with the next cycle.
        co_return;
    }
    if (alive)
        redraw();
}

QString HomeLights::_keyOf(const Device& device)
{
    return device.id ? *device.id : device.host;
}

QString HomeLights::_keyOf(const CloudLight& light)
{
    return light.id;
}

PlacePtr HomeLights::_here()
{
    std::vector<std::pair<PlacePtr, int>> counts;
    for (const DevicePtr& light : _all()) {
        if (!light->online)
            continue;
        const PlacePtr place = _pl->of(_keyOf(*light));
        if (!place)
            continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == place; });
        if (it == counts.end())
            counts.emplace_back(place, 1);
        else
            ++it->second;
    }
    PlacePtr best;
    int most = 0;
    // Strictly more: at equal counts the place met first stays.
    for (const auto& [place, n] : counts) {
        if (n > most) {
            best = place;
            most = n;
        }
    }
    return best;
}

std::vector<DevicePtr> HomeLights::_newHere()
{
    std::vector<DevicePtr> out;
    if (_pl->places.size() < 2)
        return out;
    for (const DevicePtr& light : _all()) {
        const QString key = _keyOf(*light);
        if (!light->online || _pl->of(key))
            continue;
        if (_pl->cloudMode && !Places::isDevId(key))
            continue;
        out.push_back(light);
    }
    return out;
}

PlacePtr HomeLights::_shownPlace() const
{
    if (const PlacePtr chosen = _pl->byId(_placeId))
        return chosen;
    return _pl->places.empty() ? nullptr : _pl->places.front();
}

bool HomeLights::_multi() const
{
    return _pl->places.size() > 1;
}

bool HomeLights::_atShown()
{
    const PlacePtr here = _here();
    return !here || here == _shownPlace();
}

bool HomeLights::_inShown(const QString& key) const
{
    if (!_multi())
        return true;
    const PlacePtr place = _pl->of(key);
    return !place || place == _shownPlace();
}

QSet<QString> HomeLights::_knownKeys()
{
    QSet<QString> keys;
    for (const DevicePtr& light : _all())
        keys.insert(_keyOf(*light));
    for (const CloudLight& light : _cloudLights)
        keys.insert(_keyOf(light));
    return keys;
}

std::optional<QString> HomeLights::placeIdOf(const QString& key) const
{
    PlacePtr place = _pl->of(key);
    if (!place)
        place = _shownPlace();
    return place ? std::optional<QString>(place->id) : std::nullopt;
}

} // namespace lumavex
