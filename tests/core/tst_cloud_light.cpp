/*
 * Checks how a cloud device object is read into a CloudLight and how the lights behind one
 * controller come out of it. JSON fixtures pass through parse into the throwing constructor or
 * into CloudLight::lenient, and CloudLight::expand then gives one element per light. The merged
 * views, full and own, are compared with ownValue and entryValue, which look up one member. The
 * slots share no objects. A slot whose name ends in _data fills the table for the slot without
 * that ending, and Qt Test calls it first.
 */
#include "app/core/cloud_light.h"

#include "app/core/api.h"

#include <QTest>

using namespace lumavex;

namespace {

// A fixture that does not parse ends the whole run through qFatal instead of failing one row,
// because the mistake is then in the test. The text must end in a null character, since the
// string_view is measured by it.
Json parse(const char* text)
{
    auto j = json::parse(std::string_view(text));
    if (!j)
        qFatal("bad fixture JSON: %s", text);
    return *j;
}

// Comparing the text makes the order of members count too, so expected strings must list them in
// the order the merge leaves them.
QString dumpOf(const Json& j)
{
    return qstr(json::dump(j));
}

} // namespace

// Qt Test runs the private slots as tests, so a helper placed among them would be run as one.
class TestCloudLight : public QObject {
    Q_OBJECT
private slots:
    void readsADeviceObject()
    {
        const CloudLight l(parse(R"({"id":"rv-aabbccddeeff","name":"Desk","online":true,"blocked":false,
            "fw":"1.4.2","home_id":12,"state":{"on":true},"info":{"mac":"aa"}})"));
        QCOMPARE(l.id, QStringLiteral("rv-aabbccddeeff"));
        // A light made straight from a device object stands for the controller itself: index 0 and
        // no parent.
        QCOMPARE(l.index, 0);
        QVERIFY(!l.parent);
        QCOMPARE(l.name, std::optional(QStringLiteral("Desk")));
        QVERIFY(l.online);
        QVERIFY(!l.blocked);
        QCOMPARE(l.fw, std::optional(QStringLiteral("1.4.2")));
        QCOMPARE(l.homeId, std::optional<std::int64_t>(12));
        // QVERIFY leaves the slot on failure, so the dereference below is not reached with an
        // empty state.
        QVERIFY(l.state && l.info);
        QCOMPARE(dumpOf(*l.state), QStringLiteral(R"({"on":true})"));
    }

