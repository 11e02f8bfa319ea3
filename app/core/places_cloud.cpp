// The places store's cloud mode: the cloud load with its one-time upload of
// this installation's places, the reading of the homes with an entity tag,
// the cache that stands in when the cloud cannot be reached, and the name sync.

#include "app/core/places_cloud.h"
#include "app/core/places.h"

#include "app/core/cloud.h"
#include "app/platform/settings_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <map>

namespace lumavex {

namespace {

const QString kCache = QStringLiteral("places_cloud");
const QString kUploaded = QStringLiteral("places_uploaded");

QString textOf(const Json& value)
{
    if (value.is_string())
        return qstr(value.get<std::string>());
    return qstr(json::dump(value));
}

const Json& requiredArray(const Json& value, const char* key, const char* what)
{
    const Json* array = json::find(value, key);
    if (!array || !array->is_array())
        throw json::TypeError(std::string(what) + ": no \"" + key + "\" array");
    return *array;
}

std::vector<PlacePtr> readHomes(const Json& answer)
{
    std::vector<PlacePtr> out;
    for (const Json& home : requiredArray(answer, "homes", "home list")) {
        if (out.size() == Places::kMaxPlaces)
            break;
        out.push_back(Place::fromCloud(home));
    }
    return out;
}

// "places_uploaded" only has to answer "were this account's places
// uploaded from here?", so it holds no address: each entry is "s1:", a salt
// of its own and the SHA-256 of the salt and the lower-cased address, both in
// hex. An entry in another form is an address stored in the clear by an
// older version, hashed at the first read.
const QString kHashed = QStringLiteral("s1:");

QString hashOf(const QByteArray& salt, const QString& account)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(account.toLower().toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QString uploadedEntry(const QString& account)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return kHashed + QString::fromLatin1(salt.toHex()) + ':' + hashOf(salt, account);
}

bool isHashedEntry(const QString& entry)
{
    return entry.startsWith(kHashed) && entry.count(':') == 2;
}

bool entryNames(const QString& entry, const QString& account)
{
    if (!isHashedEntry(entry))
        return false;
    const QStringList parts = entry.split(':');
    return hashOf(QByteArray::fromHex(parts[1].toLatin1()), account) == parts[2];
}

// The stored list, its clear entries hashed (and written back when there
// were any).
QStringList readUploaded(SettingsStore& settings)
{
    QStringList entries = settings.getStringList(kUploaded).value_or(QStringList());
    bool migrated = false;
    for (QString& entry : entries) {
        if (!isHashedEntry(entry)) {
            entry = uploadedEntry(entry);
            migrated = true;
        }
    }
    if (migrated)
        settings.setStringList(kUploaded, entries);
    return entries;
}

bool uploadedHolds(const QStringList& entries, const QString& account)
{
    return std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return entryNames(e, account); });
}

} // namespace

namespace places_detail {

std::int64_t cloudId(const QString& text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    if (!ok)
        throw CloudRefusal("\"" + stdstr(text) + "\" is not a cloud id");
    return id;
}

Json roomBody(std::optional<std::int64_t> room)
{
    Json body = Json::object();
    body["room_id"] = room ? Json(*room) : Json(nullptr);
    return body;
}

} // namespace places_detail

using places_detail::cloudId;

PlacePtr Place::fromCloud(const Json& home)
{
    if (!home.is_object())
        throw json::TypeError("home: not an object");
    const auto name = json::readString(home, "name");
    if (!name)
        throw json::TypeError("home: no \"name\" text");
    const Json* id = json::find(home, "id");
    auto place = std::make_shared<Place>(id ? textOf(*id) : QString(), json::cutText(qstr(*name), json::kMaxNameChars),
                                         json::readText(home, "role").value_or(QStringLiteral("member")),
                                         json::readInt(home, "members").value_or(1));
    for (const Json& r : requiredArray(home, "rooms", "home")) {
        if (place->rooms.size() == Places::kMaxRooms)
            break;
        if (!r.is_object())
            throw json::TypeError("home: a room is not an object");
        const auto roomName = json::readString(r, "name");
        if (!roomName)
            throw json::TypeError("home: a room has no \"name\" text");
        const Json* rid = json::find(r, "id");
        place->rooms.push_back(std::make_shared<Room>(rid ? textOf(*rid) : QString(),
                                                      json::cutText(qstr(*roomName), json::kMaxNameChars)));
    }
    const Json& lights = requiredArray(home, "lights", "home");
    for (const Json& l : lights) {
        if (place->lights.size() == Places::kMaxLights)
            break;
        if (!l.is_object())
            throw json::TypeError("home: a light is not an object");
        const auto key = json::readString(l, "id");
        if (!key)
            throw json::TypeError("home: a light has no \"id\" text");
        Spot spot;
        const Json* room = json::find(l, "room_id");
        if (room && !room->is_null())
            spot.room = textOf(*room);
        spot.name = json::readName(l, "name");
        const Json* bound = json::find(l, "bound");
        spot.bound = bound && bound->is_boolean() && bound->get<bool>();
        place->lights.put(qstr(*key), std::move(spot));
    }
    return place;
}

