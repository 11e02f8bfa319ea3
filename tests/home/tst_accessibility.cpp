// What a screen reader finds on every screen, read through Qt's own
// accessibility interfaces over the fake controller and the fake cloud: a
// walk over each screen's whole tree (tests/home/accessibility_walk.h), and
// the mended controls worked through their accessibility actions as a
// screen reader works them (a tab, the add menu, a chip, a power button).

#include "app/control/control_page.h"
#include "app/control/control_page_view.h"
#include "app/control/effect_tab.h"
#include "app/control/photo_palette.h"
#include "app/core/cloud.h"
#include "app/effects/fx_editor_page.h"
#include "app/effects/fx_engine_templates.h"
#include "app/effects/fx_gallery_page.h"
#include "app/effects/fx_share_dialogs.h"
#include "app/effects/link_page.h"
#include "app/effects/wall_page.h"
#include "app/effects/wall_wiring_dialog.h"
#include "app/home/about_page.h"
#include "app/home/home_pages.h"
#include "app/sync/camera_pane.h"
#include "app/sync/music_page.h"
#include "app/sync/screen_sync_page.h"
#include "app/ui/button.h"
#include "app/ui/check_box.h"
#include "app/ui/chip.h"
#include "app/ui/dropdown.h"
#include "app/ui/icon_button.h"
#include "app/ui/menu.h"
#include "app/ui/motion.h"
#include "app/ui/segmented_control.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "tests/control/control_page_rig.h"
#include "tests/home/accessibility_walk.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/cloud_session.h"
#include "tests/support/fake_controller.h"
#include "tests/support/page_stack.h"
#include "tests/support/scripted_camera.h"
#include "tests/sync/screen_sync_rig.h"

#include <QAccessible>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <optional>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// A pixel strip with effects, and every extra the control page has a card for.
const char* kStrip = R"({"type":"ws2812","on":true,"level":100,"hue":0,"sat":254,"mode":"hs","fx":"none",)"
                     R"("fx_list":["none","rainbow","fire"]})";

// The one device the tests talk to. The base gets kStrip as its light state, and the constructor
// adds a canned reply for each path in the table below, so a page opened over it loads without a
// real controller.
struct Controller : FakeController {
    Controller() : FakeController(kStrip)
    {
        // The name Desk is relied on later: powerButtonSwitchesItsLight() looks up the home card
        // by it and expects the power button to be read by it.
        identify(QStringLiteral("aa:bb:cc:dd:ee:01"), QStringLiteral("Desk"));
        // These bodies decide which cards can appear and what can be opened on them. The available
        // update feeds the update banner, the one schedule and the one rule are what the delete
        // confirmations act on, and the zone named Left carries the colour the zones dialog is
        // opened from. Emptying a list here makes the tests that press something in it fail.
        const std::pair<const char*, const char*> answers[] = {
            {"/api/scenes", R"({"scenes":[{"id":1,"name":"Reading"},{"id":2,"name":"Movie"}],"current":1})"},
            {"/api/schedules", R"({"sleep_left":0,"schedules":[{"id":3,"on":true,"time":"07:30","days":127}]})"},
            {"/api/energy", R"({"rated_w":12,"power_w":3.5,"today_wh":120,"days_wh":[300],"month_wh":4000})"},
            {"/api/update", R"({"available":true,"current":"1.0","latest":"1.1","state":"idle"})"},
            {"/api/zones",
             R"({"supported":true,"enabled":true,"zones":[{"name":"Left","c1":"#00ff00","start":0,"len":30}]})"},
            {"/api/link",
             R"({"role":"leader","total":120,"segments":[{"id":"self","len":60},)"
             R"({"id":"rv-c","host":"10.0.0.7","len":60,"online":false}]})"},
            {"/api/fx/user", R"({"supported":true,"effects":[]})"},
            {"/api/playlist", R"({"running":false,"scenes":[2,1],"secs":[60,60]})"},
            {"/api/layout", R"({"type":"matrix","w":8,"h":4,"pixels":32,"supported":true,"enabled":true})"},
            {"/api/features", R"({"circadian_day_k":5000})"},
            {"/api/cloud", R"({"credentials":"ok"})"},
            {"/json/info", R"({"leds":{"count":60}})"},
            {"/api/rules",
             R"({"input":{"type":"motion","gpio":4,"active":false},"inputs":["motion","door"],"actions":["on","off"],)"
             R"("rules":[{"id":3,"enabled":true,"trigger":"active","cond":"dark","days":127,"action":"on",)"
             R"("level":127,"light":-1,"off_min":2}]})"},
        };
        for (const auto& [path, body] : answers)
            answer(path, body);
    }
};

// Widgets whose menus the walk opens: those that hold one, and the drop-down
// that makes one when asked.
bool opensMenu(QWidget* w)
{
    // A drop-down is matched by its type because it has no QMenu child while closed. For other
    // widgets only direct children count, otherwise each container above a menu button would be
    // taken for its owner.
    return qobject_cast<ui::Dropdown*>(w) || !w->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// Everything the screens stand on; each row of the walk opens one screen
// over it and says which window to walk.
struct World {
    // A fresh directory for each World, holding the home screen's settings.json and the generated
    // photo.png, so that nothing saved by one row is read by the next.
    QTemporaryDir dir;
    Controller controller;
    CloudSession cloud;
    // Stays false when the fake cloud could not start. Tests that need an account check it and
    // skip with the reason from cloud.why(); the control page falls back to the cloud object of
    // its own rig.
    bool cloudUp = false;
    ManualClock clock;
    // The screens are optionals, so that a row builds just the one it opens. They are declared
    // after the controller and the cloud they talk to, and so can never outlive them.
    std::optional<ControlPageScreen> control;
    std::optional<Home> home;
    std::optional<PageStack> stack;
    // The running task of a sheet or dialog opened by over(). It stays unfinished for as long as
    // the dialog waits for an answer, so it is kept here and not awaited, which would block the
    // test.
    std::optional<QCoro::Task<>> opened;
    std::optional<QCoro::Task<QVariant>> pushed;
    std::optional<QCoro::Task<bool>> pushedBool;
    // The camera pane's window, over a scripted camera.
    std::optional<EngineRig> engine;
    std::optional<ScriptedCameraBackend> cameras;
    // Declared after the engine and the cameras because the pane inside it is given pointers or
    // references to both; it has to go first.
    std::optional<QWidget> paneWindow;

    World()
    {
        // The replies are registered only on a server that started. They have to be in place
        // before a screen opens, since the screens ask for them while opening.
        cloudUp = cloud.start();
        if (cloudUp) {
            cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"([{"id":"rv-1234abcd","name":"Hall"}])"));
            // The 7 in this path is the id of the Place that the members row opens. Ann is the
            // signed-in admin and Bob the other member, so the list has both a row of one's own
            // and somebody else's.
            cloud.server().on("GET", "/v1/homes/7/members", FixtureReply::json(R"([
                {"user_id":11,"email":"ann@example.com","role":"admin","me":true},
                {"user_id":12,"email":"bob@example.com","role":"member","me":false}])"));
            cloud.server().on("GET", "/v1/me/voice",
                              FixtureReply::json(R"({"linked":[{"client":"google","since":"2026-05-04T12:00:00Z"}],)"
                                                 R"("available":[{"client":"alexa"}]})"));
        }
    }
    // The windows are taken down by hand, ahead of the members' own destruction. Left to the
    // reverse order of declaration, the tasks in opened and pushed would be destroyed before the
    // stack whose pages and dialogs they belong to, and the engine and cameras stay alive here
    // until the pane is gone.
    ~World()
    {
        paneWindow.reset();
        control.reset();
        home.reset();
        stack.reset();
    }

