// What the home screen's LAN lights do: the switch and its failures, the
// quick sheet (its own switch and level, one set on release, Remove and
// Open), taps and long presses, removing a manual controller, the pages the
// screen opens, and the guarded action and yes/no dialog. Controllers are
// real HTTP fixture servers on 127.0.0.1.

#include "app/control/color_memory.h"
#include "app/control/control_page.h"
#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/home/led_app.h"
#include "app/platform/settings_store.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/slider.h"
#include "app/ui/snack_bar.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/pictures.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;
using test::closedHost;
using test::FixtureReply;

namespace {

// A controller whose set endpoint takes the change into its state, or
// refuses it with the status the test picks.
struct Controller : test::FakeController {
    Controller(const QString& mac, const QString& name) { identify(mac, name); }
};

// A home screen at the root of a navigator.
struct Home : test::FreshHomeWorld {
    // Built from the settings of the base world, which C++ constructs before this member.
    // Destruction runs the other way round: the navigator goes first, then this memory, then the
    // base with the services, so nothing the page was given ends before the navigator does.
    ColorMemory memory{settings};
    ui::Navigator navigator;
    DeviceListPage* page = nullptr;

    // Fills the settings and the hosts to be found before the page is made, so that the page can't
    // start from older values. Without arguments it is a home screen that finds no controller and
    // has none added by hand.
    explicit Home(QStringList hosts = {}, bool grid = false, QStringList manual = {})
    {
        settings.setBool(QStringLiteral("grid_view"), grid);
        // An empty list leaves the key unset instead of storing an empty value; stored() reads
        // both as an empty list.
        if (!manual.isEmpty())
            settings.setStringList(QStringLiteral("manual_hosts"), manual);
        find.hosts = std::move(hosts);
        HomeServices s = services();
        // The colour memory is this struct's own member, so it has to be put in before the
        // services go to the page.
        s.memory = &memory;
        navigator.resize(720, 760);
        page = new DeviceListPage(s);
        navigator.setRoot(page);
        navigator.show();
    }
    // Takes the screen down from the top: modals first, then the pages above the root, then a
    // short turn of the event loop for work still under way.
    ~Home()
    {
        // The loop itself gives the event loop no time, so it ends only because dismiss() takes
        // the modal off the top before it returns. The same holds for pop() and the depth below.
        while (ui::Modal* m = navigator.topModal())
            m->dismiss();
        while (navigator.depth() > 1)
            navigator.pop(navigator.top());
        // This function is static and outlives the world. Left in place, it could be called by a
        // later test after the page it asks has gone.
        KnownLights::all = {};
        // Let what is under way end before the services go.
        QTest::qWait(50);
    }

    DeviceListPageState* state() const { return page->state(); }
    // False for a host not found yet as well as for one that is offline, so a test may poll it
    // from the moment the screen is made.
    bool online(const QString& host) const
    {
        const DevicePtr d = state()->lights()._devices.value(host);
        return d && d->online;
    }
    // The light's tile or card, as shown now.
    QWidget* light(const QString& title) const
    {
        // The name "light" is shared by tiles and cards, and the title property tells them apart.
        // Views hidden within the page are passed over, so a light that is no longer shown counts
        // as absent and gives null.
        for (auto* w : page->findChildren<QWidget*>(QStringLiteral("light"))) {
            if (w->isVisibleTo(page) && w->property("title").toString() == title)
                return w;
        }
        return nullptr;
    }
    ui::Switch* tileSwitch(const QString& title) const
    {
        // Looked up anew at each call, because a rebuilt list may hold other widgets. Tests that
        // wait ask again each time instead of keeping the pointer.
        QWidget* tile = light(title);
        return tile ? tile->findChild<ui::Switch*>() : nullptr;
    }
    // In the order shown.
    QStringList titles() const
    {
        QStringList out;
        for (QWidget* w : state()->lightViews())
            out << w->property("title").toString();
        return out;
    }
    ui::Modal* sheet() const
    {
        // Looks at the topmost modal only: a quick sheet that lies under a dialog gives null here,
        // and so does any other modal.
        ui::Modal* m = navigator.topModal();
        return m && m->objectName() == QLatin1String("quickSheet") ? m : nullptr;
    }
    ui::Dialog* dialog() const { return qobject_cast<ui::Dialog*>(navigator.topModal()); }
    QStringList stored() const
    {
        return settings.getStringList(QStringLiteral("manual_hosts")).value_or(QStringList());
    }
};

// Finds a button by the exact text it shows, so callers depend on the en-US texts started in
// initTestCase. Buttons hidden within the given widget don't count.
ui::Button* buttonOf(QWidget* in, const QString& text)
{
    for (auto* b : in->findChildren<ui::Button*>()) {
        if (b->text() == text && b->isVisibleTo(in))
            return b;
    }
    return nullptr;
}

// Sends one left-button event straight to the widget, at half its height and at x in the widget's
// own coordinates. The buttons argument is what is still held after the event: the left button for
// a press or a drag, none for a release. sendEvent returns only when the widget has handled it.
void mouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF at(x, w->height() / 2.0);
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Stands in for a long press by sending the context menu event at once, so no test has to wait out
// a press time.
void holdDown(QWidget* w)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Each test builds its own Home and drives it through real widgets, then compares three things:
// what the screen shows, what its Device objects hold, and what the fixture server was asked.
// Where an answer has to arrive, the test polls; where nothing may happen, it waits a fixed time
// and then looks.
class TestHomeActions : public QObject {
    Q_OBJECT

