// The places store in local mode: first start, the stored form, the
// migration from the oldest keys, the local operations and the log.

#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/platform/settings_store.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;

namespace {

// Serves as text in the expected ids and as the number the store's clock returns, so both come
// from one value.
const QString kStamp = QStringLiteral("1700000000000000");

// The id the store is expected to make: the letter, the microsecond stamp and a counter that
// starts at 0. With a fixed stamp only n differs, so n is also the order in which ids were handed
// out.
QString id(int n)
{
    return QLatin1Char('l') + kStamp + QString::number(n);
}

} // namespace

// A test writes raw settings text, calls load(), works on the live places and then compares
// stored() with the exact JSON. Settings file, secrets, cloud and store are new for each test, but
// Places::now and Places::steps are static and shared, so init() sets them again.
class TestPlaces : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Each member below is declared after the ones it is built from, so the implicit destruction
    // takes the store first and the settings last.
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<test::MemorySecretStore> secrets;
    std::unique_ptr<Cloud> cloud;
    std::unique_ptr<Places> store;

    // The fallback text keeps a missing key apart from an empty stored value.
    QString stored() const { return settings->getString("places_v2").value_or("(absent)"); }

    // The argument is the name a default place gets. The task is run to its end, so what load()
    // saves can be read straight afterwards.
    void load() { test::run(store->load(QStringLiteral("Home"))); }

