// The home screen's lights without a page or a widget: the refresh cycle
// against real HTTP fixture controllers on 127.0.0.1, on a clock the test
// moves, and what the model says when it changed.

#include "app/core/cloud.h"
#include "app/home/home_lights.h"
#include "app/platform/settings_store.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/task.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using namespace std::chrono_literals;

namespace {

// A controller known by its MAC and name.
struct Controller : test::FakeController {
    Controller(const QString& mac, const QString& name) { identify(mac, name); }
};

// The model with everything it reaches played by the test.
struct Lights : test::FreshHomeWorld {
    std::unique_ptr<HomeLights> model;

    Lights() { find.clock = &clock; }
    ~Lights()
    {
        model.reset();
        KnownLights::all = {};
        // Let what was under way end before the services go.
        QTest::qWait(50);
    }

    HomeLights& start()
    {
        model = std::make_unique<HomeLights>(services());
        model->start();
        return *model;
    }
    bool online(const QString& host) const
    {
        const DevicePtr d = model->_devices.value(host);
        return d && d->online;
    }
};

} // namespace

class TestHomeLights : public QObject {
    Q_OBJECT

private slots:
    // No widget is made: the model runs with a plain core application.
    void noWidgets() { QVERIFY(!qobject_cast<QApplication*>(QCoreApplication::instance())); }