    QList<ui::haptics::Kind> felt;

private slots:
    void initTestCase()
    {
        // With no blend, a change of scheme is complete at once, so the pictures don't catch
        // colours half way.
        ui::timing::themeChange = 0ms;
        lumavex::startLocale({QStringLiteral("en-US")});
        // The observer is global and keeps a pointer to this object, so cleanupTestCase has to
        // take it away before the object ends.
        ui::haptics::setObserver([this](ui::haptics::Kind k) { felt << k; });
    }
    void cleanupTestCase() { ui::haptics::setObserver(nullptr); }
    // Runs before each data row, so a row sees only the haptics it caused itself.
    void init() { felt.clear(); }

    // A switch the controller refuses (or never answers) shows the new state
    // at once, then what a refresh of the controller reports; no message.
    void failedSwitch_data()
    {
        // The index counts from zero: 0 is the controller itself, here with a single light, and 1
        // is the second of two lights, the one named Shelf.
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("status");
        QTest::newRow("controller, 500") << 0 << 500;
        QTest::newRow("further light, 500") << 1 << 500;
        QTest::newRow("controller, 503") << 0 << 503;
    }
    void failedSwitch()
    {
        QFETCH(int, light);
        QFETCH(int, status);
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:51"), QStringLiteral("Lamp"));
        if (light > 0)
            c.setLights({QStringLiteral("Desk"), QStringLiteral("Shelf")});
        Home home({c.host()});
        const QString title = light > 0 ? QStringLiteral("Lamp · Shelf") : QStringLiteral("Lamp");
        QTRY_VERIFY(home.tileSwitch(title) && home.tileSwitch(title)->isChecked());

        // Set only once the light is shown as on. The refusal then meets the click alone, and the
        // delay holds the answer back long enough for the switch to be seen off; an instant
        // refusal could turn it on again before the check.
        c.setStatus = status;
        c.setDelayMs = 400;
        // Read before the click, so that a higher count later proves a refresh that came after it.
        const int asked = c.gets("/api/info");
        home.tileSwitch(title)->click();
        // Shown at once, before the controller has answered.
        QTRY_VERIFY(home.tileSwitch(title) && !home.tileSwitch(title)->isChecked());
        // The request may still be on its way, so none or one is right here. The exact count
        // follows once the refresh has been seen.
        QVERIFY(c.sets().size() <= 1);
        QTRY_VERIFY(c.gets("/api/info") > asked);
        // Still one after the refresh: a refused change is not sent again.
        QCOMPARE(c.sets().size(), 1);
        // Only a further light is named in the query. Index 1 gives "on=0&light=1", while the
        // controller itself gives plain "on=0".
        QCOMPARE(c.sets().front(), light > 0 ? QByteArray("on=0&light=1") : QByteArray("on=0"));
        // The fixture refused the change and so still holds "on"; the refresh brings that back to
        // the switch.
        QTRY_VERIFY(home.tileSwitch(title) && home.tileSwitch(title)->isChecked());
        QVERIFY(!ui::SnackBar::current(home.page));
    }

