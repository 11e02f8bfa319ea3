#pragma once
// The store of the user's places (homes on the cloud), their rooms and which
// light sits in which place and room.
//
// In local mode the places live in the settings store under "places_v2". In
// cloud mode they are the signed-in account's homes, and the settings store
// only caches them under "places_cloud". A light is named by its light key,
// which the store treats as opaque text.
//
// Places and rooms are shared objects: a caller may keep one across a reload,
// after which it simply is no longer the store's.

#include "app/shared/json.h"
#include "app/shared/position_index.h"
#include "app/shared/shared_outcome.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavex {

class Cloud;
class SettingsStore;

struct Room {
    Room(QString id, QString name) : id(std::move(id)), name(std::move(name)) {}
    QString id;
    QString name;
};
using RoomPtr = std::shared_ptr<Room>;

// Where one light sits in one place.
struct Spot {
    std::optional<QString> room; // a room id of the same place; none = no room
    std::optional<QString> name; // the name the cloud home records
    bool bound = false; // remote control through the account is on
};

// Light key -> spot, kept in insertion order, with an index by key (a cloud
// home may list many thousands of lights, each looked up on its own).
class SpotMap {
public:
    using Entry = std::pair<QString, Spot>;

    Spot* find(const QString& key);
    const Spot* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // Replaces the spot of a key already held, in its place; else appends.
    Spot& put(const QString& key, Spot spot);
    // Keeps the order of the others; costs in step with the entries after it.
    bool remove(const QString& key);

    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }
    std::vector<Entry>::iterator begin() { return m_entries.begin(); }
    std::vector<Entry>::iterator end() { return m_entries.end(); }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    QStringList keys() const;

private:
    // The keys are not to be changed through the iterators: the index holds
    // their hashes.
    std::vector<Entry> m_entries;
    PositionIndex m_at;

    std::size_t locate(const QString& key, std::size_t hash) const;
};

class Place;
using PlacePtr = std::shared_ptr<Place>;

class Place {
public:
    Place(QString id, QString name, QString role = QStringLiteral("admin"), std::int64_t members = 1,
          std::vector<RoomPtr> rooms = {}, SpotMap lights = {});

    QString id;
    QString name;
    QString role;
    std::int64_t members;
    std::vector<RoomPtr> rooms;
    SpotMap lights;

    bool admin() const { return role == QLatin1String("admin"); }
    // The first room with this id; none for no match or no id.
    RoomPtr room(const std::optional<QString>& roomId) const;

    // A home of the cloud's home list; throws json::TypeError when it lacks
    // what is required.
    static PlacePtr fromCloud(const Json& home);
};

class Places {
public:
    // Over the program's settings store and cloud session.
    Places();
    // Over the given ones (tests).
    Places(SettingsStore& settings, Cloud& cloud);
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    std::vector<PlacePtr> places;
    bool cloudMode = false;
    std::optional<QString> etag;
    std::int64_t _seq = 0;
    // The last name syncNames sent, per home and light key (see there).
    QHash<QString, QString> _pushed;

    // What the store reads of a place list, from the cloud or the settings:
    // far more than any real account holds (a few homes of some dozens of
    // rooms and some hundreds of lights), so that a damaged list costs a
    // bounded time and memory at every refresh. What a list holds past them
    // is left out.
    static constexpr std::size_t kMaxPlaces = 1000;
    static constexpr std::size_t kMaxRooms = 1000; // in one place
    static constexpr std::size_t kMaxLights = 200000; // in one place

    // Microseconds since the epoch for new ids (a seam for tests).
    std::function<std::int64_t()> micros = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };

    // The diagnostics log, shared by every store: its last 12 lines, oldest first.
    static constexpr int kMaxSteps = 12;
    static QStringList steps;
    // The last refresh that brought data, and the last failure of a cloud load.
    static std::optional<QDateTime> lastSync;
    static std::exception_ptr lastError;
    // The local date and time, for the log and lastSync (a seam for tests).
    static std::function<QDateTime()> now;
    static void note(const QString& text);

    // Loads the local or the cloud places, by the sign-in state. A load that
    // starts while one is still running (also one whose caller stopped
    // waiting) joins it rather than running a second.
    QCoro::Task<> load(QString defaultName);

    QCoro::Task<> place(PlacePtr place, QStringList keys);
    QCoro::Task<> move(QString key, PlacePtr target);
    QCoro::Task<> setRoom(PlacePtr place, QString key, std::optional<QString> roomId);
    // The new room; in cloud mode the reloaded one (null when the reload lacks it).
    QCoro::Task<RoomPtr> addRoom(PlacePtr place, QString name);
    QCoro::Task<> renameRoom(RoomPtr room, QString name);
    QCoro::Task<> deleteRoom(PlacePtr place, RoomPtr room);
    // The new place; in cloud mode the reloaded one (null when the reload lacks it).
    QCoro::Task<PlacePtr> addPlace(QString name);
    QCoro::Task<> renamePlace(PlacePtr place, QString name);
    QCoro::Task<> deletePlace(PlacePtr place, bool unbind = false);

    PlacePtr byId(const std::optional<QString>& id) const;
    PlacePtr of(const QString& key) const;
    RoomPtr roomOf(const QString& key) const;
    bool canPlace(const QString& key) const;

    // Reads the cloud's homes; true when they brought data.
    QCoro::Task<bool> refresh();
    // Sends the given controller names (light key -> name) into the admin
    // homes where the light is bound; the number sent.
    QCoro::Task<int> syncNames(QHash<QString, QString> names);

    // Whether a key may go into a cloud home: an own controller or its
    // further lights 2 to 9.
    static bool isDevId(const QString& key);

    // The stored form of a place list, and back (throws json::TypeError).
    static Json encode(const std::vector<PlacePtr>& list);
    static std::vector<PlacePtr> _decode(const QString& text);

    QString _newId();
    std::vector<PlacePtr> _local(const QString& defaultName, bool keepAside = false);
    std::vector<PlacePtr> _from012(const QString& defaultName);
    void _saveLocal();
    QCoro::Task<> _changed();

private:
    QCoro::Task<Done> _load(QString defaultName);
    // Ends in cloud mode (true) or asks for the local load (false).
    QCoro::Task<bool> _cloudLoad(QString defaultName);
    QCoro::Task<> _upload(std::vector<PlacePtr> local);
    void _localLoad(const QString& defaultName);
    PlacePtr newPlace(const QString& name);
    // Keeps unreadable stored text under a key of its own before it is replaced.
    void keepAside(const QString& key, const QString& text);

    SettingsStore& m_settings;
    Cloud& m_cloud;
    SharedOutcome<Done> m_loading;
};

// A failure as the log writes it.
QString failureText(const std::exception_ptr& failure);

} // namespace lumavex
