#pragma once
// A home screen at the root of a navigator for a test: over a settings file
// of the test's own, the real cloud client (signed in with a token when
// asked, for a fake cloud the test has started), the manual clock and the
// stand-ins of tests/home/home_test_gear.h. Controllers are real HTTP
// fixtures or lights put straight into the list.

#include "app/core/cloud.h"
#include "app/core/cloud_light.h"
#include "app/home/home_screen.h"
#include "app/platform/settings_store.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"
#include "tests/home/home_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/task.h"

#include <QDateTime>
#include <QTest>

#include <algorithm>

namespace lumavex::test {

struct HomeRig {
    QString file;
    SettingsStore settings{file};
    MemorySecretStore secrets;
    Cloud cloud{secrets};
    ManualClock clock;
    FakeFind find;
    FakeListen listen;
    std::shared_ptr<Places> places = std::make_shared<Places>(settings, cloud);
    ui::Navigator navigator;
    DeviceListPage* page = nullptr;

    // `signedIn`: the cloud holds a token that lasts an hour (start the fake
    // cloud first).
    explicit HomeRig(const QString& settingsFile, QStringList hosts = {}, bool grid = true, bool signedIn = false)
        : file(settingsFile)
    {
        settings.setBool(QStringLiteral("grid_view"), grid);
        if (signedIn) {
            secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
            run(cloud.load());
            cloud.access = QStringLiteral("tok");
            cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
        }
        find.hosts = std::move(hosts);
        HomeServices s;
        s.settings = &settings;
        s.cloud = &cloud;
        s.places = places;
        s.updates = std::make_shared<FakeUpdates>();
        s.clock = &clock;
        s.find = [this](HomeServices::Found f) { return find.run(std::move(f)); };
        s.listen = [this](HomeServices::Found f) { return listen.run(std::move(f)); };
        s.browse = &noBrowse;
        navigator.resize(720, 760);
        page = new DeviceListPage(s);
        navigator.setRoot(page);
        navigator.show();
        QTRY_VERIFY_WITH_TIMEOUT(state()->lights()._placesLoaded, 20000);
        // Past the searching window.
        clock.advance(6s);
    }
    ~HomeRig()
    {
        while (ui::Modal* m = navigator.topModal())
            m->dismiss();
        while (navigator.depth() > 1)
            navigator.pop(navigator.top());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        KnownLights::all = {};
        QTest::qWait(50);
    }

    DeviceListPageState* state() const { return page->state(); }
    HomeLights& lights() const { return state()->lights(); }
    bool online(const QString& host) const
    {
        const DevicePtr d = lights()._devices.value(host);
        return d && d->online;
    }

    // A light put straight into the list (nothing answers at its host).
    DevicePtr add(const QString& id, const QString& name, bool online = true, bool on = true)
    {
        auto d = std::make_shared<Device>(QStringLiteral("192.168.7.%1").arg(lights()._devices.size() + 10));
        if (!id.isEmpty())
            d->id = id;
        d->customName = name;
        d->online = online;
        d->type = QStringLiteral("rgb");
        d->on = on;
        d->level = 200;
        d->hue = 20 * int(lights()._devices.size());
        d->sat = 200;
        d->mode = QStringLiteral("hs");
        lights()._devices.insert(d->host, d);
        return d;
    }
    void show()
    {
        state()->build();
        QCoreApplication::processEvents();
    }
    // The titles of the widgets of one kind ("cloud", "wled", "esp", "" for
    // LAN lights) that are shown, top to bottom and left to right.
    QStringList titles(const QString& kind = QStringLiteral("*")) const
    {
        QList<QWidget*> shown;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool light = w->objectName() == QLatin1String("light") || w->objectName() == QLatin1String("sensor");
            if (!light || !w->isVisibleTo(page))
                continue;
            const QString k =
                w->objectName() == QLatin1String("sensor") ? QStringLiteral("esp") : w->property("kind").toString();
            if (kind == QLatin1String("*") || k == kind)
                shown << w;
        }
        std::sort(shown.begin(), shown.end(), [this](QWidget* a, QWidget* b) {
            const QPoint pa = a->mapTo(page, QPoint());
            const QPoint pb = b->mapTo(page, QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList out;
        for (QWidget* w : shown)
            out << w->property("title").toString();
        return out;
    }
    // The shown widget of a kind with this title.
    template<typename W = QWidget>
    W* view(const QString& title) const
    {
        for (W* w : page->findChildren<W*>()) {
            if (w->isVisibleTo(page) && w->property("title").toString() == title)
                return w;
        }
        return nullptr;
    }
    // The text of the snack bar shown last, or "".
    QString message() const
    {
        const QList<ui::SnackBar*> bars = navigator.findChildren<ui::SnackBar*>();
        for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
            if ((*it)->isVisible())
                return (*it)->text();
        }
        return {};
    }
};

// The cloud lights of one device of the service, as the cloud lists them.
inline std::vector<CloudLight> cloudLights(const char* device)
{
    return CloudLight::expand({CloudLight(jsonOf(device))});
}

} // namespace lumavex::test
