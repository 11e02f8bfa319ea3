// Screen sync from a change on the screen to the datagram: the program's
// window on the real application library and the real X11 capture on a
// private Xvfb, a fullscreen window flipped between two colours, and the
// controller (127.0.0.1:80, realtime port 21324) in a network namespace of
// the benchmark's own. Reports the median and the 95th percentile of 50
// flips in milliseconds.

#include "app/platform/settings_store.h"
#include "tests/host/host_fixture.h"
#include "tests/support/fixture_server.h"
#include "tests/support/xvfb_server.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace lumavex;
using namespace lumavex::test;

namespace {

constexpr int kFlips = 50;

// The first LED's colour of a datagram, or none.
std::optional<QByteArray> firstLed(QUdpSocket& udp)
{
    std::optional<QByteArray> out;
    while (udp.hasPendingDatagrams()) {
        QByteArray d(udp.pendingDatagramSize(), '\0');
        udp.readDatagram(d.data(), d.size());
        if (d.size() >= 5 && d[0] == 2)
            out = d.mid(2, 3);
    }
    return out;
}

bool waitFor(QUdpSocket& udp, const QByteArray& led, int ms, double* tookMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (firstLed(udp) == led) {
            if (tookMs)
                *tookMs = double(t.nsecsElapsed()) / 1e6;
            return true;
        }
    }
    return false;
}

void BM_FlipToPacket(benchmark::State& state)
{
    FixtureServer controller;
    QUdpSocket udp;
    if (!controller.listen(80) || !udp.bind(QHostAddress::LocalHost, 21324)) {
        state.SkipWithError("ports 80 and 21324 need a network namespace of the benchmark's own (root)");
        return;
    }
    controller.on("GET", "/json/info", FixtureReply::json(R"({"leds":{"count":60}})"));
    controller.on("POST", "/json/state", FixtureReply::json("{}"));
    X11Painter painter(qEnvironmentVariable("DISPLAY"));
    if (!painter.ok()) {
        state.SkipWithError("no X display");
        return;
    }
    painter.fill(0, 0, painter.width(), painter.height(), 0x000000);
    painter.sync();

    HostFixture f;
    if (!f.create({QStringLiteral("--tray")}, false, QStringLiteral(TEST_APP_MODULE))) {
        state.SkipWithError("the program's window did not start");
        return;
    }
    const QByteArray black(3, '\0'), white(3, '\xff');
    if (!waitFor(udp, black, 20000, nullptr)) {
        state.SkipWithError("screen sync did not start");
        return;
    }
    std::vector<double> took;
    for (auto _ : state) {
        for (int i = 0; i < kFlips; ++i) {
            const bool toWhite = i % 2 == 0;
            painter.fill(0, 0, painter.width(), painter.height(), toWhite ? 0xffffff : 0x000000);
            painter.sync();
            double ms = 0;
            if (!waitFor(udp, toWhite ? white : black, 3000, &ms)) {
                state.SkipWithError("a flip reached no packet within 3 s");
                return;
            }
            took.push_back(ms);
        }
    }
    std::sort(took.begin(), took.end());
    state.counters["p50_ms"] = took[took.size() / 2];
    state.counters["p95_ms"] = took[std::min(took.size() - 1, took.size() * 95 / 100)];
    f.window->BeginQuit(f.window->WindowHandle());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && controller.requestsTo("/json/state").isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
BENCHMARK(BM_FlipToPacket)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Ports 80 and 21324 are free only in a network namespace of our own:
    // run again inside one where that can be made.
    if (!qEnvironmentVariableIsSet("LUMAVEX_PRIVATE_NET") && ::getuid() == 0) {
        ::setenv("LUMAVEX_PRIVATE_NET", "1", 1);
        std::vector<char*> args{const_cast<char*>("unshare"),
                                const_cast<char*>("-n"),
                                const_cast<char*>("sh"),
                                const_cast<char*>("-c"),
                                const_cast<char*>("ip link set lo up 2>/dev/null; exec \"$@\""),
                                const_cast<char*>("sh")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        // Without unshare the benchmark runs here and skips.
    }
    XvfbServer xvfb;
    if (xvfb.start(1280, 720))
        qputenv("DISPLAY", xvfb.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString folder = home.filePath(QStringLiteral("data/Lumavex/LUMAVEX"));
    QDir().mkpath(folder);
    {
        SettingsStore store(folder + QStringLiteral("/settings.json"));
        store.setString(QStringLiteral("screen_auto_host"), QStringLiteral("127.0.0.1"));
        store.setDouble(QStringLiteral("screen_smooth_ms"), 0);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
