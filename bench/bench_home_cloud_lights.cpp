// One redraw of the home screen whose lights all come from the cloud: 64
// lights of one controller (the most the app takes of one), and 16
// controllers of 4 lights each. A redraw runs at every refresh (15 s) and
// after every action, on the UI thread: it should stay well within a frame
// (aim: 10 ms for 64 lights) and grow in step with the number of lights.
// The same with 16 and 32 lights of one controller shows how it grows.

#include "app/core/cloud.h"
#include "app/core/cloud_light.h"
#include "app/home/home_screen.h"
#include "app/platform/secret_store.h"
#include "app/platform/settings_store.h"
#include "app/shared/json.h"
#include "app/ui/navigator.h"
#include "tests/home/home_test_gear.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace lumavex;

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_home_cloud_lights";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// One controller of `lights` lights as the cloud lists it, with the state
// and the information a controller relays (each light with a few values).
Json cloudController(int n, int lights)
{
    Json state = Json::object();
    state["on"] = true;
    state["level"] = 200;
    state["type"] = "rgb";
    state["mode"] = "hs";
    Json info = Json::object();
    info["mac"] = "aa:bb:cc:dd:ee:ff";
    info["product"] = "LED Controller";
    info["fw"] = "2.4.1";
    Json stateLights = Json::array();
    Json infoLights = Json::array();
    for (int i = 0; i < lights; ++i) {
        Json light = Json::object();
        light["on"] = i % 2 == 0;
        light["level"] = 10 + i;
        light["type"] = "rgb";
        light["mode"] = "hs";
        light["hue"] = (i * 7) % 255;
        light["sat"] = 200;
        light["mireds"] = 250;
        light["fx"] = "none";
        stateLights.push_back(std::move(light));
        Json about = Json::object();
        about["name"] = "Light " + std::to_string(i + 1);
        about["leds"] = 60;
        about["pin"] = i;
        infoLights.push_back(std::move(about));
    }
    state["lights"] = std::move(stateLights);
    info["lights"] = std::move(infoLights);
    Json device = Json::object();
    device["id"] = "rv-" + std::to_string(100000000000 + n);
    device["name"] = "Strip " + std::to_string(n);
    device["online"] = true;
    device["fw"] = "2.4.1";
    device["state"] = std::move(state);
    device["info"] = std::move(info);
    return device;
}

// Holds nothing: the screen stays signed out, and its cloud lights are put
// in by hand.
struct NoSecrets : SecretStore {
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> delete_(QString) override { co_return; }
};

// A home screen over a world of its own, with `controllers` cloud
// controllers of `lights` lights each and nothing on the LAN.
struct CloudHome {
    // The application before any widget.
    struct AppFirst {
        AppFirst() { app(); }
    } appFirst;
    QTemporaryDir folder;
    SettingsStore settings{folder.filePath(QStringLiteral("settings.json"))};
    NoSecrets secrets;
    Cloud cloud{secrets};
    test::ManualClock clock;
    test::FakeFind find;
    test::FakeListen listen;
    ui::Navigator navigator;
    DeviceListPage* page = nullptr;

    CloudHome(int controllers, int lights, bool grid)
    {
        settings.setBool(QStringLiteral("grid_view"), grid);
        HomeServices services;
        services.settings = &settings;
        services.cloud = &cloud;
        services.places = std::make_shared<Places>(settings, cloud);
        services.updates = std::make_shared<test::FakeUpdates>();
        services.clock = &clock;
        services.find = [this](HomeServices::Found f) { return find.run(std::move(f)); };
        services.listen = [this](HomeServices::Found f) { return listen.run(std::move(f)); };
        services.browse = &test::noBrowse;
        navigator.resize(720, 760);
        page = new DeviceListPage(services);
        navigator.setRoot(page);
        navigator.show();
        std::vector<CloudLight> listed;
        for (int c = 0; c < controllers; ++c)
            listed.emplace_back(cloudController(c, lights));
        page->state()->lights()._cloudLights = CloudLight::expand(listed);
        page->state()->build();
        QCoreApplication::processEvents();
    }
    ~CloudHome()
    {
        KnownLights::all = {};
        QCoreApplication::processEvents();
    }
};

void redraw(benchmark::State& state, int controllers, int lights, bool grid)
{
    CloudHome home(controllers, lights, grid);
    for (auto _ : state)
        home.page->state()->build();
    state.counters["lights"] = double(home.page->state()->lights()._cloudLights.size());
}

void oneControllerOf64Cards(benchmark::State& s)
{
    redraw(s, 1, 64, true);
}
void oneControllerOf64Tiles(benchmark::State& s)
{
    redraw(s, 1, 64, false);
}
void sixteenControllersOf4Cards(benchmark::State& s)
{
    redraw(s, 16, 4, true);
}
void sixteenControllersOf4Tiles(benchmark::State& s)
{
    redraw(s, 16, 4, false);
}
void oneControllerOf16Cards(benchmark::State& s)
{
    redraw(s, 1, 16, true);
}
void oneControllerOf32Cards(benchmark::State& s)
{
    redraw(s, 1, 32, true);
}

} // namespace

BENCHMARK(oneControllerOf64Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(oneControllerOf64Tiles)->Unit(benchmark::kMillisecond);
BENCHMARK(sixteenControllersOf4Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(sixteenControllersOf4Tiles)->Unit(benchmark::kMillisecond);
BENCHMARK(oneControllerOf16Cards)->Unit(benchmark::kMillisecond);
BENCHMARK(oneControllerOf32Cards)->Unit(benchmark::kMillisecond);
