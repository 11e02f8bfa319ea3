#pragma once
// What a control page needs around it in a test: a settings file in a
// temporary folder, the colour memory on it, a cloud over an in-memory
// secret store and a driven clock, and a page made on them for a light.
// The memory is left unloaded: loading it is the page's own work.

#include "app/control/color_memory.h"
#include "app/control/control_page.h"
#include "app/core/cloud.h"
#include "app/platform/settings_store.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/manual_clock.h"
#include "tests/support/requests.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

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

    // What a page asked ends before the settings and the cloud session it
    // used do (see waitForRequests).
    ~ControlPageRig() { waitForRequests(); }

    // A page titled "Desk" for light `light` of the controller at `host`,
    // through the cloud when `remoteId` is given.
    ControlPage* newPage(const QString& host, int light = 0, std::optional<QString> remoteId = std::nullopt)
    {
        auto device = std::make_shared<Device>(host, light);
        return new ControlPage(device, {}, QStringLiteral("Desk"), std::move(remoteId), std::nullopt,
                               ControlServices{&cloud, &clock, &memory});
    }
};

// The rig with a navigator on the screen that the page is pushed on. The
// navigator goes first, so that nothing it holds (a snack bar's Undo)
// outlives the memory. Closing dismisses what is open over the pages and
// pops every page, so that none is left behind.
struct ControlPageScreen : ControlPageRig {
    ui::Navigator nav;
    QPointer<ControlPage> page;
    std::optional<QCoro::Task<QVariant>> pushed;

    explicit ControlPageScreen(int width = 480, int height = 1000)
    {
        memory.load();
        nav.setRoot(new ui::Page);
        nav.resize(width, height);
        nav.show();
    }
    ~ControlPageScreen()
    {
        close();
        QTest::qWait(50);
    }
    ControlPageState* open(const QString& host, int light = 0, std::optional<QString> remoteId = std::nullopt)
    {
        page = newPage(host, light, std::move(remoteId));
        pushed.emplace(nav.push(page));
        return page->state();
    }
    void close()
    {
        while (ui::Modal* m = nav.topModal())
            m->dismiss();
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace lumavex::test
