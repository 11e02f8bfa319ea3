// The places store in cloud mode, against a fake cloud over TLS that keeps
// homes, rooms and placed lights, answers 304 to a current entity tag and can
// be told to fail a request.

#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/platform/settings_store.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <map>

using namespace lumavex;
using test::FixtureReply;
using test::LoggedRequest;

namespace {

// Three controller keys in the cloud's form, "rv-" and twelve lower-case hex digits. A suffix such
// as ".2" names a further light of the same controller.
const QString kA = QStringLiteral("rv-aaaaaaaaaaaa");
const QString kB = QStringLiteral("rv-bbbbbbbbbbbb");
const QString kC = QStringLiteral("rv-cccccccccccc");

// A placed light as the cloud stores it. Room and name are Json so that an explicit null can be
// kept and sent back as null. No route changes `bound`; a test sets it when it builds the home.
struct FakeLight {
    Json roomId = nullptr;
    Json name = nullptr;
    bool bound = false;
};

// Rooms and lights are vectors, not maps, so the list goes out in the order the test added them
// and expected results can name positions.
struct FakeHome {
    std::int64_t id;
    std::string name;
    std::string role = "admin";
    std::vector<std::pair<std::int64_t, std::string>> rooms;
    std::vector<std::pair<std::string, FakeLight>> lights;

    // Null when the key is not in this home. The pointer points into `lights`, so it is good only
    // until a light is added or removed.
    FakeLight* light(const std::string& key)
    {
        for (auto& l : lights)
            if (l.first == key)
                return &l.second;
        return nullptr;
    }
};

// The cloud's side of homes, rooms and lights.
class CloudState {
public:
    // Answers and lookups read this vector directly, so a test can change the cloud behind the
    // store's back or inspect what a push left there.
    std::vector<FakeHome> homes;
    // One counter for homes and rooms: the first object created in a test gets 100 and the next
    // 101, whichever kind it is. The expected request lists rely on these numbers.
    std::int64_t nextId = 100;
    // Source of the entity tag. Write routes raise it through `changed`; a test that edits `homes`
    // directly after a load has to raise it itself, or the store gets a 304.
    int version = 1;
    // Delays only GET /v1/homes, to hold a load open while a test starts another one.
    int homesDelayMs = 0;
    // "METHOD target" -> the answer instead, once (or always when `sticky`).
    std::map<QByteArray, FixtureReply> failures;
    // A load that uploads reads the homes twice, so a lasting outage needs this set; otherwise the
    // first read uses up the failure and the second one succeeds.
    bool sticky = false;

    // The reference points into `homes` and dies with the next add, so tests fill one home
    // completely before adding another. The version stays as it was.
    FakeHome& add(std::int64_t id, const std::string& name, const std::string& role = "admin")
    {
        homes.push_back(FakeHome{id, name, role, {}, {}});
        return homes.back();
    }

