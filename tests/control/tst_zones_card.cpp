// The zones card against a fixture controller: when it shows, what each zone
// row shows, and how an edit is written: the zones are read again and the
// card's copy of the list (every key, the edit made in it) is posted only
// when the controller's layout is still the card's; the page reloads in
// every case.
// Pictures in the light and the dark scheme.

#include "app/control/control_page_view.h"
#include "app/control/zones_card.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "tests/control/extras_card_rig.h"

#include <QAbstractButton>
#include <QTest>

#include <chrono>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// Three zones: one of its own colour, one that follows the main light, one
// switched off with neither name nor a readable colour; with keys the app
// does not know.
const char* const kZones =
    R"({"supported":true,"enabled":true,"max":4,"zones":[)"
    R"({"name":"Desk","mode":"color","c1":"#ff0000","on":true,"bri":128,"start":0,"len":30,"fx":7},)"
    R"({"mode":"follow","start":30,"len":20,"seg":{"grp":1}},)"
    R"({"name":"","c1":"zz","on":false,"start":50,"len":10}]})";

QStringList names(const QWidget* card)
{
    QStringList out;
    for (auto* l : shownChildren<ui::Label>(card, QStringLiteral("zoneName")))
        out << l->text();
    return out;
}

// The controller's fresh zones answer: the card's own, changed by `change`.
FixtureReply freshZones(const std::function<void(Json&)>& change)
{
    Json fresh = *answerOf(kZones);
    change(fresh);
    return FixtureReply::json(json::dumpBytes(fresh));
}

} // namespace

class TestZonesCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void hidden_data()
    {
        QTest::addColumn<QByteArray>("zones"); // "" for no answer (404)
        QTest::newRow("no zones feature") << QByteArray();
        QTest::newRow("supported false") << QByteArray(R"({"supported":false,"enabled":true,"zones":[{}]})");
        QTest::newRow("supported missing") << QByteArray(R"({"enabled":true,"zones":[{}]})");
        QTest::newRow("supported as text") << QByteArray(R"({"supported":"true","zones":[{}]})");
    }
    void hidden()
    {
        QFETCH(QByteArray, zones);
        ExtrasCardRig rig;
        rig.extras.zones = zones.isEmpty() ? nullptr : answerOf(zones.constData());
        QVERIFY(!rig.show(zonesCard));
    }

    void rows()
    {
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        auto* zoning = rig.find<ui::Switch>("zoning");
        QVERIFY(zoning && zoning->isChecked() && zoning->isEnabled());
        QVERIFY(!rig.find("zonesSetUp"));
        QCOMPARE(names(rig.card), (QStringList{"Desk", "Zone 2", "Zone 3"}));

        // The following zone has a badge, the others a colour circle; an
        // unreadable colour is white.
        const QList<ColorDot*> dots = shownChildren<ColorDot>(rig.card, QStringLiteral("zoneColor"));
        QCOMPARE(dots.size(), 2);
        QCOMPARE(dots[0]->fillColor(), QColor(0xff, 0, 0));
        QCOMPARE(dots[1]->fillColor(), QColor(Qt::white));
        QCOMPARE(shownChildren<QWidget>(rig.card, QStringLiteral("follows")).size(), 1);
        QCOMPARE(dots[0]->accessibleName(), QStringLiteral("Desk: Color"));

        // Switches: "on" missing counts as on; a zone that is off has no slider.
        QStringList switches;
        for (auto* s : shownChildren<ui::Switch>(rig.card, QStringLiteral("zoneOn")))
            switches << s->accessibleName() + (s->isChecked() ? ":on" : ":off");
        QCOMPARE(switches, (QStringList{"Desk:on", "Zone 2:on", "Zone 3:off"}));
        const QList<ui::Slider*> sliders = shownChildren<ui::Slider>(rig.card, QStringLiteral("zoneBri"));
        QCOMPARE(sliders.size(), 2);
        QCOMPARE(sliders[0]->value(), 128.0);
        QCOMPARE(sliders[0]->accessibleName(), QStringLiteral("Desk: Brightness"));
        QCOMPARE(sliders[1]->value(), 255.0);
    }

    void brightness_data()
    {
        QTest::addColumn<QByteArray>("bri"); // "" for none
        QTest::addColumn<double>("slider");
        QTest::newRow("0") << QByteArray("0") << 1.0;
        QTest::newRow("300") << QByteArray("300") << 255.0;
        QTest::newRow("missing") << QByteArray() << 255.0;
        QTest::newRow("not a number") << QByteArray(R"("x")") << 255.0;
        QTest::newRow("a real") << QByteArray("99.6") << 100.0;
    }
    void brightness()
    {
        QFETCH(QByteArray, bri);
        QFETCH(double, slider);
        const QByteArray zones = "{\"supported\":true,\"enabled\":true,\"zones\":[{\"start\":0,\"len\":5"
            + (bri.isEmpty() ? QByteArray() : ",\"bri\":" + bri) + "}]}";
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(zones.constData());
        QVERIFY(rig.show(zonesCard));
        auto* s = rig.find<ui::Slider>("zoneBri");
        QVERIFY(s);
        QCOMPARE(s->value(), slider);
        QCOMPARE(s->minimum(), 1.0);
        QCOMPARE(s->maximum(), 255.0);
    }

    void namesArePlainText()
    {
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(R"({"supported":true,"enabled":true,"zones":[{"name":"<b>Shelf</b>"}]})");
        QVERIFY(rig.show(zonesCard));
        auto* name = rig.find<ui::Label>("zoneName");
        QCOMPARE(name->text(), QStringLiteral("<b>Shelf</b>"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
    }

    // No zones: the switch shows off and cannot be used; the card says
    // where zones are set up. Zoning off: no rows.
    void noRows_data()
    {
        QTest::addColumn<QByteArray>("zones");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("setUp");
        QTest::newRow("empty list, enabled")
            << QByteArray(R"({"supported":true,"enabled":true,"zones":[]})") << false << false << true;
        QTest::newRow("no list") << QByteArray(R"({"supported":true,"enabled":true})") << false << false << true;
        QTest::newRow("zoning off") << QByteArray(R"({"supported":true,"enabled":false,"zones":[{"start":0,"len":3}]})")
                                    << false << true << false;
    }
    void noRows()
    {
        QFETCH(QByteArray, zones);
        QFETCH(bool, on);
        QFETCH(bool, usable);
        QFETCH(bool, setUp);
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(zones.constData());
        QVERIFY(rig.show(zonesCard));
        auto* zoning = rig.find<ui::Switch>("zoning");
        QCOMPARE(zoning->isChecked(), on);
        QCOMPARE(zoning->isEnabled(), usable);
        QCOMPARE(rig.find("zonesSetUp") != nullptr, setUp);
        if (setUp)
            QCOMPARE(rig.text("zonesSetUp"), en("zonesSetUp"));
        QVERIFY(!rig.find("zone"));
    }

    // Each edit reads the zones, then posts the held list with the edit made
    // in place and every other key as it was.
    void edits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("zone"); // -1: the card's own switch
        QTest::addColumn<QString>("key");
        QTest::newRow("colour") << "colour" << 0 << "c1";
        QTest::newRow("switch on") << "switch" << 2 << "on";
        QTest::newRow("switch off") << "switch" << 0 << "on";
        QTest::newRow("brightness release") << "brightness" << 1 << "bri";
        QTest::newRow("zoning off") << "zoning" << -1 << "enabled";
    }
    void edits()
    {
        QFETCH(QString, edit);
        QFETCH(int, zone);
        QFETCH(QString, key);
        ExtrasCardRig rig;
        rig.controller.on("GET", "/api/zones", FixtureReply::json(kZones));
        rig.controller.on("POST", "/api/zones", FixtureReply::json(R"({"ok":true})"));
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        Json expected = *answerOf(kZones);
        const auto zoneRow = [&rig](int i) { return shownChildren<QWidget>(rig.card, QStringLiteral("zone")).at(i); };

        if (edit == QLatin1String("colour")) {
            QTest::mouseClick(shownChild<ColorDot>(zoneRow(zone), QStringLiteral("zoneColor")), Qt::LeftButton);
            QVERIFY(rig.waitDialog());
            // The second preset is orange.
            const auto presets = rig.dialog()->findChildren<QAbstractButton*>(QStringLiteral("preset"));
            QCOMPARE(presets.size(), 8);
            QTest::mouseClick(presets[1], Qt::LeftButton);
            expected["zones"][zone][stdstr(key)] = "#ff9800";
        } else if (edit == QLatin1String("switch")) {
            auto* s = shownChild<ui::Switch>(zoneRow(zone), QStringLiteral("zoneOn"));
            const bool to = !s->isChecked();
            QTest::mouseClick(s, Qt::LeftButton);
            expected["zones"][zone][stdstr(key)] = to;
        } else if (edit == QLatin1String("brightness")) {
            auto* s = shownChild<ui::Slider>(zoneRow(zone), QStringLiteral("zoneBri"));
            const QPoint at(int(s->positionOf(200)), s->height() / 2);
            QTest::mousePress(s, Qt::LeftButton, {}, at);
            QTest::mouseMove(s, at + QPoint(-3, 0));
            // Held while the slider is held: a redraw meanwhile keeps the card.
            QVERIFY(!json::find((*rig.extras.zones)["zones"][zone], "bri"));
            QTest::mouseRelease(s, Qt::LeftButton, {}, at + QPoint(-3, 0));
            expected["zones"][zone][stdstr(key)] = int(std::lround(s->value()));
        } else {
            QTest::mouseClick(rig.find<ui::Switch>("zoning"), Qt::LeftButton);
            expected[stdstr(key)] = false;
        }
        QVERIFY(rig.waitReloads(1));
        QCOMPARE(rig.controller.requestsTo("/api/zones").size(), 2);
        QCOMPARE(rig.controller.requestsTo("/api/zones").at(0).method, QByteArray("GET"));
        const LoggedRequest post = rig.controller.requestsTo("/api/zones").at(1);
        QCOMPARE(post.method, QByteArray("POST"));
        Json body = Json::object();
        body["enabled"] = expected["enabled"];
        body["zones"] = expected["zones"];
        QCOMPARE(QString::fromUtf8(post.body), qstr(json::dump(body)));
        // The card edited its own copy: the page's answer stays the controller's.
        QCOMPARE(qstr(json::dump(*rig.extras.zones)), qstr(json::dump(*answerOf(kZones))));
    }

    // The controller's layout changed since the card was made, or its zones
    // could not be read: nothing is written, and the page reloads all the same.
    void notWritten_data()
    {
        QTest::addColumn<int>("answer"); // 0: the fresh zones below; else a status
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QByteArray>("fresh");
        const auto dump = [](const std::function<void(Json&)>& change) { return freshZones(change).body; };
        QTest::newRow("one zone fewer") << 0 << false << dump([](Json& z) { z["zones"].erase(2); });
        QTest::newRow("start and len swapped") << 0 << false << dump([](Json& z) {
            std::swap(z["zones"][0]["start"], z["zones"][1]["start"]);
            std::swap(z["zones"][0]["len"], z["zones"][1]["len"]);
        });
        QTest::newRow("a length changed") << 0 << false << dump([](Json& z) { z["zones"][2]["len"] = 11; });
        QTest::newRow("no list") << 0 << false << dump([](Json& z) { z.erase("zones"); });
        QTest::newRow("not found") << 404 << false << QByteArray();
        QTest::newRow("refused") << 500 << false << QByteArray();
        QTest::newRow("timed out") << 0 << true << QByteArray(kZones);
    }
    void notWritten()
    {
        QFETCH(int, answer);
        QFETCH(bool, stall);
        QFETCH(QByteArray, fresh);
        ExtrasCardRig rig;
        FixtureReply reply = FixtureReply::json(answer ? QByteArray("{}") : fresh, answer ? answer : 200);
        reply.stallAfterHeaders = stall;
        rig.controller.on("GET", "/api/zones", reply);
        rig.controller.on("POST", "/api/zones", FixtureReply::json(R"({"ok":true})"));
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        QTest::mouseClick(rig.find<ui::Switch>("zoneOn"), Qt::LeftButton);
        QVERIFY(rig.waitReloads(1));
        QCOMPARE(rig.sent("/api/zones"), QStringList{"GET /api/zones"});
    }

    // Other values than the layout may differ: the held ones are written.
    void layoutOnlyIsCompared()
    {
        ExtrasCardRig rig;
        rig.controller.on("GET", "/api/zones", freshZones([](Json& z) {
                              z["zones"][0]["c1"] = "#00ff00";
                              z["zones"][1]["len"] = 20.0;
                          }));
        rig.controller.on("POST", "/api/zones", FixtureReply::json(R"({"ok":true})"));
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        QTest::mouseClick(rig.find<ui::Switch>("zoneOn"), Qt::LeftButton);
        QVERIFY(rig.waitReloads(1));
        const QList<LoggedRequest> posts = rig.controller.requestsTo("/api/zones");
        QCOMPARE(posts.size(), 2);
        QVERIFY(posts[1].body.contains("\"c1\":\"#ff0000\""));
    }

    // A cancelled picker changes and sends nothing.
    void pickerCancelled()
    {
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        QTest::mouseClick(rig.find<ColorDot>("zoneColor"), Qt::LeftButton);
        QVERIFY(rig.waitDialog());
        QTest::mouseClick(rig.dialogButton(en("cancel")), Qt::LeftButton);
        QTRY_VERIFY(!rig.dialog());
        QTest::qWait(50);
        QCOMPARE(rig.reloads, 0);
        QVERIFY(rig.controller.requests().isEmpty());
        QCOMPARE(qstr(json::dump(*rig.extras.zones)), qstr(json::dump(*answerOf(kZones))));
    }

    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        ExtrasCardRig rig;
        rig.extras.zones = answerOf(kZones);
        QVERIFY(rig.show(zonesCard));
        QVERIFY(rig.savePicture(QStringLiteral("zones-card")));
    }
};

QTEST_MAIN(TestZonesCard)
#include "tst_zones_card.moc"
