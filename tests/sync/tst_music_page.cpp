// The music page against scripted controllers and the program's end of its
// channels: the effect each light runs, the probe, starting and stopping in
// both ways (the set requests, "live=1", restore and the quit hook), the
// watchdog's texts, a start overtaken by Stop or by closing, the PCM block
// path with odd events, and pictures of the screen under the build folder
// (gallery/music-*.png).

#include "app/core/l10n.h"
#include "app/sync/music_page.h"
#include "app/sync/music_page_view.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/motion.h"
#include "app/ui/segmented_control.h"
#include "tests/support/engine_values.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"
#include "tests/sync/music_page_gear.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;
using engine::Value;
using engine::ValueMap;

namespace {

// A block of a 1 kHz tone (or silence) of `amplitude`.
QByteArray tone(double amplitude, int samples = 1024)
{
    QByteArray out(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const auto s =
            static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
        out[2 * i] = char(s & 0xFF);
        out[2 * i + 1] = char((s >> 8) & 0xFF);
    }
    return out;
}

void settle()
{
    ManualClock::settle();
}

// Waits for `done`, spinning the event loop.
#define WAIT_FOR(cond) QTRY_VERIFY_WITH_TIMEOUT(cond, 5000)

// The descriptor the next open would get: with the limit there, it fails.
int lowestFreeFd()
{
    const int fd = dup(0);
    close(fd);
    return fd;
}

} // namespace

class TestMusicPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::timing::stateChange = 0ms;
        ui::timing::themeChange = 0ms;
    }
    void cleanup()
    {
        KnownLights::all = {};
        QCOMPARE(ScreenSyncEngine::quitHooks.isEmpty(), true);
    }

    void pick_data()
    {
        QTest::addColumn<QStringList>("fxSound");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("runs");
        const QStringList all = MusicPageState::soundEffects();
        QTest::newRow("has it") << all << "snd_ripple"
                                << "snd_ripple";
        QTest::newRow("ripple → flash") << QStringList{"snd_flash", "snd_level"} << "snd_ripple"
                                        << "snd_flash";
        QTest::newRow("ripple → beat color first") << QStringList{"snd_flash", "snd_beat_color"} << "snd_ripple"
                                                   << "snd_beat_color";
        QTest::newRow("ripple → first entry") << QStringList{"snd_level", "snd_breathe"} << "snd_ripple"
                                              << "snd_level";
        QTest::newRow("level → breathe") << QStringList{"snd_bass", "snd_breathe"} << "snd_level"
                                         << "snd_breathe";
        QTest::newRow("spectrum → pitch") << QStringList{"snd_breathe", "snd_pitch"} << "snd_spectrum"
                                          << "snd_pitch";
        QTest::newRow("spectrum → breathe") << QStringList{"snd_bass", "snd_breathe"} << "snd_spectrum"
                                            << "snd_breathe";
        QTest::newRow("beat color → flash") << QStringList{"snd_bass", "snd_flash"} << "snd_beat_color"
                                            << "snd_flash";
        QTest::newRow("pitch → breathe") << QStringList{"snd_bass", "snd_breathe"} << "snd_pitch"
                                         << "snd_breathe";
        QTest::newRow("bass: no substitute, flash") << QStringList{"snd_level", "snd_flash"} << "snd_bass"
                                                    << "snd_flash";
        QTest::newRow("nothing fits: first") << QStringList{"my_fx", "snd_level"} << "snd_bass"
                                             << "my_fx";
    }
    void pick()
    {
        QFETCH(QStringList, fxSound);
        QFETCH(QString, chosen);
        QFETCH(QString, runs);
        QCOMPARE(MusicPageState::pick(fxSound, chosen), runs);
    }

    void probe_data()
    {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<int>("infoStatus");
        QTest::addColumn<int>("light");
        QTest::addColumn<QByteArray>("features");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<bool>("rtOff");
        QTest::addColumn<int>("featureReads");
        QTest::newRow("3000 LEDs") << QByteArray(R"({"leds":{"count":3000}})") << 200 << 0
                                   << QByteArray(R"({"realtime":true})") << 1500 << 0 << 0 << false << 1;
        QTest::newRow("matrix, realtime off")
            << QByteArray(R"({"leds":{"count":256,"matrix":{"w":16,"h":16}}})") << 200 << 0
            << QByteArray(R"({"realtime":false})") << 256 << 16 << 16 << true << 1;
        QTest::newRow("further light") << QByteArray(R"({"leds":{"count":300}})") << 200 << 1 << QByteArray(R"({})")
                                       << 1 << 0 << 0 << false << 1;
        QTest::newRow("no leds") << QByteArray(R"({})") << 200 << 0 << QByteArray(R"({})") << 1 << 0 << 0 << false << 1;
        QTest::newRow("info fails: no features asked")
            << QByteArray(R"({})") << 500 << 0 << QByteArray(R"({"realtime":false})") << 1 << 0 << 0 << false << 0;
        QTest::newRow("count of a wrong kind ends it")
            << QByteArray(R"({"leds":{"count":"many"}})") << 200 << 0 << QByteArray(R"({"realtime":false})") << 1 << 0
            << 0 << false << 0;
        QTest::newRow("realtime of a wrong kind") << QByteArray(R"({"leds":{"count":12}})") << 200 << 0
                                                  << QByteArray(R"({"realtime":"no"})") << 12 << 0 << 0 << false << 1;
    }
    void probe()
    {
        QFETCH(QByteArray, info);
        QFETCH(int, infoStatus);
        QFETCH(int, light);
        QFETCH(QByteArray, features);
        Controller c;
        c.server.on("GET", "/json/info", FixtureReply::json(info, infoStatus));
        c.answer("/api/features", features);
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host(), light, light > 0 ? 2 : 1), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        QTEST(state->count, "count");
        QTEST(state->w, "w");
        QTEST(state->h, "h");
        QTEST(state->rtOff, "rtOff");
        QTEST(c.gets("/api/features"), "featureReads");
    }

    // The own light first, then the online known lights; one state read per
    // controller; a light without sound effects, an unreadable answer, a
    // failed read and an offline light are left out.
    void probeTogether()
    {
        Controller own;
        own.state =
            jsonOf(R"({"on":true,"fx":"rainbow","fx_sound":"snd_flash","lights":[{},{"fx_sound":"snd_level"}]})");
        Controller broken;
        broken.state = jsonOf(R"({"on":"yes","fx_sound":"snd_flash"})");
        Controller plain;
        plain.state = jsonOf(R"({"on":true})");
        Controller offline;
        Controller good;
        good.state = jsonOf(R"({"on":true,"fx_sound":"snd_bass"})");
        const QString dead = QStringLiteral("127.0.0.1:1");

        DevicePtr me = deviceAt(own.host(), 0, 2);
        DevicePtr sibling = deviceAt(own.host(), 1, 2);
        DevicePtr off = deviceAt(offline.host());
        off->online = false;
        KnownLights::all = [&] {
            return std::vector<DevicePtr>{deviceAt(own.host(), 0, 2), sibling, deviceAt(broken.host()), deviceAt(dead),
                                          deviceAt(plain.host()),     off,     deviceAt(good.host())};
        };
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(me, host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        QCOMPARE(state->syncLights.size(), std::size_t(3));
        QCOMPARE(state->syncLights[0].device, me);
        QCOMPARE(state->syncLights[1].device, sibling);
        QCOMPARE(state->syncLights[1].fxSound, QStringList{"snd_level"});
        QCOMPARE(state->syncLights[2].device->host, good.host());
        QVERIFY(state->canTogether);
        QVERIFY(state->together);
        QCOMPARE(own.gets("/api/state"), 1);
        QCOMPARE(offline.gets("/api/state"), 0);

        // The rows: titles from the caller, a subtitle where a substitute runs.
        MusicPage::View& v = s.page->view();
        QCOMPARE(v.rows.size(), std::size_t(3));
        QCOMPARE(v.rows[1]->title(), own.host() + QStringLiteral(" · light2"));
        QCOMPARE(v.rows[0]->subtitle(), QStringLiteral("Beat flash"));
        QCOMPARE(v.rows[1]->subtitle(), QStringLiteral("Level"));
        QVERIFY(v.way->isVisible());
        QVERIFY(!v.modes->isVisible());
    }

    // Nothing with sound effects: only "This light only", with the old
    // firmware text; a start before the probe ended reports no light chosen.
    void probeNoSoundLights()
    {
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        c.stateDelayMs = 300;
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        QVERIFY(state->together);
        test::run(state->_start());
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("m.noneChosen")));
        QVERIFY(!state->running);
        WAIT_FOR(state->probed);
        QVERIFY(!state->together);
        QVERIFY(!state->canTogether);
        MusicPage::View& v = s.page->view();
        QVERIFY(!v.way->isVisible());
        QCOMPARE(v.wayText->text(), lumavex::tr(s.page, QStringLiteral("m.oldFw.pc")));
        QVERIFY(v.modes->isVisible());
    }

    // Together: state reads and sets at start, names percent-encoded, one
    // sender for two lights of one controller; Stop restores ("&on=0" only
    // for a light that was off); the host calls come in pairs.
    void togetherStartStop()
    {
        Controller c;
        c.state = jsonOf(
            R"({"on":true,"fx":"rainbow","fx_sound":"snd_a&b,snd_level","lights":[{},{"on":false,"fx":"x y"}]})");
        c.state["fx"] = QStringLiteral("own fx&on=1").toStdString();
        DevicePtr me = deviceAt(c.host(), 0, 2);
        KnownLights::all = [&] { return std::vector<DevicePtr>{deviceAt(c.host(), 1, 2)}; };
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(me, host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        QCOMPARE(state->syncLights.size(), std::size_t(2));
        state->chosenFx = QStringLiteral("snd_bass");

        test::run(state->_start());
        QVERIFY(state->running);
        QVERIFY(state->hookAdded());
        QVERIFY(state->watchdogRunning());
        WAIT_FOR(host.listens == 1);
        QCOMPARE(host.permissions, 1);
        QCOMPARE(host.keepScreenOn, QList<Value>{Value(true)});
        QCOMPARE(state->inUse.size(), std::size_t(2));
        QVERIFY(state->audioSync);
        QCOMPARE(state->audioSync->hosts, QStringList{c.host()});
        QList<QByteArray> sets = c.sets();
        std::sort(sets.begin(), sets.end());
        QCOMPARE(sets, (QList<QByteArray>{"fx=snd_a%26b&on=1", "fx=snd_a%26b&on=1&light=1"}));
        WAIT_FOR(!host.hideOnClose.isEmpty());
        QCOMPARE(host.hideOnClose.last(), Value(ValueMap{{"on", true}, {"who", "music"}}));

        c.server.clearLog();
        state->_stop();
        QVERIFY(!state->running);
        QVERIFY(!state->hookAdded());
        QVERIFY(!state->watchdogRunning());
        QVERIFY(!state->audioSync);
        WAIT_FOR(c.sets().size() == 2);
        sets = c.sets();
        std::sort(sets.begin(), sets.end());
        QCOMPARE(sets, (QList<QByteArray>{"fx=own%20fx%26on%3D1", "fx=x%20y&on=0&light=1"}));
        WAIT_FOR(host.cancels == 1);
        WAIT_FOR(host.keepScreenOn.size() == 2);
        QCOMPARE(host.keepScreenOn.last(), Value(false));
        WAIT_FOR(host.hideOnClose.size() == 2);
        QCOMPARE(host.hideOnClose.last(), Value(ValueMap{{"on", false}, {"who", "music"}}));

        // A second stop sends nothing more.
        c.server.clearLog();
        state->_stop();
        QTest::qWait(100);
        QVERIFY(c.sets().isEmpty());
    }

    // The quit hook restores once; a stop after it sends no second restore.
    // A block after the hook closed the sender is analysed and sent nowhere.
    void quitHookRestoresOnce()
    {
        Controller c;
        c.state["on"] = false;
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        QVERIFY(state->running);
        c.server.clearLog();

        // Before: the sender runs; the fixture's "host:port" is sent to its address.
        state->_onChunk(Value(tone(0.5)));
        QVERIFY(!state->sendError.has_value());

        const auto hooks = ScreenSyncEngine::quitHooks.copy();
        QCOMPARE(hooks.size(), std::size_t(1));
        test::run(hooks.front()());
        QCOMPARE(c.sets(), QList<QByteArray>{"fx=rainbow&on=0"});
        QVERIFY(!state->audioSync);

        const double levelBefore = state->analyser.level;
        state->_onChunk(Value(tone(0.05)));
        QVERIFY(!state->sendError.has_value());
        QVERIFY(state->analyser.level != levelBefore);
        QCOMPARE(state->chunks, 2);

        state->_stop();
        QTest::qWait(100);
        QCOMPARE(c.sets().size(), 1);
    }

    // "This light only": "live=1" only on a controller of several lights, with
    // the light's index; the renderer keeps the brightness set before.
    void aloneLive_data()
    {
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("lights");
        QTest::addColumn<QList<QByteArray>>("sets");
        QTest::newRow("single light") << 0 << 1 << QList<QByteArray>{};
        QTest::newRow("first of two") << 0 << 2 << QList<QByteArray>{"live=1"};
        QTest::newRow("second of two") << 1 << 2 << QList<QByteArray>{"live=1&light=1"};
    }
    void aloneLive()
    {
        QFETCH(int, light);
        QFETCH(int, lights);
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host(), light, lights), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        QVERIFY(!state->together);
        state->setBrightness(0.4);
        test::run(state->_start());
        QVERIFY(state->running);
        QVERIFY(state->realtime && state->realtime->isOpen());
        QTEST(c.sets(), "sets");
        QCOMPARE(state->renderer->brightness, 0.4);
        QCOMPARE(state->renderer->count, light > 0 ? 1 : 30);
        state->_stop();
        QVERIFY(!state->realtime);
        QTest::qWait(50);
        QTEST(c.sets(), "sets"); // nothing is sent at stop
    }

    // No blocks within 3 ticks: "micNone", which stays; silence for 8
    // ticks: "micSilent", withdrawn once sound comes.
    void watchdog()
    {
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        clock.advance(2s);
        QVERIFY(!state->errorKey);
        clock.advance(1s);
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micNone")));
        QCOMPARE(s.page->view().errorText->text(), lumavex::tr(s.page, QStringLiteral("micNone.pc")));
        state->_onChunk(Value(tone(0)));
        clock.advance(4s);
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micNone")));
        clock.advance(1s); // tick 8, nothing heard
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micSilent")));
        state->_onChunk(Value(tone(0.5)));
        QVERIFY(state->heard);
        clock.advance(1s);
        QVERIFY(!state->errorKey);
        state->_stop();
        QCOMPARE(clock.running(), 0);
    }

    // The heard test and the analysis read only the bytes a block has; an
    // event that is no byte list is skipped; an error event stops sync.
    void oddEvents()
    {
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        state->_onChunk(Value(QStringLiteral("not bytes")));
        state->_onChunk(Value(ValueMap{{"pcm", QByteArray(2048, 'x')}}));
        QCOMPARE(state->chunks, 0);
        state->_onChunk(Value(QByteArray()));
        state->_onChunk(Value(QByteArray(1, '\x7f')));
        QVERIFY(!state->heard);
        state->_onChunk(Value(QByteArray("\x00\x40\x00", 3)));
        QVERIFY(state->heard);
        QCOMPARE(state->chunks, 3);

        // Through the channel: events, then an error that ends sync.
        WAIT_FOR(host.listens == 1);
        host.sink.success(Value(tone(0.3)));
        WAIT_FOR(state->chunks == 4);
        host.sink.error(QStringLiteral("denied"), QStringLiteral("no"));
        WAIT_FOR(!state->running);
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micDenied")));
        QVERIFY(!state->hookAdded());
    }

    void errorEventCodes()
    {
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        WAIT_FOR(host.listens == 1);
        host.sink.error(QStringLiteral("no_device"));
        WAIT_FOR(!state->running);
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micNone")));
    }

    void permissionRefused()
    {
        Controller c;
        MusicHost host;
        host.permissionAnswer = false;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        QVERIFY(!state->running);
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("micDenied")));
        QVERIFY(c.sets().isEmpty());
        QCOMPARE(host.listens, 0);
    }

    // Start during a start does nothing; Stop during it makes the start undo
    // what it did when it resumes.
    void startTwiceThenStop()
    {
        Controller c;
        MusicHost host;
        host.permissionDelayMs = 200;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        auto first = state->_start();
        QVERIFY(state->isStarting());
        test::run(state->_start());
        WAIT_FOR(host.permissions == 1);
        QTest::qWait(50);
        QCOMPARE(host.permissions, 1);
        state->_stop();
        test::run(std::move(first));
        QVERIFY(!state->running);
        QVERIFY(!state->isStarting());
        QVERIFY(!state->hookAdded());
        QVERIFY(!state->watchdogRunning());
        QCOMPARE(host.listens, 0);
        QVERIFY(c.sets().isEmpty());
        QCOMPARE(clock.running(), 0);
    }

    // Closing the page while the start waits for a slow state read: the
    // lights switched get their state back, and no hook, socket, timer or
    // subscription is left.
    void closeDuringSlowState()
    {
        Controller c;
        MusicHost host;
        ManualClock clock;
        auto s = std::make_unique<PageOnScreen>(deviceAt(c.host()), host, &clock);
        auto state = s->page->state();
        WAIT_FOR(state->probed);
        c.stateDelayMs = 400;
        auto starting = state->_start();
        WAIT_FOR(c.gets("/api/state") == 2);
        s->close();
        s.reset();
        test::run(std::move(starting));
        QVERIFY(!state->running);
        QVERIFY(!state->hookAdded());
        QVERIFY(!state->watchdogRunning());
        QVERIFY(!state->listening());
        QVERIFY(!state->audioSync);
        QVERIFY(!state->realtime);
        QCOMPARE(clock.running(), 0);
        QCOMPARE(host.listens, 0);
        WAIT_FOR(c.sets().size() == 2);
        QCOMPARE(c.sets(), (QList<QByteArray>{"fx=snd_flash&on=1", "fx=rainbow"}));
    }

    // A sender whose socket cannot open ends the start as if stopped, with
    // the page's own text (the socket layer's goes to the log).
    void senderOpenFails()
    {
#if defined(__SANITIZE_ADDRESS__)
        // With no descriptor left, the sanitizers' runtime reports the
        // sender's exception object as of no type it can read; until that is
        // understood the case runs in the plain build only.
        QSKIP("the sanitizers' runtime misreads the sender's exception while no descriptor is left");
#endif
        Controller c;
        c.state = jsonOf(R"({"on":true})");
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        // No descriptor left for the sender's socket.
        rlimit old{};
        getrlimit(RLIMIT_NOFILE, &old);
        rlimit tight = old;
        tight.rlim_cur = rlim_t(lowestFreeFd());
        QVERIFY(setrlimit(RLIMIT_NOFILE, &tight) == 0);
        auto starting = state->_start();
        bool ended = false;
        for (int i = 0; i < 200 && state->isStarting(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ended = !state->isStarting();
        setrlimit(RLIMIT_NOFILE, &old);
        QVERIFY(ended);
        test::run(std::move(starting));
        QVERIFY(!state->running);
        QVERIFY(!state->realtime);
        QVERIFY(!state->hookAdded());
        QCOMPARE(state->errorKey, std::optional<QString>(QStringLiteral("m.sendFailed")));
        QCOMPARE(s.page->view().errorText->text(), lumavex::tr(s.page, QStringLiteral("m.sendFailed")));
        QCOMPARE(host.listens, 0);
    }

    // Changing the effect while running sends it to every light in use at once.
    void effectChangeWhileRunning()
    {
        Controller c;
        MusicHost host;
        ManualClock clock;
        PageOnScreen s(deviceAt(c.host()), host, &clock);
        auto state = s.page->state();
        WAIT_FOR(state->probed);
        test::run(state->_start());
        c.server.clearLog();
        s.page->view().chips[4]->click(); // snd_level
        QCOMPARE(state->chosenFx, QStringLiteral("snd_level"));
        WAIT_FOR(c.sets().size() == 1);
        QCOMPARE(c.sets(), QList<QByteArray>{"fx=snd_level&on=1"});
        // The stop puts the light back.
        state->_stop();
        WAIT_FOR(c.sets().size() == 2);
        QCOMPARE(c.sets().last(), QByteArray("fx=rainbow"));
    }

    // Pictures of the screen: together with a substitute, "This light only"
    // with the realtime warning, old firmware, and running.
    void screenshots()
    {
        Controller a;
        a.state = jsonOf(R"({"on":true,"fx_sound":"snd_flash,snd_level"})");
        Controller b;
        b.state = jsonOf(R"({"on":true,"fx_sound":"snd_beat_color,snd_flash,snd_ripple"})");
        KnownLights::all = [&] { return std::vector<DevicePtr>{deviceAt(b.host())}; };
        MusicHost host;
        ManualClock clock;
        {
            PageOnScreen s(deviceAt(a.host()), host, &clock);
            WAIT_FOR(s.page->state()->probed);
            s.page->state()->chooseFx(QStringLiteral("snd_ripple"));
            settle();
            if (!pictures::save(&s.navigator, QStringLiteral("music-together")))
                return;
            QCOMPARE(s.page->view().rows[0]->subtitle(), QStringLiteral("Beat flash"));
            QCOMPARE(s.page->view().rows[1]->subtitle(), QString());
        }
        KnownLights::all = {};
        {
            Controller rt;
            rt.state = jsonOf(R"({"on":true,"fx_sound":"snd_flash"})");
            rt.answer("/api/features", R"({"realtime":false})");
            PageOnScreen s(deviceAt(rt.host()), host, &clock);
            WAIT_FOR(s.page->state()->probed);
            emit s.page->view().way->chosen(QStringLiteral("phone"));
            settle();
            QVERIFY(!s.page->state()->together);
            QVERIFY(s.page->view().rtOffCard->isVisible());
            if (!pictures::save(&s.navigator, QStringLiteral("music-alone-rtoff")))
                return;
        }
        {
            Controller old;
            old.state = jsonOf(R"({"on":true})");
            PageOnScreen s(deviceAt(old.host()), host, &clock);
            WAIT_FOR(s.page->state()->probed);
            settle();
            if (!pictures::save(&s.navigator, QStringLiteral("music-old-firmware")))
                return;
        }
        {
            Controller run;
            run.state = jsonOf(R"({"on":true})");
            run.answer("/json/info", R"({"leds":{"count":60}})");
            PageOnScreen s(deviceAt(run.host()), host, &clock);
            auto state = s.page->state();
            WAIT_FOR(state->probed);
            state->mode = MusicMode::spectrum;
            test::run(state->_start());
            for (int i = 0; i < 20; ++i)
                state->_onChunk(Value(tone(0.2 + 0.03 * i)));
            QTest::qWait(80);
            MusicPage::View& v = s.page->view();
            QVERIFY(v.volume.bar->value() > 0);
            QVERIFY(!v.sendError->isVisible()); // the fixture's "host:port" is sent to its address
            QCOMPARE(v.mainButton->text(), QStringLiteral("Stop"));
            QVERIFY(v.indicator->active());
            if (!pictures::save(&s.navigator, QStringLiteral("music-running")))
                return;
            state->_stop();
        }
    }
};

QTEST_MAIN(TestMusicPage)
#include "tst_music_page.moc"
