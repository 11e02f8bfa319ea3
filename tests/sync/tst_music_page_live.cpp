// The music page end to end: a private PulseAudio whose null sink plays a
// 1 kHz tone, the program's window with its real sound capture, the page in
// the program's view, scripted controllers at 127.0.0.1 and 127.0.0.2 and
// UDP receivers on their realtime and audio sync ports, all in the test's own
// network namespace (run_under_xvfb.sh makes it) on a private Xvfb.

#include "app/platform/host_messenger.h"
#include "app/sync/music_page.h"
#include "app/sync/music_page_view.h"
#include "app/ui/button.h"
#include "app/ui/segmented_control.h"
#include "tests/host/host_fixture.h"
#include "tests/support/pulse_server.h"
#include "tests/sync/music_page_gear.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

const QHostAddress kFirst(QStringLiteral("127.0.0.1"));
const QHostAddress kSecond(QStringLiteral("127.0.0.2"));

// Every datagram that reaches one address and port, with its arrival time.
struct Receiver {
    QUdpSocket socket;
    QElapsedTimer clock;
    QList<QPair<qint64, QByteArray>> packets;

    bool bind(const QHostAddress& address, quint16 port)
    {
        clock.start();
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                QByteArray d(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(d.data(), d.size());
                packets.append({clock.elapsed(), d});
            }
        });
        return socket.bind(address, port);
    }
    // Packets that arrived in the last `ms` milliseconds before `until`.
    int countBetween(qint64 from, qint64 to) const
    {
        return int(std::count_if(packets.begin(), packets.end(),
                                 [&](const auto& p) { return p.first >= from && p.first < to; }));
    }
};

// The program's window with the real sound capture, and a navigator inside
// its view, which goes when the program tears the application down.
struct Program {
    HostFixture host;
    QPointer<ui::Navigator> navigator;
    std::unique_ptr<ScreenSyncEngine> engine;

    bool start()
    {
        if (!host.create({}, false))
            return false;
        setHostMessenger(host.appEnd);
        QWidget* view = host.window->engine()->rootView();
        navigator = new ui::Navigator(view);
        navigator->setRoot(new ui::Page);
        navigator->setMinimumSize(480, 900);
        if (QLayout* l = view->layout())
            l->addWidget(navigator);
        // The application's screen channel answers "quitting"; it goes with
        // the application's view, before the messenger.
        engine = std::make_unique<ScreenSyncEngine>(host.appEnd);
        QObject::connect(view, &QObject::destroyed, [this] {
            engine.reset();
            setHostMessenger(nullptr);
        });
        run(engine->initWindows());
        host.window->show();
        return true;
    }
    ~Program()
    {
        // The window first: its teardown still reaches the members below.
        host.window.reset();
        setHostMessenger(nullptr);
    }

    MusicPage* open(DevicePtr device)
    {
        auto* page = new MusicPage(std::move(device), QStringLiteral("Desk"), &titleOf);
        auto pushing = navigator->push(page);
        return page;
    }
};

QJsonObject decode(const QByteArray& packet)
{
    const QString python = qEnvironmentVariable("LUMAVEX_PYTHON", QStringLiteral("python3"));
    QProcess p;
    p.start(python, {qEnvironmentVariable("LUMAVEX_SOURCE_DIR") + QStringLiteral("/tests/sync/audio_sync_decode.py")});
    p.waitForStarted();
    p.write(packet.toHex() + '\n');
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return QJsonDocument::fromJson(p.readAllStandardOutput().trimmed()).object();
}

bool isBlack(const QByteArray& realtime)
{
    return std::all_of(realtime.begin() + 2, realtime.end(), [](char c) { return c == 0; });
}

} // namespace

