// The music page's work per PCM block: from the block's arrival to its
// packet leaving the socket, in "This light only" (for 1, 300 and 1500 LEDs)
// and in "All lights together", with and without the screen's refresh; and
// the whole road from a tone's start in PulseAudio, through the program's
// sound capture and channel, to the first audio sync packet that carries it
// (p50 and p95 in ms). Packets go to 127.0.0.3, which nothing else here uses.

#include "app/sync/music_page.h"
#include "tests/host/host_fixture.h"
#include "tests/support/pulse_server.h"
#include "tests/sync/music_page_gear.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace lumavex;
using engine::Value;

namespace {

const QString kHost = QStringLiteral("127.0.0.3");

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_music_page";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

QByteArray tone(double amplitude)
{
    QByteArray out(2048, '\0');
    for (int i = 0; i < 1024; ++i) {
        const auto s =
            static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 1000 * i / 44100.0)));
        out[2 * i] = char(s & 0xFF);
        out[2 * i + 1] = char((s >> 8) & 0xFF);
    }
    return out;
}

void spin(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A running state over a scripted program end, in either way of syncing.
struct Running {
    test::MusicHost host;
    std::shared_ptr<MusicPageState> state;

    Running(bool together, int leds)
    {
        app();
        DevicePtr device = test::deviceAt(kHost);
        state = MusicPageState::make(device, host.appEnd());
        state->count = leds;
        state->together = together;
        if (together) {
            MusicPageState::SyncLight light;
            light.device = device;
            light.fxSound = {QStringLiteral("snd_flash")};
            state->syncLights.push_back(light);
        }
        auto starting = state->_start();
        spin([&] { return state->running; });
    }
    ~Running() { state->_stop(); }
};

void BM_BlockToPacketAlone(benchmark::State& s)
{
    Running r(false, int(s.range(0)));
    if (!r.state->running) {
        s.SkipWithError("the start did not finish");
        return;
    }
    r.state->mode = MusicMode::spectrum;
    const Value block(tone(0.4));
    for (auto _ : s)
        r.state->_onChunk(block);
    if (r.state->sendError)
        s.SkipWithError(qPrintable(*r.state->sendError));
}
BENCHMARK(BM_BlockToPacketAlone)->Arg(1)->Arg(300)->Arg(1500)->Unit(benchmark::kMicrosecond);

void BM_BlockToPacketTogether(benchmark::State& s)
{
    Running r(true, 1);
    if (!r.state->running) {
        s.SkipWithError("the start did not finish");
        return;
    }
    const Value block(tone(0.4));
    for (auto _ : s)
        r.state->_onChunk(block);
    if (r.state->sendError)
        s.SkipWithError(qPrintable(*r.state->sendError));
}
BENCHMARK(BM_BlockToPacketTogether)->Unit(benchmark::kMicrosecond);

// The same with the page shown, so that every block also refreshes the screen.
void BM_BlockWithScreen(benchmark::State& s)
{
    app();
    test::MusicHost host;
    ui::Navigator navigator;
    navigator.resize(480, 1200);
    navigator.setRoot(new ui::Page);
    navigator.show();
    auto* page = new MusicPage(test::deviceAt(kHost), QStringLiteral("Desk"), &test::titleOf, host.appEnd());
    auto pushing = navigator.push(page);
    auto state = page->state();
    spin([&] { return state->probed; }, 10000);
    state->together = s.range(0) != 0;
    state->count = 300;
    if (state->together) {
        MusicPageState::SyncLight light;
        light.device = state->device;
        light.fxSound = {QStringLiteral("snd_flash")};
        state->syncLights = {light};
    }
    auto starting = state->_start();
    spin([&] { return state->running; });
    const Value block(tone(0.4));
    for (auto _ : s) {
        state->_onChunk(block);
        // The repaint the refresh asked for.
        QCoreApplication::processEvents();
    }
    state->_stop();
    navigator.pop(page);
}
BENCHMARK(BM_BlockWithScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From the start of a tone (paplay with a 20 ms latency) to the first audio
// sync packet whose raw volume is above 0.
void BM_ToneOnsetToPacket(benchmark::State& s)
{
    app();
    test::PulseServer pulse;
    if (!pulse.start()) {
        s.SkipWithError(qPrintable(pulse.why()));
        return;
    }
    pulse.exportToClients();
    const QString file = pulse.sine(1);
    if (file.isEmpty()) {
        s.SkipWithError("sox cannot write the tone");
        return;
    }
    QUdpSocket receiver;
    if (!receiver.bind(QHostAddress(kHost), AudioSyncSender::port)) {
        s.SkipWithError("127.0.0.3:11988 is taken");
        return;
    }
    test::HostFixture program;
    if (!program.create({}, false)) {
        s.SkipWithError("the program's window cannot start");
        return;
    }
    auto state = MusicPageState::make(test::deviceAt(kHost), program.appEnd);
    state->together = true;
    MusicPageState::SyncLight light;
    light.device = state->device;
    light.fxSound = {QStringLiteral("snd_flash")};
    state->syncLights = {light};
    auto starting = state->_start();
    spin([&] { return state->running; });

    // The raw volume of the newest packet, once one arrived after `since`.
    float lastRaw = -1;
    QElapsedTimer clock;
    clock.start();
    qint64 lastAt = 0;
    QObject::connect(&receiver, &QUdpSocket::readyRead, [&] {
        while (receiver.hasPendingDatagrams()) {
            QByteArray d(int(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(d.data(), d.size());
            if (d.size() == AudioSyncSender::packetSize) {
                std::memcpy(&lastRaw, d.constData() + 8, 4);
                lastAt = clock.elapsed();
            }
        }
    });
    std::vector<double> ms;
    for (auto _ : s) {
        // Silence first, for a few packets.
        spin([&] { return lastRaw == 0; }, 5000);
        QTest::qWait(200);
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        player.setProcessEnvironment(env);
        const qint64 t0 = clock.elapsed();
        player.start(QStringLiteral("paplay"),
                     {QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), QStringLiteral("test_sink"), file});
        spin([&] { return lastRaw > 0 && lastAt >= t0; }, 5000);
        const double took = double(clock.elapsed() - t0);
        ms.push_back(took);
        s.SetIterationTime(took / 1000.0);
        player.kill();
        player.waitForFinished();
    }
    state->_stop();
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        s.counters["p50_ms"] = ms[ms.size() / 2];
        s.counters["p95_ms"] = ms[std::min(ms.size() - 1, std::size_t(std::ceil(ms.size() * 0.95)) - 1)];
    }
}
BENCHMARK(BM_ToneOnsetToPacket)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