    // Datagrams naming a host while its probe is under way start no second
    // probe; the first one's answer counts for them.
    void oneProbeAtATime()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:51"), QStringLiteral("Alpha"));
        a.answer("/api/info", QByteArray::fromStdString(json::dump(a.info)), 200, 300);
        Lights lights;
        HomeLights& m = lights.start();
        QTRY_VERIFY(lights.find.calls() >= 1);
        const int asked = a.infoRequests();
        m._heard(a.host());
        m._heard(a.host());
        m._heard(a.host(), true);
        QTRY_VERIFY(lights.online(a.host()));
        QTest::qWait(100);
        QCOMPARE(a.infoRequests(), asked + 1);
        // Once it has ended, the next datagram probes again.
        m._heard(a.host(), true);
        QTRY_COMPARE(a.infoRequests(), asked + 2);
    }

    // Found hosts that never answered are kept up to the bound, the oldest
    // forgotten first; a manual host and a host that answered stay.
    void unansweredHostsBounded()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:52"), QStringLiteral("Alpha"));
        const QString manual = test::closedHost();
        Lights lights;
        lights.settings.setStringList(QStringLiteral("manual_hosts"), {manual});
        HomeLights& m = lights.start();
        m._heard(a.host());
        QTRY_VERIFY(lights.online(a.host()));
        QStringList dead;
        while (dead.size() <= HomeLights::kMaxUnanswered) {
            const QString host = test::closedHost();
            if (!dead.contains(host) && host != manual)
                dead << host;
        }
        for (int i = 0; i < HomeLights::kMaxUnanswered; ++i)
            m._heard(dead[i]);
        QCOMPARE(m._devices.size(), HomeLights::kMaxUnanswered + 2);
        QVERIFY(m._devices.contains(dead.front()));
        m._heard(dead.back());
        QCOMPARE(m._devices.size(), HomeLights::kMaxUnanswered + 2);
        QVERIFY(!m._devices.contains(dead.front()));
        QVERIFY(m._devices.contains(dead[1]) && m._devices.contains(dead.back()));
        QVERIFY(m._devices.contains(manual) && m._devices.contains(a.host()));
    }

    // Each tick refreshes every controller (offline and manual ones too),
    // asks the first online one for its peers and home scenes, loads the
    // places (loaded once at the start) and says changed() once the cycle is done.
    void refreshCycle()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:41"), QStringLiteral("Alpha"));
        Controller b(QStringLiteral("aa:aa:aa:aa:aa:42"), QStringLiteral("Beta"));
        const QString dead = test::closedHost();
        test::FixtureServer wled;
        QVERIFY(wled.listen());
        wled.on("GET", "/json/state", test::FixtureReply::json(R"({"on":false,"bri":10})"));
        a.addPeer(QStringLiteral("Strip"), wled.host(), QStringLiteral("wled"));
        a.addPeer(QStringLiteral("Beta"), b.host(), QStringLiteral("wled"));

        Lights lights;
        lights.settings.setStringList(QStringLiteral("manual_hosts"), {a.host(), dead});
        lights.find.hosts = {b.host()};
        HomeLights& m = lights.start();
        QVERIFY(m._searching);
        QTRY_VERIFY(lights.online(a.host()) && lights.online(b.host()));
        QTRY_COMPARE(m._wled.size(), size_t(1));
        // The searching window closes after 6 s, and says so.
        QSignalSpy changed(&m, &HomeLights::changed);
        lights.clock.advance(6s);
        QVERIFY(!m._searching);
        QVERIFY(!changed.isEmpty());
        QTest::qWait(100);
        changed.clear();

        const int aAsked = a.infoRequests();
        const int bAsked = b.infoRequests();
        const int peersAsked = a.gets("/api/peers");
        QVERIFY(m._placesLoaded);
        lights.clock.advance(9s); // the first tick
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(a.infoRequests(), aAsked + 1);
        QCOMPARE(b.infoRequests(), bAsked + 1);
        QCOMPARE(a.gets("/api/peers"), peersAsked + 1);
        QCOMPARE(b.gets("/api/peers"), 0);
        QCOMPARE(m._devices.keys(), (QStringList{a.host(), dead, b.host()}));
        QVERIFY(!lights.online(dead));
        QVERIFY(m._devices.value(dead)->manual);
        QCOMPARE(m._wled.size(), size_t(1));
        QCOMPARE(m._wled[0]->name, QStringLiteral("Strip"));
        QCOMPARE(m._peers.size(), size_t(2));

        // A controller that stops answering stays listed as offline.
        a.goAway();
        lights.clock.advance(15s);
        QTRY_VERIFY(!lights.online(a.host()));
        QCOMPARE(m._devices.size(), 3);
        // Peers now come from the first controller still online.
        QTRY_COMPARE(b.gets("/api/peers"), 1);
    }

    // The WLED peers are read before they replace the list: while they are
    // read again, the list keeps the state the last cycle read, so a redraw
    // meanwhile draws none of them offline.
    void wledPeersReadBeforeShown()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:41"), QStringLiteral("Alpha"));
        test::FixtureServer wled;
        QVERIFY(wled.listen());
        wled.on("GET", "/json/state", test::FixtureReply::json(R"({"on":true,"bri":10})"));
        a.addPeer(QStringLiteral("Strip"), wled.host(), QStringLiteral("wled"));
        Lights lights;
        lights.settings.setStringList(QStringLiteral("manual_hosts"), {a.host()});
        HomeLights& m = lights.start();
        QTRY_VERIFY(m._wled.size() == 1 && m._wled[0]->on == std::optional<bool>(true));
        const auto read = wled.requestsTo("/json/state").size();

        test::FixtureReply slow = test::FixtureReply::json(R"({"on":false,"bri":10})");
        slow.delayMs = 600;
        wled.on("GET", "/json/state", slow);
        lights.clock.advance(15s);
        QTRY_VERIFY(wled.requestsTo("/json/state").size() > read);
        QCOMPARE(m._wled.size(), size_t(1));
        QCOMPARE(m._wled[0]->on, std::optional<bool>(true));
        QTRY_COMPARE(m._wled[0]->on, std::optional<bool>(false));
    }

    // Adding, patching and removing say changed(); the manual hosts follow.
    void changesSayChanged()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:43"), QStringLiteral("Alpha"));
        Lights lights;
        HomeLights& m = lights.start();
        QTest::qWait(50);
        QSignalSpy changed(&m, &HomeLights::changed);

        QVERIFY(test::run(m._addManual(a.host())));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(lights.settings.getStringList(QStringLiteral("manual_hosts")),
                 std::optional<QStringList>(QStringList{a.host()}));
        const DevicePtr d = m._devices.value(a.host());
        QVERIFY(d && d->manual);

        changed.clear();
        m._patch(d, {{QStringLiteral("level"), 9}});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(d->level, std::optional<int>(9));

        changed.clear();
        test::run(m._remove(d));
        QCOMPARE(changed.size(), 1);
        QVERIFY(m._devices.isEmpty());
        QCOMPARE(lights.settings.getStringList(QStringLiteral("manual_hosts")),
                 std::optional<QStringList>(QStringList()));
    }

    // Disposed, it stops its timer and says nothing more, though the work
    // under way runs to its end.
    void disposeStops()
    {
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:44"), QStringLiteral("Alpha"));
        Lights lights;
        lights.find.hosts = {a.host()};
        HomeLights& m = lights.start();
        QTRY_VERIFY(lights.online(a.host()));
        QSignalSpy changed(&m, &HomeLights::changed);
        m.dispose();
        QVERIFY(!m.live());
        QVERIFY(!m._refreshTimer);
        QCOMPARE(lights.clock.running(), 0);
        const int asked = a.infoRequests();
        lights.clock.advance(1min);
        m._heard(QStringLiteral("127.0.0.1:9"));
        QTest::qWait(100);
        QCOMPARE(a.infoRequests(), asked);
        QCOMPARE(m._devices.size(), 1);
        QVERIFY(changed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHomeLights)
#include "tst_home_lights.moc"