    FixtureReply answer(const LoggedRequest& r)
    {
        // Failures are looked up by the target with its query, while the routes below match the
        // bare path: "DELETE /v1/homes/101?unbind=1" still reaches the home's DELETE route. A
        // failure returns before any route runs, so it changes neither the homes nor the version.
        const QByteArray what = r.method + ' ' + r.target();
        if (auto it = failures.find(what); it != failures.end()) {
            FixtureReply out = it->second;
            if (!sticky)
                failures.erase(it);
            return out;
        }
        const QString path = QString::fromUtf8(r.path);
        // A missing or unreadable body counts as an empty object, so requests without a body need
        // no branch of their own.
        const Json body = json::parse(r.body).value_or(Json::object());
        QRegularExpressionMatch m;
        // Leaves its match in `m`, where `home` and the light routes read the captures. Each call
        // overwrites it, so captures belong to the latest call only. The pattern is anchored, so
        // "/v1/homes" does not also take "/v1/homes/1".
        auto is = [&](const char* method, const char* pattern) {
            m = QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(path);
            return r.method == method && m.hasMatch();
        };
        // Finds the home whose id is the first capture. Call it only after an `is` whose pattern
        // has one; it gives null for an unknown id, and the request then falls through to the 404
        // at the end.
        auto home = [&]() -> FakeHome* {
            for (auto& h : homes)
                if (h.id == m.captured(1).toLongLong())
                    return &h;
            return nullptr;
        };
        // Ends every successful write. Raising the version moves the tag, say from "v1" to "v2",
        // so a client still holding the old one gets the full list at its next read.
        auto changed = [&](Json out = Json::object()) {
            ++version;
            return FixtureReply::json(json::dumpBytes(out));
        };

        if (is("GET", "/v1/homes")) {
            // The quotes are part of the tag, as HTTP wants them, and the comparison includes
            // them.
            const QByteArray tag = "\"v" + QByteArray::number(version) + '"';
            FixtureReply out;
            if (r.header("If-None-Match") == tag) {
                out.status = 304;
            } else {
                out = FixtureReply::json(json::dumpBytes(list())).header("ETag", tag);
            }
            // The list was built when the request arrived, so a delayed answer shows the homes as
            // they were then, not as they are when it is sent.
            out.delayMs = homesDelayMs;
            return out;
        }
        if (is("POST", "/v1/homes")) {
            // The home takes the current number and the answer repeats it before counting on: with
            // nextId at 100, both say 100 and the next object gets 101.
            add(nextId, body.value("name", ""));
            return changed({{"id", nextId++}});
        }
        if (is("PATCH", "/v1/homes/(\\d+)") && home()) {
            home()->name = body.value("name", "");
            return changed();
        }
        if (is("DELETE", "/v1/homes/(\\d+)") && home()) {
            // The id is copied first because home() points into the very vector that erase_if
            // shifts around.
            const auto id = home()->id;
            std::erase_if(homes, [&](const FakeHome& h) { return h.id == id; });
            return changed();
        }
        if (is("POST", "/v1/homes/(\\d+)/rooms") && home()) {
            home()->rooms.emplace_back(nextId, body.value("name", ""));
            return changed({{"id", nextId++}});
        }
        // Creates the light if it is new and otherwise updates it, so placing a light, setting its
        // room and pushing its name all arrive here.
        if (is("PUT", "/v1/homes/(\\d+)/lights/([^/]+)") && home()) {
            const std::string key = m.captured(2).toStdString();
            FakeLight* l = home()->light(key);
            if (!l) {
                home()->lights.emplace_back(key, FakeLight{});
                // Taken after the insertion, since growing the vector may move the lights already
                // in it.
                l = &home()->lights.back().second;
            }
            // Only fields present in the body are written. {"room_id":null} takes the light out of
            // its room and keeps its name; {"name":"Lamp"} keeps the room.
            if (body.contains("room_id"))
                l->roomId = body["room_id"];
            if (body.contains("name"))
                l->name = body["name"];
            return changed();
        }
        if (is("DELETE", "/v1/homes/(\\d+)/lights/([^/]+)") && home()) {
            std::erase_if(home()->lights, [&](const auto& l) { return l.first == m.captured(2).toStdString(); });
            return changed();
        }
        // Room requests carry no home id, so all homes are searched. This works because room ids
        // come from the shared counter or are chosen apart by the test.
        for (auto& h : homes) {
            for (auto it = h.rooms.begin(); it != h.rooms.end(); ++it) {
                if (path != "/v1/rooms/" + QString::number(it->first))
                    continue;
                if (r.method == "PATCH")
                    it->second = body.value("name", "");
                else if (r.method == "DELETE")
                    h.rooms.erase(it);
                // Returning at once matters after a DELETE: the erased iterator must not be
                // advanced by the loop.
                return changed();
            }
        }
        FixtureReply missing = FixtureReply::json(R"({"detail":"not found"})", 404);
        return missing;
    }

    Json list() const
    {
        Json out = Json::array();
        for (const auto& h : homes) {
            Json rooms = Json::array();
            for (const auto& [id, name] : h.rooms)
                rooms.push_back({{"id", id}, {"name", name}});
            Json lights = Json::array();
            for (const auto& [key, l] : h.lights)
                lights.push_back({{"id", key}, {"room_id", l.roomId}, {"name", l.name}, {"bound", l.bound}});
            out.push_back({{"id", h.id},
                           {"name", h.name},
                           {"role", h.role},
                           {"members", 2},
                           {"rooms", rooms},
                           {"lights", lights}});
        }
        return Json{{"homes", out}};
    }
};

// The changes a test caused, in order, as "METHOD target body", with the body left out when empty.
// Reads are dropped because the tests count those separately.
QStringList writes(const QList<LoggedRequest>& log)
{
    QStringList out;
    for (const auto& r : log)
        if (r.method != "GET")
            out.append(QString::fromUtf8(r.method + ' ' + r.target() + (r.body.isEmpty() ? "" : ' ' + r.body)));
    return out;
}

// Compares the path without its query and adds one for each request that matches.
int count(const QList<LoggedRequest>& log, const QByteArray& method, const QByteArray& path)
{
    int n = 0;
    for (const auto& r : log)
        n += r.method == method && r.path == path;
    return n;
}

FixtureReply status(int code)
{
    return FixtureReply::json(R"({"detail":"refused"})", code);
}

FixtureReply dropped()
{
    FixtureReply out;
    out.drop = true;
    return out;
}

} // namespace

