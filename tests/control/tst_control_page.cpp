// The control page's engine under a driven clock, against the fixture
// controller and the fake cloud: loads with their extras rhythm, the poll and
// its hold, throttled sending with one query out at a time, closing.

#include "app/control/color_memory.h"
#include "app/control/control_page.h"
#include "app/core/cloud.h"
#include "app/platform/settings_store.h"
#include "app/ui/label.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumavex;
using namespace std::chrono_literals;
using test::closedHost;
using test::FixtureReply;

namespace {

// A controller whose set answers what the test scripts (level 200 unless
// changed) without taking the change; its extras' endpoints answer 404 (no
// features) but /api/scenes, which counts the extras reads.
struct Controller : test::FakeController {
    Controller() : FakeController(R"({"type":"ws2812","on":true,"level":100})")
    {
        takeSets = false;
        setAnswer = test::jsonOf(R"({"type":"ws2812","on":true,"level":200})");
        answer("/api/scenes", R"({"scenes":[]})");
    }
    int extrasReads() const { return gets("/api/scenes"); }
};

// One control page with its clock, memory and cloud played by the test.
struct Page : test::ControlPageRig {
    QPointer<ControlPage> page;

    ~Page()
    {
        close();
        // Let what is under way end before the services go.
        QTest::qWait(50);
    }

    ControlPageState* open(const QString& host, int light = 0, std::optional<QString> remoteId = std::nullopt)
    {
        page = newPage(host, light, std::move(remoteId));
        return page->state();
    }
    void close()
    {
        if (!page)
            return;
        page->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString message() const
    {
        auto* body = page->findChild<QStackedWidget*>();
        auto* label = page->findChild<ui::Label*>(QStringLiteral("unreachable"));
        if (!body || !label || body->currentWidget() != label->parentWidget())
            return {};
        return label->text();
    }
};

} // namespace

class TestControlPage : public QObject {
    Q_OBJECT

private slots:
    // The first load shows the state only once its extras are in; a
    // controller that does not answer shows the reason, a later failure keeps
    // the state shown.
    void loadShowsStateAfterExtras()
    {
        Controller c;
        c.answer("/api/scenes", R"({"scenes":[]})", 200, 400);
        Page p;
        ControlPageState* s = p.open(c.host());
        QVERIFY(p.memory.loaded);
        QTRY_COMPARE(c.extrasReads(), 1);
        QCOMPARE(c.states(), 1);
        QTest::qWait(150);
        QVERIFY(!s->state);
        QVERIFY(!s->failed);
        QTRY_VERIFY(s->state);
        QCOMPARE(s->state->level, 100);
        QVERIFY(s->_pixelStrip());
        QVERIFY(p.page->findChild<QWidget*>(QStringLiteral("controls"))->isVisibleTo(p.page));

        // A failed load marks the page but keeps what it shows.
        c.server.on("GET", "/api/state", FixtureReply::json("{}", 500));
        test::run(s->_load());
        QVERIFY(s->failed);
        QCOMPARE(s->state->level, 100);
    }

    void unreachable()
    {
        Page p;
        ControlPageState* s = p.open(closedHost());
        QTRY_VERIFY(s->failed);
        QVERIFY(!s->state);
        QTRY_COMPARE(p.message(), QStringLiteral("The controller can’t be reached."));
    }

    // Extras on the 1st, 6th and 11th plain load; a pull and the cards'
    // reload always read them and leave the count alone.
    void extrasRhythm()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        QCOMPARE(c.extrasReads(), 1);
        QList<int> readOn;
        for (int load = 2; load <= 12; ++load) {
            const int before = c.extrasReads();
            test::run(s->_load());
            if (c.extrasReads() > before)
                readOn << load;
            if (load == 4) {
                test::run(s->_load(true));
                QCOMPARE(c.extrasReads(), before + 1);
                QCOMPARE(s->loads, 4);
            }
        }
        QCOMPARE(readOn, (QList<int>{6, 11}));
        QCOMPARE(s->loads, 12);

        // The cards' reload callback reads them too, uncounted.
        const int before = c.extrasReads();
        s->reload()();
        QTRY_COMPARE(c.extrasReads(), before + 1);
        QTRY_COMPARE(c.states(), 14);
        QCOMPARE(s->loads, 12);
    }