    // Opens the home screen as cards (grid true) or as a list, and returns its navigator, or null
    // when the controller has not come online in 5 seconds. The callback runs after the window is
    // shown, so that it can open a sheet or dialog over a laid-out page.
    QWidget* homeScreen(bool grid, const std::function<void(Home&)>& then = {})
    {
        home.emplace(dir.filePath(QStringLiteral("settings.json")), QStringList{controller.host()}, grid);
        // The controller's own card has to exist before the callback runs, because the quick sheet
        // looks its device up by host.
        if (!QTest::qWaitFor([this] { return home->online(controller.host()); }, 5000))
            return nullptr;
        home->add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home->add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Shelf"), true, false);
        // Order and content matter to other tests. Home comes first, with the room Kitchen holding
        // the Lamp, and the room confirmation takes front() of both lists. Cottage comes last and
        // is empty: the place confirmations take back(), and the chip test moves the Lamp from
        // Home to Cottage.
        home->places->places = {placeWith(QStringLiteral("7"), QStringLiteral("Home"), {QStringLiteral("r1=Kitchen")},
                                          {QStringLiteral("rv-aaaaaaaaaa01>r1")}),
                                placeWith(QStringLiteral("8"), QStringLiteral("Cottage"), {}, {})};
        home->show();
        if (then)
            then(*home);
        // Runs the event loop for a moment so that what the callback started, such as a sheet's
        // opening, gets under way before the caller looks at the tree.
        QTest::qWait(50);
        return &home->navigator;
    }
    // The control page of the controller (known by its id, so that the
    // remote control card shows too) on a tab, with `then` done on it.
    QWidget* controlPage(const QString& tab, const std::function<void(ControlPage*)>& then = {})
    {
        // The tall window leaves room for a long column of cards. The emplace also replaces any
        // earlier control page of this World.
        control.emplace(480, 1600);
        auto device = std::make_shared<Device>(controller.host());
        device->id = QStringLiteral("rv-aabbccddee01");
        // Signed in over the fake cloud, for the remote control card.
        Cloud* session = &control->cloud;
        // Signing in comes before the page is built, so the page meets a session that already
        // exists. Without the fake cloud it is given the rig's own cloud object, never a null
        // pointer.
        if (cloudUp) {
            cloud.signIn();
            session = &cloud.cloud;
        }
        control->page = new ControlPage(device, {}, QStringLiteral("Desk"), std::nullopt, std::nullopt,
                                        ControlServices{session, &control->clock, &control->memory});
        control->pushed.emplace(control->nav.push(control->page));
        ControlPageState* s = control->page->state();
        // Two waits in a row, each up to 5 seconds: first for the light's state and the hero of
        // the built view, then for the rules among the extras. If the first times out the second
        // is not tried, and the caller gets null. Choosing a tab or pressing a row earlier would
        // act on cards that are not there yet.
        if (!QTest::qWaitFor([s] { return s->state.has_value() && s->view() && s->view()->hero; }, 5000)
            || !QTest::qWaitFor([s] { return s->extras().rules != nullptr; }, 5000))
            return nullptr;
        auto* tabs = control->page->findChild<ui::SegmentedControl*>(QStringLiteral("tabs"));
        // The signal is emitted directly, which takes the path a user's choice would take from the
        // bar onward. An empty tab skips this and leaves the page on the tab it opened with;
        // tabSwitchesByItsAction() depends on that.
        if (tabs && !tab.isEmpty())
            emit tabs->chosen(tab);
        QTest::qWait(100);
        // The callback gets the page only after the tab has been chosen, so it can look for
        // widgets of that tab. The longer wait after it is for the dialog or editor it may have
        // opened.
        if (then) {
            then(control->page);
            QTest::qWait(200);
        }
        return &control->nav;
    }
    // Shows a page that needs no rig of its own. The push task is stored because it goes on for as
    // long as the page is open, and the fixed wait gives the page time to load its replies from
    // the fake controller.
    QWidget* pushed_(ui::Page* page)
    {
        stack.emplace(480, 1400);
        pushed.emplace(stack->nav.push(page));
        QTest::qWait(200);
        return &stack->nav;
    }
    // For sheets and dialogs opened by a coroutine over a root widget. The function starts the
    // coroutine, keeps its task and returns while the dialog is still waiting for an answer.
    // Openers whose task yields a value, such as fxPasteCode, are wrapped by their rows in a
    // lambda that awaits them and drops the value, to fit Task<>.
    QWidget* over(const std::function<QCoro::Task<>(QWidget*)>& open)
    {
        stack.emplace(480, 1400);
        opened.emplace(open(stack->root));
        QTest::qWait(300);
        return &stack->nav;
    }
    // Builds the pane in a plain window, not in a navigator, so what it returns cannot be asked
    // for a modal. Null means that no camera was opened, that the frame was not taken, or that the
    // view did not show within 3 seconds.
    QWidget* cameraPane()
    {
        engine.emplace();
        cameras.emplace();
        paneWindow.emplace();
        // The theme is applied to the window before the pane is created, so the pane is built
        // under a parent that already has it.
        ui::Theme::instance().apply(&*paneWindow);
        paneWindow->resize(440, 720);
        auto* column = new QVBoxLayout(&*paneWindow);
        auto* pane = new CameraPane(controller.host(), engine->engine, &*cameras, &*paneWindow);
        column->addWidget(pane);
        paneWindow->show();
        // Lets the pane open its camera; until then cameras->camera may be empty, which the check
        // below treats as failure. The frame delivered next is a horizontal ramp, x * 4 running
        // from 0 at the left edge to 252 at x = 63, so it stays within a byte.
        EngineRig::settle();
        // A picture, so that the corners and their buttons show.
        if (!cameras->camera || !cameras->camera->deliver(bgraFrame(64, 48, [](int x, int) { return x * 4u; })))
            return nullptr;
        if (!QTest::qWaitFor([pane] { return pane->view().shown->isVisible(); }, 3000))
            return nullptr;
        return &*paneWindow;
    }
    // Makes a new Device on each call, all with the controller's host and the name Desk. Pages
    // from different rows therefore share no device object, and a change one page makes to its
    // device is not seen by another.
    DevicePtr device() const
    {
        auto d = std::make_shared<Device>(controller.host());
        d->customName = QStringLiteral("Desk");
        return d;
    }
};

