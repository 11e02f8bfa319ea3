// The energy, sleep timer, zones and scenes cards in their places on a
// control page against a fixture controller: which ones a controller's
// answers and its kind of light give, and a card's write followed by the
// page's reload, whose fresh answer the card then shows. A write the
// controller refuses leaves the zones and the wall card showing what the
// controller holds, though its answer is the one the card was made from.

#include "app/control/control_page.h"
#include "app/ui/button.h"
#include "app/ui/dropdown.h"
#include "app/ui/label.h"
#include "app/ui/switch.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_controller.h"
#include "tests/support/page_stack.h"
#include "tests/support/widget_finders.h"

#include <QPointer>
#include <QTest>

#include <optional>

using namespace lumavex;
using namespace lumavex::test;

namespace {

// A controller with every feature of these cards.
struct Controller : FakeController {
    explicit Controller(const char* state) : FakeController(state)
    {
        answer("/api/scenes", R"({"scenes":[{"id":1,"name":"Reading"},{"id":2,"name":"Movie"}]})");
        answer("/api/playlist", R"({"running":false,"scenes":[2,1],"secs":[60,60]})");
        answer("/api/schedules", R"({"sleep_left":0,"schedules":[]})");
        answer("/api/energy", R"({"rated_w":40,"power_w":12,"today_wh":120,"days_wh":[300],"month_wh":4000})");
        answer("/api/zones",
               R"({"supported":true,"enabled":true,"zones":[{"name":"Left","c1":"#00ff00","start":0,"len":30}]})");
        server.on("POST", "/api/sleep", FixtureReply::json(R"({"ok":true})"));
    }
};

// A control page over a navigator, whose pages end before the rig's services.
struct Page : ControlPageRig, PageStack {
    QPointer<ControlPage> page;
    std::optional<QCoro::Task<QVariant>> pushed;

    Page() : PageStack(480, 1400) { memory.load(); }
    // The page goes before the task that waits for it.
    ~Page()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QCoreApplication::processEvents();
    }
    ControlPageState* open(const QString& host)
    {
        page = newPage(host);
        pushed.emplace(nav.push(page));
        return page->state();
    }
    QWidget* card(const char* name) const { return shownChild<QWidget>(page, QString::fromLatin1(name)); }
    template<typename T>
    T* in(const char* card, const char* name) const
    {
        QWidget* c = this->card(card);
        return c ? shownChild<T>(c, QString::fromLatin1(name)) : nullptr;
    }
};

const char* kStrip = R"({"type":"ws2812","on":true,"level":100})";

// The bodies posted to a path, in order.
QList<Json> posted(const FakeController& c, const QByteArray& path)
{
    QList<Json> out;
    for (const LoggedRequest& r : c.server.requestsTo(path))
        if (r.method == "POST")
            out << json::parse(r.body).value_or(Json());
    return out;
}

} // namespace