class TestMusicPageLive : public QObject {
    Q_OBJECT
    PulseServer m_pulse;
    QString m_tone;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("LUMAVEX_TEST_NO_DISPLAY"))
            QSKIP(qPrintable(QStringLiteral("no X display for this test: ")
                             + qEnvironmentVariable("LUMAVEX_TEST_NO_DISPLAY")));
        if (qEnvironmentVariable("LUMAVEX_PRIVATE_NET") != QLatin1String("1"))
            QSKIP("no network namespace of its own (needs root): the controllers' fixed ports are not ours");
        if (!m_pulse.start())
            QSKIP(qPrintable(m_pulse.why()));
        m_pulse.exportToClients();
        if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty())
            QSKIP("paplay is not installed (package pulseaudio-utils)");
        m_tone = m_pulse.sine(6);
        if (m_tone.isEmpty())
            QSKIP("sox cannot write the tone (package sox)");
        qApp->setQuitOnLastWindowClosed(false);
    }
    void cleanup() { KnownLights::all = {}; }

    // "This light only" on the second light of a two-light controller:
    // "live=1&light=1" first, then one realtime packet per block that follows
    // the tone and goes dark after it; a single-light controller gets no
    // "live=1"; nothing is sent after Stop.
    void thisLightOnly()
    {
        Controller two(kSecond, 80);
        QVERIFY(two.listening);
        two.state = jsonOf(R"({"on":true,"lights":[{},{"on":true}]})");
        Controller one(kFirst, 80);
        QVERIFY(one.listening);
        one.state = jsonOf(R"({"on":true})");
        Receiver rtTwo;
        QVERIFY(rtTwo.bind(kSecond, RealtimeSender::port));
        Receiver rtOne;
        QVERIFY(rtOne.bind(kFirst, RealtimeSender::port));

        Program program;
        QVERIFY(program.start());
        QPointer<MusicPage> page = program.open(deviceAt(two.host(), 1, 2));
        QTRY_VERIFY(page->state()->probed);
        QVERIFY(!page->state()->together);
        QCOMPARE(page->state()->count, 1);

        QProcess player;
        m_pulse.play(player, m_tone, QStringLiteral("test_sink"));
        QTest::mouseClick(page->view().mainButton, Qt::LeftButton);
        QTRY_VERIFY(page->state()->running);
        QCOMPARE(two.sets(), QList<QByteArray>{"live=1&light=1"});
        QTRY_VERIFY_WITH_TIMEOUT(!rtTwo.packets.isEmpty(), 5000);
        const qint64 first = rtTwo.packets.first().first;
        QTest::qWait(1300);
        // About 43 a second, each a DRGB packet for one LED.
        const int perSecond = rtTwo.countBetween(first + 200, first + 1200);
        QVERIFY2(perSecond >= 35 && perSecond <= 52, qPrintable(QString::number(perSecond)));
        QVERIFY(std::all_of(rtTwo.packets.begin(), rtTwo.packets.end(), [](const auto& p) {
            return p.second.size() == 5 && p.second[0] == 2 && p.second[1] == 2;
        }));
        // Capture starts with the stream's own latency; the tone then shows.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->heard, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!isBlack(rtTwo.packets.last().second), 5000);
        // The tone ends: the light goes dark.
        player.kill();
        player.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(isBlack(rtTwo.packets.last().second), 5000);
        QVERIFY(page->state()->heard);
        QVERIFY(rtOne.packets.isEmpty());

        QTest::mouseClick(page->view().mainButton, Qt::LeftButton);
        QVERIFY(!page->state()->running);
        QTest::qWait(200);
        const int atStop = rtTwo.packets.size();
        QTest::qWait(300);
        QCOMPARE(rtTwo.packets.size(), atStop);
        QCOMPARE(two.sets(), QList<QByteArray>{"live=1&light=1"});

        // The single-light controller streams without "live=1".
        page->pop();
        QTRY_VERIFY(!page);
        page = program.open(deviceAt(one.host()));
        QTRY_VERIFY(page->state()->probed);
        QTest::mouseClick(page->view().mainButton, Qt::LeftButton);
        QTRY_VERIFY(page->state()->running);
        QTRY_VERIFY_WITH_TIMEOUT(rtOne.packets.size() > 5, 5000);
        QVERIFY(one.sets().isEmpty());
        page->pop();
    }

    // "All lights together": the light with sound effects is switched to one,
    // one 44-byte packet per block goes to its controller only, carrying the
    // tone's frequency; quitting the program restores the light once, and the
    // stop that comes with the application's end sends nothing more.
    void allLightsTogether()
    {
        Controller sound(kFirst, 80);
        QVERIFY(sound.listening);
        sound.state["on"] = false;
        Controller two(kSecond, 80);
        QVERIFY(two.listening);
        two.state = jsonOf(R"({"on":true,"lights":[{},{"on":true}]})");
        Receiver syncFirst;
        QVERIFY(syncFirst.bind(kFirst, AudioSyncSender::port));
        Receiver syncSecond;
        QVERIFY(syncSecond.bind(kSecond, AudioSyncSender::port));
        KnownLights::all = [&] {
            return std::vector<DevicePtr>{deviceAt(two.host(), 0, 2), deviceAt(two.host(), 1, 2)};
        };

        auto program = std::make_unique<Program>();
        QVERIFY(program->start());
        QPointer<MusicPage> page = program->open(deviceAt(sound.host()));
        QTRY_VERIFY(page->state()->probed);
        QVERIFY(page->state()->together);
        QCOMPARE(page->state()->syncLights.size(), std::size_t(1));
        QCOMPARE(two.gets("/api/state"), 1);

        QProcess player;
        m_pulse.play(player, m_tone, QStringLiteral("test_sink"));
        QTest::mouseClick(page->view().mainButton, Qt::LeftButton);
        QTRY_VERIFY(page->state()->running);
        QCOMPARE(sound.sets(), QList<QByteArray>{"fx=snd_flash&on=1"});
        QTRY_VERIFY_WITH_TIMEOUT(!syncFirst.packets.isEmpty(), 5000);
        const qint64 first = syncFirst.packets.first().first;
        QTest::qWait(1300);
        const int perSecond = syncFirst.countBetween(first + 200, first + 1200);
        QVERIFY2(perSecond >= 35 && perSecond <= 52, qPrintable(QString::number(perSecond)));
        QVERIFY(syncSecond.packets.isEmpty());
        QVERIFY(std::all_of(syncFirst.packets.begin(), syncFirst.packets.end(),
                            [](const auto& p) { return p.second.size() == 44; }));
        // Once the tone comes through the capture's latency.
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->heard, 5000);
        QTest::qWait(300);
        const QJsonObject last = decode(syncFirst.packets.last().second);
        QCOMPARE(last.value(QStringLiteral("header")).toString(), QStringLiteral("303030303200"));
        const double hz = last.value(QStringLiteral("frequency")).toDouble();
        QVERIFY2(std::abs(hz - 1000) < 50, qPrintable(QString::number(hz)));
        QVERIFY(last.value(QStringLiteral("raw")).toDouble() > 0);
        player.kill();
        player.waitForFinished();

        // The program quits: the hook restores the light ("&on=0": it was off).
        sound.server.clearLog();
        program->host.window->BeginQuit(program->host.window->WindowHandle());
        QTRY_VERIFY_WITH_TIMEOUT(!page, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sound.sets(), QList<QByteArray>{"fx=rainbow&on=0"}, 5000);
        QTest::qWait(300);
        QCOMPARE(sound.sets(), QList<QByteArray>{"fx=rainbow&on=0"});
        QVERIFY(ScreenSyncEngine::quitHooks.isEmpty());
        const int atEnd = syncFirst.packets.size();
        QTest::qWait(200);
        QCOMPARE(syncFirst.packets.size(), atEnd);
        program.reset();
    }
};

QTEST_MAIN(TestMusicPageLive)
#include "tst_music_page_live.moc"
