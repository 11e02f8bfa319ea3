// Screen sync end to end: the program's window on the real application
// library and the real X11 capture, started with "--tray" and a sync chosen
// to start with the system; a fullscreen test window painted in four
// colours; the fixture controller on 127.0.0.1:80 and its realtime port
// 127.0.0.1:21324. Runs on a private Xvfb in a network namespace of its own
// (tests/support/run_under_xvfb.sh).

#include "app/platform/settings_store.h"
#include "tests/host/host_fixture.h"
#include "tests/support/fixture_server.h"
#include "tests/support/xvfb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace lumavex;
using namespace lumavex::test;

namespace {

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;

// The screen in quadrants: top-left, top-right, bottom-right, bottom-left.
void paintQuadrants(X11Painter& p, std::uint32_t tl, std::uint32_t tr, std::uint32_t br, std::uint32_t bl)
{
    const int w = p.width() / 2, h = p.height() / 2;
    p.fill(0, 0, w, h, tl);
    p.fill(w, 0, p.width() - w, h, tr);
    p.fill(w, h, p.width() - w, p.height() - h, br);
    p.fill(0, h, w, p.height() - h, bl);
    p.sync();
}

QByteArray rgbOf(std::uint32_t c)
{
    QByteArray out(3, '\0');
    out[0] = char((c >> 16) & 0xff);
    out[1] = char((c >> 8) & 0xff);
    out[2] = char(c & 0xff);
    return out;
}

// Six LEDs: two on top, one on the right, two at the bottom, one on the
// left. The corner quadrants give LEDs 0, 1, 3 and 4 their colours.
bool carries(const QByteArray& packet, std::uint32_t tl, std::uint32_t tr, std::uint32_t br, std::uint32_t bl)
{
    if (packet.size() != 2 + 6 * 3 || packet[0] != 2)
        return false;
    const QByteArray leds = packet.mid(2);
    return leds.mid(0, 3) == rgbOf(tl) && leds.mid(3, 3) == rgbOf(tr) && leds.mid(9, 3) == rgbOf(br)
        && leds.mid(12, 3) == rgbOf(bl);
}

} // namespace

class TestScreenSyncE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    FixtureServer m_controller;
    QUdpSocket m_udp;

    // Waits for a packet that `match` accepts; false after `ms`.
    template<typename Match>
    bool awaitPacket(Match match, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            while (m_udp.hasPendingDatagrams()) {
                QByteArray d(m_udp.pendingDatagramSize(), '\0');
                m_udp.readDatagram(d.data(), d.size());
                if (match(d))
                    return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("LUMAVEX_TEST_NO_DISPLAY"))
            QSKIP(qPrintable(QStringLiteral("no X display for this test: ")
                             + qEnvironmentVariable("LUMAVEX_TEST_NO_DISPLAY")));
        if (!m_controller.listen(80))
            QSKIP("port 80 cannot be taken: this test needs a network namespace of its own (root)");
        if (!m_udp.bind(QHostAddress::LocalHost, 21324))
            QSKIP("port 21324 cannot be taken: this test needs a network namespace of its own");
        QVERIFY(m_home.isValid());
        // The application keeps its settings, and the program its autostart
        // entry, in folders of the test's own.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("HOME", m_home.path().toUtf8());
    }

    // Routes that hold the test function's state go with it.
    void cleanup() { m_controller.clearRoutes(); }

    // Started hidden with a sync chosen to start with the system, the
    // program follows the screen's edges once the controller answers, and
    // quitting takes the controller out of realtime mode.
    void followsTheScreen()
    {
        X11Painter painter(qEnvironmentVariable("DISPLAY"));
        QVERIFY(painter.ok());
        paintQuadrants(painter, kRed, kGreen, kBlue, kYellow);

        const QString folder = m_home.filePath(QStringLiteral("data/Lumavex/LUMAVEX"));
        QVERIFY(QDir().mkpath(folder));
        {
            SettingsStore store(folder + QStringLiteral("/settings.json"));
            store.setString(QStringLiteral("screen_auto_host"), QStringLiteral("127.0.0.1"));
            store.setString(QStringLiteral("screen_auto_title"), QStringLiteral("Desk"));
            store.setString(QStringLiteral("screen_layout_127.0.0.1"),
                            QStringLiteral(R"({"t":2,"r":1,"b":2,"l":1,"o":0,"rev":false,"d":0.12})"));
            store.setDouble(QStringLiteral("screen_smooth_ms"), 0);
        }
        // Still booting at first: no LED count.
        int asked = 0;
        m_controller.on("GET", "/json/info", [&asked](const LoggedRequest&) {
            return ++asked == 1 ? FixtureReply::json("{}", 503) : FixtureReply::json(R"({"leds":{"count":6}})");
        });
        m_controller.on("POST", "/json/state", FixtureReply::json("{}"));

        HostFixture f;
        QVERIFY(f.create({QStringLiteral("--tray")}, false, QStringLiteral(TEST_APP_MODULE)));
        QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 20000);
        QVERIFY(m_controller.requestsTo("/json/state").isEmpty());
        // The second try, 10 s later, finds the strip.
        QVERIFY2(awaitPacket([](const QByteArray& p) { return carries(p, kRed, kGreen, kBlue, kYellow); }, 25000),
                 "no packet with the screen's edge colours");
        QCOMPARE(asked, 2);
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.window->hidesOnClose());

        paintQuadrants(painter, kBlue, kYellow, kRed, kGreen);
        QVERIFY2(awaitPacket([](const QByteArray& p) { return carries(p, kBlue, kYellow, kRed, kGreen); }, 5000),
                 "the packets did not follow the flip");

        f.window->BeginQuit(f.window->WindowHandle());
        QTRY_COMPARE_WITH_TIMEOUT(m_controller.requestsTo("/json/state").size(), 1, 5000);
        const LoggedRequest off = m_controller.requestsTo("/json/state").first();
        QCOMPARE(off.method, QByteArray("POST"));
        QCOMPARE(off.body, QByteArray(R"({"live":false})"));
        QCOMPARE(off.header("Content-Type"), QByteArray("application/json"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->hidesOnClose(), 5000);
    }
};

QTEST_MAIN(TestScreenSyncE2e)
#include "tst_screen_sync_e2e.moc"
