// The energy, sleep timer, zones and scenes cards in their places on a
// control page against a fixture controller: which ones a controller's
// answers and its kind of light give, and a card's write followed by the
// page's reload, whose fresh answer the card then shows.

#include "app/control/control_page.h"
#include "app/ui/button.h"
#include "app/ui/label.h"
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
};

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
};

QTEST_MAIN(TestControlExtraCards)
#include "tst_control_extra_cards.moc"
