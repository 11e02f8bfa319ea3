// The operations that change places, in both modes. Locally they change the
// list and save it; in cloud mode they change nothing in memory, send their
// requests and reload, so the new state comes back from the cloud.

#include "app/core/places.h"
#include "app/core/places_cloud.h"

#include "app/core/cloud.h"

#include <algorithm>

namespace lumavex {

using places_detail::cloudId;
using places_detail::roomBody;

// Every cloud operation here ends with this call after its requests. The etag is cleared before
// refreshing, so that the reload is not compared with the state held from before the change.
QCoro::Task<> Places::_changed()
{
    if (cloudMode) {
        etag.reset();
        co_await refresh();
    } else {
        _saveLocal();
    }
}

QCoro::Task<> Places::place(PlacePtr place, QStringList keys)
{
    if (cloudMode) {
        bool sent = false;
        // Keys that are no device ids, or that the place already holds, send no request, and the
        // reload runs once after the loop rather than once per light.
        for (const QString& key : keys) {
            if (!isDevId(key) || place->lights.contains(key))
                continue;
            co_await m_cloud.putLight(cloudId(place->id), key, Json::object());
            sent = true;
        }
        if (sent)
            co_await _changed();
        co_return;
    }
    bool added = false;
    for (const QString& key : keys) {
        if (place->lights.contains(key))
            continue;
        place->lights.put(key, Spot{});
        added = true;
    }
    if (added)
        _saveLocal();
}

QCoro::Task<> Places::move(QString key, PlacePtr target)
{
    const PlacePtr old = of(key);
    if (old == target)
        co_return;
    if (cloudMode) {
        // The light joins the new home before it leaves the old one, so stopping between the two
        // requests leaves it in both homes rather than in neither.
        co_await m_cloud.putLight(cloudId(target->id), key, roomBody(std::nullopt));
        if (old && old->admin()) {
            // A light with remote control on stays in its old home too.
            const Spot* spot = old->lights.find(key);
            if (!spot || !spot->bound)
                co_await m_cloud.removeLight(cloudId(old->id), key);
        }
        co_await _changed();
        co_return;
    }
    if (old)
        old->lights.remove(key);
    // The fresh Spot carries no room, because the old room belonged to the place the light has
    // left.
    target->lights.put(key, Spot{});
    _saveLocal();
}

QCoro::Task<> Places::setRoom(PlacePtr place, QString key, std::optional<QString> roomId)
{
    if (cloudMode) {
        co_await m_cloud.putLight(cloudId(place->id), key,
                                  roomBody(roomId ? std::optional(cloudId(*roomId)) : std::nullopt));
        co_await _changed();
        co_return;
    }
    // A light already in the place keeps the rest of its Spot and changes just its room; a key the
    // place lacks is added to it.
    if (Spot* spot = place->lights.find(key))
        spot->room = roomId;
    else
        place->lights.put(key, Spot{roomId, std::nullopt, false});
    _saveLocal();
}

QCoro::Task<RoomPtr> Places::addRoom(PlacePtr place, QString name)
{
    if (cloudMode) {
        const std::int64_t rid = co_await m_cloud.addRoom(cloudId(place->id), name);
        co_await _changed();
        // The place is looked up again by id after the reload instead of trusting the caller's
        // pointer, which may still be the object from before it. A place that is gone gives null.
        const PlacePtr reloaded = byId(place->id);
        co_return reloaded ? reloaded->room(QString::number(rid)) : nullptr;
    }
    auto room = std::make_shared<Room>(_newId(), name);
    place->rooms.push_back(room);
    _saveLocal();
    co_return room;
}

QCoro::Task<> Places::renameRoom(RoomPtr room, QString name)
{
    if (cloudMode) {
        co_await m_cloud.renameRoom(cloudId(room->id), name);
        co_await _changed();
        co_return;
    }
    room->name = name;
    _saveLocal();
}

QCoro::Task<> Places::deleteRoom(PlacePtr place, RoomPtr room)
{
    if (cloudMode) {
        co_await m_cloud.deleteRoom(cloudId(room->id));
        co_await _changed();
        co_return;
    }
    auto& rooms = place->rooms;
    // The room is matched by pointer, not by id, so the caller must pass the object that the list
    // holds.
    rooms.erase(std::remove(rooms.begin(), rooms.end(), room), rooms.end());
    // The lights stay in the place and merely lose their room, so that no Spot keeps the id of a
    // deleted one.
    for (auto& [key, spot] : place->lights)
        if (spot.room && *spot.room == room->id)
            spot.room.reset();
    _saveLocal();
}

QCoro::Task<PlacePtr> Places::addPlace(QString name)
{
    if (cloudMode) {
        const std::int64_t id = co_await m_cloud.createHome(name);
        co_await _changed();
        co_return byId(QString::number(id));
    }
    PlacePtr p = newPlace(name);
    places.push_back(p);
    _saveLocal();
    co_return p;
}

QCoro::Task<> Places::renamePlace(PlacePtr place, QString name)
{
    if (cloudMode) {
        co_await m_cloud.renameHome(cloudId(place->id), name);
        co_await _changed();
        co_return;
    }
    place->name = name;
    _saveLocal();
}

QCoro::Task<> Places::deletePlace(PlacePtr place, bool unbind)
{
    if (cloudMode) {
        co_await m_cloud.deleteHome(cloudId(place->id), unbind);
        co_await _changed();
        co_return;
    }
    places.erase(std::remove(places.begin(), places.end(), place), places.end());
    // Locally the list never ends up empty: deleting the last place puts a new one with the same
    // name there. The name can still be read because the parameter keeps the erased place alive.
    // The unbind choice matters in cloud mode alone.
    if (places.empty())
        places.push_back(newPlace(place->name));
    _saveLocal();
}

} // namespace lumavex