// The title callback the music page asks for. A device without a custom name gives an empty string
// here; device() sets one, so the walk sees Desk.
const DeviceTitle titleOf = [](const QWidget*, const Device& d) -> QString { return d.customName.value_or(QString()); };

using Opener = std::function<QWidget*(World&)>;

// The table of screens by name, built once and shared by the walk, the naming test and the
// confirmations. An opener keeps no state between calls: all it builds goes into the World it is
// handed. The names are more than labels, since mustShow() and walk() choose by their beginnings
// and endings, so renaming a row can change what is checked.
const QHash<QString, Opener>& screens()
{
    static const QHash<QString, Opener> all = {
        {"home, cards", [](World& w) { return w.homeScreen(true); }},
        {"home, list", [](World& w) { return w.homeScreen(false); }},
        {"home, place sheet", [](World& w) { return w.homeScreen(true, [](Home& h) { h.state()->_placeSheet(); }); }},
        {"home, quick sheet",
         [](World& w) {
             // The device is looked up by the controller's host, which homeScreen() has already
             // waited for. The world is captured by reference, which holds because the callback
             // runs inside this call.
             return w.homeScreen(
                 true, [&w](Home& h) { h.state()->_quickLan(h.lights()._devices.value(w.controller.host())); });
         }},
        {"control, colour", [](World& w) { return w.controlPage(QStringLiteral("color")); }},
        {"control, effect", [](World& w) { return w.controlPage(QStringLiteral("fx")); }},
        {"control, white",
         [](World& w) {
             // The state is replaced before the page is created, so the first read already
             // describes a light in temperature mode. 370 mireds is 1,000,000 / 370, about 2700 K,
             // a warm white.
             w.controller.state = jsonOf(R"({"type":"rgbcct","on":true,"level":127,"hue":170,"sat":254,)"
                                         R"("mode":"temp","mireds":370})");
             return w.controlPage(QStringLiteral("white"));
         }},
        {"control, rule editor",
         [](World& w) {
             return w.controlPage(QStringLiteral("color"), [](ControlPage* page) {
                 // If the row is missing, nothing is pressed and no error is raised here. The walk
                 // still fails, because mustShow() asks for a modal on screens of this name. The
                 // other openers that press something rely on the same check.
                 if (auto* row = page->findChild<ui::Pressable*>(QStringLiteral("ruleRow")))
                     row->press();
             });
         }},
        {"control, playlist editor",
         [](World& w) {
             return w.controlPage(QStringLiteral("color"), [](ControlPage* page) {
                 if (auto* edit = page->findChild<ui::IconButton*>(QStringLiteral("playlistEdit")))
                     edit->click();
             });
         }},
        {"music", [](World& w) { return w.pushed_(new MusicPage(w.device(), QStringLiteral("Desk"), titleOf)); }},
        {"screen sync", [](World& w) { return w.pushed_(new ScreenSyncPage(w.device(), QStringLiteral("Desk"))); }},
        {"gallery",
         [](World& w) { return w.pushed_(new FxGalleryPage(w.controller.host(), {w.device()}, std::nullopt)); }},
        {"editor",
         [](World& w) {
             return w.pushed_(new FxEditorPage(w.controller.host(), std::nullopt, fxTemplate("ocean"), "Mine",
                                               std::nullopt, {}, FxEditorServices{}));
         }},
        {"wall",
         [](World& w) {
             // The page gets its matrix from this literal, 8 by 4 being 32 pixels, and not from a
             // request. Should the text fail to parse, value_or gives an empty object and the page
             // opens without a layout.
             return w.pushed_(
                 new WallPage(w.device(),
                              WallInfo(json::parse(std::string_view(R"({"type":"matrix","w":8,"h":4,"pixels":32,)"
                                                                    R"("supported":true})"))
                                           .value_or(Json::object())),
                              &w.clock));
         }},
        {"group",
         [](World& w) {
             // The role here is none, unlike the leader in the controller's own /api/link reply,
             // so the page opens as it looks before any group exists.
             return w.pushed_(new LinkPage(
                 w.device(), json::parse(std::string_view(R"({"role":"none","pixels":60})")).value_or(Json::object()),
                 LinkServices{&w.clock}));
         }},
        {"account, signed out",
         [](World& w) { return w.over([&w](QWidget* root) { return openAccount(root, &w.cloud.cloud); }); }},
        {"account, new account",
         [](World& w) {
             QWidget* nav = w.over([&w](QWidget* root) { return openAccount(root, &w.cloud.cloud); });
             // The sheet opens for signing in, and the switch is then told to change to
             // registering. The short wait lets the changed form settle, and passwordHintIsRead()
             // uses the same row to reach the new password field.
             if (auto* mode = nav->findChild<ui::SegmentedControl*>(QStringLiteral("modeSwitch")))
                 emit mode->chosen(QStringLiteral("register"));
             QTest::qWait(50);
             return nav;
         }},
        {"account, signed in",
         [](World& w) {
             w.cloud.signIn();
             return w.over([&w](QWidget* root) { return openAccount(root, &w.cloud.cloud); });
         }},
        {"members",
         [](World& w) {
             // Signing in has to come before the sheet opens. The id 7 given to the Place below
             // leads to the member list registered in World's constructor, and the role admin is
             // the signed-in user's own.
             w.cloud.signIn();
             return w.over([&w](QWidget* root) {
                 return openMembers(
                     root,
                     std::make_shared<Place>(QStringLiteral("7"), QStringLiteral("Home"), QStringLiteral("admin")),
                     &w.cloud.cloud);
             });
         }},
        {"voice",
         [](World& w) {
             w.cloud.signIn();
             return w.over([&w](QWidget* root) { return openVoice(root, &w.cloud.cloud); });
         }},
        {"about", [](World& w) { return w.over([](QWidget* root) { return openAbout(root); }); }},
        {"control, schedule editor",
         [](World& w) {
             return w.controlPage(QStringLiteral("color"), [](ControlPage* page) {
                 // The search goes through the card first, so that a button of the same name
                 // elsewhere on the page is not clicked in its place.
                 auto* card = page->findChild<QWidget*>(QStringLiteral("timeCard"));
                 if (auto* wake = card ? card->findChild<QAbstractButton*>(QStringLiteral("t_tplWake")) : nullptr)
                     wake->click();
             });
         }},
        {"control, zones dialog",
         [](World& w) {
             return w.controlPage(QStringLiteral("color"), [](ControlPage* page) {
                 auto* card = page->findChild<QWidget*>(QStringLiteral("zonesCard"));
                 // The name zoneColor is looked for as a Pressable first and then as an ordinary
                 // button, as the two are worked by different calls, press() and click().
                 if (auto* colour = card ? card->findChild<ui::Pressable*>(QStringLiteral("zoneColor")) : nullptr)
                     colour->press();
                 else if (auto* dot = card ? card->findChild<QAbstractButton*>(QStringLiteral("zoneColor")) : nullptr)
                     dot->click();
             });
         }},
        {"home, name dialog", [](World& w) { return w.homeScreen(true, [](Home& h) { h.state()->_askRoomName(); }); }},
        {"share code dialog",
         [](World& w) {
             return w.over([](QWidget* root) { return fxShowShareCode(root, fxTemplate("ocean"), "Mine"); });
         }},
        {"paste code dialog",
         [](World& w) { return w.over([](QWidget* root) -> QCoro::Task<> { co_await fxPasteCode(root); }); }},
        {"wall, wiring check dialog",
         [](World& w) { return w.over([](QWidget* root) -> QCoro::Task<> { co_await wallPickF(root); }); }},
        {"photo palette dialog",
         [](World& w) {
             const QString path = w.dir.filePath(QStringLiteral("photo.png"));
             // A picture with a spread of colours for the palette to be picked from. Over 64 by 48
             // pixels red runs from 0 to 252, blue falls from 255 to 3 and green goes from 0 to
             // 235, so no channel leaves 0 to 255.
             QImage photo(64, 48, QImage::Format_RGB32);
             for (int y = 0; y < photo.height(); ++y)
                 for (int x = 0; x < photo.width(); ++x)
                     photo.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 4));
             photo.save(path);
             // Stands in for the system's file dialog, which a test could not answer, and hands
             // back the photo at once. The path is captured by value because the picker is called
             // later, from inside the coroutine.
             setPhotoFilePicker([path](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return QString(path); });
             QWidget* nav = w.over([](QWidget* root) -> QCoro::Task<> { co_await pickPhotoPalette(root, 5); });
             (void)QTest::qWaitFor([nav] { return qobject_cast<ui::Navigator*>(nav)->topModal() != nullptr; }, 3000);
             // The picker is set for the whole process and not for this World, so it is put back
             // once the dialog is up. Doing it before the wait above could take it away before the
             // dialog had asked for the file.
             setPhotoFilePicker({});
             return nav;
         }},
        {"camera pane", [](World& w) { return w.cameraPane(); }},
    };
    return all;
}