    // The poll runs every 3 s, except within 1500 ms of a change; releasing a
    // slider with nothing pending holds it too and sends nothing.
    void pollHeldAfterChanges()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_COMPARE(c.states(), 1);
        p.clock.advance(3000ms);
        QTRY_COMPARE(c.states(), 2);
        p.clock.advance(1600ms); // 4600
        s->_set({}, 0ms); // held until 6100
        p.clock.advance(1400ms); // 6000: skipped
        p.clock.advance(2900ms); // 8900
        QTest::qWait(100);
        QCOMPARE(c.states(), 2);
        p.clock.advance(100ms); // 9000: polls
        QTRY_COMPARE(c.states(), 3);
        QVERIFY(c.sets().isEmpty());
    }

    // Changes at 0, 30 and 60 ms go out as one query at 80 ms, each key once
    // with its last value at its first place.
    void burstSentOnceAfterItsFirstChange()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        s->_set({{QStringLiteral("level"), 10}, {QStringLiteral("on"), 1}});
        p.clock.advance(30ms);
        s->_set({{QStringLiteral("hue"), 85}, {QStringLiteral("sat"), 254}, {QStringLiteral("on"), 1}});
        p.clock.advance(30ms);
        s->_set({{QStringLiteral("level"), 30}, {QStringLiteral("on"), 1}});
        p.clock.advance(19ms);
        QTest::qWait(50);
        QVERIFY(c.sets().isEmpty());
        p.clock.advance(1ms);
        QTRY_COMPARE(c.sets(), (QList<QByteArray>{"level=30&on=1&hue=85&sat=254"}));
        QTRY_VERIFY(!s->inFlight);
        QCOMPARE(s->state->level, 200);
        p.clock.advance(200ms);
        QCOMPARE(c.sets().size(), 1);
    }

    // A zero-delay change cancels the running timer and sends everything at
    // once; so does a release.
    void zeroDelaySendsAtOnce_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("preset") << false;
        QTest::newRow("release") << true;
    }
    void zeroDelaySendsAtOnce()
    {
        QFETCH(bool, release);
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        s->_set({{QStringLiteral("mireds"), 300}, {QStringLiteral("on"), 1}});
        QCOMPARE(p.clock.pendingOnce(), 1);
        if (release)
            s->_set({}, 0ms);
        else
            s->_set({{QStringLiteral("mireds"), 250}, {QStringLiteral("on"), 1}}, 0ms);
        QCOMPARE(p.clock.pendingOnce(), 0);
        QVERIFY(!s->sendTimer);
        QTRY_COMPARE(c.sets(), (QList<QByteArray>{release ? "mireds=300&on=1" : "mireds=250&on=1"}));
        p.clock.advance(200ms);
        QTest::qWait(50);
        QCOMPARE(c.sets().size(), 1);
    }

    // Changes made while a query is out wait for its answer and then go out
    // together; that answer is not shown. A failed send changes nothing.
    void changesDuringARequest()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        c.setDelayMs = 400;
        c.setAnswer["level"] = 11;
        s->_set({{QStringLiteral("level"), 1}, {QStringLiteral("on"), 1}}, 0ms);
        QTRY_COMPARE(c.sets().size(), 1);
        QVERIFY(s->inFlight);
        s->_set({{QStringLiteral("level"), 2}, {QStringLiteral("on"), 1}});
        p.clock.advance(80ms); // the timer finds a query out and does nothing
        s->_set({{QStringLiteral("level"), 3}, {QStringLiteral("on"), 1}});
        p.clock.advance(80ms);
        QCOMPARE(c.sets().size(), 1);
        // The second answer fails: neither answer reaches the page.
        c.setStatus = 500;
        c.setDelayMs = 0;
        QTRY_COMPARE(c.sets(), (QList<QByteArray>{"level=1&on=1", "level=3&on=1"}));
        QTRY_VERIFY(!s->inFlight);
        QTest::qWait(100);
        QCOMPARE(s->state->level, 100);
        QVERIFY(!s->failed);
        QVERIFY(s->pending.empty());
    }

    // Closing within 80 ms of a move drops the change.
    void closingDropsAnUnsentChange()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        s->_set({{QStringLiteral("level"), 5}, {QStringLiteral("on"), 1}});
        p.clock.advance(40ms);
        p.close();
        QVERIFY(!p.page);
        QCOMPARE(p.clock.running(), 0);
        p.clock.advance(5000ms);
        QTest::qWait(100);
        QVERIFY(c.sets().isEmpty());
        QCOMPARE(c.states(), 1);
    }

    // A query out at closing completes, and what was entered meanwhile is
    // still sent, without touching the freed page.
    void closingWithARequestOut()
    {
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        c.setDelayMs = 300;
        s->_set({{QStringLiteral("level"), 1}, {QStringLiteral("on"), 1}}, 0ms);
        QTRY_COMPARE(c.sets().size(), 1);
        s->_set({{QStringLiteral("level"), 7}, {QStringLiteral("on"), 1}});
        p.close();
        QVERIFY(!p.page);
        QTRY_COMPARE(c.sets(), (QList<QByteArray>{"level=1&on=1", "level=7&on=1"}));
        QTest::qWait(400);
        QCOMPARE(c.sets().size(), 2);
    }

    // Names travel percent-encoded, so they cannot add keys or cut the query;
    // the cloud command reads them back.
    void namesAreEncoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("plain") << QStringLiteral("Rainbow") << QByteArray("fx=Rainbow&on=1");
        QTest::newRow("keys") << QStringLiteral("a&on=0") << QByteArray("fx=a%26on%3D0&on=1");
        QTest::newRow("cut") << QStringLiteral("x#y%z w") << QByteArray("fx=x%23y%25z%20w&on=1");
        QTest::newRow("unicode") << QStringLiteral("Café+") << QByteArray("fx=Caf%C3%A9%2B&on=1");
    }
    void namesAreEncoded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        Controller c;
        Page p;
        ControlPageState* s = p.open(c.host());
        QTRY_VERIFY(s->state);
        s->_set({{QStringLiteral("fx"), name}, {QStringLiteral("on"), 1}}, 0ms);
        QTRY_COMPARE(c.sets(), QList<QByteArray>{sent});
        const Json command = ControlPageState::command(QString::fromLatin1(sent), 0);
        QCOMPARE(qstr(json::dump(command)),
                 QStringLiteral(R"({"fx":)") + qstr(json::dump(Json(stdstr(name)))) + QStringLiteral(R"(,"on":1})"));
    }

    void commandFromQuery_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("light");
        QTest::addColumn<QString>("command");
        QTest::newRow("light 0") << "level=120&on=1" << 0 << R"({"level":120,"on":1})";
        QTest::newRow("sub-light") << "level=120&on=1" << 2 << R"({"level":120,"on":1,"light":2})";
        QTest::newRow("text") << "fx=Rain%20bow&pal=007x&speed=-5" << 0
                              << R"({"fx":"Rain bow","pal":"007x","speed":-5})";
        QTest::newRow("not a number") << "fx=1.5&pal=%2B3" << 0 << R"({"fx":"1.5","pal":"+3"})";
    }
    void commandFromQuery()
    {
        QFETCH(QString, query);
        QFETCH(int, light);
        QFETCH(QString, command);
        QCOMPARE(qstr(json::dump(ControlPageState::command(query, light))), command);
    }

    // A cloud page reads and commands the light through the cloud: offline
    // shows why, online shows the state; never extras, never counted; a
    // sub-light's command carries its index, text stays text; a refused
    // command changes nothing.
    void cloudPage()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        const QByteArray device = "/v1/devices/rv-cccccccccc01";
        cloud.on("GET", device, FixtureReply::json(R"({"id":"rv-cccccccccc01","online":false})"));

        Page p;
        p.secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
        test::run(p.cloud.load());
        p.cloud.access = QStringLiteral("tok");
        p.cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);

        ControlPageState* s = p.open(QString(), 1, QStringLiteral("rv-cccccccccc01"));
        QTRY_VERIFY_WITH_TIMEOUT(s->failed, 20000);
        QVERIFY(!s->state);
        QTRY_COMPARE(p.message(), QStringLiteral("The light is not connected to the cloud right now"));

        cloud.on("GET", device, FixtureReply::json(R"({"id":"rv-cccccccccc01","online":true,
            "state":{"on":true,"level":10,"lights":[{"level":20},{"level":30,"type":"rgb"}]}})"));
        test::run(s->_load(true));
        QVERIFY(!s->failed);
        QCOMPARE(s->state->level, 30);
        QCOMPARE(s->loads, 0);
        QVERIFY(!s->_x);

        cloud.on("POST", device + "/cmd", FixtureReply::json(R"({"ok":true,"state":{"on":true,"level":5,
            "lights":[{"level":6},{"level":77}]}})"));
        s->_set({{QStringLiteral("fx"), QStringLiteral("Fire & Ice")}, {QStringLiteral("level"), 77}}, 0ms);
        QTRY_COMPARE(cloud.requestsTo(device + "/cmd").size(), 1);
        QCOMPARE(cloud.requestsTo(device + "/cmd")[0].body, QByteArray(R"({"fx":"Fire & Ice","level":77,"light":1})"));
        QTRY_COMPARE(s->state->level, 77);

        cloud.on("POST", device + "/cmd", FixtureReply::json(R"({"ok":false,"error":"busy"})"));
        s->_set({{QStringLiteral("level"), 9}}, 0ms);
        QTRY_COMPARE(cloud.requestsTo(device + "/cmd").size(), 2);
        QTRY_VERIFY(!s->inFlight);
        QCOMPARE(s->state->level, 77);
        QVERIFY(!s->failed);
    }
};

QTEST_MAIN(TestControlPage)
#include "tst_control_page.moc"
