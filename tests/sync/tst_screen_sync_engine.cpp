// The screen sync engine on a clock the test moves, against a played program
// on the screen channel, the fixture controller on 127.0.0.1:80 and its
// realtime port 127.0.0.1:21324 (in a network namespace of the test's own).

#include "tests/support/fixture_server.h"
#include "tests/sync/screen_sync_rig.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace lumavex;
using namespace lumavex::engine;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// The host has no port in it, so the engine's HTTP requests reach the fixture controller only
// because that listens on port 80.
const QString kHost = QStringLiteral("127.0.0.1");

// The LED colours of a DRGB packet (after its two header bytes).
QByteArray ledsOf(const QByteArray& packet)
{
    return packet.mid(2);
}

// Builds the bytes expected for a run of LEDs of one colour: {255, 255, 255} with a count of 10
// gives 30 bytes of 0xff. char(c) keeps the bit pattern whether or not char is signed.
QByteArray repeated(std::initializer_list<int> rgb, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        for (int c : rgb)
            out.append(char(c));
    return out;
}

// Runs a start beside the test body instead of blocking on it, so that several can be under way
// together. The engine and both flags are passed as pointers and written after the wait, so they
// must outlive the coroutine.
QCoro::Task<> startInto(ScreenSyncEngine* engine, bool* result, bool* done)
{
    // The task is held in a local of the coroutine's own frame, so it lives on while the coroutine
    // is suspended.
    auto starting = engine->start();
    *result = co_await std::move(starting);
    *done = true;
}

// The counterpart of startInto for a stop, which has no result to report, only that it ended. The
// same lifetime rule holds for its pointers.
QCoro::Task<> stopInto(ScreenSyncEngine* engine, bool* done)
{
    auto stopping = engine->stop();
    co_await std::move(stopping);
    *done = true;
}

// Gives an empty map for anything that is not a map, so a lookup of "seq" in a call's arguments
// fails as an ordinary comparison when the arguments have the wrong shape.
ValueMap mapOf(const Value& v)
{
    return v.isMap() ? v.asMap() : ValueMap{};
}

} // namespace

// Lets ScreenLayout be a column type for QTest::addColumn and QFETCH, as load_data and load use
// it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ScreenLayout)

class TestScreenSyncEngine : public QObject {
    Q_OBJECT

    FixtureServer m_controller;
    // One real socket shared by all test functions, so packets left over from one test would be
    // read by the next unless init drains them.
    RealtimeReceiver m_udp;
    // The quit hooks the current test function added. quitHooks belongs to the class and not to
    // one engine, so a hook stays registered after its test's rig is gone until cleanup removes
    // it.
    std::vector<QuitHooks::Id> m_hooks;