// What must be on a screen for its walk to count ("modal": a sheet or a
// dialog open over it).
const QStringList kControlCards = {"updateBanner", "scenesCard", "sleepCard",  "timeCard",   "rulesCard", "wallCard",
                                   "zonesCard",    "linkCard",   "energyCard", "remoteCard", "fxCard"};
// Guards the walk against passing on a half-built screen: a card that never appeared has no
// controls to complain about. The walk fails if a name returned here is not shown.
QStringList mustShow(const QString& screen)
{
    // The last entry, fxCard, is left out here because it belongs to the effect tab: of 11 names
    // the first 10 are kept. A new card shared by both tabs must be added before fxCard.
    if (screen == QLatin1String("control, colour"))
        return kControlCards.mid(0, kControlCards.size() - 1);
    if (screen == QLatin1String("control, effect"))
        return kControlCards;
    // The ending "editor" counts only together with "control". So "control, rule editor" must have
    // a modal, while the plain "editor" row is a whole page and needs none.
    if ((screen.endsWith(QLatin1String("editor")) && screen.startsWith(QLatin1String("control")))
        || screen.endsWith(QLatin1String("sheet")) || screen.endsWith(QLatin1String("dialog")))
        return {"modal"};
    return {};
}
// Returns the names that are not shown, in the order given; an empty list means all is there. The
// word modal is not an object name but asks whether the navigator has a sheet or dialog on top,
// and a window that is no navigator counts as having none.
QStringList missing(QWidget* window, const QStringList& names)
{
    QStringList out;
    for (const QString& name : names) {
        if (name == QLatin1String("modal")) {
            auto* nav = qobject_cast<ui::Navigator*>(window);
            if (!nav || !nav->topModal())
                out << name;
            continue;
        }
        bool shown = false;
        // Several widgets may share a name, for instance one on each tab, so one visible match is
        // enough. isVisibleTo() asks about hidden parents below the window only, so a card
        // scrolled out of sight still counts.
        for (QWidget* w : window->findChildren<QWidget*>(name))
            shown = shown || w->isVisibleTo(window);
        if (!shown)
            out << name;
    }
    return out;
}

