#pragma once
// What the home screen and its lights model reach, played by the test: a
// settings file, an in-memory secret store and the cloud session over it, a
// clock the test moves, the multicast search and listener, the places store,
// and the services that hand them on.

#include "app/core/cloud.h"
#include "app/home/home_services.h"
#include "app/platform/settings_store.h"
#include "tests/home/home_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/requests.h"

#include <QTemporaryDir>

#include <memory>

namespace lumavex::test {

struct HomeWorld {
    QString file;
    SettingsStore settings{file};
    MemorySecretStore secrets;
    Cloud cloud{secrets};
    ManualClock clock;
    FakeFind find;
    FakeListen listen;
    std::shared_ptr<Places> places = std::make_shared<Places>(settings, cloud);
    // Offers nothing unless the test says; it records what the screen asks.
    std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();

    explicit HomeWorld(const QString& settingsFile) : file(settingsFile) {}
    // What a screen or the lights model asked ends before the world it used
    // does: an answer read later, in the next test, would land in a store
    // that is gone.
    ~HomeWorld() { waitForRequests(); }
    HomeWorld(const HomeWorld&) = delete;
    HomeWorld& operator=(const HomeWorld&) = delete;

    // The services over all of the above.
    HomeServices services()
    {
        HomeServices s;
        s.settings = &settings;
        s.cloud = &cloud;
        s.places = places;
        s.updates = updates;
        s.clock = &clock;
        s.find = [this](HomeServices::Found f) { return find.run(std::move(f)); };
        s.listen = [this](HomeServices::Found f) { return listen.run(std::move(f)); };
        s.browse = &noBrowse;
        s.links = linksOf();
        return s;
    }
};

// The same over a settings file in a folder of its own, gone with it.
struct TempSettingsFolder {
    QTemporaryDir folder;
};
struct FreshHomeWorld : TempSettingsFolder, HomeWorld {
    FreshHomeWorld() : HomeWorld(folder.filePath(QStringLiteral("settings.json"))) {}
};

} // namespace lumavex::test