    // A patch of a further light goes into its controller's entry, so that
    // the next follow keeps it; a light past the controller's list, and the
    // controller itself, change only the device.
    void patch_data()
    {
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("entryChanges");
        // With three entries listed, light 1 writes entry 1 and light 2 writes entry 2. With two
        // entries, light 2 still exists because the count says 3, but there is no entry 2 to
        // write.
        QTest::newRow("listed further light") << 1 << 3 << true;
        QTest::newRow("last listed light") << 2 << 3 << true;
        QTest::newRow("past the list") << 2 << 2 << false;
        QTest::newRow("controller") << 0 << 3 << false;
    }
    void patch()
    {
        QFETCH(int, light);
        QFETCH(int, listed);
        QFETCH(bool, entryChanges);
        // No hosts are given, so the only controller is the one made by hand below, and no answer
        // from a network can change it in between.
        Home home;
        DeviceListPageState* s = home.state();
        auto controller = std::make_shared<Device>(QStringLiteral("10.0.0.9"));
        controller->online = true;
        controller->on = true;
        controller->level = 100;
        controller->count = 3; // more lights than the list may hold
        for (int i = 0; i < listed; ++i)
            controller->lights.push_back(*json::parse(std::string_view(R"({"on":true,"level":100})")));
        s->lights()._devices.insert(controller->host, controller);
        // A copy, not a reference: it has to keep the values from before the patch for the
        // comparison below.
        const std::vector<Json> before = controller->lights;
        // With a single controller the list holds the controller first and its further lights
        // after it, so the place in the list equals the light's index. The next line checks this.
        const DevicePtr device = s->lights()._all()[std::size_t(light)];
        QCOMPARE(device->light, light);

        s->lights()._patch(device, {{QStringLiteral("level"), 50}, {QStringLiteral("on"), false}});
        QCOMPARE(device->level, std::optional<int>(50));
        QCOMPARE(device->on, std::optional<bool>(false));
        QCOMPARE(controller->lights.size(), before.size());
        // Each entry but the patched one has to stay equal to its copy. For the controller itself
        // that includes entry 0: the device goes from 100 to 50 while the entry keeps 100.
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (entryChanges && int(i) == light) {
                QCOMPARE(json::getInt(controller->lights[i], "level"), std::optional<std::int64_t>(50));
                QCOMPARE(json::getBool(controller->lights[i], "on"), std::optional<bool>(false));
            } else {
                QVERIFY(controller->lights[i] == before[i]);
            }
        }
        // Reading the lights again lets the further lights follow.
        s->lights()._all();
        // The follow copies from the entry, so 50 stays only because the patch reached the entry
        // too. Had it changed the device alone, the entry's 100 would come back here.
        if (light > 0 && entryChanges)
            QCOMPARE(device->level, std::optional<int>(50));
        // A light for which the controller lists no entry is shown as offline after the follow,
        // whatever the patch set.
        if (light > 0 && !entryChanges)
            QVERIFY(!device->online);
    }