// Lets a test data column hold a FixtureReply. The macro has to stand at global scope, outside the
// namespaces.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

class TestPlacesCloud : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestAuthority> authority;
    // One server and one authority serve the whole run; the members after them are made anew for
    // each test. Declaration order matters at the end: members are destroyed in reverse, so the
    // store goes before the cloud and settings it was built on.
    std::unique_ptr<test::FakeCloud> server;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<test::MemorySecretStore> secrets;
    std::unique_ptr<Cloud> cloud;
    std::unique_ptr<Places> store;
    CloudState state;

    void load() { test::run(store->load(QStringLiteral("Home"))); }

    // A local list of one place "Flat" with a room and three lights.
    void localFlat()
    {
        settings->setString(
            "places_v2",
            R"([{"id":"l1","name":"Flat","role":"admin","members":1,"rooms":[{"id":"l2","name":"Kitchen"}],)"
            R"("lights":{")"
                + kA
                + R"(":{"room":"l2","name":null,"bound":false},)"
                  R"("192.168.1.5":{"room":null,"name":null,"bound":false},)"
                  R"(")"
                + kB + R"(.2":{"room":null,"name":null,"bound":false}}}])");
    }

    // Signed in, and this installation's places already in the account (as
    // an older version stored it, in the clear).
    void uploaded() { settings->setStringList("places_uploaded", {"ann@example.com"}); }

    // "places_uploaded" holds `count` entries and no address in them.
    bool uploadedWithoutAddress(int count) const
    {
        // Both the count and the file are checked: the count shows that the accounts are still
        // recorded, the file that no address is readable.
        const QStringList list = settings->getStringList("places_uploaded").value_or(QStringList());
        if (list.size() != count)
            return false;
        // Reads the file rather than the settings object, so the change must already be on disk.
        // The whole file is searched, so other settings must not contain these letters either: a
        // room named "Hannah" would fail the check.
        const QByteArray file = [&] {
            QFile f(dir->filePath("settings.json"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        return !file.isEmpty() && !file.contains("ann") && !file.contains("example.com") && !file.contains("Ann")
            && !file.contains("EXAMPLE");
    }
    // Signs in as `email` on a new store; whether that load uploaded.
    bool uploadsAs(const QString& email)
    {
        // The new address stays set on the shared cloud after the call. The log is cleared here
        // and left filled, so the caller can count the requests of this load alone.
        cloud->email = email;
        server->clearLog();
        // A second store over the same settings acts like a restart of the app: it knows only what
        // the first one saved.
        Places again(*settings, *cloud);
        test::run(again.load("Home"));
        return !writes(server->requests()).isEmpty();
    }

private slots:
    void initTestCase()
    {
        authority = std::make_unique<test::TestAuthority>();
        // A skip in initTestCase skips the whole class, so a machine that cannot make certificates
        // reports no failures.
        if (!authority->ok())
            QSKIP(qPrintable("no test certificate authority (openssl): " + authority->error()));
        // The names have to cover the address the client connects to, or the TLS host check
        // refuses the server.
        auto cert = authority->issue(QStringLiteral("IP:127.0.0.1,DNS:localhost"));
        QVERIFY2(cert, qPrintable(authority->error()));
        server = std::make_unique<test::FakeCloud>(*cert);
        QVERIFY(server->listen());
    }

    void init()
    {
        // Set before the Cloud is built, together with the test authority's certificate, so that
        // requests go to the fake and its certificate is accepted.
        test::pointCloudAt(server->baseUrl(), {authority->certificate()});
        state = CloudState{};
        server->clearRoutes();
        server->clearLog();
        server->onUnrouted([this](const LoggedRequest& r) { return state.answer(r); });
        dir = std::make_unique<QTemporaryDir>();
        settings = std::make_unique<SettingsStore>(dir->filePath("settings.json"));
        secrets = std::make_unique<test::MemorySecretStore>();
        secrets->values.insert("refresh", "r0");
        secrets->values.insert("email", "ann@example.com");
        cloud = std::make_unique<Cloud>(*secrets);
        test::run(cloud->load());
        // A token good for another hour spares the client a refresh, which would otherwise show up
        // in the request logs that the tests compare exactly.
        cloud->access = QStringLiteral("tok");
        cloud->expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
        store = std::make_unique<Places>(*settings, *cloud);
        // A fixed clock makes the "09:00:00" stamps in the steps predictable. The clock, steps,
        // last sync and last error are static, so they outlive a store and have to be reset for
        // each test.
        Places::now = [] { return QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0)); };
        Places::steps.clear();
        Places::lastSync.reset();
        Places::lastError = nullptr;
    }

    void cleanup()
    {
        // The store goes first because it was built on the cloud. With both gone, the next init
        // can replace settings and secrets with nothing left using them.
        store.reset();
        cloud.reset();
    }

    // The account has a single admin home with nothing in it, so the upload renames that one to
    // "Flat" instead of creating a second. The kitchen gets id 100 from the counter, which is why
    // the first light goes up with room_id 100; the host address is not sent.
    void uploadIntoOneEmptyAdminHome()
    {
        state.add(1, "My home");
        localFlat();
        const QString before = *settings->getString("places_v2");
        load();

        QCOMPARE(writes(server->requests()),
                 QStringList({R"(PATCH /v1/homes/1 {"name":"Flat"})", R"(POST /v1/homes/1/rooms {"name":"Kitchen"})",
                              "PUT /v1/homes/1/lights/" + kA + R"( {"room_id":100,"name":null})",
                              "PUT /v1/homes/1/lights/" + kB + R"(.2 {"room_id":null,"name":null})"}));
        QVERIFY(store->cloudMode);
        QCOMPARE(store->places.size(), 1u);
        const PlacePtr flat = store->places[0];
        QCOMPARE(flat->id, QStringLiteral("1"));
        QCOMPARE(flat->name, QStringLiteral("Flat"));
        // The local list said 1 member and the fake reports 2, so this value shows that the list
        // now comes from the cloud.
        QCOMPARE(flat->members, 2);
        QCOMPARE(store->roomOf(kA)->id, QStringLiteral("100"));
        QVERIFY(!store->of("192.168.1.5"));
        QVERIFY(uploadedWithoutAddress(1));
        // The upload leaves the local list as it was; the cloud's list is cached under a key of
        // its own.
        QCOMPARE(settings->getString("places_v2"), std::optional<QString>(before));
        QVERIFY(settings->getString("places_cloud")->contains(R"("name":"Flat")"));
        QCOMPARE(Places::steps,
                 QStringList({"09:00:00 load: signed in true", "09:00:00 upload the places of this phone",
                              "09:00:00 cloud: 1 places"}));
        QVERIFY(Places::lastSync);
        QVERIFY(!Places::lastError);

        // The account is recorded: a new store never uploads again, however
        // the address is written.
        QVERIFY(!uploadsAs(QStringLiteral("ann@example.com")));
        // One read means a plain load. A load that uploads reads the homes twice.
        QCOMPARE(count(server->requests(), "GET", "/v1/homes"), 1);
        QVERIFY(!uploadsAs(QStringLiteral("Ann@Example.COM")));
        QVERIFY(uploadedWithoutAddress(1));
    }

    // An address an older version stored in the clear is hashed at the
    // first read and still names its account; another account uploads.
    void uploadedAddressesMigrate()
    {
        // There is an empty home and a local list to put in it, so only the recorded addresses
        // hold the upload back.
        state.add(1, "My home");
        localFlat();
        settings->setStringList("places_uploaded", {"ann@example.com", "bob@example.org"});
        load();
        QVERIFY(writes(server->requests()).isEmpty());
        QVERIFY(uploadedWithoutAddress(2));
        // The helper looks for Ann's address only, so Bob's is checked here.
        QVERIFY(!settings->getStringList("places_uploaded")->join(' ').contains("bob"));
        QVERIFY(!uploadsAs(QStringLiteral("ann@example.com")));
        QVERIFY(!uploadsAs(QStringLiteral("bob@example.org")));
        QVERIFY(uploadsAs(QStringLiteral("cy@example.net")));
        QCOMPARE(settings->getStringList("places_uploaded")->size(), 3);
        QVERIFY(!uploadsAs(QStringLiteral("cy@example.net")));
    }

    void placesThatAreNotUploaded()
    {
        // The first place holds a WLED key, a host address and a tenth light, none of which is a
        // cloud key, and it has no room, so nothing of it is left to send. The entries also leave
        // out fields such as role and members, which the load has to accept.
        settings->setString("places_v2",
                            R"([{"id":"l1","name":"Home","lights":{"wled-1":{},"10.0.0.2":{},")" + kA
                                + R"(.10":{}}},{"id":"l2","name":"Shed","rooms":[{"id":"l3","name":"Bench"}]}])");
        load();
        // Only the place with a room goes up, into a home of its own.
        QCOMPARE(writes(server->requests()),
                 QStringList({R"(POST /v1/homes {"name":"Shed"})", R"(POST /v1/homes/100/rooms {"name":"Bench"})"}));
        QCOMPARE(store->places.size(), 1u);
    }

    // Light kA already sits in home 2, so it is not put into home 3 although the local list has it
    // there. Home and room are matched by name: "Kitchen" becomes room 30 and only kC is sent.
    void takenKeysAreNotPutAgain()
    {
        FakeHome& other = state.add(2, "Other");
        other.lights.emplace_back(stdstr(kA), FakeLight{});
        FakeHome& flat = state.add(3, "Flat");
        flat.rooms.emplace_back(30, "Kitchen");
        settings->setString("places_v2",
                            R"([{"id":"l1","name":"Flat","rooms":[{"id":"l2","name":"Kitchen"}],)"
                            R"("lights":{")"
                                + kA + R"(":{"room":"l2"},")" + kC + R"(":{"room":"l2"}}}])");
        load();
        // The admin home of the same name is the target, with its own room.
        QCOMPARE(writes(server->requests()),
                 QStringList({"PUT /v1/homes/3/lights/" + kC + R"( {"room_id":30,"name":null})"}));
    }

    void uploadRefusedStillEntersCloudMode()
    {
        state.add(1, "My home");
        localFlat();
        // Used up by the first upload, so the second store's attempt below gets through.
        state.failures["PATCH /v1/homes/1"] = status(403);
        load();
        QCOMPARE(Places::steps.at(2), QStringLiteral("09:00:00 upload: 403 refused"));
        QVERIFY(store->cloudMode);
        QCOMPARE(store->places[0]->name, QStringLiteral("My home"));
        // A failed upload is noted in the steps only; the list itself was read, so the sync counts
        // as good.
        QVERIFY(!Places::lastError);
        QVERIFY(!settings->contains("places_uploaded"));

        // The next cloud load tries again.
        server->clearLog();
        Places again(*settings, *cloud);
        test::run(again.load("Home"));
        // value(0) gives an empty string when nothing was written, so the test fails with a
        // comparison instead of an out-of-range index.
        QCOMPARE(writes(server->requests()).value(0), QStringLiteral(R"(PATCH /v1/homes/1 {"name":"Flat"})"));
        QVERIFY(uploadedWithoutAddress(1));
    }

    void uploadWithoutConnection_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<FixtureReply>("failure");
        QTest::newRow("no connection, cached") << true << dropped();
        QTest::newRow("no connection, nothing cached") << false << dropped();
        QTest::newRow("401, nothing cached") << false << status(401);
    }

    void uploadWithoutConnection()
    {
        QFETCH(bool, cached);
        QFETCH(FixtureReply, failure);
        localFlat();
        if (cached)
            settings->setString("places_cloud",
                                R"([{"id":"5","name":"Cached","role":"member","members":3,"rooms":[],"lights":{}}])");
        state.failures["GET /v1/homes"] = failure;
        // The upload's read and the load's own read must both fail.
        state.sticky = true;
        load();
        QVERIFY(Places::lastError);
        // Steps 0 and 1 are the sign-in state and the start of the upload; the upload's failure
        // takes the next place, so the failed list read is at index 3.
        QVERIFY(Places::steps.at(3).startsWith("09:00:00 cloud failed: "));
        QVERIFY(!settings->contains("places_uploaded"));
        // Without a connection the cached cloud list decides: if there is one the store enters
        // cloud mode with it, if not it stays with the local places.
        QCOMPARE(store->cloudMode, cached);
        QCOMPARE(store->places.size(), 1u);
        QCOMPARE(store->places[0]->name, cached ? QStringLiteral("Cached") : QStringLiteral("Flat"));
        if (!cached)
            QCOMPARE(Places::steps.last(), QStringLiteral("09:00:00 this phone: 1 places"));
    }

    void notModifiedLeavesLastSync()
    {
        uploaded();
        state.add(1, "Home");
        load();
        const QDateTime first = *Places::lastSync;
        const PlacePtr before = store->places[0];
        Places::now = [] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)); };
        // refresh gives false for a 304 and true when a new list came. The later clock would show
        // if the 304 had moved the last sync.
        QVERIFY(!test::run(store->refresh()));
        QCOMPARE(*Places::lastSync, first);
        // Compares pointers: the list still holds the same object, not an equal copy.
        QCOMPARE(store->places[0], before);
        QCOMPARE(server->requests().last().header("If-None-Match"), QByteArray("\"v1\""));

        // A change on the cloud brings data again.
        state.add(2, "Shed");
        ++state.version;
        QVERIFY(test::run(store->refresh()));
        QCOMPARE(store->places.size(), 2u);
        QCOMPARE(*Places::lastSync, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)));
    }

    void aBadHomeListKeepsTheList()
    {
        uploaded();
        state.add(1, "Home");
        load();
        // This home has no role, members or lights. The reading error reaches the caller, and the
        // list from the load stays in place.
        state.failures["GET /v1/homes"] = FixtureReply::json(R"({"homes":[{"id":1,"name":"Home","rooms":[]}]})");
        store->etag.reset();
        QVERIFY_THROWS_EXCEPTION(json::TypeError, test::run(store->refresh()));
        QCOMPARE(store->places.size(), 1u);
    }

    void operations()
    {
        uploaded();
        FakeHome& home = state.add(1, "Home");
        home.rooms.emplace_back(10, "Hall");
        home.lights.emplace_back(stdstr(kA), FakeLight{nullptr, nullptr, true});
        home.lights.emplace_back(stdstr(kB), FakeLight{});
        state.add(2, "Shed");
        state.add(3, "Theirs", "member").lights.emplace_back(stdstr(kC), FakeLight{});
        load();
        const PlacePtr first = store->places[0];
        const PlacePtr shed = store->places[1];

        // Host and WLED keys stay out of the cloud: no request, no reload.
        server->clearLog();
        test::run(store->place(shed, {"192.168.1.5", "wled-1", kB + ".10"}));
        QVERIFY(server->requests().isEmpty());

        // A bound light stays in its old home; an unbound one leaves it.
        test::run(store->move(kA, shed));
        // Places are looked up again by id because each change replaces the list with new objects.
        // For kB the PUT into the new home comes before the DELETE from the old one, so the light
        // is never without a home.
        test::run(store->move(kB, store->byId("2")));
        // A light in a home where the user is no admin is not removed there.
        test::run(store->move(kC, store->byId("2")));
        test::run(store->setRoom(store->byId("1"), kA, "10"));
        const RoomPtr room = test::run(store->addRoom(store->byId("2"), "Loft"));
        QCOMPARE(room->name, QStringLiteral("Loft"));
        QVERIFY(!store->roomOf(kB));
        const PlacePtr added = test::run(store->addPlace("Garage"));
        QCOMPARE(added->name, QStringLiteral("Garage"));
        // This room object comes from an older list, as addPlace has reloaded since. It still
        // works because the request needs only its id, 100.
        test::run(store->renameRoom(room, "Attic"));
        test::run(store->deleteRoom(store->byId("2"), store->byId("2")->room("100")));
        test::run(store->renamePlace(added, "Barn"));
        test::run(store->deletePlace(store->byId("101"), true));
        QCOMPARE(
            writes(server->requests()),
            QStringList({"PUT /v1/homes/2/lights/" + kA + R"( {"room_id":null})",
                         "PUT /v1/homes/2/lights/" + kB + R"( {"room_id":null})", "DELETE /v1/homes/1/lights/" + kB,
                         "PUT /v1/homes/2/lights/" + kC + R"( {"room_id":null})",
                         "PUT /v1/homes/1/lights/" + kA + R"( {"room_id":10})",
                         R"(POST /v1/homes/2/rooms {"name":"Loft"})", R"(POST /v1/homes {"name":"Garage"})",
                         R"(PATCH /v1/rooms/100 {"name":"Attic"})", "DELETE /v1/rooms/100",
                         R"(PATCH /v1/homes/101 {"name":"Barn"})", "DELETE /v1/homes/101?unbind=1"}));
        // Each change reloaded, with the tag dropped first.
        QCOMPARE(count(server->requests(), "GET", "/v1/homes"), 10);
        for (const auto& r : server->requests())
            if (r.method == "GET")
                QVERIFY(!r.hasHeader("If-None-Match"));
        // No change touches the objects of the list before.
        QCOMPARE(first->lights.size(), 2u);
        QVERIFY(store->places[0] != first);
        // kA is in homes 1 and 2 by now, and the lookup answers with home 1.
        QCOMPARE(store->of(kA)->id, QStringLiteral("1"));
        QCOMPARE(store->places.size(), 3u);
    }

    void failedOperationDoesNotReload()
    {
        uploaded();
        state.add(1, "Home");
        load();
        const PlacePtr before = store->places[0];
        state.failures["PATCH /v1/homes/1"] = status(500);
        server->clearLog();
        QVERIFY_THROWS_EXCEPTION(CloudError, test::run(store->renamePlace(before, "Flat")));
        // The single request is the refused PATCH; with nothing changed on the cloud there is no
        // reason to read the homes again.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(store->places[0], before);
    }

    void canPlace_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("inCloud");
        QTest::newRow("controller") << kA << true;
        QTest::newRow("second light") << kA + ".2" << true;
        QTest::newRow("ninth light") << kA + ".9" << true;
        QTest::newRow("tenth light") << kA + ".10" << false;
        // Numbered lights in the cloud run from .2 to .9, so both .1 and .10 are refused.
        QTest::newRow(".1") << kA + ".1" << false;
        QTest::newRow("upper-case hex") << "rv-AAAAAAAAAAAA" << false;
        QTest::newRow("eleven digits") << "rv-aaaaaaaaaaa" << false;
        // A pattern ending in "$" would let this through, since "$" also matches just before a
        // final line feed.
        QTest::newRow("trailing line feed") << kA + "\n" << false;
        QTest::newRow("host") << "192.168.1.5" << false;
        QTest::newRow("WLED") << "wled-1" << false;
    }

    void canPlace()
    {
        QFETCH(QString, key);
        QFETCH(bool, inCloud);
        QVERIFY(store->canPlace(key));
        // Local mode accepts every key in the table. The flag is flipped directly, so the key rule
        // is tested without a load.
        store->cloudMode = true;
        QCOMPARE(store->canPlace(key), inCloud);
    }

    void syncNames()
    {
        uploaded();
        FakeHome& one = state.add(1, "Home");
        one.lights.emplace_back(stdstr(kA), FakeLight{nullptr, "Desk", true});
        one.lights.emplace_back(stdstr(kB), FakeLight{nullptr, nullptr, false});
        state.add(2, "Shed").lights.emplace_back(stdstr(kA), FakeLight{nullptr, nullptr, true});
        state.add(3, "Theirs", "member").lights.emplace_back(stdstr(kA), FakeLight{nullptr, nullptr, true});
        load();
        const QHash<QString, QString> desk{{kA, "Desk"}, {kB, "Bulb"}, {kC, "Gone"}};

        // Unchanged in home 1, unbound kB, member home 3: only home 2.
        server->clearLog();
        // The result is the number of names sent. kC is in no home at all, so its name goes
        // nowhere.
        QCOMPARE(test::run(store->syncNames(desk)), 1);
        QCOMPARE(writes(server->requests()), QStringList({"PUT /v1/homes/2/lights/" + kA + R"( {"name":"Desk"})"}));
        QCOMPARE(test::run(store->syncNames(desk)), 0);

        // Renamed: every admin home where it is bound, once; a failed push
        // counts as not sent and goes out in the next cycle.
        server->clearLog();
        state.failures["PUT /v1/homes/2/lights/" + kA.toUtf8()] = status(503);
        const QHash<QString, QString> lamp{{kA, "Lamp"}};
        // Home 1 takes the new name before home 2 answers 503. That success is remembered despite
        // the exception, so the next call sends only to home 2 and returns 1.
        QVERIFY_THROWS_EXCEPTION(CloudError, test::run(store->syncNames(lamp)));
        QCOMPARE(test::run(store->syncNames(lamp)), 1);
        QCOMPARE(test::run(store->syncNames(lamp)), 0);
        QCOMPARE(writes(server->requests()),
                 QStringList({"PUT /v1/homes/1/lights/" + kA + R"( {"name":"Lamp"})",
                              "PUT /v1/homes/2/lights/" + kA + R"( {"name":"Lamp"})",
                              "PUT /v1/homes/2/lights/" + kA + R"( {"name":"Lamp"})"}));
    }

    // Only the last name pushed is kept per home and light: a controller
    // that renames itself at every read leaves one entry, and a name it
    // goes back to is pushed again (the cloud holds the one in between).
    void pushedNamesKeepTheLastPerLight()
    {
        uploaded();
        state.add(1, "Home").lights.emplace_back(stdstr(kA), FakeLight{nullptr, nullptr, true});
        load();
        // Each rename is a push and a reload of the homes: a hundred show
        // the growth as well as a thousand would.
        for (int i = 0; i < 100; ++i) {
            const QHash<QString, QString> names{{kA, QStringLiteral("Name %1").arg(i)}};
            QCOMPARE(test::run(store->syncNames(names)), 1);
        }
        QCOMPARE(store->_pushed.size(), 1);
        // "Name 98" was sent once before, but "Name 99" came after it. A store that remembered
        // every name it had sent would wrongly skip this one.
        const QHash<QString, QString> back{{kA, QStringLiteral("Name 98")}};
        QCOMPARE(test::run(store->syncNames(back)), 1);
        QVERIFY(state.homes.front().light(stdstr(kA))->name == Json("Name 98"));
        QCOMPARE(store->_pushed.size(), 1);
    }

    void loadsStartedTogetherRunOneUpload()
    {
        localFlat();
        // Long enough that the second load starts while the first still waits for its list of
        // homes.
        state.homesDelayMs = 300;
        // A QCoro task runs at once up to its first wait, so both loads are under way before
        // either is awaited. The lambda needs a name: its captures live in the closure, which has
        // to outlast the coroutine.
        auto both = [this]() -> QCoro::Task<> {
            auto first = store->load("Home");
            auto second = store->load("Home");
            co_await std::move(second);
            co_await std::move(first);
        };
        test::run(both());
        QCOMPARE(count(server->requests(), "POST", "/v1/homes"), 1);
        // One read for the upload to see the homes and one for the resulting list; two separate
        // loads would read more often and could create the home twice.
        QCOMPARE(count(server->requests(), "GET", "/v1/homes"), 2);
        QCOMPARE(state.homes.size(), 1u);
    }

    void aLoadAfterTheCallerGaveUpJoinsIt()
    {
        localFlat();
        state.homesDelayMs = 400;
        // The first caller stops waiting (its time-out), the load goes on.
        {
            // Dropping the task at the end of the block detaches the coroutine and does not cancel
            // it.
            auto abandoned = store->load("Home");
        }
        auto later = [this]() -> QCoro::Task<> {
            QTimer t;
            t.setSingleShot(true);
            // 100 ms falls well inside the 400 ms delay, so the second call meets the first load
            // still waiting for its first answer.
            t.start(100);
            co_await t;
            co_await store->load("Home");
        };
        test::run(later());
        QCOMPARE(count(server->requests(), "POST", "/v1/homes"), 1);
        QCOMPARE(count(server->requests(), "GET", "/v1/homes"), 2);
        QVERIFY(store->cloudMode);

        // Once it is over, a new load runs afresh.
        server->clearLog();
        test::run(store->load("Home"));
        // The account is recorded as uploaded by now, so this load reads the homes once and sends
        // nothing.
        QCOMPARE(count(server->requests(), "GET", "/v1/homes"), 1);
    }
};

// The tests need an event loop for the network and timers but no window system, so they also run
// on a machine without a display.
QTEST_GUILESS_MAIN(TestPlacesCloud)
#include "tst_places_cloud.moc"
