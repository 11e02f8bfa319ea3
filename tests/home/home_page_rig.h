#pragma once
// A home screen at the root of a navigator for the tests of what it shows,
// over a settings file that may outlive it, with helpers that read what it
// shows (lights by kind, headers, chips, dialogs, messages) and places to put
// into its store.

#include "app/core/cloud.h"
#include "app/core/cloud_light.h"
#include "app/home/home_screen.h"
#include "app/platform/settings_store.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/task.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>

namespace lumavex::test {

// A home screen at the root of a navigator, over a settings file that may
// outlive it.
struct Home : HomeWorld {
    ui::Navigator navigator;
    DeviceListPage* page = nullptr;

    explicit Home(const QString& settingsFile, QStringList hosts = {}, bool grid = true,
                  const std::function<void(Home&)>& before = {})
        : HomeWorld(settingsFile)
    {
        if (before)
            before(*this);
        settings.setBool(QStringLiteral("grid_view"), grid);
        find.hosts = std::move(hosts);
        navigator.resize(720, 760);
        page = new DeviceListPage(services());
        navigator.setRoot(page);
        navigator.show();
        QTRY_VERIFY(state()->lights()._placesLoaded);
        // Past the searching window.
        clock.advance(6s);
    }
    ~Home()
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

    // A light put straight into the list (nothing answers at its host).
    DevicePtr add(const QString& id, const QString& name, bool online = true, bool on = true)
    {
        auto d = std::make_shared<Device>(QStringLiteral("192.168.7.%1").arg(lights()._devices.size() + 10));
        d->id = id;
        d->customName = name;
        d->online = online;
        d->type = QStringLiteral("rgb");
        d->on = on;
        d->level = 200;
        d->hue = 20 * lights()._devices.size();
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

    // The headers shown: "name count" and " on", " off" or nothing for the switch.
    QStringList headers() const
    {
        QList<RoomHeader*> shown;
        for (auto* h : page->findChildren<RoomHeader*>()) {
            if (h->isVisibleTo(page))
                shown << h;
        }
        // In the order shown, top to bottom.
        std::sort(shown.begin(), shown.end(), [this](RoomHeader* a, RoomHeader* b) {
            return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
        });
        QStringList out;
        for (auto* h : shown) {
            QString text = h->look().name + QLatin1Char(' ') + QString::number(h->look().count);
            if (h->roomSwitch()->isVisibleTo(page))
                text += h->roomSwitch()->isChecked() ? QStringLiteral(" on") : QStringLiteral(" off");
            if (h->menuButton()->isVisibleTo(page))
                text += QStringLiteral(" menu");
            out << text;
        }
        return out;
    }
    RoomHeader* header(const QString& name) const
    {
        for (auto* h : page->findChildren<RoomHeader*>()) {
            if (h->isVisibleTo(page) && h->look().name == name)
                return h;
        }
        return nullptr;
    }
    QStringList titles() const
    {
        QStringList out;
        for (QWidget* w : state()->lightViews())
            out << w->property("title").toString();
        return out;
    }
    bool online(const QString& host) const
    {
        const DevicePtr d = lights()._devices.value(host);
        return d && d->online;
    }
    // The titles of the shown cards and tiles of one kind ("cloud", "wled",
    // "esp", "" for LAN lights, "*" for all), top to bottom and left to right.
    QStringList titles(const QString& kind) const
    {
        QList<QWidget*> shown;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            const bool sensor = w->objectName() == QLatin1String("sensor");
            if ((!sensor && w->objectName() != QLatin1String("light")) || !w->isVisibleTo(page))
                continue;
            const QString k = sensor ? QStringLiteral("esp") : w->property("kind").toString();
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
    // The shown card or tile with this title.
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
    ui::Modal* sheet() const
    {
        ui::Modal* m = navigator.topModal();
        return m && m->objectName() == QLatin1String("quickSheet") ? m : nullptr;
    }
    ui::Dialog* dialog() const { return qobject_cast<ui::Dialog*>(navigator.topModal()); }
    // Types into the open name dialog and confirms it.
    void answerName(const QString& text)
    {
        ui::Dialog* d = dialog();
        QVERIFY(d);
        auto* field = d->findChild<ui::TextField*>();
        QVERIFY(field);
        field->edit()->setText(text);
        QTest::keyClick(field->edit(), Qt::Key_Return);
        QTRY_VERIFY(navigator.topModal() != d);
    }
    QStringList chips(const QString& name) const
    {
        QStringList out;
        ui::Modal* s = sheet();
        if (!s)
            return out;
        for (auto* c : s->findChildren<ui::Chip*>(name)) {
            if (c->isVisibleTo(s))
                out << c->text() + (c->isSelected() ? QStringLiteral("*") : QString());
        }
        return out;
    }
    ui::Chip* chip(const QString& name, const QString& text) const
    {
        for (auto* c : sheet()->findChildren<ui::Chip*>(name)) {
            if (c->isVisibleTo(sheet()) && c->text() == text)
                return c;
        }
        return nullptr;
    }
};

// The place with rooms ("id" and name) and lights ("key" or "key>roomId").
inline PlacePtr placeWith(const QString& id, const QString& name, const QStringList& rooms, const QStringList& lights,
                          const QString& role = QStringLiteral("admin"))
{
    PlacePtr p = place(id, name, {}, role);
    for (const QString& r : rooms)
        p->rooms.push_back(std::make_shared<Room>(r.section(QLatin1Char('='), 0, 0), r.section(QLatin1Char('='), 1)));
    for (const QString& l : lights) {
        Spot spot;
        if (l.contains(QLatin1Char('>')))
            spot.room = l.section(QLatin1Char('>'), 1);
        p->lights.put(l.section(QLatin1Char('>'), 0, 0), spot);
    }
    return p;
}

// Signs the home screen's cloud session in before it starts (with an
// access token, so that nothing is renewed): `Home home(file, {}, true, signIn)`.
inline void signIn(Home& home)
{
    home.secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
    home.secrets.values.insert(QStringLiteral("email"), QStringLiteral("ann@example.com"));
    run(home.cloud.load());
    home.cloud.access = QStringLiteral("tok");
    home.cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
}

// The cloud lights of one device of the service, as the cloud lists them.
inline std::vector<CloudLight> cloudLights(const char* device)
{
    return CloudLight::expand({CloudLight(jsonOf(device))});
}

// A button of the open dialog by its text.
inline ui::Button* dialogButton(ui::Dialog* dialog, const QString& text)
{
    if (!dialog)
        return nullptr;
    for (auto* b : dialog->findChildren<ui::Button*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace lumavex::test