QString shortPath(const QString& line)
{
    // The last three steps of the path say where the control is.
    const int cut = line.indexOf(QStringLiteral(" ["));
    // A path such as "/page/column/card/button [no name]" is split before the bracket into four
    // steps and comes out as "column/card/button [no name]". Paths of three steps or fewer keep
    // them all, as the start is held at 0.
    const QStringList steps = line.left(cut).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return steps.mid(std::max<qsizetype>(0, steps.size() - 3)).join(QLatin1Char('/')) + line.mid(cut);
}

// The interface of a widget, and its child (or deeper) read by this name
// and role.
QAccessibleInterface* accessibleOf(QObject* o)
{
    return o ? QAccessible::queryAccessibleInterface(o) : nullptr;
}
// A depth-first search below the given interface, which is itself not tested. The role is compared
// as well as the name, since a label and a control can read the same. Each child is tested before
// its own children, and the first match wins. The limit of 40 levels ends the search in a tree
// that leads back into itself.
QAccessibleInterface* findIn(QAccessibleInterface* a, const QString& name, QAccessible::Role role, int depth = 0)
{
    if (!a || depth > 40)
        return nullptr;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        if (!c)
            continue;
        if (c->role() == role && c->text(QAccessible::Name) == name)
            return c;
        if (QAccessibleInterface* deeper = findIn(c, name, role, depth + 1))
            return deeper;
    }
    return nullptr;
}
// Carries out an action only if the interface offers it by name. doAction() reports nothing back,
// so without the check an action that is missing would pass unnoticed; here it gives false, as
// does a null interface from a failed findIn().
bool act(QAccessibleInterface* a, const QString& action)
{
    if (!a || !a->actionInterface() || !a->actionInterface()->actionNames().contains(action))
        return false;
    a->actionInterface()->doAction(action);
    return true;
}

// The shown widget of this kind and name in a window, the first one found.
template<typename W>
W* shownIn(QWidget* window, const QString& name)
{
    // Hidden widgets of the same name are passed over, so a test clicks the one a user could see.
    // Null when none is shown, which the callers check before clicking.
    for (W* w : window->findChildren<W*>(name)) {
        if (w->isVisibleTo(window))
            return w;
    }
    return nullptr;
}
// Presses a key where a keyboard user would: on the focused widget.
void press(QWidget* window, Qt::Key key)
{
    // With no focused widget in the application the key goes to the window itself. Callers wait
    // for the window to be active first, since the application's focus widget is set only for an
    // active window.
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at ? at : window, key);
}

// The confirmations a user meets, each opened on its screen; "enter" says
// what Enter does there ("nothing", or "answers" for the question whose yes
// ends nothing, and for the account's deletion once the password is typed).
struct Confirmation {
    // Opens the screen and then the question over it, returning the navigator. A row that gives
    // only this field gets false for the other two: Enter must do nothing, and no cloud is needed.
    Opener open;
    bool enterAnswers = false;
    bool needsCloud = false;
};
const QHash<QString, Confirmation>& confirmations()
{
    // Both helpers build an opener and return it, so what they are given is captured by value. The
    // references to ask, card and button would be gone by the time a row is run.
    const auto home = [](const std::function<void(Home&)>& ask) {
        return [ask](World& w) { return w.homeScreen(true, ask); };
    };
    const auto onControlPage = [](const char* card, const char* button) {
        return [card, button](World& w) {
            return w.controlPage(QStringLiteral("color"), [card, button](ControlPage* page) {
                // Looks for the button inside its card, because two cards use the same button
                // name: "delete" is in both timeCard and rulesCard. If either is missing nothing
                // is clicked, and confirmationKeys() fails when it waits for a dialog.
                QWidget* in = page->findChild<QWidget*>(QString::fromLatin1(card));
                if (auto* b = in ? shownIn<QAbstractButton>(in, QString::fromLatin1(button)) : nullptr)
                    b->click();
            });
        };
    };
    static const QHash<QString, Confirmation> all = {
        {"remove a controller", {home([](Home& h) {
             DevicePtr d = h.add(QStringLiteral("rv-aaaaaaaaaa09"), QStringLiteral("Porch"), false);
             d->manual = true;
             h.state()->_confirmRemove(d);
         })}},
        {"delete a room", {home([](Home& h) {
             // Takes Kitchen in Home, the only room set up by homeScreen(). Places without rooms,
             // such as Cottage, could not be used here.
             PlacePtr place = h.places->places.front();
             h.state()->_deleteRoom(place, place->rooms.front());
         })}},
        {"delete a place", {home([](Home& h) { h.state()->_deletePlace(h.places->places.back()); })}},
        {"leave a place", {home([](Home& h) { h.state()->_leavePlace(h.places->places.back()); })}},
        {"delete a schedule", {onControlPage("timeCard", "delete")}},
        {"delete a rule", {onControlPage("rulesCard", "delete")}},
        {"install an update", {onControlPage("updateBanner", "update"), true}},
        {"remove a member",
         {[](World& w) {
              QWidget* nav = screens().value(QStringLiteral("members"))(w);
              // The action is triggered directly, without opening the menu it sits in. It is
              // searched for among all descendants, and the first one named remove is taken.
              if (auto* action = nav->findChild<QAction*>(QStringLiteral("remove")))
                  action->trigger();
              return nav;
          },
          false, true}},
        {"leave a place, from its members",
         {[](World& w) {
              QWidget* nav = screens().value(QStringLiteral("members"))(w);
              if (auto* leave = shownIn<QAbstractButton>(nav, QStringLiteral("leavePlace")))
                  leave->click();
              return nav;
          },
          false, true}},
        {"unlink a voice assistant",
         {[](World& w) {
              QWidget* nav = screens().value(QStringLiteral("voice"))(w);
              if (auto* unlink = shownIn<QAbstractButton>(nav, QStringLiteral("unlink")))
                  unlink->click();
              return nav;
          },
          false, true}},
        {"delete the account, the password typed",
         {[](World& w) {
              QWidget* nav = screens().value(QStringLiteral("account, signed in"))(w);
              if (auto* del = shownIn<QAbstractButton>(nav, QStringLiteral("deleteAccount")))
                  del->click();
              // Focus and text are both set, so press() sends Enter to this field and the dialog
              // is submitted from there. The row therefore expects an answer.
              if (auto* field = nav->findChild<ui::TextField*>(QStringLiteral("deletePassword"))) {
                  field->edit()->setFocus();
                  field->edit()->setText(QStringLiteral("secret pw"));
              }
              return nav;
          },
          true, true}},
        {"delete the account, the focus off its field",
         {[](World& w) {
              QWidget* nav = screens().value(QStringLiteral("account, signed in"))(w);
              if (auto* del = shownIn<QAbstractButton>(nav, QStringLiteral("deleteAccount")))
                  del->click();
              // The same question with the password filled in but the focus on the dialog's panel.
              // Enter then goes to the panel and must not delete the account, which shows that
              // only the field itself submits, not a typed password as such.
              if (auto* d = qobject_cast<ui::Navigator*>(nav)->topModal()) {
                  d->findChild<ui::TextField*>()->edit()->setText(QStringLiteral("secret pw"));
                  d->panel()->setFocusPolicy(Qt::StrongFocus);
                  d->panel()->setFocus();
              }
              return nav;
          },
          false, true}},
    };
    return all;
}
} // namespace