    // Sets what the controller says about its LED count from now on. Tests call it again midway to
    // let the strip change between two requests.
    void answerInfo(int count)
    {
        m_controller.on("GET", "/json/info",
                        FixtureReply::json(QStringLiteral(R"({"leds":{"count":%1}})").arg(count).toUtf8()));
    }

private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips every test function, so a machine where the ports are
        // taken reports a skip and not a row of failures.
        if (!m_controller.listen(80))
            QSKIP("port 80 cannot be taken: this test needs a network namespace of its own (root)");
        if (!m_udp.bind())
            QSKIP("port 21324 cannot be taken: this test needs a network namespace of its own");
    }

    // Qt Test runs this before each test function and again before each data row. Every row
    // therefore starts with a 60 LED controller that accepts state changes, an empty request log
    // and no packets waiting.
    void init()
    {
        m_controller.clearRoutes();
        // The tests compare exact numbers of requests, such as one POST per stop, so requests of
        // the test before must not be counted.
        m_controller.clearLog();
        m_controller.on("POST", "/json/state", FixtureReply::json("{}"));
        answerInfo(60);
        m_udp.drain();
    }

    void cleanup()
    {
        // Routes that hold a test function's state go with it.
        m_controller.clearRoutes();
        // The hooks hold references to locals of the test function, and a later test that quits
        // would run them. Qt Test calls cleanup after a failed check too, so they go even when the
        // test returned early. std::exchange empties the list first, leaving nothing to remove
        // twice.
        for (QuitHooks::Id id : std::exchange(m_hooks, {}))
            ScreenSyncEngine::quitHooks.remove(id);
    }

    void pixelsOf_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("60") << 200 << QByteArray(R"({"leds":{"count":60}})") << 60;
        // Counts are held to the range 0 to 1500: 2000 comes back as 1500, and -4 in the next row
        // as 0.
        QTest::newRow("above 1500") << 200 << QByteArray(R"({"leds":{"count":2000}})") << 1500;
        QTest::newRow("negative") << 200 << QByteArray(R"({"leds":{"count":-4}})") << 0;
        QTest::newRow("no leds") << 200 << QByteArray(R"({"name":"x"})") << 0;
        QTest::newRow("leds a list") << 200 << QByteArray(R"({"leds":[60]})") << 0;
        // A number written as text is not converted; "60" counts as no LEDs at all.
        QTest::newRow("count a text") << 200 << QByteArray(R"({"leds":{"count":"60"}})") << 0;
        // The body alone would give 60, so this row shows that the HTTP status decides before the
        // body does.
        QTest::newRow("HTTP 500") << 500 << QByteArray(R"({"leds":{"count":60}})") << 0;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 0;
    }
    void pixelsOf()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        // This takes the place of the 60 LED answer that init set for the same path.
        m_controller.on("GET", "/json/info", FixtureReply::json(body, status));
        QCOMPARE(run(ScreenSyncEngine::pixelsOf(kHost)), count);
    }

    // What load reads back; a stored layout that does not read is absent.
    void load_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ScreenLayout>("layout");
        // The layout expected whenever none can be read: all the LEDs in the count given to load,
        // here 60, along the top edge.
        ScreenLayout top60;
        top60.t = 60;
        QTest::newRow("none stored") << QString() << top60;
        ScreenLayout mine = edges(10, 5, 10, 5);
        mine.o = 3;
        mine.rev = true;
        mine.d = 0.2;
        QTest::newRow("stored") << R"({"t":10,"r":5,"b":10,"l":5,"o":3,"rev":true,"d":0.2})" << mine;
        QTest::newRow("not JSON") << "{t:10" << top60;
        // One field of the wrong kind discards the whole stored layout, so the top edge gets 60
        // zones and not 0 or 10.
        QTest::newRow("a count of the wrong kind") << R"({"t":"10"})" << top60;
        QTest::newRow("not an object") << "[10,0,0,0]" << top60;
        // Numbers out of range are corrected and not rejected: 99999 becomes 1500 and -2 becomes
        // 0, which leaves 1500 zones on top and nothing on the other edges.
        QTest::newRow("counts held to an edge") << R"({"t":99999,"l":-2})" << edges(1500);
    }
    void load()
    {
        QFETCH(QString, stored);
        QFETCH(ScreenLayout, layout);
        EngineRig rig;
        // Only the "none stored" row holds a null string. It leaves the key out altogether, which
        // is a different case from a stored text that cannot be read.
        if (!stored.isNull())
            rig.settings.setString(QStringLiteral("screen_layout_") + kHost, stored);
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        run(rig.engine.load(kHost, 60));
        QCOMPARE(rig.engine.layout, layout);
        // Nothing was stored for these three, so they show the defaults: 80 ms of smoothing, a
        // saturation of 1.8 and no chosen screen.
        QCOMPARE(rig.engine.smoothMs, 80.0);
        QCOMPARE(rig.engine.saturation, 1.8);
        QCOMPARE(rig.engine.screen, QString());
        QCOMPARE(rig.engine.host, std::optional<QString>(kHost));
        QCOMPARE(rig.engine.pixels, 60);
        // However many fields load fills, listeners are told once.
        QCOMPARE(changed.count(), 1);
    }

    // Checks which keys save writes and how. Layout and screen are kept per host, with the host in
    // the key, while smoothing and saturation are shared by all hosts.
    void saveAndLoadAgain()
    {
        EngineRig rig;
        run(rig.engine.save()); // nothing without a host
        QVERIFY(rig.settings.keys().isEmpty());
        run(rig.engine.load(kHost, 60));
        rig.engine.layout = edges(20, 10, 20, 10);
        rig.engine.smoothMs = 120;
        rig.engine.saturation = 2.5;
        rig.engine.screen = QStringLiteral(":0.1");
        run(rig.engine.save());
        // The text is compared as a whole, so the order of the fields and the form of the numbers
        // count as well. The offset, direction and depth were not touched and show the defaults 0,
        // false and 0.12.
        QCOMPARE(rig.settings.getString(QStringLiteral("screen_layout_127.0.0.1")),
                 QStringLiteral(R"({"t":20,"r":10,"b":20,"l":10,"o":0,"rev":false,"d":0.12})"));
        QCOMPARE(rig.settings.getString(QStringLiteral("screen_monitor_127.0.0.1")), QStringLiteral(":0.1"));

        EngineRig other;
        other.settings.setString(QStringLiteral("screen_layout_127.0.0.1"),
                                 *rig.settings.getString(QStringLiteral("screen_layout_127.0.0.1")));
        rig.engine.screen.clear();
        run(rig.engine.save());
        // An empty screen removes the key that the first save wrote; it is not stored as an empty
        // text.
        QVERIFY(!rig.settings.contains(QStringLiteral("screen_monitor_127.0.0.1")));
        QCOMPARE(rig.settings.getDouble(QStringLiteral("screen_smooth_ms")), 120.0);
        QCOMPARE(rig.settings.getDouble(QStringLiteral("screen_saturation")), 2.5);
    }

    // Two refusals that differ from a failed start: with no host, or with a layout without zones,
    // start returns false before it calls the program or signals a change.
    void startNeedsAHostAndLeds()
    {
        EngineRig rig;
        rig.engine.layout = edges(10);
        QVERIFY(!run(rig.engine.start())); // no host loaded
        // The controller has 60 LEDs here, but the layout places none of them, so there would be
        // no colours to send.
        rig.loadWith(kHost, 60, edges(0));
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        QVERIFY(!run(rig.engine.start()));
        QVERIFY(!rig.engine.running);
        QVERIFY(rig.program.calls.isEmpty());
        QCOMPARE(changed.count(), 0);
        // Ticks after the refusal must find no timer at work and send no packet.
        rig.ticks(5);
        QVERIFY(m_udp.take(50).isEmpty());
    }

    // Start and stop as the program and the controller see them.
    void startAndStop()
    {
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(60));
        rig.engine.screen = QStringLiteral(":0.1");
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        QVERIFY(run(rig.engine.start()));
        QVERIFY(rig.engine.running);
        QCOMPARE(changed.count(), 1);
        // The capture starts before the window is told to hide on close. Stopping keeps the same
        // order: first "stop", then "hideOnClose" with on set to false.
        QCOMPARE(rig.program.methods(), (QStringList{"start", "hideOnClose"}));
        QCOMPARE(rig.program.calls[0].arguments,
                 Value(ValueMap{{QStringLiteral("fps"), Value(30)}, {QStringLiteral("screen"), Value(":0.1")}}));
        QCOMPARE(rig.program.calls[1].arguments,
                 Value(ValueMap{{QStringLiteral("on"), Value(true)}, {QStringLiteral("who"), Value("screen")}}));

        run(rig.engine.stop());
        QVERIFY(!rig.engine.running);
        QVERIFY(!rig.engine.sender);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(rig.program.methods(), (QStringList{"start", "hideOnClose", "stop", "hideOnClose"}));
        QCOMPARE(rig.program.calls.last().arguments,
                 Value(ValueMap{{QStringLiteral("on"), Value(false)}, {QStringLiteral("who"), Value("screen")}}));
        // Stopping sends the controller exactly one request, which takes it out of realtime mode
        // so that it need not wait for the packets to time out.
        const auto posts = m_controller.requestsTo("/json/state");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].method, QByteArray("POST"));
        QCOMPARE(posts[0].body, QByteArray(R"({"live":false})"));
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));

        // Stopping what is stopped sends nothing and tells nobody.
        run(rig.engine.stop());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m_controller.requestsTo("/json/state").size(), 1);
        QCOMPARE(rig.program.calls.size(), 4);
    }

    // A failed "stop" skips the "hideOnClose" after it; the controller still leaves realtime mode.
    void failedStopCall()
    {
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(60));
        QVERIFY(run(rig.engine.start()));
        // Set only after the start has succeeded, so the refusal hits the stop alone.
        rig.program.fail(QStringLiteral("stop"));
        run(rig.engine.stop());
        QCOMPARE(rig.program.methods(), (QStringList{"start", "hideOnClose", "stop"}));
        QCOMPARE(m_controller.requestsTo("/json/state").size(), 1);
    }

    // A failed start leaves nothing running: no socket, and no capture when
    // the program had begun one.
    void failedStart_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        // When the capture itself is refused there is nothing to undo, so no "stop" follows.
        QTest::newRow("start") << "start" << QStringList{"start"};
        // Here the capture was already running when the second call failed, so the engine has to
        // end it again with "stop".
        QTest::newRow("hideOnClose") << "hideOnClose" << QStringList{"start", "hideOnClose", "stop"};
    }
    void failedStart()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(60));
        rig.program.fail(failing);
        // Created after loadWith, so the one signal counted below is the failed start telling its
        // error.
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        QVERIFY(!run(rig.engine.start()));
        QVERIFY(!rig.engine.running);
        QVERIFY(!rig.engine.sender);
        QVERIFY(!rig.engine.timer);
        QCOMPARE(rig.engine.error, std::optional<QString>(QStringLiteral("the played program refuses")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.program.methods(), calls);
        // Three more ticks show that the timer is really gone: no frame is asked for after the
        // failure.
        rig.ticks(3);
        QVERIFY(rig.program.callsOf(QStringLiteral("frame")).isEmpty());
        // The run never sent colours, so the controller is not told to leave realtime mode either.
        QVERIFY(m_controller.requestsTo("/json/state").isEmpty());
    }

    // Every packet carries max(LED count, placed zones) LEDs, the rest black.
    void padding_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("leds");
        // The packet is 2 + 3 × 60 = 182 bytes long: the 2 header bytes, 30 bytes of white for the
        // 10 zones and 150 zero bytes for the 50 LEDs without one.
        QTest::newRow("10 zones on 60 LEDs") << 10 << 60;
        // With more zones than LEDs the zones set the length, 2 + 3 × 70 = 212 bytes, and nothing
        // is padded.
        QTest::newRow("70 zones on 60 LEDs") << 70 << 70;
    }
    void padding()
    {
        QFETCH(int, top);
        QFETCH(int, leds);
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(top));
        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(frameOf(1, 16, 9, 0xffffff));
        rig.ticks(1);
        const auto packets = m_udp.take(500);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets[0].size(), 2 + 3 * leds);
        QCOMPARE(ledsOf(packets[0]), repeated({255, 255, 255}, top) + QByteArray(3 * (leds - top), '\0'));
        // lastColors holds only the placed zones; the black padding is added for the packet and is
        // not part of the engine's state.
        QCOMPARE(rig.engine.lastColors->size(), 3 * top);
        // Each question carries the sequence number of the last picture seen. It is 0 at first,
        // and 1 after the frame numbered 1, which lets the program tell whether it has anything
        // newer.
        QCOMPARE(rig.program.callsOf(QStringLiteral("frame"))[0].arguments,
                 Value(ValueMap{{QStringLiteral("seq"), Value::int64(0)}}));
        rig.ticks(1);
        QCOMPARE(rig.program.callsOf(QStringLiteral("frame"))[1].arguments,
                 Value(ValueMap{{QStringLiteral("seq"), Value::int64(1)}}));
    }

    // The picture is turned upright by "rot" before its zones are read.
    void rotation()
    {
        EngineRig rig;
        rig.loadWith(kHost, 2, edges(2));
        QVERIFY(run(rig.engine.start()));
        // A 1 × 2 picture, red on top: a quarter turn back makes red the left.
        const QByteArray px("\xff\x00\x00\x00\x00\xff", 6);
        // The bytes are one red pixel above one blue pixel. Turned by 270 degrees the picture
        // becomes 2 × 1 with red on the left, so the two top LEDs read red, then blue. A turn the
        // other way would swap them, and without a turn both LEDs would cover the same single
        // column.
        rig.program.frames.push_back(Value(ValueMap{{QStringLiteral("w"), Value(1)},
                                                    {QStringLiteral("h"), Value(2)},
                                                    {QStringLiteral("rot"), Value(270)},
                                                    {QStringLiteral("seq"), Value::int64(1)},
                                                    {QStringLiteral("rgb"), Value(px)}}));
        rig.ticks(1);
        const auto packets = m_udp.take(500);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(ledsOf(packets[0]), QByteArray("\xff\x00\x00\x00\x00\xff", 6));
    }

    // A still picture's colours go out again at the first tick more than
    // 500 ms after the last send.
    void stillPictureResends()
    {
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(60));
        QVERIFY(run(rig.engine.start()));
        // The only frame in the queue: every later tick finds no new picture, so further packets
        // can only be resends.
        rig.program.frames.push_back(frameOf(1, 16, 9, 0x808080));
        QList<std::chrono::milliseconds> sentAt;
        for (int i = 0; i < 40; ++i) {
            rig.ticks(1);
            // take is called once, in the loop's first part, and n then counts down the packets it
            // returned. Two packets in one tick would show up as the same time twice.
            for (int n = int(m_udp.take(i == 0 ? 500 : 0).size()); n > 0; --n)
                sentAt << rig.clock.now();
        }
        // A tick is 33 ms. Fifteen ticks after a send are 495 ms, not yet more than 500, and the
        // sixteenth makes 528, so the sends fall at 33, 33 + 528 = 561 and 561 + 528 = 1089 ms.
        // The next would be at 1617, past the 40 ticks (1320 ms) run here.
        QCOMPARE(sentAt, (QList<std::chrono::milliseconds>{33ms, 561ms, 1089ms}));
    }

    // A send that fails is tried on every tick; its text shows only once
    // nothing went out for 2 s.
    void failingSends()
    {
        EngineRig rig;
        // A name, not an address: every send fails.
        rig.loadWith(QStringLiteral("localhost"), 60, edges(60));
        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(frameOf(1, 16, 9, 0x808080));
        rig.ticks(1);
        // The failure is noted at once, but its text is held back so that a short dropout does not
        // reach the user.
        QVERIFY(rig.engine.lastSendFailed);
        QVERIFY(!rig.engine.sendError);
        int sends = 0;
        QObject::connect(&rig.engine, &ScreenSyncEngine::changed, [&] { ++sends; });
        // 59 ticks of 33 ms make 1947 ms, just short of the 2 s; two more make 2013. The signal
        // count shows that each of the 58 ticks did its work and did not wait for the resend
        // interval.
        rig.ticks(58); // up to 1947 ms after the start
        QCOMPARE(sends, 58);
        QVERIFY(!rig.engine.sendError);
        rig.ticks(2); // 2013 ms
        QVERIFY(rig.engine.sendError);
        QVERIFY(!rig.engine.sendError->isEmpty());
    }

    // Without frames since the start "error" is asked at most once a second;
    // once frames came, only after 1.5 s without one. A new code is told.
    void errorPolling()
    {
        EngineRig rig;
        rig.loadWith(kHost, 60, edges(60));
        QVERIFY(run(rig.engine.start()));
        // Set after start, so the start itself is not affected; from here each "error" question is
        // answered with this code.
        rig.program.defaults.insert(QStringLiteral("error"), Value("no_picture"));
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        rig.ticks(63); // 2079 ms
        auto polls = [&] { return int(rig.program.callsOf(QStringLiteral("error")).size()); };
        // The second poll waits for the first tick at least 1 s after the one at 33 ms: 1023 ms
        // ends at 990 + 33 + 33 = 1056, while the tick before it is only 990 ms on. The third
        // follows after another 1023 ms.
        QCOMPARE(polls(), 3); // at 33, 1056 and 2079 ms
        QCOMPARE(rig.engine.error, std::optional<QString>(QStringLiteral("no_picture")));
        QCOMPARE(changed.count(), 1); // the same code again is no change

        rig.program.frames.push_back(frameOf(1, 16, 9, 0x808080));
        rig.ticks(1);
        QVERIFY(!rig.engine.error); // a frame clears it
        const int before = polls();
        // 45 ticks without a frame are 1485 ms and stay below 1.5 s. The 46th, at 1518 ms, asks,
        // and the 47th does not ask again because less than a second has passed since.
        rig.ticks(45); // 1485 ms without a frame
        QCOMPARE(polls(), before);
        rig.ticks(2);
        QCOMPARE(polls(), before + 1);
    }

    // At 80 ms a jump from black to white eases in: 87, 144, 182, ...
    void smoothing()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        rig.engine.smoothMs = 80;
        QVERIFY(run(rig.engine.start()));
        // The black frame gives the easing a known starting point; the three white ones then bring
        // a new picture on each of the following ticks.
        rig.program.frames.push_back(frameOf(1, 16, 9, 0x000000));
        for (int s = 2; s <= 4; ++s)
            rig.program.frames.push_back(frameOf(s, 16, 9, 0xffffff));
        QList<int> red;
        for (int i = 0; i < 4; ++i) {
            rig.ticks(1);
            // The byte is read as unsigned, since with a signed char 144 would come out as -112.
            for (const QByteArray& p : m_udp.take(500))
                red << int(static_cast<unsigned char>(p[2]));
        }
        // The values fit an exponential approach with frames 1000 / 30 ms apart: 255 × (1 −
        // e^(−33.3 / 80)) is 86.9, so 87, and two and three steps give 144.2 and 181.9.
        QCOMPARE(red, (QList<int>{0, 87, 144, 182}));

        // smoothMs 0 passes the colours through.
        rig.engine.smoothMs = 0;
        // With smoothing still on, the step from 182 back to black would leave a value above 0 in
        // this packet.
        rig.program.frames.push_back(frameOf(5, 16, 9, 0x000000));
        rig.ticks(1);
        const auto packets = m_udp.take(500);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(int(packets[0][2]), 0);
    }

    // A picture that stands still after a change is eased all the way to its
    // colours on the ticks without a frame, then resent now and then.
    void stillPictureSettles()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        rig.engine.smoothMs = 80;
        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(frameOf(1, 16, 9, 0x000000));
        rig.program.frames.push_back(frameOf(2, 16, 9, 0xffffff));
        QList<int> red;
        QList<std::chrono::milliseconds> at;
        for (int i = 0; i < 60; ++i) {
            rig.ticks(1);
            for (const QByteArray& p : m_udp.take(i < 2 ? 500 : 5)) {
                red << int(static_cast<unsigned char>(p[2]));
                at << rig.clock.now();
            }
        }
        QVERIFY2(red.size() > 10, qPrintable(QString::number(red.size())));
        QCOMPARE(red.mid(0, 4), (QList<int>{0, 87, 144, 182}));
        // The index of the first full white. The packets before it are the easing phase and those
        // after it are resends, and the two loops below hold them to different spacing.
        const int reached = int(red.indexOf(255));
        QVERIFY(reached > 3);
        // Every tick up to the white, none a step back.
        for (int i = 1; i <= reached; ++i) {
            QVERIFY(red[i] >= red[i - 1]);
            // A gap of exactly one tick proves that easing sends on every tick and is not slowed
            // to the resend interval.
            QCOMPARE(at[i] - at[i - 1], 33ms);
        }
        // Then only the resends, more than 500 ms apart.
        for (int i = reached + 1; i < red.size(); ++i) {
            QCOMPARE(red[i], 255);
            QVERIFY(at[i] - at[i - 1] > 500ms);
        }
        // At least one resend must have come, otherwise the loop above would have passed without
        // checking anything.
        QVERIFY(red.size() > reached + 1);
    }

    // Frames pushed from inside the app count only while running in external mode.
    void pushedFrames()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        // A pushed frame has the fixed size of 64 × 36 pixels with 3 bytes each, 6912 bytes. It
        // carries no width or height, so its length is the only check possible.
        const QByteArray white(ScreenSyncEngine::kPushedBytes, '\xff');
        rig.engine.pushFrame(white); // stopped
        QVERIFY(!rig.engine.pendingFrame);

        QVERIFY(run(rig.engine.start()));
        rig.engine.pushFrame(white); // capture mode
        QVERIFY(!rig.engine.pendingFrame);
        run(rig.engine.stop());
        rig.program.calls.clear();

        // The true argument starts external mode: colours come from pushFrame, and the program is
        // neither asked to capture nor to hide its window on close.
        QVERIFY(run(rig.engine.start(true)));
        QVERIFY(rig.program.calls.isEmpty()); // no capture started
        rig.engine.pushFrame(white.left(6911)); // not 64 × 36
        QVERIFY(!rig.engine.pendingFrame);
        // Black and then white are pushed before a tick. Only one frame is kept, so a single white
        // packet goes out and the black one is never seen.
        rig.engine.pushFrame(QByteArray(ScreenSyncEngine::kPushedBytes, '\0'));
        rig.engine.pushFrame(white); // replaces the one not yet taken
        rig.ticks(1);
        auto packets = m_udp.take(500);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(ledsOf(packets[0]), repeated({255, 255, 255}, 4));
        QVERIFY(rig.program.callsOf(QStringLiteral("frame")).isEmpty());

        run(rig.engine.stop());
        QVERIFY(rig.program.calls.isEmpty()); // neither "stop" nor "hideOnClose"
        // One request for the capture run stopped earlier and one for this run: external mode also
        // takes the controller out of realtime mode when it ends.
        QCOMPARE(m_controller.requestsTo("/json/state").size(), 2);
    }

    // Frame answers the engine cannot read hold no picture; a readable
    // sequence number still counts.
    void unreadableFrames_data()
    {
        QTest::addColumn<Value>("answer");
        QTest::addColumn<qint64>("seq");
        const QByteArray px(16 * 9 * 3, '\x40');
        // Builds a good 16 × 9 answer with sequence number 7 and spoils one field of it: a null
        // replacement removes the key, any other value takes its place.
        auto frame = [&](const char* dropKey, Value replacement) {
            ValueMap m{{QStringLiteral("w"), Value(16)},
                       {QStringLiteral("h"), Value(9)},
                       {QStringLiteral("seq"), Value::int64(7)},
                       {QStringLiteral("rgb"), Value(px)}};
            if (replacement.isNull())
                m.erase(QString::fromLatin1(dropKey));
            else
                m[QString::fromLatin1(dropKey)] = replacement;
            return Value(m);
        };
        QTest::newRow("w a text") << frame("w", Value("16")) << qint64(7);
        QTest::newRow("h missing") << frame("h", Value()) << qint64(7);
        QTest::newRow("rgb a text") << frame("rgb", Value("xyz")) << qint64(7);
        QTest::newRow("rgb a byte short") << frame("rgb", Value(px.left(px.size() - 1))) << qint64(7);
        // Too many bytes are refused just like too few; the length has to match width × height × 3
        // exactly.
        QTest::newRow("rgb a picture too many") << frame("rgb", Value(px + px)) << qint64(7);
        QTest::newRow("w negative") << frame("w", Value(-16)) << qint64(7);
        // A width of 2 to the power of 40 must be turned down before it is used to work out a size
        // or to reserve memory.
        QTest::newRow("huge") << frame("w", Value::int64(qint64(1) << 40)) << qint64(7);
        // The picture is fine here, but without a readable number it is not used, and the engine's
        // own number stays 0.
        QTest::newRow("seq a text") << frame("seq", Value("7")) << qint64(0);
        QTest::newRow("a list") << Value(ValueList{Value(1)}) << qint64(0);
    }
    void unreadableFrames()
    {
        QFETCH(Value, answer);
        QFETCH(qint64, seq);
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(answer);
        rig.ticks(1);
        QVERIFY(!rig.engine.lastColors);
        QVERIFY(m_udp.take(50).isEmpty());
        QCOMPARE(rig.engine.seq, seq);
        // The next question shows that the number is really used: 7 moves the program past the bad
        // picture, while 0 asks from the beginning.
        rig.ticks(1);
        QCOMPARE(mapOf(rig.program.callsOf(QStringLiteral("frame")).last().arguments)[QStringLiteral("seq")],
                 Value::int64(seq));
    }

    // A "frame" answer that comes after its run ended is dropped and does not
    // free the question of the run now going.
    void lateFrameOfAnEarlierRun()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        // Answers to "frame" are now held back in waiting, oldest first, until the test gives them
        // itself.
        rig.program.held.insert(QStringLiteral("frame"));
        QVERIFY(run(rig.engine.start()));
        rig.ticks(1);
        QCOMPARE(rig.program.waiting[QStringLiteral("frame")].size(), size_t(1));
        run(rig.engine.stop());
        QVERIFY(run(rig.engine.start()));
        rig.ticks(1);
        // The new run asks its own question although the old one is still unanswered. The front
        // entry belongs to the ended run and the back entry to the current one.
        QCOMPARE(rig.program.waiting[QStringLiteral("frame")].size(), size_t(2));
        QVERIFY(rig.engine.frameInFlight);

        // The late answer has a picture and the number 9. Were it taken, seq would become 9 and
        // white would go out; were it only half dropped, frameInFlight would be cleared and a
        // second question would follow.
        rig.program.waiting[QStringLiteral("frame")].front().success(frameOf(9, 16, 9, 0xffffff));
        EngineRig::settle();
        QVERIFY(rig.engine.frameInFlight);
        QVERIFY(!rig.engine.lastColors);
        QCOMPARE(rig.engine.seq, 0);
        QVERIFY(m_udp.take(50).isEmpty());
        rig.ticks(3); // still one question out
        QCOMPARE(rig.program.callsOf(QStringLiteral("frame")).size(), 2);

        rig.program.waiting[QStringLiteral("frame")].back().success(frameOf(3, 16, 9, 0xffffff));
        EngineRig::settle();
        QVERIFY(!rig.engine.frameInFlight);
        QCOMPARE(rig.engine.seq, 3);
        // No tick came between the answer and this packet: colours go out when the answer arrives,
        // not at the next tick.
        QCOMPARE(m_udp.take(500).size(), 1);
        rig.program.held.clear();
    }

    // One start or stop at a time: a stop asked during a start stops it
    // afterwards; a second start waits for the first.
    void oneStartOrStopAtATime()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        // Holding back the answer to "start" keeps the first start unfinished while the stop and
        // the second start are asked for.
        rig.program.held.insert(QStringLiteral("start"));
        bool firstDone = false, stopDone = false, secondDone = false;
        bool first = false, second = false;
        // A QCoro task runs at once up to its first wait, so these three calls reach the engine in
        // the order start, stop, start.
        auto a = startInto(&rig.engine, &first, &firstDone);
        auto s = stopInto(&rig.engine, &stopDone);
        auto b = startInto(&rig.engine, &second, &secondDone);
        EngineRig::settle();
        // Only the first start has got as far as the program; the stop and the second start wait
        // without having called anything.
        QCOMPARE(rig.program.methods(), QStringList{"start"});
        QVERIFY(!firstDone && !stopDone && !secondDone);

        rig.program.held.clear();
        rig.program.waiting[QStringLiteral("start")].front().success();
        QTRY_VERIFY(secondDone);
        QVERIFY(firstDone && stopDone && first && second);
        QVERIFY(rig.engine.running);
        // Three full pairs, one after the other: the first start completes, the stop undoes it,
        // and the second start begins anew. An overlap would mix the pairs or leave some out.
        QCOMPARE(rig.program.methods(),
                 (QStringList{"start", "hideOnClose", "stop", "hideOnClose", "start", "hideOnClose"}));
        QCOMPARE(m_controller.requestsTo("/json/state").size(), 1);
    }

    // Switching the screen while running moves the capture without a stop.
    void switchingScreens()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        run(rig.engine.setScreen(QStringLiteral(":0.2"))); // stopped: stored only
        QCOMPARE(changed.count(), 1);
        QVERIFY(rig.program.calls.isEmpty());
        QCOMPARE(rig.settings.getString(QStringLiteral("screen_monitor_127.0.0.1")), QStringLiteral(":0.2"));

        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(frameOf(1, 16, 9, 0xffffff));
        rig.ticks(1);
        QVERIFY(rig.engine.smoothState);
        run(rig.engine.setScreen(QStringLiteral("cap:/dev/video0")));
        QVERIFY(rig.engine.running);
        // The eased colours belong to the old screen; dropping them makes the new one begin with
        // its own colours instead of fading over.
        QVERIFY(!rig.engine.smoothState);
        // The second "start" replaces the capture in place. There is no "stop", and "hideOnClose"
        // is not repeated because the window's state does not change.
        QCOMPARE(rig.program.methods(), (QStringList{"start", "hideOnClose", "start"}));
        QCOMPARE(
            rig.program.calls.last().arguments,
            Value(ValueMap{{QStringLiteral("fps"), Value(30)}, {QStringLiteral("screen"), Value("cap:/dev/video0")}}));
    }

    // A changed layout reads the standing picture again with the new zones.
    void relayoutOnAStillPicture()
    {
        EngineRig rig;
        rig.loadWith(kHost, 4, edges(4));
        QVERIFY(run(rig.engine.start()));
        rig.program.frames.push_back(frameOf(5, 16, 9, 0xffffff));
        rig.ticks(1);
        QCOMPARE(rig.engine.seq, 5);
        // Two zones on top and two on the right make 4 again, so the number of zones alone would
        // not reveal that they have moved.
        rig.engine.layout = edges(2, 2);
        rig.engine.relayout();
        QCOMPARE(rig.engine.zones.size(), size_t(4));
        QVERIFY(!rig.engine.smoothState);
        rig.ticks(1);
        // A standing picture keeps its number, 5, and asking with 5 would bring nothing new.
        // relayout goes back to 0, so the program hands over the same picture once more.
        QCOMPARE(mapOf(rig.program.callsOf(QStringLiteral("frame")).last().arguments)[QStringLiteral("seq")],
                 Value::int64(0));
    }

    void screens_data()
    {
        QTest::addColumn<Value>("answer");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("current");
        auto display = [](const char* id, bool primary) {
            return Value(ValueMap{{QStringLiteral("id"), Value(id)},
                                  {QStringLiteral("w"), Value(1920)},
                                  {QStringLiteral("h"), Value(1080)},
                                  {QStringLiteral("primary"), Value(primary)}});
        };
        // The primary screen stands second on purpose, so that falling back to the primary can be
        // told from falling back to the first.
        const Value two(ValueList{display("A1", false), display("B2", true)});
        QTest::newRow("the chosen one") << two << "A1" << QStringList{"A1", "B2"} << "A1";
        QTest::newRow("else the primary") << two << "gone" << QStringList{"A1", "B2"} << "B2";
        QTest::newRow("else the first") << Value(ValueList{display("A1", false), display("B2", false)}) << ""
                                        << QStringList{"A1", "B2"} << "A1";
        QTest::newRow("null") << Value() << "" << QStringList{} << "";
        QTest::newRow("not a list") << Value("A1") << "" << QStringList{} << "";
        // One bad entry empties the whole list, even though the entry before it is good and
        // primary.
        QTest::newRow("an entry without an id")
            << Value(ValueList{display("A1", true), Value(ValueMap{{QStringLiteral("w"), Value(3)}})}) << ""
            << QStringList{} << "";
    }
    void screens()
    {
        QFETCH(Value, answer);
        QFETCH(QString, chosen);
        QFETCH(QStringList, ids);
        QFETCH(QString, current);
        EngineRig rig;
        rig.program.defaults.insert(QStringLiteral("screens"), answer);
        rig.engine.screen = chosen;
        QSignalSpy changed(&rig.engine, &ScreenSyncEngine::changed);
        run(rig.engine.loadScreens());
        QStringList got;
        for (const Monitor& m : rig.engine.screens)
            got << m.id;
        QCOMPARE(got, ids);
        QCOMPARE(rig.engine.currentScreen() ? rig.engine.currentScreen()->id : QString(), current);
        // Listeners are told once in every row, including those where the answer cannot be read
        // and the list stays empty.
        QCOMPARE(changed.count(), 1);
    }

    void autostart_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<Value>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("keys");
        QTest::newRow("on, done") << true << Value(true) << true << true;
        QTest::newRow("on, refused") << true << Value(false) << false << false;
        // Only a real true counts as done; the number 1 is treated like a refusal, and nothing is
        // stored.
        QTest::newRow("on, not a bool") << true << Value(1) << false << false;
        QTest::newRow("off, done") << false << Value(true) << true << false;
    }
    void autostart()
    {
        QFETCH(bool, on);
        QFETCH(Value, answer);
        QFETCH(bool, result);
        QFETCH(bool, keys);
        EngineRig rig;
        // The switch-off row needs the keys in place beforehand, or their absence afterwards would
        // prove nothing.
        if (!on) {
            rig.settings.setString(QStringLiteral("screen_auto_host"), kHost);
            rig.settings.setString(QStringLiteral("screen_auto_title"), QStringLiteral("Desk"));
        }
        rig.program.defaults.insert(QStringLiteral("setAutostart"), answer);
        QCOMPARE(run(rig.engine.setAutostart(kHost, QStringLiteral("Desk"), on)), result);
        QCOMPARE(rig.program.calls.last().arguments, Value(ValueMap{{QStringLiteral("on"), Value(on)}}));
        // With the rows above, the host key is there only after "on, done". It is missing after
        // both refusals, which must not store a choice the program did not carry out, and "off,
        // done" removes it.
        QCOMPARE(rig.settings.contains(QStringLiteral("screen_auto_host")), keys || (!on && !result));
        if (keys) {
            QCOMPARE(rig.settings.getString(QStringLiteral("screen_auto_host")), kHost);
            QCOMPARE(rig.settings.getString(QStringLiteral("screen_auto_title")), QStringLiteral("Desk"));
        }
    }

    // Autostart counts as on for a host only when that host is the stored one and the program says
    // yes as well. A refused call counts as no.
    void autostartFor()
    {
        EngineRig rig;
        rig.program.defaults.insert(QStringLiteral("autostart"), Value(true));
        QVERIFY(!run(rig.engine.autostartFor(kHost))); // not chosen for this host
        QVERIFY(rig.program.calls.isEmpty());
        rig.settings.setString(QStringLiteral("screen_auto_host"), kHost);
        QVERIFY(run(rig.engine.autostartFor(kHost)));
        QVERIFY(!run(rig.engine.autostartFor(QStringLiteral("10.0.0.9"))));
        rig.program.defaults.insert(QStringLiteral("autostart"), Value(false));
        QVERIFY(!run(rig.engine.autostartFor(kHost)));
        rig.program.fail(QStringLiteral("autostart"));
        QVERIFY(!run(rig.engine.autostartFor(kHost)));
    }

    // At a hidden launch a controller that answers 0 or 1 LED is asked again
    // every 10 s; once it has a strip, sync starts.
    void hiddenStart()
    {
        EngineRig rig;
        rig.settings.setString(QStringLiteral("screen_auto_host"), kHost);
        rig.settings.setString(QStringLiteral("screen_layout_127.0.0.1"), QStringLiteral(R"({"t":8})"));
        rig.program.defaults.insert(QStringLiteral("launchedHidden"), Value(true));
        // Removes the 60 LED answer set by init, so the first request gets a 404; the POST route
        // has to be put back because it goes too.
        m_controller.clearRoutes();
        m_controller.on("POST", "/json/state", FixtureReply::json("{}"));
        // The task starts at the call and is not waited for, which leaves the test free to change
        // the controller's answers and move the clock between the tries.
        auto init = rig.engine.initWindows();
        QTRY_COMPARE(m_controller.requestsTo("/json/info").size(), 1); // 404: 0 LEDs
        // The HTTP answer arrives in real time, and the timer for the next try is set only after
        // it. Moving the clock earlier would pass before that timer exists, and the 10 s would be
        // counted from too late a point.
        QTRY_COMPARE(rig.clock.pendingOnce(), 1);
        answerInfo(1);
        // One millisecond short of the 10 s nothing may be asked; the next advance completes the
        // interval.
        rig.clock.advance(9999ms);
        EngineRig::settle();
        QCOMPARE(m_controller.requestsTo("/json/info").size(), 1);
        rig.clock.advance(1ms);
        QTRY_COMPARE(m_controller.requestsTo("/json/info").size(), 2);
        QTRY_COMPARE(rig.clock.pendingOnce(), 1);
        QVERIFY(!rig.engine.running);
        answerInfo(60);
        rig.clock.advance(10s);
        QTRY_VERIFY(rig.engine.running);
        QCOMPARE(m_controller.requestsTo("/json/info").size(), 3);
        QCOMPARE(rig.engine.pixels, 60);
        // The stored text names only "t", so the other edges take their default of 0. The 60 LEDs
        // reported do not replace the stored 8 zones.
        QCOMPARE(rig.engine.layout, edges(8));
        // Once sync runs the retries have ended, and a further minute brings no request.
        rig.clock.advance(60s);
        EngineRig::settle();
        QCOMPARE(m_controller.requestsTo("/json/info").size(), 3);
    }

    void hiddenStartGivesUp()
    {
        EngineRig rig;
        rig.settings.setString(QStringLiteral("screen_auto_host"), kHost);
        rig.program.defaults.insert(QStringLiteral("launchedHidden"), Value(true));
        answerInfo(0);
        auto init = rig.engine.initWindows();
        QTRY_COMPARE(m_controller.requestsTo("/json/info").size(), 1);
        // The first try was made at once, so 29 waits of 10 s lead to the 30th and last. Each
        // round waits for its timer before moving the clock, as in hiddenStart.
        for (int i = 2; i <= 30; ++i) {
            QTRY_COMPARE(rig.clock.pendingOnce(), 1);
            rig.clock.advance(10s);
            QTRY_COMPARE(m_controller.requestsTo("/json/info").size(), i);
        }
        rig.clock.advance(10min);
        // A 31st request would travel over a real socket, so it is given some real time to arrive
        // before the count is checked.
        QTest::qWait(100);
        QCOMPARE(m_controller.requestsTo("/json/info").size(), 30);
        QVERIFY(!rig.engine.running);
    }

    // Nothing is tried without a stored host, or when not launched hidden.
    void noHiddenStart_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("stored");
        QTest::newRow("not hidden") << false << true;
        QTest::newRow("no host stored") << true << false;
    }
    void noHiddenStart()
    {
        QFETCH(bool, hidden);
        QFETCH(bool, stored);
        EngineRig rig;
        if (stored)
            rig.settings.setString(QStringLiteral("screen_auto_host"), kHost);
        rig.program.defaults.insert(QStringLiteral("launchedHidden"), Value(hidden));
        run(rig.engine.initWindows());
        QTest::qWait(50);
        QVERIFY(m_controller.requestsTo("/json/info").isEmpty());
    }

    // Quitting with a music page's hook while screen sync runs: the hook and
    // the stop run together and the answer comes after both.
    void quittingStopsWithTheHooks()
    {
        EngineRig rig;
        run(rig.engine.initWindows());
        rig.loadWith(kHost, 4, edges(4));
        QVERIFY(run(rig.engine.start()));
        QStringList log;
        // The hook sleeps 300 ms of real time, long enough for the stop to finish meanwhile. If
        // the stop waited for the hooks, the last entry would read "music done, sync runs".
        m_hooks.push_back(ScreenSyncEngine::quitHooks.add([&log, &rig]() -> QCoro::Task<> {
            log << "music restores";
            co_await QCoro::sleepFor(300ms);
            log << (rig.engine.running ? "music done, sync runs" : "music done, sync stopped");
        }));
        m_controller.on("POST", "/json/state", [&log](const LoggedRequest&) {
            log << "live off";
            return FixtureReply::json("{}");
        });
        // Here the program is the one that asks and the engine answers, the reverse of the calls
        // checked elsewhere.
        const MethodResult answer = run(rig.program.screen.call(QStringLiteral("quitting")));
        QVERIFY(answer.isSuccess());
        QCOMPARE(answer.value(), Value());
        QVERIFY(!rig.engine.running);
        QCOMPARE(log, (QStringList{"music restores", "live off", "music done, sync stopped"}));
        // The first four calls were made before the quit, the last two of them by start; mid(4)
        // leaves just what quitting added.
        QCOMPARE(rig.program.methods().mid(4), (QStringList{"stop", "hideOnClose"}));
    }

    // A hook that does not end holds the answer up to 1200 ms on the engine's clock.
    void quittingAnswersInTime()
    {
        EngineRig rig;
        run(rig.engine.initWindows());
        bool ended = false;
        m_hooks.push_back(ScreenSyncEngine::quitHooks.add([&ended]() -> QCoro::Task<> {
            // These 2 s are real time, while the engine's limit runs on the rig's clock. The test
            // can therefore reach 1200 ms long before the hook ends.
            co_await QCoro::sleepFor(2s);
            ended = true;
        }));
        bool answered = false;
        rig.program.screen.invokeMethod(QStringLiteral("quitting"), Value(),
                                        [&answered](const MethodResult&) { answered = true; });
        // Lets the engine take the call and set its limit before the clock moves, so that 1199 ms
        // is measured from the call.
        EngineRig::settle();
        rig.clock.advance(1199ms);
        EngineRig::settle();
        QVERIFY(!answered);
        rig.clock.advance(1ms);
        QTRY_VERIFY(answered);
        QVERIFY(!ended);
        // The hook is left running, not broken off, and it still writes to ended, a local of this
        // function. The test has to wait for it before returning.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
    }
};

// Runs on a QCoreApplication: the sockets and coroutines need an event loop, but the engine is
// tested without a window or a display.
QTEST_GUILESS_MAIN(TestScreenSyncEngine)
#include "tst_screen_sync_engine.moc"