    // Only JSON true sets a flag. 1 and "true" read as false and do not throw, unlike a name or
    // home_id of the wrong kind.
    void flagsAreTrueOnlyForTrue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("online");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("null") << "null" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("text true") << "\"true\"" << false;
    }
    void flagsAreTrueOnlyForTrue()
    {
        QFETCH(QString, value);
        QFETCH(bool, online);
        // The value is pasted in unquoted, so the row "one" gives
        // {"id":"x","online":1,"blocked":1}, while "text true" brings its own quotes and becomes a
        // JSON text.
        const QByteArray text = R"({"id":"x","online":)" + value.toUtf8() + R"(,"blocked":)" + value.toUtf8() + "}";
        const CloudLight l(parse(text.constData()));
        QCOMPARE(l.online, online);
        QCOMPARE(l.blocked, online);
    }

    // Null and absent are the same: info is left out here, the other members are null, and none of
    // them throws.
    void missingAndNullMembersReadAsNothing()
    {
        const CloudLight l(parse(R"({"id":"x","name":null,"fw":null,"home_id":null,"state":null})"));
        QVERIFY(!l.name && !l.fw && !l.homeId && !l.state && !l.info);
        QVERIFY(!l.online && !l.blocked);
        // Without a state there is no list to count, yet the device still stands for one light.
        QCOMPARE(l.lightCount(), 1);
    }

    // A missing id or one member of the wrong kind fails the whole object; nothing is half read.
    void badDeviceObjectsFailWithATypeError_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("not an object") << R"(["x"])";
        QTest::newRow("no id") << R"({"name":"a"})";
        QTest::newRow("id a number") << R"({"id":5})";
        QTest::newRow("name a number") << R"({"id":"x","name":5})";
        QTest::newRow("home_id a text") << R"({"id":"x","home_id":"5"})";
        QTest::newRow("state a list") << R"({"id":"x","state":[]})";
        QTest::newRow("info a text") << R"({"id":"x","info":"x"})";
    }
    void badDeviceObjectsFailWithATypeError()
    {
        QFETCH(QString, device);
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while parse reads it.
        QVERIFY_THROWS_EXCEPTION(json::TypeError, CloudLight(parse(device.toUtf8().constData())));
    }

    // A state with a lights list gives one element per entry and the other controllers give one
    // each: 3 + 1 + 1 = 5, in the order of the controllers. The id suffix is the index plus one,
    // so index 1 becomes rv-1.2, and index 0 keeps the plain id.
    void expandAddsFurtherLights()
    {
        const std::vector<CloudLight> controllers{
            CloudLight(parse(R"({"id":"rv-1","name":"Strip","online":true,"fw":"2","home_id":4,
                "state":{"lights":[{"on":true},{"on":false},{"on":true}]}})")),
            CloudLight(parse(R"({"id":"rv-2"})")),
            CloudLight(parse(R"({"id":"rv-3","state":{"on":true}})")),
        };
        const std::vector<CloudLight> all = CloudLight::expand(controllers);
        QCOMPARE(all.size(), std::size_t(5));
        QCOMPARE(all[0].id, QStringLiteral("rv-1"));
        QCOMPARE(all[1].id, QStringLiteral("rv-1.2"));
        QCOMPARE(all[2].id, QStringLiteral("rv-1.3"));
        QCOMPARE(all[3].id, QStringLiteral("rv-2"));
        QCOMPARE(all[4].id, QStringLiteral("rv-3"));
        // The further lights take online, fw and homeId from the controller but not its name,
        // which would otherwise appear on every light.
        for (int i : {1, 2}) {
            const CloudLight& part = all[std::size_t(i)];
            QCOMPARE(part.index, i);
            QVERIFY(!part.name);
            QVERIFY(part.parent);
            QCOMPARE(part.parent->id, QStringLiteral("rv-1"));
            QVERIFY(part.online);
            QCOMPARE(part.fw, std::optional(QStringLiteral("2")));
            QCOMPARE(part.homeId, std::optional<std::int64_t>(4));
            // The controller's own state object, not a copy.
            QCOMPARE(part.state.get(), all[0].state.get());
        }
    }

    // The constructor accepts this state because it is an object; the wrong kind of "lights" shows
    // only when the lights are counted or expanded. A null list counts as no list and gives 1.
    void lightsThatAreNoListFailTheCount()
    {
        const CloudLight l(parse(R"({"id":"x","state":{"lights":{"a":1}}})"));
        QVERIFY_THROWS_EXCEPTION(json::TypeError, l.lightCount());
        QVERIFY_THROWS_EXCEPTION(json::TypeError, CloudLight::expand({l}));
        QCOMPARE(CloudLight(parse(R"({"id":"x","state":{"lights":null}})")).lightCount(), 1);
    }

    void fullMergesInfoUnderState_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("full");
        // The name keeps the place it had in info but takes the value from state; members found
        // only in state follow at the end.
        QTest::newRow("state wins on equal keys")
            << R"({"id":"x","info":{"name":"i","mac":"m"},"state":{"name":"s","on":true}})"
            << R"({"name":"s","mac":"m","on":true})";
        // Entries are merged by position and the state's list sets the length: info has two
        // entries and state one, so "b" is dropped, and max becomes 2.
        QTest::newRow("info longer than state: merged as long as state")
            << R"({"id":"x","info":{"lights":[{"name":"a","max":1},{"name":"b"}]},"state":{"lights":[{"on":true,"max":2}]}})"
            << R"({"lights":[{"name":"a","max":2,"on":true}]})";
        // The second state entry has no partner in info and passes through as it is.
        QTest::newRow("state longer than info")
            << R"({"id":"x","info":{"lights":[{"name":"a"}]},"state":{"lights":[{"on":true},{"on":false}]}})"
            << R"({"lights":[{"name":"a","on":true},{"on":false}]})";
        // With no list in state, the info list is taken whole.
        QTest::newRow("only info has lights") << R"({"id":"x","info":{"lights":[{"name":"a"}]},"state":{"on":true}})"
                                              << R"({"lights":[{"name":"a"}],"on":true})";
        QTest::newRow("neither") << R"({"id":"x"})"
                                 << R"({})";
    }
    void fullMergesInfoUnderState()
    {
        QFETCH(QString, device);
        QFETCH(QString, full);
        const CloudLight l(parse(device.toUtf8().constData()));
        // The state object is shared between the lights of a controller, so a merge done in place
        // would change all of them. The copy taken before full() shows that it leaves the state
        // alone.
        const Json before = l.state ? *l.state : Json();
        QCOMPARE(dumpOf(l.full()), full);
        QVERIFY(!l.state || *l.state == before);
    }

    // The entry at the light's index lies over the merged top level: light 0 reads level 50 from
    // its entry, not 10 from the top of the state. Names come from the info list at the same
    // position.
    void ownLaysTheLightsEntryOver()
    {
        const CloudLight controller(parse(R"({"id":"rv-1","info":{"lights":[{"name":"Left"},{"name":"Right"}]},
            "state":{"on":true,"level":10,"lights":[{"level":50},{"level":60,"on":false},{"level":70}]}})"));
        const std::vector<CloudLight> all = CloudLight::expand({controller});
        QCOMPARE(all.size(), std::size_t(3));
        QCOMPARE(json::getInt(all[0].own(), "level"), std::optional<std::int64_t>(50));
        QCOMPARE(all[0].lightName(), QStringLiteral("Left"));
        // The entry's false must win over the controller's "on":true; a false value is not treated
        // as missing.
        QCOMPARE(json::getBool(all[1].own(), "on"), std::optional(false));
        QCOMPARE(json::getInt(all[1].own(), "level"), std::optional<std::int64_t>(60));
        QCOMPARE(all[1].lightName(), QStringLiteral("Right"));
        // The third light has no entry of its own in the info list: no name.
        QCOMPARE(all[2].lightName(), QString());
        QCOMPARE(json::getInt(all[2].own(), "level"), std::optional<std::int64_t>(70));
    }

    // A member of `own` found without merging is the very member `own` has.
    void ownValueIsOwnsMember_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("both lists, state longer")
            << R"({"id":"x","info":{"name":"i","mac":"m","lights":[{"name":"a","max":1}]},
                  "state":{"on":true,"level":9,"lights":[{"level":50,"max":2},{"on":false},{"fx":"rainbow"}]}})";
        QTest::newRow("both lists, info longer")
            << R"({"id":"x","info":{"lights":[{"name":"a"},{"name":"b"},{"name":"c"}]},"state":{"lights":[{},{"on":true}]}})";
        QTest::newRow("state list only")
            << R"({"id":"x","info":{"name":"i"},"state":{"lights":[{"name":"a"},{"on":1}]}})";
        QTest::newRow("info list only")
            << R"({"id":"x","info":{"lights":[{"name":"a"},{"name":"b"}]},"state":{"on":true}})";
        // The null in state meets a real list in info; ownValue must settle that the same way the
        // merge does.
        QTest::newRow("state lights null over info list")
            << R"({"id":"x","info":{"lights":[{"name":"a"}]},"state":{"lights":null,"on":true}})";
        // At each position one list holds an object and the other does not, so both readings must
        // make the same choice.
        QTest::newRow("entries that are no objects")
            << R"({"id":"x","info":{"lights":[3,{"name":"b"}]},"state":{"lights":[{"name":"s"},"y"]}})";
        QTest::newRow("no state, no info") << R"({"id":"x"})";
    }
    void ownValueIsOwnsMember()
    {
        QFETCH(QString, device);
        const Json parsed = parse(device.toUtf8().constData());
        // The strict reading counts the state's lights; "entries that are no
        // objects" is read as the strict reading would read it.
        const CloudLight controller(parsed);
        // expand gives only the lights that exist, so indexes 1 to 3 are set by hand on copies.
        // The longest list in the rows has three entries, which puts index 3 past the end in every
        // row.
        std::vector<CloudLight> all{controller};
        for (int i = 1; i < 4; ++i) {
            CloudLight part = CloudLight::expand({controller}).front();
            part.index = i;
            all.push_back(part);
        }
        for (const CloudLight& light : all) {
            const Json own = light.own();
            const Json full = light.full();
            // "nope" is in no fixture, so the missing case is covered for each light.
            for (const char* key : {"on", "level", "name", "max", "mac", "fx", "nope"}) {
                const Json* expected = json::find(own, key);
                const Json* got = light.ownValue(key);
                // own builds a new object, so the two pointers cannot match; both must be null, or
                // both set with equal values.
                QVERIFY2(bool(expected) == bool(got) && (!got || *got == *expected),
                         qPrintable(QStringLiteral("light %1, %2").arg(light.index).arg(QLatin1String(key))));
            }
            // entryValue looks only in the light's own entry of the merged list. In the first row
            // light 3 has no entry, so it must find no name although info has "i" at the top.
            const Json* lights = json::getArray(full, "lights");
            const Json* entry =
                lights && std::size_t(light.index) < lights->size() ? &(*lights)[std::size_t(light.index)] : nullptr;
            const Json* name = entry ? json::find(*entry, "name") : nullptr;
            const Json* got = light.entryValue("name");
            QVERIFY2(bool(name) == bool(got) && (!got || *got == *name), qPrintable(QString::number(light.index)));
        }
    }

    // For a screen that draws the list: what can be read is, a member of
    // the wrong kind reads as missing, a state whose "lights" a controller
    // on the LAN would be refused for reads as not known, and a device
    // without a text id is none.
    void lenientReadsWhatItCan_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("what"); // name|fw|home|state|info|count
        QTest::newRow("a good one")
            << R"({"id":"x","name":"n","fw":"2","home_id":4,"state":{"lights":[{},{}]},"info":{}})" << true
            << "n|2|4|state|info|2";
        // Each member that cannot be read turns into "-" on its own and the light is still made;
        // home_id "4" is a text, not a number.
        QTest::newRow("wrong kinds") << R"({"id":"x","name":5,"fw":[],"home_id":"4","state":[1],"info":"i"})" << true
                                     << "-|-|-|-|-|1";
        // The whole state is dropped here, the readable "on" included, and the count falls back to
        // 1.
        QTest::newRow("lights an object")
            << R"({"id":"x","state":{"on":true,"lights":{"a":1}}})" << true << "-|-|-|-|-|1";
        // One bad entry among good ones is enough to drop the state.
        QTest::newRow("an entry that is no object")
            << R"({"id":"x","state":{"lights":[{},"x",{}]}})" << true << "-|-|-|-|-|1";
        // A wrong list in info does not cost the info, unlike the same mistake in state.
        QTest::newRow("info lights of a wrong kind")
            << R"({"id":"x","state":{"lights":[{},{}]},"info":{"lights":7}})" << true << "-|-|-|state|info|2";
        QTest::newRow("nulls") << R"({"id":"x","name":null,"state":null,"info":null})" << true << "-|-|-|-|-|1";
        QTest::newRow("no id") << R"({"name":"n"})" << false << "";
        QTest::newRow("id a number") << R"({"id":5})" << false << "";
        QTest::newRow("not an object") << R"(["x"])" << false << "";
    }
    void lenientReadsWhatItCan()
    {
        QFETCH(QString, device);
        QFETCH(bool, read);
        QFETCH(QString, what);
        const std::optional<CloudLight> l = CloudLight::lenient(parse(device.toUtf8().constData()));
        QCOMPARE(l.has_value(), read);
        // Rows without a light end here, since the lines below dereference it.
        if (!l)
            return;
        const QStringList got{l->name.value_or(QStringLiteral("-")),
                              l->fw.value_or(QStringLiteral("-")),
                              l->homeId ? QString::number(*l->homeId) : QStringLiteral("-"),
                              l->state ? QStringLiteral("state") : QStringLiteral("-"),
                              l->info ? QStringLiteral("info") : QStringLiteral("-"),
                              QString::number(l->lightCount())};
        QCOMPARE(got.join(QLatin1Char('|')), what);
        // What lenient lets through must also expand without throwing, and to the same number of
        // lights.
        QCOMPARE(int(CloudLight::expand({*l}).size()), l->lightCount());
    }

    // At most as many lights of one controller as the LAN side takes, and
    // the lenient reading keeps no more of its lists than that.
    void atMostMaxLightsOfAController()
    {
        Json entries = Json::array();
        // Six entries above the cap, each with its own level; the same list goes into state and
        // info.
        for (int i = 0; i < Api::kMaxLights + 6; ++i)
            entries.push_back(Json::object({{"level", i}}));
        Json device = Json::object({{"id", "rv-1"}});
        device["state"] = Json::object({{"lights", entries}});
        device["info"] = Json::object({{"lights", entries}});
        const std::vector<CloudLight> strict = CloudLight::expand({CloudLight(device)});
        QCOMPARE(int(strict.size()), Api::kMaxLights);
        // The suffix counts from one, so the last light carries the cap itself as its number. The
        // literal must change together with Api::kMaxLights.
        QCOMPARE(strict.back().id, QStringLiteral("rv-1.64"));
        const std::optional<CloudLight> lenient = CloudLight::lenient(device);
        QVERIFY(lenient);
        QCOMPARE(lenient->lightCount(), Api::kMaxLights);
        // lenient shortens the list in info as well, not only the one that sets the count.
        QCOMPARE(int(json::getArray(*lenient->info, "lights")->size()), Api::kMaxLights);
        QCOMPARE(int(CloudLight::expand({*lenient}).size()), Api::kMaxLights);
    }

    // With no lights list, own has nothing to lay over and equals full, and the light's name is
    // the one at the top level.
    void ownWithoutAnEntryIsFull()
    {
        const CloudLight lone(parse(R"({"id":"x","state":{"name":"n"}})"));
        QCOMPARE(dumpOf(lone.own()), dumpOf(lone.full()));
        QCOMPARE(lone.lightName(), QStringLiteral("n"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include must stay because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCloudLight)
#include "tst_cloud_light.moc"