    // The sheet's slider sends nothing while it moves and one set on
    // release; its switch sends at once. The home screen's light changes only
    // when the controller took the change; the sheet keeps what was chosen.
    void quickSheet_data()
    {
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("status");
        QTest::newRow("controller") << 0 << 200;
        QTest::newRow("further light") << 1 << 200;
        QTest::newRow("controller, refused") << 0 << 500;
        QTest::newRow("further light, refused") << 1 << 500;
    }
    void quickSheet()
    {
        QFETCH(int, light);
        QFETCH(int, status);
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:52"), QStringLiteral("Lamp"));
        if (light > 0)
            c.setLights({QStringLiteral("Desk"), QStringLiteral("Shelf")});
        Home home({c.host()});
        DeviceListPageState* s = home.state();
        QTRY_VERIFY(home.online(c.host()));
        // Reading the lights brings the further lights up to date, so that the lookup below finds
        // the shelf under its key, the host followed by "#1".
        s->lights()._all();
        const DevicePtr device =
            light > 0 ? s->lights()._subs.value(c.host() + QStringLiteral("#1")) : s->lights()._devices.value(c.host());
        QVERIFY(device);
        // Kept as a plain number, because the device is shared with the screen and its level
        // changes once the controller takes the new one.
        const int level = *device->level;
        c.setStatus = status;

        s->_quickLan(device);
        QTRY_VERIFY(home.sheet());
        ui::Modal* sheet = home.sheet();
        // Opening the sheet gives exactly one haptic; the list compare would also catch a second.
        QCOMPARE(felt, QList<ui::haptics::Kind>{ui::haptics::Kind::MediumImpact});
        auto* slider = sheet->findChild<ui::Slider*>(QStringLiteral("quickLevel"));
        auto* percent = sheet->findChild<ui::Label*>(QStringLiteral("quickPercent"));
        auto* power = sheet->findChild<ui::Switch*>(QStringLiteral("quickSwitch"));
        QVERIFY(slider && percent && power);
        QCOMPARE(sheet->findChild<ui::Label*>(QStringLiteral("quickTitle"))->text(), deviceTitle(nullptr, *device));
        QCOMPARE(int(slider->value()), level);
        QCOMPARE(percent->text(), QString::number(scales::levelPercent(level)) + QLatin1Char('%'));
        QVERIFY(power->isChecked());
        // Not added by hand: nothing to remove.
        QVERIFY(!sheet->findChild<ui::Button*>(QStringLiteral("quickRemove")));
        // positionOf() turns a level into pixels, which means little until the sheet has been laid
        // out and the slider has its width.
        QTRY_VERIFY(slider->width() > 100);

        // The press lands on the level already set, so it starts the drag without a jump. The two
        // moves then go down to 60 and up to 230, giving the slider two chances to send something
        // too early.
        mouse(slider, QEvent::MouseButtonPress, slider->positionOf(level), Qt::LeftButton);
        mouse(slider, QEvent::MouseMove, slider->positionOf(60), Qt::LeftButton);
        mouse(slider, QEvent::MouseMove, slider->positionOf(230), Qt::LeftButton);
        // Read back from the slider instead of taken as 230, since a level that went through
        // pixels may come back a little off.
        const int chosen = int(std::lround(slider->value()));
        QVERIFY(chosen > 200);
        QCOMPARE(percent->text(), QString::number(scales::levelPercent(chosen)) + QLatin1Char('%'));
        // Nothing can be polled for when nothing may be sent, so this gives an early request time
        // to reach the server.
        QTest::qWait(100);
        QVERIFY(c.sets().isEmpty());
        mouse(slider, QEvent::MouseButtonRelease, slider->positionOf(230), Qt::NoButton);
        QTRY_COMPARE(c.sets().size(), 1);
        // Setting a level also turns the light on. If the slider stands at 230, the controller
        // gets "level=230&on=1" and the shelf "level=230&on=1&light=1".
        const QByteArray query = "level=" + QByteArray::number(chosen) + "&on=1";
        QCOMPARE(c.sets().front(), light > 0 ? query + "&light=1" : query);
        // A change that was taken reaches the device after the answer, so it is polled for. A
        // refused one must leave the old level, which can only be checked after a fixed wait.
        if (status == 200) {
            QTRY_COMPARE(device->level, std::optional<int>(chosen));
        } else {
            QTest::qWait(150);
            QCOMPARE(device->level, std::optional<int>(level));
        }
        // Holds in the refused rows too: the sheet goes on showing the chosen level while the
        // device keeps the old one.
        QCOMPARE(percent->text(), QString::number(scales::levelPercent(chosen)) + QLatin1Char('%'));

        // Forgets the haptics of the opening and of the drag, so the next compare sees the switch
        // alone.
        felt.clear();
        power->click();
        QCOMPARE(felt, QList<ui::haptics::Kind>{ui::haptics::Kind::SelectionClick});
        QTRY_COMPARE(c.sets().size(), 2);
        QCOMPARE(c.sets().back(), light > 0 ? QByteArray("on=0&light=1") : QByteArray("on=0"));
        if (status == 200) {
            QTRY_COMPARE(device->on, std::optional<bool>(false));
        } else {
            QTest::qWait(150);
            QCOMPARE(device->on, std::optional<bool>(true));
        }
        QVERIFY(!power->isChecked());
        QVERIFY(!ui::SnackBar::current(home.page));

        // Closing it starts a refresh, which shows what the controller holds.
        const int asked = c.gets("/api/info");
        sheet->dismiss();
        QTRY_VERIFY(c.gets("/api/info") > asked);
        // Follows from what the fixture took. With 200 it stored "on=0", so the light ends up off;
        // with 500 it never changed, and the refresh confirms it as on.
        QTRY_COMPARE(device->on, std::optional<bool>(status != 200));
        // Still the level and the switch: closing the sheet reads from the controller but sends
        // nothing more.
        QCOMPARE(c.sets().size(), 2);
    }

