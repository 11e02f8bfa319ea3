// What one controller's long lists cost the screens that show them, read as
// the app reads them: the home screen's refresh cycle and redraw with a
// controller that reports a number of WLED peers (each asked for its state),
// a light's control page opened on a controller with a number of scenes, and
// the effect tab built with 16 user effects whose recipes stack palette
// layers over a long palette. Each should stay within 100 ms for as many
// entries as the app takes (64 peers, 64 scenes, 16 effects), and a longer
// list should cost no more than that.

#include "app/control/control_page.h"
#include "app/control/effect_tab.h"
#include "app/home/home_screen.h"
#include "app/shared/json.h"
#include "tests/control/control_page_rig.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>

using namespace lumavex;
using namespace std::chrono_literals;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_controller_lists";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Runs the event loop until `done`, at most 20 s; whether it came.
template<typename F>
bool runUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One refresh cycle of the home screen, from its tick until the WLED peers
// it read are drawn, with a controller that reports `peers` of them.
void homeScreenPeers(benchmark::State& state)
{
    app();
    const int peers = int(state.range(0));
    test::FakeController controller;
    controller.identify(QStringLiteral("aa:bb:cc:00:00:01"), QStringLiteral("First"));
    test::FixtureServer wled;
    wled.listen();
    wled.on("GET", "/json/state", test::FixtureReply::json(R"({"on":true,"bri":128,"seg":[{"col":[[255,0,0]]}]})"));
    for (int i = 0; i < peers; ++i)
        controller.peers.push_back(Json{{"ip", wled.host().toStdString()}, {"kind", "wled"}});
    QTemporaryDir folder;
    test::Home home(folder.filePath(QStringLiteral("settings.json")), {controller.host()}, false);
    if (!runUntil([&] { return home.lights()._devices.value(controller.host())->online; })) {
        state.SkipWithError("the controller did not answer");
        return;
    }
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto before = home.lights()._wled;
        const auto start = std::chrono::steady_clock::now();
        home.clock.advance(15s);
        // Done once the cycle has put in a new list and the screen has drawn it.
        if (!runUntil([&] { return !home.lights()._wled.empty() && home.lights()._wled != before; })) {
            state.SkipWithError("the peers did not come");
            return;
        }
        home.state()->build();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        shown = home.lights()._wled.size();
    }
    state.counters["shown"] = double(shown);
}

// A scenes answer of `n` scenes.
QByteArray scenesAnswer(int n)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"id", i + 1}, {"name", "Scene " + std::to_string(i + 1)}});
    return QByteArray::fromStdString(json::dump(Json{{"scenes", std::move(list)}}));
}

// A light's control page, from its opening until its scenes card shows the
// scenes of a controller that has `scenes` of them.
void controlPageScenes(benchmark::State& state)
{
    app();
    const int scenes = int(state.range(0));
    test::FakeController controller;
    controller.identify(QStringLiteral("aa:bb:cc:00:00:02"), QStringLiteral("Desk"));
    controller.answer("/api/scenes", scenesAnswer(scenes));
    const int expected = std::min(scenes, int(Extras::kMaxScenes));
    qsizetype shown = 0;
    for (auto _ : state) {
        test::ControlPageScreen screen;
        const auto start = std::chrono::steady_clock::now();
        screen.open(controller.host());
        const auto tiles = [&] {
            return screen.page ? screen.page->findChildren<QWidget*>(QStringLiteral("sceneTile")).size() : 0;
        };
        if (!runUntil([&] { return tiles() >= expected; })) {
            state.SkipWithError("the scenes did not come");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        shown = tiles();
        screen.close();
    }
    state.counters["shown"] = double(shown);
}

// A user-effect list of 16 effects, each recipe `layers` palette layers over
// a palette of `colours` colours.
Json userFxAnswer(int layers, int colours)
{
    Json effects = Json::array();
    for (int e = 0; e < 16; ++e) {
        Json palette = Json::array();
        for (int c = 0; c < colours; ++c)
            palette.push_back(c % 2 ? "#ff8000" : "#2060ff");
        Json stack = Json::array();
        for (int l = 0; l < layers; ++l)
            stack.push_back(Json{{"type", "wave"}, {"color", "palette"}});
        effects.push_back(Json{{"id", e + 1},
                               {"name", "Effect " + std::to_string(e + 1)},
                               {"recipe", Json{{"palette", std::move(palette)}, {"layers", std::move(stack)}}}});
    }
    return Json{{"supported", true}, {"effects", std::move(effects)}};
}

// The effect panel of a control page built with those 16 effects.
void effectTab(benchmark::State& state)
{
    app();
    test::FakeController controller(R"({"type":"rgb","on":true,"level":127,"mode":"fx","fx":"u1",)"
                                    R"("fx_list":["none","rainbow"],"pal_list":"ocean"})");
    controller.identify(QStringLiteral("aa:bb:cc:00:00:03"), QStringLiteral("Strip"));
    test::ControlPageScreen screen;
    ControlPageState* s = screen.open(controller.host());
    if (!runUntil([&] { return s->failed || s->state.has_value(); }) || !s->state) {
        state.SkipWithError("the light did not answer");
        return;
    }
    s->extras().userFx = std::make_shared<Json>(userFxAnswer(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto tab = std::make_unique<EffectTab>(screen.page, s);
        tab->_effectPanel(*s->state);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

BENCHMARK(homeScreenPeers)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(controlPageScenes)->Arg(64)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
// 16 plain effects; 16 of 200 palette layers over 2,000 colours each.
BENCHMARK(effectTab)->Args({1, 8})->Args({200, 2000})->UseManualTime()->Unit(benchmark::kMillisecond);