QCoro::Task<bool> Places::_cloudLoad(QString defaultName)
{
    const QString account = m_cloud.email.value_or(QString());
    std::exception_ptr failure;
    try {
        if (!uploadedHolds(readUploaded(m_settings), account)) {
            note(QStringLiteral("upload the places of this phone"));
            try {
                co_await _upload(_local(defaultName));
                QStringList uploaded = readUploaded(m_settings);
                uploaded.append(uploadedEntry(account));
                m_settings.setStringList(kUploaded, uploaded);
            } catch (const CloudError& e) {
                note(QStringLiteral("upload: ") + e.toString());
                if (e.code == 0 || e.code == 401)
                    throw;
                // Not recorded as uploaded: the next cloud load tries again.
                lastError = std::current_exception();
            }
        }
        etag.reset();
        co_await refresh();
        cloudMode = true;
        note(QStringLiteral("cloud: ") + QString::number(places.size()) + QStringLiteral(" places"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }

    note(QStringLiteral("cloud failed: ") + failureText(failure));
    lastError = failure;
    if (const auto cache = m_settings.getString(kCache)) {
        places = _decode(*cache);
        cloudMode = true;
        // The tag may belong to newer homes than the cache holds: the next
        // refresh must read them whole.
        etag.reset();
        co_return true;
    }
    co_return false;
}

QCoro::Task<> Places::_upload(std::vector<PlacePtr> local)
{
    const auto answer = co_await m_cloud.homes();
    if (!answer)
        throw json::TypeError("home list: not modified, although no tag was sent");
    const std::vector<PlacePtr> homes = readHomes(answer->answer);

    QSet<QString> taken;
    for (const auto& h : homes)
        for (const auto& key : h->lights.keys())
            taken.insert(key);

    std::vector<PlacePtr> candidates;
    for (const auto& p : local) {
        bool own = false;
        for (const auto& key : p->lights.keys())
            own = own || isDevId(key);
        if (!p->rooms.empty() || own)
            candidates.push_back(p);
    }

    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const PlacePtr& cand = candidates[k];
        PlacePtr target;
        for (const auto& h : homes)
            if (h->admin() && h->name == cand->name) {
                target = h;
                break;
            }
        if (!target && k == 0 && homes.size() == 1 && homes[0]->admin() && homes[0]->rooms.empty()
            && homes[0]->lights.empty()) {
            co_await m_cloud.renameHome(cloudId(homes[0]->id), cand->name);
            target = homes[0];
        }
        const std::int64_t home = target ? cloudId(target->id) : co_await m_cloud.createHome(cand->name);

        std::map<QString, std::int64_t> roomIds;
        if (target)
            for (const auto& r : target->rooms)
                roomIds[r->name] = cloudId(r->id);
        for (const auto& r : cand->rooms)
            if (roomIds.find(r->name) == roomIds.end())
                roomIds[r->name] = co_await m_cloud.addRoom(home, r->name);

        for (const auto& [key, spot] : cand->lights) {
            if (!isDevId(key) || taken.contains(key))
                continue;
            Json body = Json::object();
            const RoomPtr room = cand->room(spot.room);
            body["room_id"] = room ? Json(roomIds.at(room->name)) : Json(nullptr);
            body["name"] = spot.name ? Json(stdstr(*spot.name)) : Json(nullptr);
            co_await m_cloud.putLight(home, key, std::move(body));
        }
    }
}

QCoro::Task<bool> Places::refresh()
{
    if (!m_cloud.signedIn())
        co_return false;
    const auto answer = co_await m_cloud.homes(etag);
    if (!answer) {
        if (places.empty())
            note(QStringLiteral("refresh: 304 but nothing loaded"));
        co_return false;
    }
    places = readHomes(answer->answer);
    etag = answer->etag;
    cloudMode = true;
    lastSync = now();
    lastError = nullptr;
    // The cache only stands in when the cloud cannot be reached; a write
    // that fails costs nothing now.
    m_settings.setString(kCache, qstr(json::dump(encode(places))));
    co_return true;
}

QCoro::Task<int> Places::syncNames(QHash<QString, QString> names)
{
    if (!cloudMode)
        co_return 0;
    int sent = 0;
    // The list as it is now: a reload meanwhile replaces it with new objects.
    const std::vector<PlacePtr> list = places;
    for (const auto& p : list) {
        if (!p->admin())
            continue;
        const SpotMap lights = p->lights;
        for (const auto& [key, spot] : lights) {
            const auto it = names.constFind(key);
            if (it == names.constEnd() || !spot.bound || spot.name == *it)
                continue;
            // Per home, so each home where the light is bound gets the name
            // once; only the last name of each is kept.
            const QString slot = p->id + QLatin1Char('\n') + key;
            if (const auto pushed = _pushed.constFind(slot); pushed != _pushed.constEnd() && *pushed == *it)
                continue;
            Json body = Json::object();
            body["name"] = stdstr(*it);
            co_await m_cloud.putLight(cloudId(p->id), key, std::move(body));
            // Only a name that arrived counts as pushed; a failed one is
            // tried again by the next sync.
            _pushed.insert(slot, *it);
            ++sent;
        }
    }
    if (sent > 0)
        co_await _changed();
    co_return sent;
}

} // namespace lumavex