// Each test builds its own World or its own widget, so the tests share only the process-wide
// settings made in initTestCase() and can run singly or in any order.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests compare with English texts such as "Color" and "Add a place", so the locale
        // must not come from the machine. The two durations are set to zero so that no test reads
        // a colour or power change halfway through.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ui::timing::themeChange = 0ms;
        PowerButton::kChange = 0ms;
    }

    // Every screen's whole tree: each control has a role, a name and its
    // state, and each menu opens into the tree with its items.
    void walk_data()
    {
        QTest::addColumn<QString>("screen");
        // A QHash gives its keys in no fixed order, so they are sorted to list the rows the same
        // way on every run.
        QStringList names = screens().keys();
        names.sort();
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void walk()
    {
        QFETCH(QString, screen);
        World world;
        // The prefix covers the signed-out, new-account and signed-in rows alike. Without a fake
        // cloud these are skipped, while the other rows still run.
        if (screen.startsWith(QLatin1String("account")) || screen == QLatin1String("members")
            || screen == QLatin1String("voice")) {
            if (!world.cloudUp)
                QSKIP(qPrintable(world.cloud.why()));
        }
        QWidget* window = screens().value(screen)(world);
        QVERIFY(window);
        // Checked before the walk, so that a screen which failed to load is reported by the names
        // of its missing parts and not as a clean result over too few controls.
        const QStringList absent = missing(window, mustShow(screen));
        QVERIFY2(absent.isEmpty(), qPrintable(QStringLiteral("not shown: ") + absent.join(QStringLiteral(", "))));
        AccessibilityWalk walk;
        walk.opensMenu = opensMenu;
        walk.run(window);
        QStringList lines;
        for (const QString& p : walk.problems)
            lines << shortPath(p);
        // Shortening can make problems in different places read the same, for example in the rows
        // of a list that repeats one layout. Those are reported once.
        lines.removeDuplicates();
        qInfo().noquote() << screen << ":" << walk.controls << "controls," << walk.menus << "menus";
        // One line each, as the failure's message is cut short.
        for (const QString& line : std::as_const(lines))
            qWarning().noquote() << line;
        // An empty tree has no problems either, so a walk that met no control is a failure.
        QVERIFY2(walk.controls > 0, "nothing to walk");
        QVERIFY2(lines.isEmpty(), qPrintable(QLatin1Char('\n') + lines.join(QLatin1Char('\n'))));
    }

    // What a screen reader says when a screen or sheet opens: the focus
    // holder named for itself (a page by its title, the place sheet by
    // what it is, not by its first place).
    void openedScreenIsNamed_data()
    {
        // The role travels as an int, both here and in the comparison, so that the column uses a
        // type QtTest can already store and print.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("control page") << "control, colour"
                                      << "Desk" << int(QAccessible::Pane);
        QTest::newRow("home screen") << "home, list"
                                     << "Home" << int(QAccessible::Pane);
        QTest::newRow("place sheet") << "home, place sheet"
                                     << "Places" << int(QAccessible::Dialog);
    }
    void openedScreenIsNamed()
    {
        QFETCH(QString, screen);
        QFETCH(QString, name);
        QFETCH(int, role);
        World world;
        QWidget* window = screens().value(screen)(world);
        QVERIFY(window);
        // This asks the window for its own focus holder, which it remembers even while another
        // window is active. The focus may be given a little after opening, hence the retry.
        QTRY_VERIFY(window->focusWidget());
        QAccessibleInterface* focus = accessibleOf(window->focusWidget());
        QCOMPARE(int(focus->role()), role);
        QCOMPARE(focus->text(QAccessible::Name), name);
    }

    // A stray Enter destroys nothing: a confirmation whose yes removes,
    // leaves or ends something has no Enter default (Enter in the field the
    // action needs still submits); Escape answers no.
    void confirmationKeys_data()
    {
        QTest::addColumn<QString>("name");
        QStringList names = confirmations().keys();
        names.sort();
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void confirmationKeys()
    {
        QFETCH(QString, name);
        // value() returns a copy, and binding it to a const reference keeps that copy alive to the
        // end of the function.
        const Confirmation& c = confirmations().value(name);
        World world;
        if (c.needsCloud && !world.cloudUp)
            QSKIP(qPrintable(world.cloud.why()));
        QWidget* window = c.open(world);
        QVERIFY(window);
        auto* nav = qobject_cast<ui::Navigator*>(window);
        QVERIFY(nav);
        // The cast requires a dialog. In the members and account rows a sheet may already be open,
        // and without the cast that sheet would be taken for the question.
        QTRY_VERIFY(qobject_cast<ui::Dialog*>(nav->topModal()));
        QVERIFY(QTest::qWaitForWindowActive(window));
        ui::Modal* dialog = nav->topModal();
        // The spy is attached before the first key, so an answer given while the key is being
        // handled is counted.
        QSignalSpy answered(dialog, &ui::Modal::finished);
        press(window, Qt::Key_Return);
        if (c.enterAnswers) {
            QCOMPARE(answered.size(), 1);
            const QVariant answer = answered.front().front();
            // Some questions answer with true and some with text, such as a password, so either
            // form of yes is accepted. The test ends here because the dialog has been answered and
            // there is nothing left for Escape.
            QVERIFY2(answer.toBool() || !answer.toString().isEmpty(), qPrintable(answer.toString()));
            return;
        }
        // Gives a delayed answer time to arrive; checked at once, a dialog that closes on a later
        // turn of the event loop would pass. After that the same dialog must still be on top.
        QTest::qWait(50);
        QCOMPARE(answered.size(), 0);
        QCOMPARE(nav->topModal(), dialog);
        press(window, Qt::Key_Escape);
        QCOMPARE(answered.size(), 1);
        // An answer that is false or carries no value at all both read as no here.
        QVERIFY(!answered.front().front().toBool());
        QVERIFY(nav->topModal() != dialog);
    }

    // The control page's tabs are page tabs: pressing one shows its tab,
    // which then reads as selected.
    void tabSwitchesByItsAction()
    {
        World world;
        // The empty tab name leaves the page on the tab it opens with, so the checks below also
        // show that Color is the one selected at first.
        QVERIFY(world.controlPage(QString()));
        auto* bar = world.control->page->findChild<ui::SegmentedControl*>(QStringLiteral("tabs"));
        QVERIFY(bar);
        QAccessibleInterface* list = accessibleOf(bar);
        QCOMPARE(list->role(), QAccessible::PageTabList);
        QAccessibleInterface* effect = findIn(list, QStringLiteral("Effect"), QAccessible::PageTab);
        QAccessibleInterface* colour = findIn(list, QStringLiteral("Color"), QAccessible::PageTab);
        QVERIFY(effect && colour);
        // Index and parent must agree in both directions, because a screen reader goes down by
        // index and back up through the parent.
        QCOMPARE(list->indexOfChild(effect), 1);
        QCOMPARE(effect->parent(), list);
        QVERIFY(colour->state().selected && !effect->state().selected);
        QVERIFY(act(effect, QAccessibleActionInterface::pressAction()));
        // The bar's key and the page's chosenTab are both compared: the first shows that the bar
        // moved, the second that the page was told.
        QTRY_COMPARE(bar->selectedKey(), QStringLiteral("fx"));
        QCOMPARE(world.control->page->state()->chosenTab, std::optional<QString>(QStringLiteral("fx")));
        QVERIFY(effect->state().selected && effect->state().checked);
        QVERIFY(!colour->state().selected);
    }

    // The home screen's add button opens its menu into the tree, where
    // "Add a place" is pressed as a screen reader presses it.
    void addMenuAddsAPlace()
    {
        World world;
        QVERIFY(world.homeScreen(true));
        auto* add = world.home->page->findChild<ui::IconButton*>(QStringLiteral("add"));
        QAccessibleInterface* button = accessibleOf(add);
        QCOMPARE(button->role(), QAccessible::ButtonMenu);
        QVERIFY(!button->state().expanded);
        QVERIFY(act(button, QAccessibleActionInterface::showMenuAction()));
        // The menu opens after the action has returned, so the state is polled. Only then is the
        // item looked for, under the button's own interface.
        QTRY_VERIFY(button->state().expanded);
        QAccessibleInterface* item = findIn(button, QStringLiteral("Add a place"), QAccessible::MenuItem);
        QVERIFY(item);
        // Up from the item, a screen reader finds the button that opened its menu.
        QCOMPARE(item->parent()->role(), QAccessible::PopupMenu);
        QCOMPARE(item->parent()->parent(), button);
        QVERIFY(act(item, QAccessibleActionInterface::pressAction()));
        // Pressing the item must close the menu as a click would. Neither check retries, so the
        // menu has to be gone and the button collapsed by the time the action returns.
        QVERIFY(!add->findChild<QMenu*>()->isVisible());
        QVERIFY(!button->state().expanded);
        // The places come first on the place sheet, or the name of the new one is asked.
        QTRY_VERIFY(world.home->navigator.topModal());
        const QString opened = world.home->navigator.topModal()->objectName();
        QVERIFY2(world.home->dialog() || opened == QLatin1String("placeSheet"), qPrintable(opened));
    }

    // A place chip of the quick sheet toggled through its action moves the
    // light as a click does.
    void chipTogglesByItsAction()
    {
        World world;
        // The address is the one the rig is expected to give the Lamp, the first light added. The
        // result is read back through its id, rv-aaaaaaaaaa01.
        QVERIFY(world.homeScreen(
            true, [](Home& h) { h.state()->_quickLan(h.lights()._devices.value(QStringLiteral("192.168.7.11"))); }));
        QTRY_VERIFY(world.home->sheet());
        ui::Chip* cottage = world.home->chip(QStringLiteral("placeChip"), QStringLiteral("Cottage"));
        QVERIFY(cottage);
        QAccessibleInterface* chip = accessibleOf(cottage);
        QCOMPARE(chip->role(), QAccessible::RadioButton);
        QVERIFY(chip->state().checkable && !chip->state().checked);
        QVERIFY(act(chip, QAccessibleActionInterface::toggleAction()));
        // The Lamp starts in Home, so this holds from the beginning; it keeps the next line from
        // reading through a null place. That line then waits for Home to become Cottage.
        QTRY_VERIFY(world.home->places->of(QStringLiteral("rv-aaaaaaaaaa01")));
        QTRY_COMPARE(world.home->places->of(QStringLiteral("rv-aaaaaaaaaa01"))->name, QStringLiteral("Cottage"));
    }

    // A light card's power button is that light's switch: named for it,
    // checked while it is on, and pressing it switches the light.
    void powerButtonSwitchesItsLight()
    {
        World world;
        QVERIFY(world.homeScreen(true));
        auto* card = world.home->view(QStringLiteral("Desk"));
        QVERIFY(card);
        auto* power = card->findChild<ui::IconButton*>(QStringLiteral("power"));
        QVERIFY(power);
        QAccessibleInterface* button = accessibleOf(power);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Desk"));
        QCOMPARE(button->role(), QAccessible::CheckBox);
        QVERIFY(button->state().checkable);
        // The strip's state starts with on set to true, so the button must be checked before
        // anything is pressed.
        QVERIFY(button->state().checked);
        QVERIFY(act(button, QAccessibleActionInterface::toggleAction()));
        // The command travels to the fake controller over the network, so it is awaited before
        // last() is read; last() on an empty list is not allowed. The button's state follows
        // separately and is polled after it.
        QTRY_VERIFY(!world.controller.sets().isEmpty());
        QVERIFY(world.controller.sets().last().contains("on=0"));
        QTRY_VERIFY(!button->state().checked);
    }

    // The new password's hint is the field's description.
    void passwordHintIsRead()
    {
        World world;
        if (!world.cloudUp)
            QSKIP(qPrintable(world.cloud.why()));
        QWidget* nav = screens().value(QStringLiteral("account, new account"))(world);
        auto* field = nav->findChild<ui::TextField*>(QStringLiteral("password"));
        QVERIFY(field);
        // The description is read from the inner edit and not from the ui::TextField around it, as
        // the edit is what takes the focus.
        QVERIFY(accessibleOf(field->edit())
                    ->text(QAccessible::Description)
                    .contains(QStringLiteral("At least 10 characters")));
    }

    // Buttons of the kit and of the screens are pressed and toggled through
    // their actions as a click would: the screen, which listens for clicks,
    // hears of it once.
    void buttonsActAsAClick_data()
    {
        // The kind is matched by text in the test body, so its spelling counts: a chip's first
        // word picks the chip's kind, and a name that matches nothing there builds an effect tile.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("role");
        QTest::newRow("switch, toggled") << "switch" << QAccessibleActionInterface::toggleAction()
                                         << int(QAccessible::CheckBox);
        QTest::newRow("check box, toggled")
            << "check box" << QAccessibleActionInterface::toggleAction() << int(QAccessible::CheckBox);
        QTest::newRow("filter chip, toggled")
            << "filter chip" << QAccessibleActionInterface::toggleAction() << int(QAccessible::CheckBox);
        QTest::newRow("choice chip, pressed")
            << "choice chip" << QAccessibleActionInterface::pressAction() << int(QAccessible::RadioButton);
        QTest::newRow("action chip, pressed")
            << "action chip" << QAccessibleActionInterface::pressAction() << int(QAccessible::Button);
        QTest::newRow("button, pressed") << "button" << QAccessibleActionInterface::pressAction()
                                         << int(QAccessible::Button);
        QTest::newRow("icon button, pressed")
            << "icon button" << QAccessibleActionInterface::pressAction() << int(QAccessible::Button);
        QTest::newRow("effect tile, toggled")
            << "effect tile" << QAccessibleActionInterface::toggleAction() << int(QAccessible::CheckBox);
    }
    void buttonsActAsAClick()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(int, role);
        std::unique_ptr<QAbstractButton> b;
        if (kind == QLatin1String("switch"))
            b = std::make_unique<ui::Switch>();
        else if (kind == QLatin1String("check box"))
            b = std::make_unique<ui::CheckBox>(QStringLiteral("Mine"));
        else if (kind.endsWith(QLatin1String("chip")))
            b = std::make_unique<ui::Chip>(QStringLiteral("Mine"),
                                           kind.startsWith(QLatin1String("filter"))       ? ui::Chip::Kind::Filter
                                               : kind.startsWith(QLatin1String("choice")) ? ui::Chip::Kind::Choice
                                                                                          : ui::Chip::Kind::Action);
        else if (kind == QLatin1String("button"))
            b = std::make_unique<ui::Button>(QStringLiteral("Mine"));
        else if (kind == QLatin1String("icon button"))
            b = std::make_unique<ui::IconButton>(QStringLiteral("add"), QStringLiteral("Mine"));
        else
            b = std::make_unique<FxTile>(QStringLiteral("Mine"));
        // The same name is given to each kind, since some, like the switch, are built without any
        // text. This makes the name check below equal for all.
        b->setAccessibleName(QStringLiteral("Mine"));
        b->show();
        QSignalSpy clicked(b.get(), &QAbstractButton::clicked);
        QAccessibleInterface* a = accessibleOf(b.get());
        QCOMPARE(int(a->role()), role);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Mine"));
        QVERIFY(act(a, action));
        // Exactly one click. None would mean that the action changed the state behind the screen's
        // back, and two that the screen would act twice and undo a toggle.
        QCOMPARE(clicked.size(), 1);
    }

    // A drop-down is a combo box reading its chosen item; its open menu
    // has the items, and choosing one there chooses it.
    void dropdownReadsAndChooses()
    {
        ui::Dropdown dropdown;
        dropdown.setAccessibleName(QStringLiteral("Dwell"));
        // No item is chosen explicitly, so the first one added becomes the current one; the Value
        // check below expects "30 s". The key is what the program uses and the second text is what
        // is shown and read.
        dropdown.addItem(QStringLiteral("30"), QStringLiteral("30 s"));
        dropdown.addItem(QStringLiteral("60"), QStringLiteral("1 min"));
        dropdown.addItem(QStringLiteral("rb"), QStringLiteral("R&B"));
        dropdown.show();
        QSignalSpy chosen(&dropdown, &ui::Dropdown::chosen);
        QAccessibleInterface* box = accessibleOf(&dropdown);
        QCOMPARE(box->role(), QAccessible::ComboBox);
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("30 s"));
        QVERIFY(act(box, QAccessibleActionInterface::showMenuAction()));
        // The menu exists only once the drop-down has been asked to show it, so the items cannot
        // be looked up before this.
        QTRY_VERIFY(box->state().expanded);
        QAccessibleInterface* item = findIn(box, QStringLiteral("1 min"), QAccessible::MenuItem);
        QVERIFY(item);
        // Before the choice the checked mark must be on the current item alone of these two, so a
        // screen reader can tell which value is in force.
        QVERIFY(item->state().checkable && !item->state().checked);
        QVERIFY(findIn(box, QStringLiteral("30 s"), QAccessible::MenuItem)->state().checked);
        // A name's "&" is read as it shows.
        QVERIFY(findIn(box, QStringLiteral("R&B"), QAccessible::MenuItem));
        QVERIFY(act(item, QAccessibleActionInterface::pressAction()));
        // The choice must be signalled once and the value changed by the time the action returns,
        // while the closing of the menu may follow later and is polled.
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("1 min"));
        QTRY_VERIFY(!box->state().expanded);
        // The menu is not kept after closing but deleted, possibly on a later turn of the event
        // loop. This is also why opensMenu() has to know a drop-down by its type.
        QTRY_VERIFY(!dropdown.findChild<QMenu*>());
    }
};

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code, required because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
