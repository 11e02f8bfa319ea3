// The places store: the model, its stored form, the local load and save, the
// migration from the oldest keys, the local side of every operation and the
// diagnostics log. The cloud side is in places_cloud.cpp.

#include "app/core/places.h"

#include "app/core/cloud.h"
#include "app/platform/settings_store.h"

#include <QRegularExpression>

#include <algorithm>

namespace lumavex {

namespace {

// `_local` reads this key and `_saveLocal` writes it; a text that cannot be decoded is kept under
// names derived from it.
const QString kStored = QStringLiteral("places_v2");

// A value's text form: a text as itself, anything else as its JSON text.
QString textOf(const Json& value)
{
    // Lets an id stored as the number 7 be read as the text "7" instead of failing the whole list.
    if (value.is_string())
        return qstr(value.get<std::string>());
    return qstr(json::dump(value));
}

// `what` opens the error message, as in: place: no "name" text. An empty text passes, since only a
// missing one throws.
QString requiredText(const Json& value, std::string_view key, const char* what)
{
    const auto text = json::readString(value, key);
    if (!text)
        throw json::TypeError(std::string(what) + ": no \"" + std::string(key) + "\" text");
    return qstr(*text);
}

Json optJson(const std::optional<QString>& text)
{
    // An absent text is written as null, so the field is there in each entry and stays distinct
    // from an empty text.
    return text ? Json(stdstr(*text)) : Json(nullptr);
}

// A migration source that holds something it must not; the load keeps it aside.
class UnreadableSource : public json::TypeError {
public:
    // The base class is initialised before the members, so the message is built while the
    // parameter `key` still holds its text; the moves come after.
    UnreadableSource(QString key, QString text)
        : json::TypeError("\"" + stdstr(key) + "\" holds a value that is not text"),
          key(std::move(key)),
          text(std::move(text))
    {
    }
    QString key;
    QString text;
};

// One of the oldest maps: text -> text in stored order. Absent, not JSON or
// not an object give an empty map; a value that is not text fails.
std::vector<std::pair<QString, QString>> oldMap(const SettingsStore& settings, const QString& key)
{
    std::vector<std::pair<QString, QString>> out;
    const auto stored = settings.getString(key);
    if (!stored)
        return out;
    const auto value = json::parse(stored->toUtf8());
    if (!value || !value->is_object())
        return out;
    for (const auto& [k, v] : value->items()) {
        // One bad value gives up the whole map. The exception carries the complete stored text,
        // not just the bad entry, so that nothing of it is lost when it is kept aside.
        if (!v.is_string())
            throw UnreadableSource(key, *stored);
        out.emplace_back(qstr(k), qstr(v.get<std::string>()));
    }
    return out;
}

} // namespace

// ---- model ----

namespace {

std::size_t hashOf(const QString& key)
{
    // The global seed stays the same while the process runs normally, so a key hashes alike when
    // it is added and when it is looked up. These hashes are not fit for storing.
    return qHash(key, QHashSeed::globalSeed());
}

} // namespace

std::size_t SpotMap::locate(const QString& key, std::size_t hash) const
{
    // Different keys can share a hash, so each candidate position is confirmed by comparing the
    // key itself.
    return m_at.find(hash, [&](std::size_t at) { return m_entries[at].first == key; });
}

Spot* SpotMap::find(const QString& key)
{
    const std::size_t at = locate(key, hashOf(key));
    // The pointer leads into `m_entries`; a later `put` or `remove` may move the entries and leave
    // it dangling.
    return at == PositionIndex::npos ? nullptr : &m_entries[at].second;
}

const Spot* SpotMap::find(const QString& key) const
{
    // Casting const away is sound here because the other overload only looks up and changes
    // nothing.
    return const_cast<SpotMap*>(this)->find(key);
}

Spot& SpotMap::put(const QString& key, Spot spot)
{
    const std::size_t hash = hashOf(key);
    // A key already held keeps its position and gets the new spot, so replacing does not change
    // the order of `keys` or of the stored form.
    if (const std::size_t at = locate(key, hash); at != PositionIndex::npos) {
        Spot& held = m_entries[at].second;
        held = std::move(spot);
        return held;
    }
    m_entries.emplace_back(key, std::move(spot));
    // The entry goes in first and its position is indexed second. If indexing throws, the entry is
    // taken out again; otherwise it would count in the list while `find` could not reach it.
    try {
        m_at.add(hash, m_entries.size() - 1);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
    return m_entries.back().second;
}

bool SpotMap::remove(const QString& key)
{
    const std::size_t at = locate(key, hashOf(key));
    if (at == PositionIndex::npos)
        return false;
    // Erasing closes the gap: taking out position 1 of four moves 2 and 3 down to 1 and 2. The
    // index has to be told of the same position, or later lookups would land on the wrong entries.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    m_at.removeAt(at);
    return true;
}

QStringList SpotMap::keys() const
{
    QStringList out;
    for (const auto& e : m_entries)
        out.append(e.first);
    return out;
}

Place::Place(QString id, QString name, QString role, std::int64_t members, std::vector<RoomPtr> rooms, SpotMap lights)
    : id(std::move(id)),
      name(std::move(name)),
      role(std::move(role)),
      members(members),
      rooms(std::move(rooms)),
      lights(std::move(lights))
{
}

RoomPtr Place::room(const std::optional<QString>& roomId) const
{
    // No id and an unknown id both give null, so a light that points to a vanished room counts as
    // having none.
    if (!roomId)
        return nullptr;
    for (const auto& r : rooms)
        if (r->id == *roomId)
            return r;
    return nullptr;
}

// ---- the stored form ----

Json Places::encode(const std::vector<PlacePtr>& list)
{
    Json out = Json::array();
    for (const auto& p : list) {
        Json place = Json::object();
        place["id"] = stdstr(p->id);
        place["name"] = stdstr(p->name);
        place["role"] = stdstr(p->role);
        place["members"] = p->members;
        Json rooms = Json::array();
        for (const auto& r : p->rooms) {
            Json room = Json::object();
            room["id"] = stdstr(r->id);
            room["name"] = stdstr(r->name);
            rooms.push_back(std::move(room));
        }
        place["rooms"] = std::move(rooms);
        Json lights = Json::object();
        // The number of lights is known beforehand, so the object's container is sized once
        // instead of growing entry by entry.
        lights.get_ref<Json::object_t&>().reserve(p->lights.size());
        for (const auto& [key, spot] : p->lights) {
            Json entry = Json::object();
            entry.get_ref<Json::object_t&>().reserve(3);
            entry["room"] = optJson(spot.room);
            entry["name"] = optJson(spot.name);
            entry["bound"] = spot.bound;
            lights[stdstr(key)] = std::move(entry);
        }
        place["lights"] = std::move(lights);
        out.push_back(std::move(place));
    }
    return out;
}

// Strict about shape and names, lenient about the smaller fields. A throw discards everything read
// so far, as the list is returned only when complete.
std::vector<PlacePtr> Places::_decode(const QString& text)
{
    const auto value = json::parse(text.toUtf8());
    if (!value)
        throw json::TypeError("place list: not JSON");
    if (!value->is_array())
        throw json::TypeError("place list: not an array");
    std::vector<PlacePtr> out;
    for (const Json& p : *value) {
        // Checked before the element is looked at, so what lies beyond the limit is dropped
        // without being able to fail the load. Rooms and lights are limited in the same way.
        if (out.size() == kMaxPlaces)
            break;
        if (!p.is_object())
            throw json::TypeError("place list: a place is not an object");
        const Json* id = json::find(p, "id");
        // A missing id becomes an empty text, while a missing name throws.
        auto place = std::make_shared<Place>(id ? textOf(*id) : QString(), requiredText(p, "name", "place"));
        // A role that cannot be read becomes "admin" and a member count becomes 1, which fits a
        // place that only this device knows.
        place->role = json::readText(p, "role").value_or(QStringLiteral("admin"));
        place->members = json::readInt(p, "members").value_or(1);

        const Json* rooms = json::find(p, "rooms");
        // Null is treated like an absent field; any other value that is not an array fails the
        // list.
        if (rooms && !rooms->is_null()) {
            if (!rooms->is_array())
                throw json::TypeError("place list: \"rooms\" is not an array");
            for (const Json& r : *rooms) {
                if (place->rooms.size() == kMaxRooms)
                    break;
                if (!r.is_object())
                    throw json::TypeError("place list: a room is not an object");
                const Json* rid = json::find(r, "id");
                place->rooms.push_back(
                    std::make_shared<Room>(rid ? textOf(*rid) : QString(), requiredText(r, "name", "room")));
            }
        }

        const Json* lights = json::find(p, "lights");
        if (lights && !lights->is_null()) {
            if (!lights->is_object())
                throw json::TypeError("place list: \"lights\" is not an object");
            for (const auto& [key, entry] : lights->items()) {
                if (place->lights.size() == kMaxLights)
                    break;
                if (!entry.is_object())
                    throw json::TypeError("place list: a light entry is not an object");
                Spot spot;
                spot.room = json::readText(entry, "room");
                spot.name = json::readText(entry, "name");
                const Json* bound = json::find(entry, "bound");
                // Only a JSON true counts: the number 1, the text "true" and a missing field all
                // give false.
                spot.bound = bound && bound->is_boolean() && bound->get<bool>();
                place->lights.put(qstr(key), std::move(spot));
            }
        }
        out.push_back(std::move(place));
    }
    return out;
}

// ---- the store ----

QStringList Places::steps;
std::optional<QDateTime> Places::lastSync;
std::exception_ptr Places::lastError;
std::function<QDateTime()> Places::now = [] { return QDateTime::currentDateTime(); };

Places::Places() : Places(SettingsStore::instance(), Cloud::instance()) {}

// Both are kept as references, so they must outlive the store.
Places::Places(SettingsStore& settings, Cloud& cloud) : m_settings(settings), m_cloud(cloud) {}

void Places::note(const QString& text)
{
    steps.append(now().time().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text);
    // The oldest steps go first. The list is static, so all stores write to the same log and share
    // its limit.
    while (steps.size() > kMaxSteps)
        steps.removeFirst();
}

QString failureText(const std::exception_ptr& failure)
{
    if (!failure)
        return QString();
    try {
        // An exception_ptr can only be examined by throwing it again. The clauses are tried in
        // order, so a CloudError gives its own text before the general clause is considered.
        std::rethrow_exception(failure);
    } catch (const CloudError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QString Places::_newId()
{
    // The counter keeps ids apart when `micros` gives the same value twice: 500 with counters 3
    // and 4 makes "l5003" and "l5004".
    return QLatin1Char('l') + QString::number(micros()) + QString::number(_seq++);
}

PlacePtr Places::newPlace(const QString& name)
{
    return std::make_shared<Place>(_newId(), name);
}

void Places::keepAside(const QString& key, const QString& text)
{
    // Never over another kept text: the next free numbered key.
    for (int n = 1;; ++n) {
        // For "places_v2" the names tried are "places_v2_unreadable", then "places_v2_unreadable2"
        // and so on. A name that already holds this very text ends the search, so repeated
        // failures on the same data do not pile up copies.
        const QString aside = key + QStringLiteral("_unreadable") + (n == 1 ? QString() : QString::number(n));
        const auto held = m_settings.getString(aside);
        if (held && *held == text)
            return;
        if (!held) {
            m_settings.setString(aside, text);
            return;
        }
    }
}

std::vector<PlacePtr> Places::_local(const QString& defaultName, bool keepAsideUnreadable)
{
    std::vector<PlacePtr> list;
    const auto stored = m_settings.getString(kStored);
    try {
        // The old keys are read only when nothing is stored under the present one. A stored text
        // that fails to decode does not lead back to them.
        list = stored ? _decode(*stored) : _from012(defaultName);
    } catch (const UnreadableSource& e) {
        // Here the text kept aside is that of the old map, under its own key such as "place_of".
        // The general clause below could not save it, because `stored` is empty on this path.
        if (keepAsideUnreadable)
            keepAside(e.key, e.text);
        list.clear();
    } catch (const std::exception&) {
        // What the user had stays readable elsewhere before a save replaces it.
        if (keepAsideUnreadable && stored)
            keepAside(kStored, *stored);
        list.clear();
    }
    // Also covers a stored empty array: callers get at least one place in every case.
    if (list.empty())
        list.push_back(newPlace(defaultName));
    return list;
}

std::vector<PlacePtr> Places::_from012(const QString& defaultName)
{
    QStringList names = m_settings.getStringList(QStringLiteral("places")).value_or(QStringList());
    const auto placeOf = oldMap(m_settings, QStringLiteral("place_of"));
    const auto roomOf = oldMap(m_settings, QStringLiteral("room_of"));
    const QStringList roomNames = m_settings.getStringList(QStringLiteral("rooms")).value_or(QStringList());
    // Ensures a first place, which `placeNamed` relies on when it falls back to the front of the
    // list.
    if (names.isEmpty())
        names.append(defaultName);

    std::vector<PlacePtr> list;
    for (const QString& name : names)
        list.push_back(newPlace(name));
    // An absent or unknown name leads to the first place, so a room or light is not lost because
    // its place is gone. Among places of the same name the first one wins.
    auto placeNamed = [&](const std::optional<QString>& name) {
        if (name)
            for (const auto& p : list)
                if (p->name == *name)
                    return p;
        return list.front();
    };
    auto lookup = [&](const QString& key) -> std::optional<QString> {
        for (const auto& [k, v] : placeOf)
            if (k == key)
                return v;
        return std::nullopt;
    };

    std::map<QString, std::pair<PlacePtr, QString>> remembered;
    for (const QString& roomName : roomNames) {
        // The "place_of" map mixes two kinds of keys: "room:Kitchen" tells the place of a room,
        // any other key that of a light.
        PlacePtr p = placeNamed(lookup(QStringLiteral("room:") + roomName));
        auto room = std::make_shared<Room>(_newId(), roomName);
        p->rooms.push_back(room);
        // Room names were the only link in the old form, so this remembers which place and new id
        // each name received.
        remembered[roomName] = {p, room->id};
    }
    for (const auto& [key, placeName] : placeOf) {
        if (key.startsWith(QStringLiteral("room:")))
            continue;
        placeNamed(placeName)->lights.put(key, Spot{});
    }
    for (const auto& [key, roomName] : roomOf) {
        // A room name that is not in the list is passed over; the light then stays where
        // "place_of" put it, without a room.
        const auto it = remembered.find(roomName);
        if (it == remembered.end())
            continue;
        // The room decides over "place_of": a light put in Cabin whose room Kitchen belongs to
        // Home moves to Home. It is removed everywhere first, because `of` stops at the first
        // place holding the key.
        for (const auto& p : list)
            p->lights.remove(key);
        it->second.first->lights.put(key, Spot{it->second.second, std::nullopt, false});
    }
    return list;
}

void Places::_saveLocal()
{
    // In cloud mode the list in memory is the cloud's, and the one stored on the device must not
    // be overwritten by it.
    if (cloudMode)
        return;
    // A store that cannot write keeps going with its list in memory.
    m_settings.setString(kStored, qstr(json::dump(encode(places))));
}

void Places::_localLoad(const QString& defaultName)
{
    // Has to come before the save below, which does nothing while cloud mode is on.
    cloudMode = false;
    etag.reset();
    places = _local(defaultName, true);
    note(QStringLiteral("this phone: ") + QString::number(places.size()) + QStringLiteral(" places"));
    // Saving right after loading makes a migration final: the next start finds the new form and
    // keeps the ids, instead of making fresh ones from the old keys.
    _saveLocal();
}

QCoro::Task<> Places::load(QString defaultName)
{
    // One load at a time: a second caller, also one that comes back after
    // giving up on the first, waits for the one that is running, so the
    // upload never creates a home twice.
    if (!m_loading.valid() || m_loading.done())
        m_loading = SharedOutcome<Done>::start(_load(std::move(defaultName)));
    // A copy is awaited because a later call may replace `m_loading` while this one is suspended.
    const auto running = m_loading;
    co_await running;
}

QCoro::Task<Done> Places::_load(QString defaultName)
{
    // Reads the stored sign-in first, so "signed in" is what was stored.
    co_await m_cloud.load();
    const bool signedIn = m_cloud.signedIn();
    note(QStringLiteral("load: signed in ") + (signedIn ? QStringLiteral("true") : QStringLiteral("false")));
    // Without a sign-in the cloud is not asked. When its load answers false, the list on the
    // device is used instead, so a load ends with places either way.
    if (signedIn && co_await _cloudLoad(defaultName))
        co_return Done{};
    _localLoad(defaultName);
    co_return Done{};
}

// ---- queries ----

PlacePtr Places::byId(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const auto& p : places)
        if (p->id == *id)
            return p;
    return nullptr;
}

PlacePtr Places::of(const QString& key) const
{
    for (const auto& p : places)
        if (p->lights.contains(key))
            return p;
    return nullptr;
}

RoomPtr Places::roomOf(const QString& key) const
{
    const PlacePtr p = of(key);
    if (!p)
        return nullptr;
    // `of` has just confirmed that the place holds the key, so `find` cannot give null here. The
    // result is still null when the light has no room.
    return p->room(p->lights.find(key)->room);
}

bool Places::isDevId(const QString& key)
{
    // Anchored as a whole: "$" alone would let a trailing line feed through.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("rv-[0-9a-f]{12}(\\.[2-9])?")));
    return re.match(key).hasMatch();
}

bool Places::canPlace(const QString& key) const
{
    // On the device any key may be placed; in cloud mode only one with the form of a device id.
    return !cloudMode || isDevId(key);
}

} // namespace lumavex
