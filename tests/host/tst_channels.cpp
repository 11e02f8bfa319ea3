// The program's side of the three named channels, driven from the
// application's end of the messenger, with scripted capture sources.

#include "host/autostart.h"
#include "host/channel_args.h"
#include "host/os/autostart_entry.h"
#include "tests/host/host_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace lumavex;
using namespace lumavex::engine;
using lumavex::test::HostFixture;
using lumavex::test::ScriptedScreen;

namespace {

// Solid picture at three bytes a pixel: rgbOf(4, 2, 'a') is 24 bytes. A different fill letter per
// picture lets a test tell which one came back.
QByteArray rgbOf(int w, int h, char fill)
{
    return QByteArray(w * h * 3, fill);
}

} // namespace

// Apart from argumentReaders, the tests create their own HostFixture, call a channel method and
// compare the reply. What a call changes on the spot is checked with QCOMPARE or QVERIFY; what
// another thread or the event loop brings about is awaited with the QTRY macros. Swapping one for
// the other either makes a test flaky or hides that a result now comes late.
class TestChannels : public QObject {
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    // Qt Test runs this once, before the first test function, so the environment is set before a
    // fixture exists.
    void initTestCase()
    {
        // Windows come and go with the fixtures. Without this, closing the last one would ask the
        // application to quit while later tests still need its event loop.
        qApp->setQuitOnLastWindowClosed(false);
        QVERIFY(m_config.isValid());
        // Autostart entries land here, never in the user's own folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    // Each row gives one argument value and what the three readers make of its key "k". An integer
    // of 7 means the fallback was used, since no row passes 7 as an argument; "" and false are
    // what the other two readers give when the kind is wrong.
    void argumentReaders_data()
    {
        QTest::addColumn<Value>("args");
        QTest::addColumn<QString>("string");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<bool>("flag");
        QTest::newRow("right kinds") << Value(ValueMap{{"k", "x"}}) << "x" << qint64(7) << false;
        QTest::newRow("int32") << Value(ValueMap{{"k", 5}}) << "" << qint64(5) << false;
        // 2^40 has only zeros in its low 32 bits, so a reader that narrowed it would give 0.
        QTest::newRow("int64") << Value(ValueMap{{"k", Value::int64(1LL << 40)}}) << "" << qint64(1LL << 40) << false;
        QTest::newRow("bool true") << Value(ValueMap{{"k", true}}) << "" << qint64(7) << true;
        // The flag is false with or without a bool here; the row shows that a bool is not read as
        // the integer 0.
        QTest::newRow("bool false") << Value(ValueMap{{"k", false}}) << "" << qint64(7) << false;
        QTest::newRow("string 30 is no integer") << Value(ValueMap{{"k", "30"}}) << "30" << qint64(7) << false;
        QTest::newRow("int 1 is no bool") << Value(ValueMap{{"k", 1}}) << "" << qint64(1) << false;
        QTest::newRow("missing key") << Value(ValueMap{{"other", "x"}}) << "" << qint64(7) << false;
        // A list holding the key and then a text is still no map, so nothing is found under "k".
        QTest::newRow("not a map") << Value(ValueList{"k", "x"}) << "" << qint64(7) << false;
        QTest::newRow("bare bool") << Value(true) << "" << qint64(7) << false;
        QTest::newRow("null") << Value() << "" << qint64(7) << false;
    }
    void argumentReaders()
    {
        QFETCH(Value, args);
        QFETCH(QString, string);
        QFETCH(qint64, integer);
        QFETCH(bool, flag);
        const QString key = QStringLiteral("k");
        QCOMPARE(ArgString(args, key), string);
        QCOMPARE(ArgInt(args, key, 7), integer);
        QCOMPARE(ArgBool(args, key), flag);
    }

    // "start" clamps the rate to 1..60 and reads a mistyped value as 30.
    void startRate_data()
    {
        // The rows leave "fps" or "screen" out in places: a missing rate counts as 30 and a
        // missing screen as the empty id.
        QTest::addColumn<Value>("args");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("id");
        QTest::newRow("fps 0") << Value(ValueMap{{"fps", 0}, {"screen", ""}}) << 1 << "";
        QTest::newRow("fps 1000") << Value(ValueMap{{"fps", 1000}, {"screen", ""}}) << 60 << "";
        QTest::newRow("fps \"30\"") << Value(ValueMap{{"fps", "30"}, {"screen", "DP-1"}}) << 30 << "DP-1";
        QTest::newRow("negative") << Value(ValueMap{{"fps", -5}}) << 1 << "";
        // 4294967297 cut to 32 bits would be 1 and stay 1 after clamping. Expecting 60 pins the
        // order: clamp in 64 bits first, then narrow.
        QTest::newRow("64-bit 2^32+1") << Value(ValueMap{{"fps", Value::int64((1LL << 32) + 1)}}) << 60 << "";
        QTest::newRow("64-bit 24") << Value(ValueMap{{"fps", Value::int64(24)}}) << 24 << "";
        QTest::newRow("no argument") << Value() << 30 << "";
    }
    void startRate()
    {
        QFETCH(Value, args);
        QFETCH(int, fps);
        QFETCH(QString, id);
        HostFixture f;
        QVERIFY(f.create());
        const MethodResult started = f.callScreen(QStringLiteral("start"), args);
        QVERIFY2(started.isSuccess(), qPrintable(started.toDebugString()));
        QCOMPARE(started.value(), Value());
        // The clamped rate is stored before "start" replies, so it is read at once; the scripted
        // source sees it later, from the capture's thread, and has to be awaited.
        QCOMPARE(f.window->screenCapture().fps(), fps);
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::displayRuns), 1);
        // No wait here: once the run is counted, its id must already be recorded.
        QCOMPARE(f.screenScript->read(&ScriptedScreen::Script::lastId), id);
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::lastFps), fps);
        QVERIFY(f.callScreen(QStringLiteral("stop")).isSuccess());
        // "stop" replies only when the capture no longer runs, hence no waiting.
        QVERIFY(!f.window->screenCapture().isRunning());
    }

    // The same id again only changes the rate; another id restarts the
    // thread; a "cap:" id runs the capture-device loop; the published frame
    // stays through all of it.
    void startSameIdKeepsThread()
    {
        HostFixture f;
        QVERIFY(f.create());
        // The 0 becomes 1, a rate that differs from the 60 asked for next, so the wait for 60 can
        // only end through the second "start".
        QVERIFY(f.callScreen("start", ValueMap{{"fps", 0}, {"screen", ""}}).isSuccess());
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::lastFps), 1);
        f.screenScript->publish({rgbOf(4, 2, 'a'), 4, 2, 90});
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::published), 1);

        QVERIFY(f.callScreen("start", ValueMap{{"fps", 60}, {"screen", ""}}).isSuccess());
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::lastFps), 60);
        // Checked after the new rate has arrived, when a restart would already have shown up as a
        // second run.
        QCOMPARE(f.screenScript->read(&ScriptedScreen::Script::displayRuns), 1);

        QVERIFY(f.callScreen("start", ValueMap{{"fps", 30}, {"screen", "cap:/dev/video0"}}).isSuccess());
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::deviceRuns), 1);
        // The "cap:" prefix picks the device loop and is cut off before the id reaches the source.
        QCOMPARE(f.screenScript->read(&ScriptedScreen::Script::lastId), QStringLiteral("/dev/video0"));
        const MethodResult frame = f.callScreen("frame", ValueMap{{"seq", 0}});
        // Still the frame published on the display run: switching to the device neither clears it
        // nor renumbers it.
        QCOMPARE(frame.value()["seq"], Value::int64(1));
        QCOMPARE(frame.value()["rot"], Value::int32(90));

        // "cap:" alone is a capture device too, with an empty link (which
        // opens none), not the primary display.
        QVERIFY(f.callScreen("start", ValueMap{{"screen", "cap:"}}).isSuccess());
        // The id changes from "/dev/video0" to an empty one, which counts as another id and so
        // starts a second device run.
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::deviceRuns), 2);
        QCOMPARE(f.screenScript->read(&ScriptedScreen::Script::lastId), QString());
        QCOMPARE(f.screenScript->read(&ScriptedScreen::Script::displayRuns), 1);
    }

    // The slot takes exactly w × h × 3 bytes: more are cut off, fewer (or no
    // size at all) publish nothing.
    void frameTakesOnlyThePicture()
    {
        HostFixture f;
        QVERIFY(f.create());
        QVERIFY(f.callScreen("start", ValueMap{{"fps", 30}, {"screen", ""}}).isSuccess());
        // A 2 × 1 picture needs 6 bytes. This one brings 12, the next only 5, and the last has 6
        // but a width of 0.
        f.screenScript->publish({rgbOf(2, 2, 'a'), 2, 1, 0});
        f.screenScript->publish({rgbOf(2, 1, 'b').chopped(1), 2, 1, 0});
        f.screenScript->publish({rgbOf(2, 1, 'c'), 0, 1, 0});
        // The script counts what it handed over, refused pictures too, so at 3 the two bad ones
        // have also been tried.
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::published), 3);
        const Value frame = f.callScreen("frame", ValueMap{{"seq", 0}}).value();
        QCOMPARE(frame["rgb"], Value(rgbOf(2, 1, 'a')));
        // Refused pictures use up no number and leave the earlier frame in place; otherwise this
        // would be 2 or 3.
        QCOMPARE(frame["seq"], Value::int64(1));
    }

    // "frame" answers the latest frame unless the caller already has its seq.
    void frameBySeq()
    {
        HostFixture f;
        QVERIFY(f.create());
        // Null is the reply both before a "start" and, below, while a capture runs that has
        // published nothing yet.
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 0}}).value(), Value());
        QVERIFY(f.callScreen("start", ValueMap{{"fps", 30}, {"screen", ""}}).isSuccess());
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 0}}).value(), Value());

        const QByteArray rgb = rgbOf(3, 2, 'x');
        f.screenScript->publish({rgb, 3, 2, 0});
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::published), 1);
        const Value expected = ValueMap{{"w", Value::int32(3)},
                                        {"h", Value::int32(2)},
                                        {"rot", Value::int32(0)},
                                        {"seq", Value::int64(1)},
                                        {"rgb", rgb}};
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 0}}).value(), expected);
        // The caller's seq equals the latest, so there is nothing new to send. A 32-bit and a
        // 64-bit 1 are treated alike.
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 1}}).value(), Value());
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", Value::int64(1)}}).value(), Value());
        // Any other seq, a larger one too, gets the latest frame.
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 5}}).value(), expected);
        // The text "1" is not read as the integer 1, so the caller counts as having no frame and
        // gets the full one.
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", "1"}}).value(), expected);
        QCOMPARE(f.callScreen("frame").value(), expected);

        f.screenScript->publish({rgbOf(2, 1, 'y'), 2, 1, 270});
        QTRY_COMPARE(f.screenScript->read(&ScriptedScreen::Script::published), 2);
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 1}}).value()["seq"], Value::int64(2));

        // The frame outlives "stop" and a new "start".
        QVERIFY(f.callScreen("stop").isSuccess());
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 1}}).value()["rgb"], Value(rgbOf(2, 1, 'y')));
        QVERIFY(f.callScreen("start", ValueMap{{"screen", "HDMI-1"}}).isSuccess());
        // Numbering goes on across a restart with another id. If it began again at 1, a caller
        // still holding seq 1 would be told it had the latest frame.
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 1}}).value()["seq"], Value::int64(2));
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 2}}).value(), Value());
    }

    // The code is an empty string until a capture fails, and "stop" does not clear it, so the page
    // can still ask for the reason afterwards.
    void errorCode()
    {
        HostFixture f;
        QVERIFY(f.create());
        QCOMPARE(f.callScreen("error").value(), Value(""));
        QVERIFY(f.callScreen("start").isSuccess());
        f.screenScript->fail(QStringLiteral("busy"));
        // The script has to have acted on the failure first; the reply is then awaited separately,
        // as the code may reach the window a little later.
        QTRY_VERIFY(f.screenScript->idle());
        QTRY_COMPARE(f.callScreen("error").value(), Value("busy"));
        QVERIFY(f.callScreen("stop").isSuccess());
        QCOMPARE(f.callScreen("error").value(), Value("busy"));
    }

    // Monitors come first, then capture devices. Only devices carry "name" and "capture", and
    // their size is 0 × 0. Their ids get the "cap:" prefix that "start" looks for, so a page can
    // pass an id back unchanged.
    void screens()
    {
        HostFixture f;
        QVERIFY(f.create());
        f.screenScript->monitors = {{QStringLiteral("\\\\.\\DISPLAY1"), 1920, 1080, true},
                                    {QStringLiteral("HDMI-1"), 2560, 1440, false}};
        f.screenScript->devices = {{QStringLiteral("/dev/video0"), QStringLiteral("Grabber ☃")},
                                   {QStringLiteral("usb-1"), QString()}};
        const Value expected = ValueList{
            ValueMap{{"id", "\\\\.\\DISPLAY1"}, {"w", 1920}, {"h", 1080}, {"primary", true}},
            ValueMap{{"id", "HDMI-1"}, {"w", 2560}, {"h", 1440}, {"primary", false}},
            ValueMap{{"id", "cap:/dev/video0"},
                     {"name", QStringLiteral("Grabber ☃")},
                     {"w", 0},
                     {"h", 0},
                     {"primary", false},
                     {"capture", true}},
            ValueMap{{"id", "cap:usb-1"}, {"name", ""}, {"w", 0}, {"h", 0}, {"primary", false}, {"capture", true}},
        };
        QCOMPARE(f.callScreen("screens").value(), expected);
    }

    // Without a display name there is no screen source: the capture publishes
    // nothing and reports "no_graphics", so the page can say why. Listening
    // without a sound server is no failure.
    void withoutCaptureBackend()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        HostFixture f;
        const bool created = f.create({}, false);
        // Put back before the first QVERIFY: a failing one returns from the function at once, and
        // the tests after it would then run without a display.
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        QVERIFY(created);
        QCOMPARE(f.callScreen("screens").value(), Value(ValueList{}));
        // "start" succeeds even with no source. The failure is reported only through "error",
        // which is awaited because it is set after the reply.
        QVERIFY(f.callScreen("start", ValueMap{{"fps", 30}, {"screen", ""}}).isSuccess());
        QCOMPARE(f.callScreen("frame", ValueMap{{"seq", 0}}).value(), Value());
        QTRY_COMPARE(f.callScreen("error").value(), Value("no_graphics"));
        QVERIFY(f.callScreen("stop").isSuccess());
        QVERIFY(f.callPcm("listen").isSuccess());
        QVERIFY(f.callPcm("cancel").isSuccess());
    }

    void windowRows()
    {
        HostFixture f;
        QVERIFY(f.create());
        QCOMPARE(f.callScreen("launchedHidden").value(), Value(false));
        QVERIFY(f.callScreen("nope").isNotImplemented());
        // Method names are matched by case: "frame" exists, "Frame" does not.
        QVERIFY(f.callScreen("Frame").isNotImplemented());

        // Started hidden: the first frame shows nothing; "show" does.
        HostFixture hidden;
        QVERIFY(hidden.create({QStringLiteral("--tray")}));
        QCOMPARE(hidden.callScreen("launchedHidden").value(), Value(true));
        // Waiting for the first frame matters, as that is the moment at which a window could be
        // shown. The extra 50 ms give a late show event time to arrive before the check.
        QTRY_VERIFY(hidden.window->engine()->hasDrawnFirstFrame());
        QTest::qWait(50);
        QVERIFY(!hidden.window->isVisible());
        QCOMPARE(hidden.callScreen("show").value(), Value());
        QVERIFY(hidden.window->isVisible());
    }

    // Two flags are kept, one for "music" and one for everything else, and closing hides the
    // window while either is on. The rows show that switching one off leaves the other alone, as
    // in the first: screen on, music off, still hiding.
    void hideOnCloseFlags_data()
    {
        QTest::addColumn<QList<Value>>("calls");
        QTest::addColumn<bool>("hides");
        // With Value() for who, the key is there but holds null, which is read like a missing
        // text.
        const auto req = [](Value on, Value who) { return Value(ValueMap{{"on", on}, {"who", who}}); };
        QTest::newRow("screen on, music off") << QList<Value>{req(true, "screen"), req(false, "music")} << true;
        QTest::newRow("music on") << QList<Value>{req(true, "music")} << true;
        QTest::newRow("any other requester counts as screen")
            << QList<Value>{req(true, "camera"), req(false, "music")} << true;
        QTest::newRow("screen on, then off") << QList<Value>{req(true, "screen"), req(false, "screen")} << false;
        QTest::newRow("missing who is screen") << QList<Value>{req(true, Value()), req(false, "screen")} << false;
        QTest::newRow("on as a string is false") << QList<Value>{req("true", "screen")} << false;
    }
    void hideOnCloseFlags()
    {
        QFETCH(QList<Value>, calls);
        QFETCH(bool, hides);
        HostFixture f;
        QVERIFY(f.create());
        // The calls build on each other within one window; only the state after the last one is
        // compared.
        for (const Value& args : calls)
            QCOMPARE(f.callScreen("hideOnClose", args).value(), Value());
        QCOMPARE(f.window->hidesOnClose(), hides);
    }

    // Only the texts that come non-empty change.
    void trayLabels_data()
    {
        QTest::addColumn<Value>("args");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("quit");
        QTest::addColumn<QString>("tip");
        QTest::newRow("only quit") << Value(ValueMap{{"open", ""}, {"quit", "Beenden"}, {"tip", ""}}) << "Open LUMAVEX"
                                   << "Beenden"
                                   << "LUMAVEX";
        QTest::newRow("all three") << Value(ValueMap{{"open", "Ouvrir"}, {"quit", "Quitter"}, {"tip", "LUMAVEX ☃"}})
                                   << "Ouvrir"
                                   << "Quitter" << QStringLiteral("LUMAVEX ☃");
        // Values of the wrong kind are read as empty texts, and empty texts leave the defaults
        // standing.
        QTest::newRow("mistyped") << Value(ValueMap{{"open", 1}, {"quit", true}, {"tip", ValueList{}}})
                                  << "Open LUMAVEX"
                                  << "Quit"
                                  << "LUMAVEX";
        QTest::newRow("not a map") << Value("Beenden") << "Open LUMAVEX"
                                   << "Quit"
                                   << "LUMAVEX";
    }
    void trayLabels()
    {
        QFETCH(Value, args);
        QFETCH(QString, open);
        QFETCH(QString, quit);
        QFETCH(QString, tip);
        HostFixture f;
        QVERIFY(f.create());
        QCOMPARE(f.callScreen("tray", args).value(), Value());
        QCOMPARE(f.window->openLabel(), open);
        QCOMPARE(f.window->quitLabel(), quit);
        QCOMPARE(f.window->trayTip(), tip);
    }

    void autostartRows()
    {
        // This path lies below the XDG_CONFIG_HOME set in initTestCase.
        const QString entry = m_config.filePath(QStringLiteral("autostart/LUMAVEX.desktop"));
        // The result is ignored because there may be no entry to remove.
        QFile::remove(entry);
        HostFixture f;
        QVERIFY(f.create());
        // Switching off what is not there succeeds.
        QCOMPARE(f.callScreen("setAutostart", ValueMap{{"on", false}}).value(), Value(true));
        QCOMPARE(f.callScreen("autostart").value(), Value(false));

        QCOMPARE(f.callScreen("setAutostart", ValueMap{{"on", true}}).value(), Value(true));
        QVERIFY(QFile::exists(entry));
        QCOMPARE(f.callScreen("autostart").value(), Value(true));
        // The entry read back must equal the command built for the running program; the
        // "autostart" reply depends on that match, not just on the file being there.
        QCOMPARE(os::readAutostart(QStringLiteral("LUMAVEX")), AutostartCommand(os::programPath()));

        // The program moved: the entry names the old place.
        QVERIFY(
            os::writeAutostart(QStringLiteral("LUMAVEX"), AutostartCommand(QStringLiteral("/opt/old place/LUMAVEX"))));
        QCOMPARE(f.callScreen("autostart").value(), Value(false));
        // Switching on again replaces the stale entry, so the next "autostart" reads true.
        QCOMPARE(f.callScreen("setAutostart", ValueMap{{"on", true}}).value(), Value(true));
        QCOMPARE(f.callScreen("autostart").value(), Value(true));

        // "on" missing reads as false: the entry goes.
        QCOMPARE(f.callScreen("setAutostart", ValueMap{}).value(), Value(true));
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(f.callScreen("autostart").value(), Value(false));
    }

    void micRows_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Value>("args");
        QTest::addColumn<bool>("implemented");
        QTest::addColumn<Value>("reply");
        QTest::newRow("permission") << "permission" << Value() << true << Value(true);
        QTest::newRow("keepScreenOn true") << "keepScreenOn" << Value(true) << true << Value();
        QTest::newRow("keepScreenOn false") << "keepScreenOn" << Value(false) << true << Value();
        QTest::newRow("keepScreenOn with a map") << "keepScreenOn" << Value(ValueMap{{"on", true}}) << true << Value();
        // "start" belongs to the screen channel; the microphone channel does not know it.
        QTest::newRow("other") << "start" << Value() << false << Value();
    }
    void micRows()
    {
        QFETCH(QString, method);
        QFETCH(Value, args);
        QFETCH(bool, implemented);
        QFETCH(Value, reply);
        HostFixture f;
        QVERIFY(f.create());
        const MethodResult result = f.callMic(method, args);
        QCOMPARE(result.isSuccess(), implemented);
        // An unknown method and a call that answers nothing both carry a null value, so the two
        // outcomes are told apart here and not by the reply.
        QCOMPARE(result.isNotImplemented(), !implemented);
        QCOMPARE(result.value(), reply);
    }

    // A second listen keeps the running capture and only replaces the sink:
    // every block arrives once, in order.
    void pcmSecondListen()
    {
        HostFixture f;
        QVERIFY(f.create());
        QVERIFY(f.callPcm("listen").isSuccess());
        // A session has to exist before the first second listen is judged, so that the later count
        // of 1 really means the same one was kept.
        QTRY_COMPARE(f.soundScript->sessionCount(), 1);
        for (int i = 1; i <= 3; ++i)
            f.soundScript->play(test::pcmBlock(i));
        QTRY_COMPARE(f.pcmEvents.size(), 3);

        QVERIFY(f.callPcm("listen").isSuccess());
        for (int i = 4; i <= 6; ++i)
            f.soundScript->play(test::pcmBlock(i));
        QTRY_COMPARE(f.soundScript->deliveredCount(), 6);
        // All six blocks have left the source by now; the pause lets a duplicate, if there were
        // one, arrive and spoil the count.
        QTest::qWait(50);
        QCOMPARE(f.pcmEvents.size(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(int(f.pcmEvents[i].kind), int(Event::Kind::Data));
            QCOMPARE(f.pcmEvents[i].value, Value(test::pcmBlock(i + 1)));
        }
        QCOMPARE(f.soundScript->sessionCount(), 1);

        QVERIFY(f.callPcm("cancel").isSuccess());
        QVERIFY(!f.window->audioCapture().isRunning());
        // Played with no session running. The block waits in the script, and the listen below
        // delivers it as the seventh event without another play.
        f.soundScript->play(test::pcmBlock(7));
        QTest::qWait(50);
        QCOMPARE(f.pcmEvents.size(), 6);

        // A listen after a cancel starts a new capture.
        QVERIFY(f.callPcm("listen").isSuccess());
        QTRY_COMPARE(f.soundScript->sessionCount(), 2);
        QTRY_COMPARE(f.pcmEvents.size(), 7);
        QCOMPARE(f.pcmEvents.last().value, Value(test::pcmBlock(7)));
    }

    // Blocks that pile up while the UI thread is busy: the oldest beyond 20
    // are dropped, the rest arrive in order.
    void pcmQueueDropsOldest()
    {
        HostFixture f;
        QVERIFY(f.create({}, false));
        QVERIFY(f.callPcm("listen").isSuccess());
        // Blocks are pushed from a second thread, as a capture would do it. The UI thread sits in
        // join() and handles no events meanwhile, so all 25 are queued before the first is
        // drained.
        std::thread audio([&] {
            for (int i = 0; i < 25; ++i)
                f.window->PushPcmChunk(test::pcmBlock(i));
        });
        audio.join();
        QTRY_COMPARE(f.pcmEvents.size(), 20);
        QTest::qWait(50);
        QCOMPARE(f.pcmEvents.size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(f.pcmEvents[i].value, Value(test::pcmBlock(i + 5)));
    }

    // Blocks drained while nobody listens are dropped, not kept for later.
    void pcmWithoutSink()
    {
        HostFixture f;
        QVERIFY(f.create({}, false));
        f.window->PushPcmChunk(test::pcmBlock(1));
        // The wait runs the event loop, which drains the block while there is no sink. Without it
        // the block would still be queued at the listen and would be delivered.
        QTest::qWait(50);
        QVERIFY(f.pcmEvents.isEmpty());

        QVERIFY(f.callPcm("listen").isSuccess());
        f.window->PushPcmChunk(test::pcmBlock(2));
        QTRY_COMPARE(f.pcmEvents.size(), 1);
        // Gives block 1 time to turn up late, if it had been kept after all.
        QTest::qWait(50);
        QCOMPARE(f.pcmEvents.size(), 1);
        QCOMPARE(f.pcmEvents.first().value, Value(test::pcmBlock(2)));
    }
};

// Supplies main() and runs the private slots as tests. The class with Q_OBJECT is declared in a
// .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestChannels)
#include "tst_channels.moc"
