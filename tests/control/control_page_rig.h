#pragma once
// What a control page needs around it in a test: a settings file in a
// temporary folder, the colour memory on it, a cloud over an in-memory
// secret store and a driven clock, and a page made on them for a light.
// The memory is left unloaded: loading it is the page's own work.

#include "app/control/color_memory.h"
#include "app/control/control_page.h"
#include "app/core/cloud.h"
#include "app/platform/settings_store.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/manual_clock.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lumavex::test {

struct ControlPageRig {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ColorMemory memory{settings};
    MemorySecretStore secrets;
    Cloud cloud{secrets};
    ManualClock clock;

    // A page titled "Desk" for light `light` of the controller at `host`,
    // through the cloud when `remoteId` is given.
    ControlPage* newPage(const QString& host, int light = 0, std::optional<QString> remoteId = std::nullopt)
    {
        auto device = std::make_shared<Device>(host, light);
        return new ControlPage(device, {}, QStringLiteral("Desk"), std::move(remoteId), std::nullopt,
                               ControlServices{&cloud, &clock, &memory});
    }
};

} // namespace lumavex::test