private slots:
    void init()
    {
        // A new directory for each test and each data row, so no settings file is carried over.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        settings = std::make_unique<SettingsStore>(dir->filePath("settings.json"));
        secrets = std::make_unique<test::MemorySecretStore>();
        cloud = std::make_unique<Cloud>(*secrets);
        store = std::make_unique<Places>(*settings, *cloud);
        // Stopping the clock makes ids predictable, and it forces the counter to keep them apart.
        store->micros = [] { return kStamp.toLongLong(); };
        // Gives the "07:05:09" before each log line; the single digits show that the time is
        // padded with zeros.
        Places::now = [] { return QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9)); };
        // The log is static and would still hold the lines of the test before, while firstStart()
        // compares the whole list.
        Places::steps.clear();
    }

    void cleanup()
    {
        // The store was built on the cloud and goes first. Both are gone before the next init()
        // replaces the settings and secrets under them.
        store.reset();
        cloud.reset();
    }

    void firstStart_data()
    {
        QTest::addColumn<QString>("before"); // "" = nothing stored
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("nothing stored") << "" << false;
        // A valid list without places is readable, so it gives way to the default home and no copy
        // is kept.
        QTest::newRow("an empty list") << "[]" << false;
        // From here on the bad piece sits deeper and deeper, from the text as a whole down to one
        // light's room. The outcome stays the same: the entire text is set aside and a fresh home
        // takes its place, and no partial list is built.
        QTest::newRow("not JSON") << "[{" << true;
        QTest::newRow("not an array") << R"({"name":"A"})" << true;
        QTest::newRow("a place is no object") << "[1]" << true;
        QTest::newRow("a name that is no text") << R"([{"name":5}])" << true;
        QTest::newRow("no name") << R"([{"id":"x"}])" << true;
        // A member count must be a JSON integer; 2.0 is refused although its value is whole. A
        // null count is accepted, see lenientRead().
        QTest::newRow("a real member count") << R"([{"name":"A","members":2.0}])" << true;
        QTest::newRow("a role that is no text") << R"([{"name":"A","role":1}])" << true;
        QTest::newRow("rooms no array") << R"([{"name":"A","rooms":{}}])" << true;
        QTest::newRow("a room without name") << R"([{"name":"A","rooms":[{"id":"r"}]}])" << true;
        // Rooms are stored as an array but lights as an object keyed by light, so an empty array
        // is already the wrong type.
        QTest::newRow("lights no object") << R"([{"name":"A","lights":[]}])" << true;
        QTest::newRow("a light entry no object") << R"([{"name":"A","lights":{"k":true}}])" << true;
        // A light's room must be text, while a numeric id of a place or room is accepted and
        // turned into text.
        QTest::newRow("a spot room no text") << R"([{"name":"A","lights":{"k":{"room":3}}}])" << true;
        // Once overflowed the stack when the id was written as text.
        QTest::newRow("an id nested 200000 deep")
            << QString(R"([{"id":)" + QString(200000, '[') + QString(200000, ']') + R"(,"name":"A"}])") << true;
    }

    // Whatever was stored before, the result must be the same single default home; only the copy
    // kept aside differs between rows.
    void firstStart()
    {
        QFETCH(QString, before);
        QFETCH(bool, keptAside);
        // Skipping the write leaves the key absent, which is not the same as storing an empty
        // text.
        if (!before.isEmpty())
            settings->setString("places_v2", before);
        load();

        QCOMPARE(store->places.size(), 1u);
        const PlacePtr home = store->places[0];
        QCOMPARE(home->name, QStringLiteral("Home"));
        QCOMPARE(home->role, QStringLiteral("admin"));
        QVERIFY(home->admin());
        QCOMPARE(home->members, 1);
        QVERIFY(home->rooms.empty());
        QVERIFY(home->lights.empty());
        QVERIFY(!store->cloudMode);
        // load() has already written the default home back. The comparison is exact, so the order
        // of the keys and the missing spaces are part of the stored form.
        QCOMPARE(stored(),
                 R"([{"id":")" + id(0) + R"(","name":"Home","role":"admin","members":1,"rooms":[],"lights":{}}])");
        // The whole log is compared, so a further line from load() would fail here too.
        QCOMPARE(Places::steps, QStringList({"07:05:09 load: signed in false", "07:05:09 this phone: 1 places"}));
        // The user's unreadable list is never simply overwritten.
        QCOMPARE(settings->getString("places_v2_unreadable"),
                 keptAside ? std::optional<QString>(before) : std::nullopt);
    }

    void keptAsideTwiceKeepsBoth()
    {
        settings->setString("places_v2", "first");
        load();
        // The first load() left a readable default list under this key, so it has to be spoiled
        // again.
        settings->setString("places_v2", "second");
        load();
        QCOMPARE(settings->getString("places_v2_unreadable"), std::optional<QString>("first"));
        // The first aside key was taken, so the second text went under the same name with a 2
        // added.
        QCOMPARE(settings->getString("places_v2_unreadable2"), std::optional<QString>("second"));
    }

    void lenientRead()
    {
        // Pieces that are odd but usable: numeric ids, null role and members, an unknown key, a
        // "bound" that is no boolean and a light without a room.
        settings->setString("places_v2",
                            R"([{"id":7,"name":"A","role":null,"members":null,"extra":1,)"
                            R"("rooms":[{"id":3,"name":"R"}],)"
                            R"("lights":{"k":{"room":"3","bound":"yes"},"j":{"bound":true}}}])");
        // Loading also saves the cleaned form: 7 becomes "7", the null role "admin", null members
        // 1, "yes" false, and "extra" is gone.
        load();
        QCOMPARE(store->places.size(), 1u);
        QCOMPARE(
            stored(),
            R"([{"id":"7","name":"A","role":"admin","members":1,"rooms":[{"id":"3","name":"R"}],)"
            R"("lights":{"k":{"room":"3","name":null,"bound":false},"j":{"room":null,"name":null,"bound":true}}}])");
        // The room's id was the number 3 and the light names it as "3"; they match only because
        // the id became text.
        QCOMPARE(store->roomOf("k")->name, QStringLiteral("R"));
        QVERIFY(!store->roomOf("j"));
        // Values that can be replaced do not make the list unreadable, so nothing is set aside.
        QVERIFY(!settings->contains("places_v2_unreadable"));
    }

    void migration()
    {
        settings->setStringList("places", {"A", "B"});
        settings->setStringList("rooms", {"Kitchen", "Hall"});
        // Keys are lights, or rooms with a "room:" prefix; values are place names. N names a place
        // that does not exist and ends up in the first one, A.
        settings->setString("place_of", R"({"room:Kitchen":"B","L":"A","M":"B","N":"Nowhere"})");
        // L is listed under place A, but its room Kitchen belongs to B, and the room wins: L moves
        // to B. M names an unknown room, so it stays in B without one.
        settings->setString("room_of", R"({"L":"Kitchen","M":"Attic"})");
        load();

        // A: ids 0; B: 1; Kitchen: 2; Hall: 3. Hall names no place, so the first.
        QCOMPARE(stored(),
                 R"([{"id":")" + id(0)
                     + R"(","name":"A","role":"admin","members":1,)"
                       R"("rooms":[{"id":")"
                     + id(3)
                     + R"(","name":"Hall"}],"lights":{"N":{"room":null,"name":null,"bound":false}}},)"
                       R"({"id":")"
                     + id(1)
                     + R"(","name":"B","role":"admin","members":1,)"
                       R"("rooms":[{"id":")"
                     + id(2)
                     + R"(","name":"Kitchen"}],)"
                       R"("lights":{"M":{"room":null,"name":null,"bound":false},"L":{"room":")"
                     + id(2) + R"(","name":null,"bound":false}}}])");
        QCOMPARE(store->roomOf("L")->name, QStringLiteral("Kitchen"));
        QCOMPARE(store->of("M")->name, QStringLiteral("B"));
        QVERIFY(!store->roomOf("M"));
        QCOMPARE(Places::steps.last(), QStringLiteral("07:05:09 this phone: 2 places"));

        // Once "places_v2" exists, the oldest keys are not read again, nor touched.
        settings->setStringList("places", {"C"});
        // A second store on the same settings stands for the next start of the app. It finds A and
        // B in "places_v2", and the C just written has no effect.
        Places again(*settings, *cloud);
        test::run(again.load("Home"));
        QCOMPARE(again.places.size(), 2u);
        QCOMPARE(settings->getString("room_of"), std::optional<QString>(R"({"L":"Kitchen","M":"Attic"})"));
    }

    // An empty asideKey means that the migration goes on without the map. Otherwise the column
    // names the key under which the text must be kept.
    void migrationFallsBack_data()
    {
        QTest::addColumn<QString>("placeOf");
        QTest::addColumn<QString>("asideKey");
        QTest::newRow("not JSON gives an empty map") << "{"
                                                     << "";
        QTest::newRow("not an object gives an empty map") << "[1]"
                                                          << "";
        // This one parses as an object, and a wrong value inside it stops the whole migration,
        // unlike the two rows above.
        QTest::newRow("a value that is no text") << R"({"L":5})"
                                                 << "place_of_unreadable";
    }

    void migrationFallsBack()
    {
        QFETCH(QString, placeOf);
        QFETCH(QString, asideKey);
        settings->setStringList("places", {"A", "B"});
        settings->setString("place_of", placeOf);
        load();
        if (asideKey.isEmpty()) {
            // A and B both survive; only the assignments are lost.
            QCOMPARE(store->places.size(), 2u);
        } else {
            // One place called Home, not A or B: the store fell back to the default.
            QCOMPARE(store->places.size(), 1u);
            QCOMPARE(store->places[0]->name, QStringLiteral("Home"));
            QCOMPARE(settings->getString(asideKey), std::optional<QString>(placeOf));
        }
        // The source key keeps its text in both cases.
        QCOMPARE(settings->getString("place_of"), std::optional<QString>(placeOf));
    }

    void editsAndTheirStoredForm()
    {
        // Loading takes id(0) for Home, so the ids made below start at 1.
        load();
        const PlacePtr home = store->places[0];
        const RoomPtr kitchen = test::run(store->addRoom(home, "Kitchen"));
        const PlacePtr office = test::run(store->addPlace("Office"));
        // One microsecond for all of them: the counter tells them apart.
        QCOMPARE(kitchen->id, id(1));
        QCOMPARE(office->id, id(2));
        // The order given here is the order in the stored form; it is not sorted.
        test::run(store->place(home, {"rv-bbbbbbbbbbbb", "rv-aaaaaaaaaaaa", "192.168.1.9"}));
        test::run(store->setRoom(home, "rv-aaaaaaaaaaaa", kitchen->id));
        // Leaves Home and joins Office; the two lights left behind keep their order.
        test::run(store->move("rv-bbbbbbbbbbbb", office));
        // "wled-1" was never placed. Setting its room, even to none, puts it into the office.
        test::run(store->setRoom(office, "wled-1", std::nullopt));
        // Lights refer to a room by id, so a rename touches no light.
        test::run(store->renameRoom(kitchen, "Cook"));
        test::run(store->renamePlace(office, "Work"));

        QCOMPARE(stored(),
                 R"([{"id":")" + id(0)
                     + R"(","name":"Home","role":"admin","members":1,)"
                       R"("rooms":[{"id":")"
                     + id(1)
                     + R"(","name":"Cook"}],)"
                       R"("lights":{"rv-aaaaaaaaaaaa":{"room":")"
                     + id(1)
                     + R"(","name":null,"bound":false},)"
                       R"("192.168.1.9":{"room":null,"name":null,"bound":false}}},)"
                       R"({"id":")"
                     + id(2)
                     + R"(","name":"Work","role":"admin","members":1,"rooms":[],)"
                       R"("lights":{"rv-bbbbbbbbbbbb":{"room":null,"name":null,"bound":false},)"
                       R"("wled-1":{"room":null,"name":null,"bound":false}}}])");
        // Compares pointers: the store must return the very object that addPlace() gave out, not
        // an equal one.
        QCOMPARE(store->of("rv-bbbbbbbbbbbb"), office);
        QCOMPARE(store->roomOf("rv-aaaaaaaaaaaa"), kitchen);
        QCOMPARE(store->byId(id(2)), office);
        // A missing id gives no place, and so does an unknown light below.
        QVERIFY(!store->byId(std::nullopt));
        QVERIFY(!store->of("unknown"));
        QVERIFY(store->canPlace("192.168.1.9"));
        QCOMPARE(test::run(store->syncNames({{"rv-aaaaaaaaaaaa", "Lamp"}})), 0);
    }

    void noChangeSavesNothing()
    {
        load();
        const PlacePtr home = store->places[0];
        test::run(store->place(home, {"k"}));
        // Works as a tripwire: any save from here on would bring the key back.
        settings->remove("places_v2");
        test::run(store->place(home, {"k"}));
        // Moving a light to the place it is already in counts as no change.
        test::run(store->move("k", home));
        QVERIFY(!settings->contains("places_v2"));
        QCOMPARE(home->lights.keys(), QStringList({"k"}));
    }

    void deleteTheOnlyPlace()
    {
        load();
        const PlacePtr home = store->places[0];
        test::run(store->addRoom(home, "Hall"));
        test::run(store->place(home, {"k"}));
        // The list may not become empty, so deleting the last place creates a new default one.
        test::run(store->deletePlace(home));
        QCOMPARE(store->places.size(), 1u);
        const PlacePtr fresh = store->places[0];
        QVERIFY(fresh != home);
        QCOMPARE(fresh->name, QStringLiteral("Home"));
        // The clock stands still, so only the counter can make the new id differ from the deleted
        // one.
        QVERIFY(fresh->id != home->id);
        QVERIFY(fresh->rooms.empty());
        QVERIFY(fresh->lights.empty());
        QVERIFY(!store->of("k"));
        // The replacement is saved as well, not just held in memory.
        QVERIFY(stored().contains(fresh->id));
    }

    void deleteARoom()
    {
        load();
        const PlacePtr home = store->places[0];
        const RoomPtr hall = test::run(store->addRoom(home, "Hall"));
        const RoomPtr attic = test::run(store->addRoom(home, "Attic"));
        test::run(store->place(home, {"a", "b"}));
        test::run(store->setRoom(home, "a", hall->id));
        test::run(store->setRoom(home, "b", attic->id));
        // Takes the room off its lights but leaves them in the place: "a" stays in Home without a
        // room, and "b" keeps the attic.
        test::run(store->deleteRoom(home, hall));
        QCOMPARE(home->rooms.size(), 1u);
        QCOMPARE(store->of("a"), home);
        QVERIFY(!store->roomOf("a"));
        QCOMPARE(store->roomOf("b"), attic);
        QVERIFY(stored().contains(R"("a":{"room":null)"));
    }

    // Replacing keeps a light's place, removing keeps the others' order, and
    // every key is found where it is (by its index, not by a scan).
    void spotMapEdits()
    {
        // The list beside the map is the model: each step changes both, and check() compares them.
        SpotMap map;
        QStringList order;
        // The map is a parameter so that the copy can be checked too. A failing QVERIFY2 returns
        // from this lambda only, but the failure is recorded with the step's text.
        const auto check = [&](const SpotMap& m, const char* step) {
            QVERIFY2(m.keys() == order, step);
            for (int i = 0; i < order.size(); ++i) {
                const Spot* spot = m.find(order[i]);
                QVERIFY2(spot && spot->name == order[i], step);
            }
            QVERIFY2(!m.contains(QStringLiteral("absent")), step);
        };
        for (int i = 0; i < 50; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            // Each spot is named after its key, so check() can tell whether find() returned the
            // right spot or a neighbour.
            map.put(key, Spot{std::nullopt, key, false});
            order << key;
        }
        check(map, "filled");
        // The order list is left alone on purpose: putting an existing key must not move it.
        map.put(QStringLiteral("k20"), Spot{QStringLiteral("r"), QStringLiteral("k20"), true});
        check(map, "replaced in its place");
        QVERIFY(map.find(QStringLiteral("k20"))->bound);
        // Removing the first and a middle entry shifts the later ones by different amounts: k1
        // goes from position 1 to 0, k34 from 34 to 32. An index that is not updated would find
        // the wrong spot.
        QVERIFY(map.remove(QStringLiteral("k0")));
        QVERIFY(map.remove(QStringLiteral("k33")));
        QVERIFY(!map.remove(QStringLiteral("k33")));
        order.removeOne(QStringLiteral("k0"));
        order.removeOne(QStringLiteral("k33"));
        check(map, "removed");
        // A removed key counts as new, so k0 goes behind k49 and not back to the front.
        map.put(QStringLiteral("k0"), Spot{std::nullopt, QStringLiteral("k0"), false});
        order << QStringLiteral("k0");
        check(map, "put back at the end");
        // Taken before k1 is removed from the original. The order list still contains k1, so a
        // copy that shared its data with the map would fail.
        const SpotMap copy = map;
        map.remove(QStringLiteral("k1"));
        check(copy, "a copy keeps its own index");
    }

    // A cloud home as the store reads it: names cut to the limit, and rooms
    // and lights past the caps left out.
    void cloudHomeLimits_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("keptCount");
        QTest::addColumn<int>("keptLength");
        // The limits are cast because the columns hold int, and a row's values must match the
        // column types.
        const int cut = static_cast<int>(json::kMaxNameChars);
        const int rooms = static_cast<int>(Places::kMaxRooms);
        const int lights = static_cast<int>(Places::kMaxLights);
        QTest::newRow("home name of 10,000 characters") << "home" << 1 << 10000 << 1 << cut;
        QTest::newRow("room name of 10,000 characters") << "room" << 1 << 10000 << 1 << cut;
        QTest::newRow("light name of 10,000 characters") << "light" << 1 << 10000 << 1 << cut;
        // Five entries more than allowed, with a name of four characters that needs no cutting, so
        // only the count is tested.
        QTest::newRow("rooms past the cap") << "room" << rooms + 5 << 4 << rooms << 4;
        QTest::newRow("lights past the cap") << "light" << lights + 5 << 4 << lights << 4;
    }
    void cloudHomeLimits()
    {
        QFETCH(QString, part);
        QFETCH(int, count);
        QFETCH(int, nameLength);
        QFETCH(int, keptCount);
        QFETCH(int, keptLength);
        const std::string name(static_cast<std::size_t>(nameLength), 'n');
        // Only the part under test gets the long name. The lists start empty, and for "home" the
        // loop below adds nothing.
        Json home = Json::object({{"id", 1}, {"name", part == "home" ? name : "Home"}});
        home["rooms"] = Json::array();
        home["lights"] = Json::array();
        for (int i = 0; i < count; ++i) {
            if (part == "room")
                home["rooms"].push_back(Json::object({{"id", i}, {"name", name}}));
            else if (part == "light")
                home["lights"].push_back(Json::object({{"id", "rv-" + std::to_string(i)}, {"name", name}}));
        }
        // Called without a store, so this tests the reading alone, not the sign-in or saving.
        const PlacePtr place = Place::fromCloud(home);
        if (part == "home") {
            // keptCount plays no part for the home's own name.
            QCOMPARE(place->name.size(), keptLength);
        } else if (part == "room") {
            QCOMPARE(static_cast<int>(place->rooms.size()), keptCount);
            // Looks at the last room kept, so the limit on names is checked up to the end of the
            // list.
            QCOMPARE(place->rooms.back()->name.size(), keptLength);
        } else {
            QCOMPARE(static_cast<int>(place->lights.size()), keptCount);
            QCOMPARE(place->lights.begin()->second.name->size(), keptLength);
        }
    }

    void storedPlacesPastTheCapAreLeftOut()
    {
        Json list = Json::array();
        // The ids count up from 0, so the last one kept shows which places were dropped.
        for (std::size_t i = 0; i < Places::kMaxPlaces + 3; ++i)
            list.push_back(Json::object({{"id", std::to_string(i)}, {"name", "P"}}));
        settings->setString("places_v2", qstr(json::dump(list)));
        load();
        QCOMPARE(store->places.size(), Places::kMaxPlaces);
        // The first places stay and the three at the end are left out.
        QCOMPARE(store->places.back()->id, QString::number(Places::kMaxPlaces - 1));
    }

    void logKeepsTwelveLines()
    {
        // One line more than the log holds, so "1" must fall out at the front. No load() runs
        // here, because its own log lines would count too.
        for (int i = 1; i <= 13; ++i)
            Places::note(QString::number(i));
        QCOMPARE(Places::steps.size(), 12);
        QCOMPARE(Places::steps.first(), QStringLiteral("07:05:09 2"));
        QCOMPARE(Places::steps.last(), QStringLiteral("07:05:09 13"));
    }
};

QTEST_GUILESS_MAIN(TestPlaces)
#include "tst_places.moc"