    // Out-of-range levels open the sheet within 1..254, and a light without
    // a level or on state opens it at 128 and off.
    void quickSheetLimits_data()
    {
        QTest::addColumn<std::optional<int>>("level");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << std::optional<int>() << 128;
        QTest::newRow("zero") << std::optional<int>(0) << 1;
        QTest::newRow("above") << std::optional<int>(300) << 254;
    }
    void quickSheetLimits()
    {
        QFETCH(std::optional<int>, level);
        QFETCH(int, shown);
        Home home;
        // The device is handed to the sheet directly and never listed, and nothing answers at its
        // host, so the sheet can only show the values set here. Its on state is left unset on
        // purpose for the switch check below.
        auto d = std::make_shared<Device>(closedHost());
        d->online = true;
        d->level = level;
        home.state()->_quickLan(d);
        QTRY_VERIFY(home.sheet());
        QCOMPARE(int(home.sheet()->findChild<ui::Slider*>(QStringLiteral("quickLevel"))->value()), shown);
        QVERIFY(!home.sheet()->findChild<ui::Switch*>(QStringLiteral("quickSwitch"))->isChecked());
    }

    // Taps and long presses on tiles and cards.
    void gestures_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("leadsTo");
        // The same five cases run for tiles and for cards, ten rows in all. An empty last column
        // means that the gesture may open nothing.
        for (const bool grid : {false, true}) {
            const char* view = grid ? "card" : "tile";
            QTest::addRow("%s: tap, online", view) << grid << false << true << false << "control";
            QTest::addRow("%s: tap, offline", view) << grid << false << false << true << "";
            QTest::addRow("%s: hold, online", view) << grid << true << true << false << "quickSheet";
            QTest::addRow("%s: hold, offline manual", view) << grid << true << false << true << "remove";
            QTest::addRow("%s: hold, offline found", view) << grid << true << false << false << "";
        }
    }
    void gestures()
    {
        QFETCH(bool, grid);
        QFETCH(bool, hold);
        QFETCH(bool, online);
        QFETCH(bool, manual);
        QFETCH(QString, leadsTo);
        Home home({}, grid);
        auto d = std::make_shared<Device>(closedHost());
        d->customName = QStringLiteral("Porch");
        d->online = online;
        d->manual = manual;
        d->on = true;
        d->level = 100;
        // Putting a device into the map doesn't redraw anything by itself, so build() has to
        // follow before its view can be found.
        home.state()->lights()._devices.insert(d->host, d);
        home.state()->build();
        QTRY_VERIFY(home.light(QStringLiteral("Porch")));
        QWidget* w = home.light(QStringLiteral("Porch"));
        if (hold)
            holdDown(w);
        else
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, 8));
        // Gives a page or modal time to open. The rows that expect nothing need this most, since
        // they would pass too early without it.
        QTest::qWait(50);

        auto* control = qobject_cast<ControlPage*>(home.navigator.top());
        ui::Modal* modal = home.navigator.topModal();
        // Turns whatever opened into one word for the compare. A modal that no row expects gives
        // its object name, so a failure can tell what came up instead.
        QString got;
        if (control)
            got = QStringLiteral("control");
        else if (home.sheet())
            got = QStringLiteral("quickSheet");
        else if (home.dialog() && home.dialog()->titleLabel()->text() == QStringLiteral("Remove Porch?"))
            got = QStringLiteral("remove");
        else if (modal)
            got = modal->objectName();
        QCOMPARE(got, leadsTo);
        // Compares the shared pointers: the page has to hold the listed device itself, not a copy
        // with equal values.
        if (control)
            QCOMPARE(control->device, d);
    }

    // Open hands the control page this very device, its title, the other
    // online controllers and the place's id as an integer, if it is one.
    void openPage_data()
    {
        // The id has to be a whole 64-bit integer from end to end: "42" gives 42, while " 42" with
        // its blank, the local id that starts with a letter and a number above 9223372036854775807
        // give none.
        QTest::addColumn<std::optional<QString>>("placeId");
        QTest::addColumn<std::optional<std::int64_t>>("homeId");
        QTest::newRow("cloud home") << std::optional<QString>("42") << std::optional<std::int64_t>(42);
        QTest::newRow("local place") << std::optional<QString>("p1734000000000000") << std::optional<std::int64_t>();
        QTest::newRow("no place") << std::optional<QString>() << std::optional<std::int64_t>();
        QTest::newRow("blank around") << std::optional<QString>(" 42") << std::optional<std::int64_t>();
        QTest::newRow("past 64 bits") << std::optional<QString>("99999999999999999999")
                                      << std::optional<std::int64_t>();
    }
    void openPage()
    {
        QFETCH(std::optional<QString>, placeId);
        QFETCH(std::optional<std::int64_t>, homeId);
        Controller a(QStringLiteral("aa:aa:aa:aa:aa:53"), QStringLiteral("Lamp"));
        Controller b(QStringLiteral("aa:aa:aa:aa:aa:54"), QStringLiteral("Strip"));
        a.setLights({QStringLiteral("Desk"), QStringLiteral("Shelf")});
        // A manual controller that never answers. It is in the list but offline, so it must not
        // turn up among the page's other controllers.
        const QString gone = closedHost();
        Home home({a.host(), b.host()}, false, {gone});
        DeviceListPageState* s = home.state();
        // Waited for first, because a load that ended later could replace the places set below.
        QTRY_VERIFY(s->lights()._placesLoaded);
        // The shelf in the place of the row; both controllers in another
        // place, which is the one at hand and so the one shown.
        home.places->places.clear();
        // The ids are "rv-" and the mac without its colons, and a further light adds its number
        // counted from 1, so the shelf, index 1, is ".2". In the first row the page must get 42
        // from the shelf's own place, not 7 from the place of its controller.
        if (placeId)
            home.places->places = {
                test::place(*placeId, QStringLiteral("Cottage"), {"rv-aaaaaaaaaa53.2"}),
                test::place(QStringLiteral("7"), QStringLiteral("Home"), {"rv-aaaaaaaaaa53", "rv-aaaaaaaaaa54"})};
        QTRY_VERIFY(home.online(a.host()) && home.online(b.host()));
        s->lights()._all();
        const DevicePtr shelf = s->lights()._subs.value(a.host() + QStringLiteral("#1"));
        QVERIFY(shelf);

        // Through the quick sheet's Open.
        s->_quickLan(shelf);
        QTRY_VERIFY(home.sheet());
        home.sheet()->findChild<ui::Button*>(QStringLiteral("quickOpen"))->click();
        QTRY_VERIFY(qobject_cast<ControlPage*>(home.navigator.top()));
        // The sheet has to be gone by the time the page is on top, or it would cover the page.
        QVERIFY(!home.sheet());
        auto* page = qobject_cast<ControlPage*>(home.navigator.top());
        QCOMPARE(page->device, shelf);
        QCOMPARE(page->title, QStringLiteral("Lamp · Shelf"));
        // Three controllers are listed but one remains: the shelf's own is left out, and so is the
        // offline one.
        QCOMPARE(int(page->others.size()), 1);
        QCOMPARE(page->others.front(), s->lights()._devices.value(b.host()));
        QVERIFY(!page->remoteId);
        QCOMPARE(page->homeId, homeId);

        // Counted at the controller whose light was not opened, and before the pop, so the rise
        // shows that closing the page refreshes the other lights too.
        const int asked = b.gets("/api/info");
        home.navigator.pop(page);
        QTRY_VERIFY(b.gets("/api/info") > asked);
    }

    // Remove asks first, sends nothing, and drops the host from the list and
    // from manual_hosts; Cancel keeps both.
    void remove_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("offline, removed") << false << true;
        QTest::newRow("offline, cancelled") << false << false;
        QTest::newRow("online, from the sheet, removed") << true << true;
        QTest::newRow("online, from the sheet, cancelled") << true << false;
    }
    void remove()
    {
        QFETCH(bool, online);
        QFETCH(bool, confirm);
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:55"), QStringLiteral("Lamp"));
        Controller other(QStringLiteral("aa:aa:aa:aa:aa:56"), QStringLiteral("Other"));
        // A closed host stands for an offline controller. It never reported a name, so its title
        // in the list is the host itself, as chosen below.
        const QString host = online ? c.host() : closedHost();
        Home home({}, false, {other.host(), host});
        DeviceListPageState* s = home.state();
        QTRY_VERIFY(home.online(other.host()));
        if (online)
            QTRY_VERIFY(home.online(host));
        const QString title = online ? QStringLiteral("Lamp") : host;
        QTRY_VERIFY(home.light(title));

        // An online light opens the quick sheet, and Remove there leads to the question. An
        // offline one added by hand goes straight to the question. Both paths meet at the dialog.
        holdDown(home.light(title));
        if (online) {
            QTRY_VERIFY(home.sheet());
            auto* removeButton = home.sheet()->findChild<ui::Button*>(QStringLiteral("quickRemove"));
            QVERIFY(removeButton);
            QCOMPARE(removeButton->text(), QStringLiteral("Remove"));
            removeButton->click();
        }
        QTRY_VERIFY(home.dialog());
        ui::Dialog* dialog = home.dialog();
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Remove ") + title + QLatin1Char('?'));
        QCOMPARE(dialog->textLabel()->text(),
                 QStringLiteral("This only removes it from this app’s list; the device is not changed."));
        buttonOf(dialog, confirm ? QStringLiteral("Remove") : QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!home.navigator.topModal());
        // The dialog closes before the answer has been worked through, so the checks wait a
        // little, which also gives a stray request time to show up.
        QTest::qWait(100);

        if (confirm) {
            QVERIFY(!s->lights()._devices.contains(host));
            // The other host has to survive in the settings, so the removal takes out one entry
            // and doesn't clear the key.
            QCOMPARE(home.stored(), QStringList{other.host()});
            // The device leaves the map first and its view goes with a later redraw, so only the
            // view is polled for.
            QTRY_VERIFY(!home.light(title));
        } else {
            QVERIFY(s->lights()._devices.contains(host));
            QCOMPARE(home.stored(), (QStringList{other.host(), host}));
            QVERIFY(home.light(title));
        }
        QCOMPARE(home.titles().contains(QStringLiteral("Other")), true);
        // The controller got no post in either case: removing changes the app's list alone.
        QCOMPARE(c.posts(), 0);
    }

    // The guarded action: true and no message on success; on failure false
    // and the failure's text in a snack bar, never thrown on.
    void guardedAction_data()
    {
        QTest::addColumn<int>("failure"); // 0 none, 1 cloud error, 2 other error
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("success") << 0 << 0 << ""
                                 << "";
        // Code 0 shows the connection text and 429 the waiting text, whatever the message says. A
        // 403 gets its own text only if the message holds the phrase in lower case; with a capital
        // it is shown as code and message, like other cloud errors.
        QTest::newRow("no connection") << 1 << 0 << "timeout"
                                       << "Can't reach the server. Check the internet connection.";
        QTest::newRow("too many") << 1 << 429 << "slow down"
                                  << "Too many tries. Wait a minute and try again.";
        QTest::newRow("admin only") << 1 << 403 << "only an admin can move lights"
                                    << "Only an admin of this place can do that";
        QTest::newRow("phrase with other case") << 1 << 403 << "Only an admin"
                                                << "403 Only an admin";
        QTest::newRow("other cloud error") << 1 << 500 << "database down"
                                           << "500 database down";
        QTest::newRow("not a cloud error") << 2 << 0 << "disk full"
                                           << "disk full";
    }
    void guardedAction()
    {
        QFETCH(int, failure);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Home home;
        QTest::qWait(20);
        // Empty until the task has ended, which keeps "not finished yet" apart from a finished
        // false.
        std::optional<bool> result;
        const auto run = [&]() -> QCoro::Task<> {
            // The co_return makes this lambda a coroutine, so a throw doesn't leave the call
            // itself: it is kept in the task and comes out where _try awaits it, which is the path
            // under test.
            auto trying = home.state()->_try([failure, code, message]() -> QCoro::Task<> {
                if (failure == 1)
                    throw CloudError(code, message);
                if (failure == 2)
                    throw std::runtime_error(message.toStdString());
                co_return;
            });
            result = co_await std::move(trying);
        };
        // A QCoro task starts at once and goes on without its returned object, so the result may
        // be dropped here. The coroutine uses locals of this function by reference, and the
        // polling below keeps them alive until it is done.
        run();
        QTRY_VERIFY(result);
        QCOMPARE(*result, failure == 0);
        if (shown.isEmpty()) {
            QVERIFY(!ui::SnackBar::current(home.page));
        } else {
            QVERIFY(ui::SnackBar::current(home.page));
            QCOMPARE(ui::SnackBar::current(home.page)->text(), shown);
            QVERIFY(ui::SnackBar::current(home.page)->closesByItself());
        }
    }

    // The yes/no dialog is yes only through its confirm button.
    void confirmDialog_data()
    {
        // The text of the button to press; empty means that the dialog is dismissed without one.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirm") << "Delete" << true;
        QTest::newRow("cancel") << "Cancel" << false;
        QTest::newRow("dismissed") << "" << false;
    }
    void confirmDialog()
    {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        Home home;
        std::optional<bool> result;
        const auto run = [&]() -> QCoro::Task<> {
            auto asking = home.state()->_confirm(QStringLiteral("Delete Home?"), QStringLiteral("Gone for good."),
                                                 QStringLiteral("Delete"));
            result = co_await std::move(asking);
        };
        run();
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Delete Home?"));
        QCOMPARE(home.dialog()->textLabel()->text(), QStringLiteral("Gone for good."));
        if (how.isEmpty())
            home.dialog()->dismiss();
        else
            buttonOf(home.dialog(), how)->click();
        // Dismissing has to end the wait as well. Were only the buttons to answer, the coroutine
        // would hang and this would run out of time.
        QTRY_VERIFY(result);
        QCOMPARE(*result, yes);
    }

    // The account button opens the account screen; closing it loads the
    // places again and refreshes the lights. Closing the members screen
    // refreshes them.
    void otherScreens()
    {
        Controller c(QStringLiteral("aa:aa:aa:aa:aa:57"), QStringLiteral("Lamp"));
        Home home({c.host()});
        QTRY_VERIFY(home.online(c.host()));
        // Lets the first loading settle, so that what is counted and noted later comes from
        // closing the screens.
        QTest::qWait(50);

        auto* account = home.page->findChild<QAbstractButton*>(QStringLiteral("account"));
        QVERIFY(account);
        account->click();
        QTRY_COMPARE(home.navigator.depth(), 2);
        QCOMPARE(home.navigator.top()->objectName(), QStringLiteral("account"));
        // Signed in meanwhile: the places load again, now from the cloud.
        home.cloud.refresh = QStringLiteral("r1");
        // The steps are a static log. Without clearing it, a note from the first loading could
        // satisfy the check below.
        Places::steps.clear();
        int asked = c.gets("/api/info");
        home.navigator.pop(home.navigator.top());
        // The note proves two things: the places were loaded already, so this is a second load,
        // and it ran after the sign-in above had taken effect.
        QTRY_VERIFY(test::noted(QStringLiteral("list: loaded true, cloud false, signed in true")));
        home.cloud.refresh.reset();
        QTRY_VERIFY(c.gets("/api/info") > asked);

        home.state()->_openMembers(std::make_shared<Place>(QStringLiteral("7"), QStringLiteral("Home")));
        QTRY_COMPARE(home.navigator.depth(), 2);
        QCOMPARE(home.navigator.top()->objectName(), QStringLiteral("members"));
        // Taken again while the members screen is open, so refreshes left over from the account
        // screen don't count.
        asked = c.gets("/api/info");
        home.navigator.pop(home.navigator.top());
        QTRY_VERIFY(c.gets("/api/info") > asked);
    }

    // Pictures of the quick sheet in both schemes under the build folder
    // (gallery/home-quick-*.png).
    void quickSheetPicture_data() { pictures::schemes(); }
    void quickSheetPicture()
    {
        QFETCH(bool, dark);
        // Without the font the icons in the pictures would be missing, so the row is skipped
        // instead of saving pictures of little use.
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        Home home({}, true);
        auto d = std::make_shared<Device>(closedHost());
        d->customName = QStringLiteral("Kitchen");
        d->online = true;
        // Added by hand, so the sheet in the picture has its Remove button too.
        d->manual = true;
        d->type = QStringLiteral("rgb");
        d->on = true;
        d->level = 191;
        home.state()->lights()._devices.insert(d->host, d);
        home.state()->build();
        home.state()->_quickLan(d);
        QTRY_VERIFY(home.sheet());
        QTest::qWait(30);
        // Draws the whole navigator, not the sheet alone, so the picture shows the sheet lying
        // over the home screen.
        if (!pictures::save(&home.navigator, QStringLiteral("home-quick-") + scheme))
            return;
        // The theme is one object for the whole process, so the mode is set back to keep a dark
        // row from colouring the tests after it.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }

    // The empty place's button explains how a new controller is set up.
    void emptyPlaceSetsUpNew()
    {
        Home home;
        // Neither place holds a controller, so whichever is shown is empty and offers the button.
        // The list is set directly, which is why build() is called afterwards.
        home.places->places = {test::place(QStringLiteral("a"), QStringLiteral("Home")),
                               test::place(QStringLiteral("b"), QStringLiteral("Cabin"))};
        home.state()->build();
        QTRY_VERIFY(home.page->findChild<ui::Button*>(QStringLiteral("addNew")));
        home.page->findChild<ui::Button*>(QStringLiteral("addNew"))->click();
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->objectName(), QStringLiteral("setupNew"));
    }
};

// Makes the main function that runs the slots. The moc output is included after it because the
// class is declared in this source file and not in a header.
QTEST_MAIN(TestHomeActions)
#include "tst_home_actions.moc"
