/*
 * Checks how a controller's JSON answer becomes a LightState, how a Device gets its ids and
 * mirrors its controller, and how raw values convert in scales. LightState::of and
 * LightState::tryOf read the same answer: of throws json::TypeError where tryOf returns an empty
 * optional. Both take the index of the light to read, and the entry for that light lies over the
 * top level. Device::follow is the forgiving counterpart: it copies from a controller that the
 * test fills by hand and reads a wrong kind as missing.
 */
#include "app/core/api_device.h"

#include <QTest>

using namespace lumavex;

namespace {

// Stops the run on a broken fixture, so a typing mistake here cannot pass for an answer that
// LightState refuses.
Json parse(const char* text)
{
    auto j = json::parse(std::string_view(text));
    if (!j)
        qFatal("bad fixture JSON: %s", text);
    return *j;
}

} // namespace

class TestDeviceModel : public QObject {
    Q_OBJECT
private slots:
    // Missing and null both give the default level of 128. The first row would pass on the default
    // alone, so the row with 7 is the one that shows the value is read.
    void integerField_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("level");
        QTest::newRow("integer") << R"({"level":128})" << true << 128;
        QTest::newRow("other integer") << R"({"level":7})" << true << 7;
        // A real is refused even when it is whole: 128.0 is not taken as 128.
        QTest::newRow("real 128.0") << R"({"level":128.0})" << false << 0;
        QTest::newRow("real 128.5") << R"({"level":128.5})" << false << 0;
        QTest::newRow("text") << R"({"level":"128"})" << false << 0;
        QTest::newRow("null") << R"({"level":null})" << true << 128;
        QTest::newRow("missing") << R"({})" << true << 128;
        QTest::newRow("bool") << R"({"level":true})" << false << 0;
        // A number too large for an int, whose top is usually 2147483647, fails the answer and is
        // not wrapped or cut.
        QTest::newRow("beyond int") << R"({"level":9999999999})" << false << 0;
        // From here on level is absent and another field is wrong: a single bad field fails the
        // whole answer. The level column is not used in rows that do not read.
        QTest::newRow("text field of wrong kind") << R"({"fx":3})" << false << 0;
        QTest::newRow("on of wrong kind") << R"({"on":1})" << false << 0;
        QTest::newRow("fx_list not a list") << R"({"fx_list":"a,b"})" << false << 0;
        QTest::newRow("fx_list holding a number") << R"({"fx_list":["a",1]})" << false << 0;
        QTest::newRow("fx_names not an object") << R"({"fx_names":["a"]})" << false << 0;
        QTest::newRow("fx_names value not text") << R"({"fx_names":{"a":1}})" << false << 0;
        QTest::newRow("scene real") << R"({"scene":1.5})" << false << 0;
    }
    void integerField()
    {
        QFETCH(QString, answer);
        QFETCH(bool, reads);
        QFETCH(int, level);
        auto state = LightState::tryOf(parse(answer.toUtf8().constData()), 0);
        QCOMPARE(state.has_value(), reads);
        if (reads)
            QCOMPARE(state->level, level);
        // The throwing form must refuse exactly the answers that the optional form refuses.
        if (!reads)
            QVERIFY_THROWS_EXCEPTION(json::TypeError, LightState::of(parse(answer.toUtf8().constData()), 0));
    }

    // An empty object is a valid answer. The lists are not empty by default: each holds the value
    // its field falls back to, "none" for effects and "own" for palettes.
    void defaults()
    {
        const LightState s = LightState::of(parse("{}"), 0);
        QCOMPARE(s.type, QString());
        QCOMPARE(s.on, false);
        QCOMPARE(s.level, 128);
        QCOMPARE(s.hue, 0);
        QCOMPARE(s.sat, 254);
        QCOMPARE(s.mireds, 250);
        QCOMPARE(s.speed, 50);
        QCOMPARE(s.minMireds, 153);
        QCOMPARE(s.maxMireds, 370);
        QCOMPARE(s.mode, QString("hs"));
        QCOMPARE(s.fx, QString("none"));
        QCOMPARE(s.fxList, QStringList{"none"});
        QVERIFY(s.fxNames.isEmpty());
        QCOMPARE(s.pal, QString("own"));
        QCOMPARE(s.palList, QStringList{"own"});
        QVERIFY(!s.scene);
    }

    void fullAnswer()
    {
        const LightState s = LightState::of(parse(R"({"type":"rgbcct","on":true,"level":200,"hue":10,"sat":20,
            "mireds":300,"speed":70,"min_mireds":150,"max_mireds":400,"mode":"temp","fx":"u3",
            "fx_list":["none","fire","u3"],"fx_names":{"fire":"Fire"},"fx_lib":"fire","fx_2d":"plasma",
            "fx_sound":"snd_level","pal":"lava","pal_list":"lava,ocean","scene":4})"),
                                            0);
        QCOMPARE(s.type, QString("rgbcct"));
        QVERIFY(s.on);
        QCOMPARE(s.level, 200);
        QCOMPARE(s.mireds, 300);
        QCOMPARE(s.minMireds, 150);
        QCOMPARE(s.maxMireds, 400);
        QCOMPARE(s.mode, QString("temp"));
        QCOMPARE(s.fxList, (QStringList{"none", "fire", "u3"}));
        QCOMPARE(s.fxNames.value("fire"), QString("Fire"));
        // The built-in effects are fx_list without the user effects: "u3" goes, while "fire" stays
        // although fx_lib names it too.
        QCOMPARE(s.builtInFx(), (QStringList{"none", "fire"}));
        // pal_list arrives as one comma text, "lava,ocean", and "own" is put in front of it.
        QCOMPARE(s.palList, (QStringList{"own", "lava", "ocean"}));
        QCOMPARE(s.scene, std::optional(4));
        QVERIFY(s.hasColor());
        QVERIFY(s.hasWhite());
        // The running effect is "u3", and a user effect counts as an engine effect without being
        // in fx_lib or fx_2d.
        QVERIFY(s.engineFx());
    }

    void commaLists_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("fxLib");
        QTest::newRow("missing") << R"({})" << QStringList{};
        // An empty text gives an empty list, not a list with one empty name as a plain split
        // would.
        QTest::newRow("empty text") << R"({"fx_lib":""})" << QStringList{};
        // fx_lib of the wrong kind reads as empty and does not fail the answer, unlike fx_list.
        QTest::newRow("a list, not text") << R"({"fx_lib":["a","b"]})" << QStringList{};
        QTest::newRow("a number") << R"({"fx_lib":5})" << QStringList{};
        QTest::newRow("two names") << R"({"fx_lib":"a,b"})" << QStringList{"a", "b"};
        // Pieces are kept exactly as they stand, empty or with spaces, so "a,,b" is three names
        // and "a," is two.
        QTest::newRow("empty piece kept") << R"({"fx_lib":"a,,b"})" << QStringList{"a", "", "b"};
        QTest::newRow("no trimming") << R"({"fx_lib":" a , b"})" << QStringList{" a ", " b"};
        QTest::newRow("trailing comma") << R"({"fx_lib":"a,"})" << QStringList{"a", ""};
        // The names past the cap are not read.
        QStringList names;
        // The <= makes one name more than the cap, n0 up to n followed by kMaxNames. The row above
        // the cap must then give the same list as the row at the cap.
        for (int i = 0; i <= LightState::kMaxNames; ++i)
            names << QStringLiteral("n%1").arg(i);
        const QString above = QStringLiteral(R"({"fx_lib":"%1"})").arg(names.join(','));
        const QString atCap = QStringLiteral(R"({"fx_lib":"%1"})").arg(names.mid(0, LightState::kMaxNames).join(','));
        QTest::newRow("names at the cap") << atCap << names.mid(0, LightState::kMaxNames);
        QTest::newRow("names above the cap") << above << names.mid(0, LightState::kMaxNames);
    }
    void commaLists()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, fxLib);
        QCOMPARE(LightState::of(parse(answer.toUtf8().constData()), 0).fxLib, fxLib);
    }

    // The effect names of a list or a map past the cap are not read, so a
    // bad entry there spoils nothing.
    void effectNamesCapped_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("badAfter");
        QTest::newRow("at the cap") << LightState::kMaxNames << false;
        QTest::newRow("above the cap") << LightState::kMaxNames + 1 << false;
        QTest::newRow("a bad entry after the cap") << LightState::kMaxNames << true;
    }
    // Builds a list and a map of the same size, so the cap is checked on both with one count.
    void effectNamesCapped()
    {
        QFETCH(int, count);
        QFETCH(bool, badAfter);
        Json list = Json::array();
        Json map = Json::object();
        for (int i = 0; i < count; ++i) {
            list.push_back("fx" + std::to_string(i));
            map["fx" + std::to_string(i)] = "Effect " + std::to_string(i);
        }
        // The number 5 would fail the answer inside the cap, as the integerField rows show. Here
        // it comes after kMaxNames good entries and must not be looked at. The key "zz" is last
        // both by insertion and by sorting, so it falls past the cap either way.
        if (badAfter) {
            list.push_back(5);
            map["zz"] = 5;
        }
        const LightState s = LightState::of(Json{{"fx_list", list}, {"fx_names", map}}, 0);
        QCOMPARE(s.fxList.size(), qsizetype(LightState::kMaxNames));
        // The names are kept from the front, so the last one has the number kMaxNames - 1.
        QCOMPARE(s.fxList.last(), QStringLiteral("fx%1").arg(LightState::kMaxNames - 1));
        QCOMPARE(s.fxNames.size(), qsizetype(LightState::kMaxNames));
    }

    // "own" is added without looking for one already there, so "own,fire" gives it twice. An empty
    // text adds no empty palette.
    void palListAlwaysBeginsWithOwn()
    {
        QCOMPARE(LightState::of(parse(R"({"pal_list":"own,fire"})"), 0).palList, (QStringList{"own", "own", "fire"}));
        QCOMPARE(LightState::of(parse(R"({"pal_list":""})"), 0).palList, QStringList{"own"});
    }

    void furtherLights_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("fx");
        QTest::newRow("index 0 reads the top level") << 0 << true << 10 << "fire";
        // Index 0, a negative index and one past the list all read the top level; only an index
        // that meets an entry uses it.
        QTest::newRow("negative index reads the top level") << -1 << true << 10 << "fire";
        // The entry sets level 99 and has no fx, so "fire" comes from the top level.
        QTest::newRow("entry overrides, inherits the rest") << 1 << true << 99 << "fire";
        QTest::newRow("beyond the list reads the top level") << 3 << true << 10 << "fire";
        // An index that meets an entry which is no object fails, whereas one past the end does
        // not.
        QTest::newRow("entry that is not an object") << 2 << false << 0 << "";
    }
    void furtherLights()
    {
        QFETCH(int, index);
        QFETCH(bool, reads);
        QFETCH(int, level);
        QFETCH(QString, fx);
        const Json answer = parse(R"({"level":10,"fx":"fire","fx_list":["none","fire"],
            "lights":[{"name":"a","level":10},{"name":"b","level":99},"junk"]})");
        auto s = LightState::tryOf(answer, index);
        QCOMPARE(s.has_value(), reads);
        if (reads) {
            QCOMPARE(s->level, level);
            QCOMPARE(s->fx, fx);
            // fx_list stands only at the top level, so finding it for light 1 shows that it is
            // inherited.
            QCOMPARE(s->fxList, (QStringList{"none", "fire"}));
        }
    }

    // Index 2 is the first one past a list of two, the edge where an off-by-one would show.
    void furtherLightBeyondTwoEntriesReadsTopLevel()
    {
        const Json answer = parse(R"({"level":5,"lights":[{"level":1},{"level":2}]})");
        QCOMPARE(LightState::of(answer, 2).level, 5);
    }

    // The real 2.5 spoils only light 1.
    void lightStateReadsAnEntryOfTheWrongKindAsFailure()
    {
        const Json answer = parse(R"({"level":5,"lights":[{"level":1},{"level":2.5}]})");
        QVERIFY(!LightState::tryOf(answer, 1));
        // Level 5 and not 1: light 0 reads the top level even when the list has an entry for it.
        QCOMPARE(LightState::of(answer, 0).level, 5);
    }

    void userEffects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("user");
        // A user effect is a small "u" followed by at least one digit and nothing else, over the
        // whole name.
        QTest::newRow("u12") << "u12" << true;
        QTest::newRow("u0") << "u0" << true;
        QTest::newRow("u") << "u" << false;
        QTest::newRow("u12a") << "u12a" << false;
        QTest::newRow("U12") << "U12" << false;
        QTest::newRow("xu12") << "xu12" << false;
        // These bytes are the Arabic-Indic digit three in UTF-8. A Unicode digit test such as
        // QChar::isDigit accepts it, so the check must be on 0 to 9.
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("u\xd9\xa3") << false;
    }
    void userEffects()
    {
        QFETCH(QString, name);
        QFETCH(bool, user);
        QCOMPARE(LightState::isUserFx(name), user);
    }

    void takesPalette_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("palette");
        QTest::newRow("user effect") << R"({"fx":"u4"})" << true << true;
        // Being named in fx_lib makes "fire" an engine effect; the same holds for fx_2d in the
        // next row.
        QTest::newRow("library effect") << R"({"fx":"fire","fx_lib":"aurora,fire"})" << true << true;
        QTest::newRow("2D effect") << R"({"fx":"plasma","fx_2d":"plasma"})" << true << true;
        // A sound effect takes a palette without being an engine effect, so the two answers need
        // separate columns. It is recognised here with no fx_sound in the answer.
        QTest::newRow("sound effect") << R"({"fx":"snd_ripple"})" << false << true;
        QTest::newRow("plain effect") << R"({"fx":"breathe"})" << false << false;
        QTest::newRow("none") << R"({})" << false << false;
    }
    void takesPalette()
    {
        QFETCH(QString, answer);
        QFETCH(bool, engine);
        QFETCH(bool, palette);
        const LightState s = LightState::of(parse(answer.toUtf8().constData()), 0);
        QCOMPARE(s.engineFx(), engine);
        QCOMPARE(s.takesPalette(), palette);
    }

    void colourKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("color");
        QTest::addColumn<bool>("white");
        for (const char* t : {"rgb", "rgbw", "ws2812", "sk6812"})
            QTest::newRow(t) << t << true << false;
        QTest::newRow("rgbcct") << "rgbcct" << true << true;
        QTest::newRow("cct") << "cct" << false << true;
        QTest::newRow("mono") << "mono" << false << false;
        // Types are compared in exact case, so "RGB" has neither colour nor white.
        QTest::newRow("other") << "RGB" << false << false;
    }
    void colourKinds()
    {
        QFETCH(QString, type);
        QFETCH(bool, color);
        QFETCH(bool, white);
        // Only the type is set on a default state, so the two answers must follow from it alone.
        LightState s;
        s.type = type;
        QCOMPARE(s.hasColor(), color);
        QCOMPARE(s.hasWhite(), white);
    }

    void idFromMac_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("id");
        QTest::newRow("colons upper case") << "AA:BB:CC:DD:EE:FF"
                                           << "rv-aabbccddeeff";
        QTest::newRow("colons, digits and letters") << "A1:B2:C3:D4:E5:F6"
                                                    << "rv-a1b2c3d4e5f6";
        // Colons are optional: twelve hex digits are enough, and the id is always written in lower
        // case.
        QTest::newRow("no colons") << "a1b2c3d4e5f6"
                                   << "rv-a1b2c3d4e5f6";
        QTest::newRow("too short") << "AA:BB:CC:DD:EE"
                                   << "";
        QTest::newRow("too long") << "AA:BB:CC:DD:EE:FF:00"
                                  << "";
        QTest::newRow("not hex") << "GG:BB:CC:DD:EE:FF"
                                 << "";
        // Only colons are taken out; another separator is refused.
        QTest::newRow("dashes") << "AA-BB-CC-DD-EE-FF"
                                << "";
        // This text is twelve characters long, so a check of the length alone would let it into an
        // id. The test of each character has to stop it.
        QTest::newRow("path characters") << "../../../etc"
                                         << "";
        // Length and colons are right here, and a single character is not hex.
        QTest::newRow("dot smuggled in") << "AA:BB:CC:DD:E.:FF"
                                         << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void idFromMac()
    {
        QFETCH(QString, mac);
        QFETCH(QString, id);
        auto got = Device::idFromMac(mac);
        // An empty text in the id column stands for no id.
        QCOMPARE(got.value_or(QString()), id);
    }

    void ids()
    {
        // The suffix is the light's index plus one: index 1 gives ".2".
        QCOMPARE(Device::lightId("rv-aabbccddeeff", 1), QString("rv-aabbccddeeff.2"));
        Device d("10.0.0.2");
        // A device without an id has no controller id either. With one, the part after the dot is
        // cut off, and an id without a dot comes back unchanged.
        QVERIFY(!d.controllerId());
        d.id = "rv-a1b2c3d4e5f6.3";
        QCOMPARE(d.controllerId(), std::optional(QString("rv-a1b2c3d4e5f6")));
        d.id = "rv-a1b2c3d4e5f6";
        QCOMPARE(d.controllerId(), std::optional(QString("rv-a1b2c3d4e5f6")));
        QCOMPARE(d.url(), QString("http://10.0.0.2/"));
    }

    void shortId_data()
    {
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("shortId");
        // The four digits are shown in upper case, but the host name must have them in lower case,
        // as the next row shows.
        QTest::newRow("lower hex") << "ledcontroller-0a1f"
                                   << "0A1F";
        QTest::newRow("upper hex") << "ledcontroller-0A1F"
                                   << "";
        QTest::newRow("five digits") << "ledcontroller-0a1f2"
                                     << "";
        QTest::newRow("other name") << "kitchen"
                                    << "";
        // The name has to match from its first character; a match further in does not count.
        QTest::newRow("prefix") << "x-ledcontroller-0a1f"
                                << "";
    }
    void shortId()
    {
        QFETCH(QString, hostname);
        QFETCH(QString, shortId);
        Device d("h");
        d.hostname = hostname;
        QCOMPARE(d.shortId().value_or(QString()), shortId);
    }

    void newDeviceDefaults()
    {
        Device d("10.0.0.9", 2);
        QCOMPARE(d.host, QString("10.0.0.9"));
        QCOMPARE(d.light, 2);
        QCOMPARE(d.count, 1);
        QVERIFY(d.lights.empty());
        QVERIFY(!d.manual);
        QVERIFY(!d.online);
        // An unset optional means not known yet, which is different from off or level 0.
        QVERIFY(!d.id && !d.on && !d.level && !d.hostname);
    }

    void followMirrorsTheController()
    {
        Device c("10.0.0.2");
        c.id = "rv-aabbccddeeff";
        c.hostname = "ledcontroller-0a1f";
        c.customName = "Desk";
        c.product = "Strip";
        c.rssi = -60;
        c.ssid = "home";
        c.online = true;
        // The two entries differ in name and on, so taking the wrong one would show below.
        c.lights = {
            parse(R"({"name":"a","on":true})"),
            parse(
                R"({"name":"b","on":false,"level":40,"type":"rgb","mode":"hs","fx":"none","hue":3,"sat":4,"mireds":200})")};
        c.count = 2;
        Device f("10.0.0.2", 1);
        f.follow(c);
        // The follower builds its id from the controller's id and its own light index, and copies
        // the other shared fields as they are.
        QCOMPARE(f.id, std::optional(QString("rv-aabbccddeeff.2")));
        QCOMPARE(f.hostname, c.hostname);
        QCOMPARE(f.customName, c.customName);
        QCOMPARE(f.product, c.product);
        QCOMPARE(f.rssi, c.rssi);
        QCOMPARE(f.ssid, c.ssid);
        QCOMPARE(f.count, 2);
        QVERIFY(f.online);
        QCOMPARE(f.lightName, std::optional(QString("b")));
        QCOMPARE(f.on, std::optional(false));
        QCOMPARE(f.level, std::optional(40));
        QCOMPARE(f.type, std::optional(QString("rgb")));
        QCOMPARE(f.hue, std::optional(3));
        QCOMPARE(f.mireds, std::optional(200));
    }

    // The controller is online but has one entry, so light 1 has nothing to read: it goes offline,
    // and the values set beforehand must be cleared instead of staying as old news. The id stays
    // empty because the controller has none.
    void followWithoutAnEntryIsOffline()
    {
        Device c("10.0.0.2");
        c.online = true;
        c.lights = {parse(R"({"name":"a"})")};
        Device f("10.0.0.2", 1);
        f.on = true;
        f.level = 9;
        f.lightName = "old";
        f.follow(c);
        QVERIFY(!f.online);
        QVERIFY(!f.on && !f.level && !f.lightName && !f.type && !f.fx && !f.hue);
        QVERIFY(!f.id);
    }

    // The entry exists, so the light is online although none of its members can be used. Where
    // LightState fails on level 40.0, follow leaves the level unset.
    void followReadsWrongKindsAsMissing()
    {
        Device c("10.0.0.2");
        c.online = true;
        c.lights = {parse("{}"), parse(R"({"name":5,"on":"yes","level":40.0,"hue":"3"})")};
        Device f("10.0.0.2", 1);
        f.follow(c);
        QVERIFY(f.online);
        QVERIFY(!f.lightName && !f.on && !f.level && !f.hue);
    }

    // The list is reached without an object, so this holds only while nothing earlier in the same
    // process has added to it.
    void knownLightsStartsEmpty() { QVERIFY(KnownLights::all().empty()); }

    void scales_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("levelPercent");
        QTest::addColumn<int>("wledPercent");
        QTest::newRow("1") << 1 << 0 << 0;
        // The percentages in the row names are the value divided by 254: 127 / 254 is 50 %, and 3
        // / 254 is 1.18 %, which rounds to 1.
        QTest::newRow("127 (50.0 %)") << 127 << 50 << 50;
        QTest::newRow("254") << 254 << 100 << 100;
        // 255 / 254 is 100.39 %, which must still show as 100.
        QTest::newRow("255") << 255 << 100 << 100;
        QTest::newRow("3 (1.18 %)") << 3 << 1 << 1;
        QTest::newRow("128 (50.39 %)") << 128 << 50 << 50;
    }
    void scales()
    {
        QFETCH(int, value);
        QFETCH(int, levelPercent);
        QFETCH(int, wledPercent);
        QCOMPARE(scales::levelPercent(value), levelPercent);
        QCOMPARE(scales::wledBriPercent(value), wledPercent);
    }

    void otherScales()
    {
        QCOMPARE(scales::roundHalfAway(2.5), 3);
        // Halves move away from zero, so -2.5 gives -3; adding 0.5 and rounding down would give
        // -2.
        QCOMPARE(scales::roundHalfAway(-2.5), -3);
        // 254 steps make the full circle: 127 / 254 * 360 = 180.
        QCOMPARE(scales::hueDegrees(127), 180.0);
        // A saturation above the scale is held at 1.0.
        QCOMPARE(scales::satFraction(300), 1.0);
        // Kelvin is a million divided by the mireds: 1000000 / 250 = 4000.
        QCOMPARE(scales::kelvin(250), 4000.0);
        // The shown value goes to the nearest 50: 6535.9 / 50 is 130.7, which rounds to 131 and
        // gives 6550.
        QCOMPARE(scales::kelvinShown(153), 6550); // 6535.9 K
        QCOMPARE(scales::kelvinShown(370), 2700); // 2702.7 K
        // Zero mireds gives 0 instead of a division by zero.
        QCOMPARE(scales::kelvin(0), 0.0);
    }
};

// Nothing here needs a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_device_model.moc"