class TestControlExtraCards : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // The zones card is for a pixel strip; the others for any local light.
    void places_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("zones");
        QTest::newRow("pixel strip") << QByteArray(R"({"type":"ws2812","on":true,"level":100})") << true;
        QTest::newRow("colour bulb") << QByteArray(R"({"type":"rgb","on":true,"level":100})") << false;
    }
    void places()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, zones);
        Controller c(state.constData());
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        QTRY_VERIFY(p.card("scenesCard"));
        QVERIFY(p.card("sleepCard"));
        QVERIFY(p.card("energyCard"));
        QCOMPARE(p.card("zonesCard") != nullptr, zones);
        QCOMPARE(shownChild<ui::Label>(p.card("scenesCard"), QStringLiteral("playlistNames"))->text(),
                 QStringLiteral("Movie \u2192 Reading"));
    }

    // A sleep button posts, and the page's reload brings the controller's
    // running timer into the card.
    void writeThenReload()
    {
        Controller c(R"({"type":"ws2812","on":true,"level":100})");
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(p.card("sleepCard"));
        QVERIFY(!shownChild<QWidget>(p.card("sleepCard"), QStringLiteral("sleepRunning")));
        const int reads = c.gets("/api/schedules");
        c.answer("/api/schedules", R"({"sleep_left":1800,"schedules":[]})");
        QTest::mouseClick(shownChild<ui::Button>(p.card("sleepCard"), QStringLiteral("sleep30")), Qt::LeftButton);
        QTRY_COMPARE(c.server.requestsTo("/api/sleep").size(), 1);
        QCOMPARE(c.server.requestsTo("/api/sleep").front().target(), QByteArray("/api/sleep?minutes=30&fade=60"));
        QTRY_VERIFY(c.gets("/api/schedules") > reads);
        QTRY_VERIFY(p.card("sleepCard") && shownChild<ui::Label>(p.card("sleepCard"), QStringLiteral("offIn")));
        QCOMPARE(shownChild<ui::Label>(p.card("sleepCard"), QStringLiteral("offIn"))->text(),
                 QStringLiteral("off in 30 min"));
        QVERIFY(s->state);
    }

    // A zone switched off, refused: after the page's reload the zone shows on
    // again, also when that reload could not read the zones (the page's last
    // answer is the controller's), and the next edit sends only itself.
    void refusedZoneEdit_data()
    {
        QTest::addColumn<bool>("reloadReads");
        QTest::newRow("the reload reads the zones") << true;
        QTest::newRow("the reload cannot read them") << false;
    }
    void refusedZoneEdit()
    {
        QFETCH(bool, reloadReads);
        Controller c(kStrip);
        const QByteArray zones =
            R"({"supported":true,"enabled":true,"zones":[)"
            R"({"name":"Left","start":0,"len":30,"on":true},{"name":"Right","start":30,"len":30}]})";
        bool refusing = false; // the controller is busy: it takes no write and, in one row, no read after it
        c.server.on("GET", "/api/zones", [&](const LoggedRequest&) {
            const bool busy = refusing && !reloadReads && !posted(c, "/api/zones").isEmpty();
            return busy ? FixtureReply::json(R"({"error":"busy"})", 503) : FixtureReply::json(zones);
        });
        c.server.on("POST", "/api/zones", [&](const LoggedRequest&) {
            return refusing ? FixtureReply::json(R"({"error":"busy"})", 503) : FixtureReply::json(R"({"ok":true})");
        });
        Page p;
        p.open(c.host());
        QTRY_VERIFY(p.in<ui::Switch>("zonesCard", "zoneOn"));
        QPointer<ui::Switch> left = p.in<ui::Switch>("zonesCard", "zoneOn");
        QVERIFY(left->isChecked());
        refusing = true;
        const int reads = c.gets("/api/zones");
        QTest::mouseClick(left, Qt::LeftButton);
        QTRY_COMPARE(posted(c, "/api/zones").size(), 1);
        QTRY_VERIFY(c.gets("/api/zones") >= reads + 2); // the fresh read, and the page's reload
        QTRY_VERIFY(p.in<ui::Switch>("zonesCard", "zoneOn") && p.in<ui::Switch>("zonesCard", "zoneOn")->isChecked());

        refusing = false;
        const QList<ui::Switch*> switches = shownChildren<ui::Switch>(p.card("zonesCard"), QStringLiteral("zoneOn"));
        QCOMPARE(switches.size(), 2);
        QTest::mouseClick(switches[1], Qt::LeftButton);
        QTRY_COMPARE(posted(c, "/api/zones").size(), 2);
        const Json sent = posted(c, "/api/zones").at(1);
        QVERIFY(sent["zones"][0]["on"] == Json(true));
        QVERIFY(sent["zones"][1]["on"] == Json(false));
    }

    // A mapping the controller refuses is not kept chosen: after the page's
    // reload the drop-down shows the controller's mapping.
    void refusedWallMapping()
    {
        Controller c(kStrip);
        c.answer("/api/layout", R"({"type":"matrix","w":8,"h":8,"supported":true,"pixels":64,"mapping":"x"})");
        c.server.on("POST", "/api/layout", FixtureReply::json(R"({"error":"busy"})", 503));
        Page p;
        p.open(c.host());
        // The card is made again after the write: the drop-down shown is
        // looked up each time, and while there is none the mapping reads "".
        const auto shownMapping = [&p] {
            ui::Dropdown* mapping = p.in<ui::Dropdown>("wallCard", "mapping");
            return mapping ? mapping->currentKey() : QString();
        };
        QTRY_VERIFY(p.in<ui::Dropdown>("wallCard", "mapping"));
        const int reads = c.gets("/api/layout");
        p.in<ui::Dropdown>("wallCard", "mapping")->choose(QStringLiteral("angle"));
        QCOMPARE(shownMapping(), QStringLiteral("angle"));
        QTRY_COMPARE(posted(c, "/api/layout").size(), 1);
        QTRY_VERIFY(c.gets("/api/layout") > reads);
        QTRY_COMPARE(shownMapping(), QStringLiteral("x"));
    }
};

QTEST_MAIN(TestControlExtraCards)
#include "tst_control_extra_cards.moc"
