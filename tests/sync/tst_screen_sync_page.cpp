// The screen sync page on a real navigator (offscreen), over an engine on a
// played program and a manual clock, with the fixture controller answering
// its LED count: what the page shows in each state, its edits, the start
// button, the autostart switch, reopening, and pictures of the states (under
// the build folder, gallery/).

#include "app/sync/camera_pane.h"
#include "app/sync/screen_sync_page.h"
#include "app/sync/screen_sync_preview.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/dropdown.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/section_label.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/support/fixture_server.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_camera.h"
#include "tests/sync/screen_sync_rig.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace lumavex;
using namespace lumavex::engine;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// Leaves out "name" and "capture", so these entries also show that Monitor::fromMap() manages
// without them.
Value display(const char* id, int w, int h, bool primary)
{
    return Value(ValueMap{{QStringLiteral("id"), Value(id)},
                          {QStringLiteral("w"), Value(w)},
                          {QStringLiteral("h"), Value(h)},
                          {QStringLiteral("primary"), Value(primary)}});
}

// The id is the link with "cap:" in front, so "/dev/video0" becomes "cap:/dev/video0", which is
// also the key the chooser and the settings use. The size is 0 × 0, and the label shows the name
// instead.
Value captureDevice(const char* link, const char* name)
{
    return Value(ValueMap{{QStringLiteral("id"), Value(QStringLiteral("cap:") + QLatin1String(link))},
                          {QStringLiteral("name"), Value(name)},
                          {QStringLiteral("w"), Value(0)},
                          {QStringLiteral("h"), Value(0)},
                          {QStringLiteral("primary"), Value(false)},
                          {QStringLiteral("capture"), Value(true)}});
}

// The page pushed on a navigator, over a rig of its own.
struct PageRig {
    // The engine, the controller and the cameras are declared before the navigator and so are
    // destroyed after it. The page therefore does not outlive what it was given pointers to.
    EngineRig rig;
    FixtureServer controller;
    ScriptedCameraBackend cameras;
    ui::Navigator nav;
    QPointer<ScreenSyncPage> page;
    QCoro::Task<QVariant> pushed;
    bool open = false;

    explicit PageRig(int leds = 60)
    {
        QVERIFY(controller.listen());
        setLeds(leds);
        // Stopping the sync sends a request here, so the route needs an answer even in tests that
        // do not look at it.
        controller.on("POST", "/json/state", FixtureReply::json("{}"));
        ui::Theme::instance().apply(&nav);
        nav.resize(440, 1300);
        // The root page lies under the sync page, which makes the depth 2 while that one is open
        // and leaves something to go back to.
        nav.setRoot(new ui::Page);
        nav.show();
    }
    // The page goes first, while its engine is still there. In screen mode the sync outlives the
    // page, so it has to be ended separately.
    ~PageRig()
    {
        close();
        if (rig.engine.running)
            run(rig.engine.stop());
    }
    // With 60 LEDs the reply reads {"leds":{"count":60}}. The value goes in as it is, even the -1
    // that noStrip() passes.
    void setLeds(int leds)
    {
        controller.on("GET", "/json/info",
                      FixtureReply::json(QStringLiteral(R"({"leds":{"count":%1}})").arg(leds).toUtf8()));
    }
    DevicePtr device() const { return std::make_shared<Device>(controller.host()); }
    // Closes a page that is still open, so calling it twice reopens the page on the same engine.
    // Pass false for waitLoaded to see the page before the controller has answered.
    void show(bool waitLoaded = true, bool camera = false)
    {
        close();
        page = new ScreenSyncPage(device(), QStringLiteral("Desk"), camera, &rig.engine, &cameras);
        pushed = nav.push(page);
        open = true;
        if (waitLoaded)
            QTRY_VERIFY(page->loaded());
        EngineRig::settle();
    }
    // The task from push() ends with the page, so the pop has to come before the wait or run()
    // would not return. The task is moved away here, and clearing open makes a second call do
    // nothing.
    void close()
    {
        if (!open)
            return;
        // The pointer clears itself when the page is deleted, so a page that is already gone is
        // not popped again.
        if (page)
            nav.pop(page);
        run(std::move(pushed));
        open = false;
    }
    // Valid only while the page exists; after close() there may be nothing behind the pointer.
    const ScreenSyncPage::View& v() const { return page->view(); }
};

// Goes through real key presses, so the field's own filter and limits apply and the page sees each
// step. Typing "60" over "59" passes through an empty field and "6". An empty text leaves the
// field cleared.
void type(ui::TextField* field, const QString& text)
{
    field->edit()->selectAll();
    QTest::keyClick(field->edit(), Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(field->edit(), text);
}

} // namespace

class TestScreenSyncPage : public QObject {
    Q_OBJECT

private slots:
    // Set once, before the first navigator is built, so no theme change is still under way when a
    // test compares colours or saves a picture.
    void initTestCase() { ui::timing::themeChange = 0ms; }

    void labels_data()
    {
        QTest::addColumn<Value>("entry");
        // Counted from 0, while the label counts from 1: position 1 reads "2 · …".
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("primary display") << display("\\\\.\\DISPLAY1", 1920, 1080, true) << 0
                                         << "1 · 1920 × 1080 (main)";
        // Numbered by place: output names of two connectors end alike.
        QTest::newRow("first output") << display("HDMI-1", 2560, 1440, false) << 0 << "1 · 2560 × 1440";
        QTest::newRow("second output, same digit") << display("DP-1", 1280, 720, false) << 1 << "2 · 1280 × 720";
        QTest::newRow("no digits") << display("screen", 800, 600, false) << 2 << "3 · 800 × 600";
        QTest::newRow("capture device") << captureDevice("/dev/video0", "USB Video") << 1
                                        << "Capture device · USB Video";
        // With an empty name the number takes its place: position 3 gives "4".
        QTest::newRow("capture device without a name") << captureDevice("/dev/video0", "") << 3 << "Capture device · 4";
    }
    void labels()
    {
        QFETCH(Value, entry);
        QFETCH(int, position);
        QFETCH(QString, label);
        const std::optional<Monitor> m = Monitor::fromMap(entry);
        QVERIFY(m);
        // The words "main" and "Capture device" are handed in, so the label itself does not depend
        // on the language of the app.
        QCOMPARE(m->label(position, QStringLiteral("main"), QStringLiteral("Capture device")), label);
    }

    // An entry counts only if it is a map with a text as its id; a missing id, a number as id and
    // a bare text are all refused. Other fields of the wrong type do not cost the entry, they fall
    // back to their defaults.
    void monitorFromMap()
    {
        QVERIFY(!Monitor::fromMap(Value(ValueMap{{QStringLiteral("w"), Value(3)}})));
        QVERIFY(!Monitor::fromMap(Value(ValueMap{{QStringLiteral("id"), Value(3)}})));
        QVERIFY(!Monitor::fromMap(Value("id")));
        const auto m = Monitor::fromMap(Value(ValueMap{{QStringLiteral("id"), Value("A")},
                                                       {QStringLiteral("w"), Value("wide")},
                                                       {QStringLiteral("primary"), Value(1)},
                                                       {QStringLiteral("capture"), Value("true")}}));
        QVERIFY(m);
        // The width "wide" and the missing height become 0, while 1 and "true" are not taken for
        // true.
        QCOMPARE(*m, (Monitor{QStringLiteral("A"), 0, 0, false, QString(), false}));
    }

    void loading()
    {
        PageRig p;
        // The slow reply keeps the page in its loading state: after the 100 ms below, some 1400 ms
        // are still left to look at it.
        p.controller.on("GET", "/json/info", [](const LoggedRequest&) {
            FixtureReply r = FixtureReply::json(R"({"leds":{"count":60}})");
            r.delayMs = 1500;
            return r;
        });
        // Waiting for the page here, as show() does otherwise, would skip the very state under
        // test.
        p.show(false);
        ScreenSyncPage* page = p.page;
        QTest::qWait(100);
        QVERIFY(!page->loaded());
        QVERIFY(page->findChild<ui::Spinner*>());
        QCOMPARE(page->appBar()->title(), QStringLiteral("Screen sync · Desk"));
        pictures::save(&p.nav, QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), 5000);
    }

    // A controller with one LED (or none readable) shows only the
    // introduction and the hint to get a strip; in camera mode the camera
    // stays closed.
    void noStrip_data()
    {
        QTest::addColumn<int>("leds");
        QTest::addColumn<bool>("camera");
        QTest::newRow("one LED") << 1 << false;
        QTest::newRow("unreadable") << -1 << false;
        QTest::newRow("one LED, camera mode") << 1 << true;
    }
    void noStrip()
    {
        QFETCH(int, leds);
        QFETCH(bool, camera);
        PageRig p(leds);
        // Replaces the reply the rig has just set up with a status 500 and a body that is not
        // JSON. The page must still finish loading, or show() would wait in vain.
        if (leds < 0)
            p.controller.on("GET", "/json/info", FixtureReply::json("nope", 500));
        p.show(true, camera);
        QVERIFY(p.v().intro->isVisible());
        QVERIFY(p.v().noStrip->isVisible());
        QVERIFY(!p.v().rest->isVisible());
        QCOMPARE(p.v().noStrip->role(), ui::Role::error);
        // The pane is not merely hidden, it is not created, and so no camera has been opened.
        QVERIFY(!p.v().cameraPane);
        QVERIFY(p.cameras.opened.isEmpty());
        if (leds == 1 && !camera)
            pictures::save(&p.nav, QStringLiteral("no-strip"));
    }

    void chooser()
    {
        PageRig p;
        // Set before show(), because the page asks for the list while it loads.
        p.rig.program.defaults.insert(
            QStringLiteral("screens"),
            Value(ValueList{display(":0.1", 1920, 1080, true), display(":0.2", 1280, 1024, false),
                            captureDevice("/dev/video0", "HDMI grabber")}));
        p.show();
        ui::Dropdown* d = p.v().chooser;
        QVERIFY(p.v().chooserRow->isVisible());
        QCOMPARE(d->count(), 3);
        // Nothing has been stored for this controller yet, and the main display is the one
        // preselected.
        QCOMPARE(d->currentKey(), QStringLiteral(":0.1"));
        QCOMPARE(d->currentText(), QStringLiteral("1 · 1920 × 1080 (main)"));
        QVERIFY(!p.v().captureHint->isVisible());
        pictures::save(&p.nav, QStringLiteral("two-displays-and-a-capture-device"));

        d->choose(QStringLiteral("cap:/dev/video0"));
        EngineRig::settle();
        // The choice reaches the engine at once and is stored with the controller's host in the
        // key, so each controller keeps a screen of its own.
        QCOMPARE(p.rig.engine.screen, QStringLiteral("cap:/dev/video0"));
        QCOMPARE(d->currentText(), QStringLiteral("Capture device · HDMI grabber"));
        QVERIFY(p.v().captureHint->isVisible());
        QCOMPARE(p.rig.settings.getString(QStringLiteral("screen_monitor_") + p.controller.host()),
                 QStringLiteral("cap:/dev/video0"));
    }

    void oneDisplayNoChooser()
    {
        PageRig p;
        p.rig.program.defaults.insert(QStringLiteral("screens"), Value(ValueList{display(":0.1", 1920, 1080, true)}));
        p.show();
        // With a single display there is nothing to choose, so the whole row stays away.
        QVERIFY(!p.v().chooserRow->isVisible());
    }

    // The count line is in the error colour whenever the placed LEDs differ from the strip's.
    void countLine_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::newRow("fewer") << "59"
                               << "59 of the strip’s 60 pixels placed" << true;
        QTest::newRow("all") << "60"
                             << "60 of the strip’s 60 pixels placed" << false;
        QTest::newRow("more") << "61"
                              << "61 of the strip’s 60 pixels placed" << true;
        QTest::newRow("cleared") << ""
                                 << "0 of the strip’s 60 pixels placed" << true;
        // An edge holds at most 1500 LEDs. The larger number is cut to that, and the line counts
        // the cut value.
        QTest::newRow("beyond an edge") << "99999"
                                        << "1500 of the strip’s 60 pixels placed" << true;
    }
    void countLine()
    {
        QFETCH(QString, top);
        QFETCH(QString, text);
        QFETCH(bool, error);
        PageRig p;
        p.show();
        // Without a stored layout all 60 LEDs lie along the top and the other edges hold none.
        // That is why the typed number alone gives the sum in each row.
        QCOMPARE(p.v().top->text(), QStringLiteral("60"));
        type(p.v().top, top);
        QCOMPARE(p.v().count->text(), text);
        QCOMPARE(p.v().count->role(), error ? ui::Role::error : ui::Role::onSurfaceVariant);
        // The cut value is written back into the field, so 99999 reads 1500 there as well.
        QCOMPARE(p.v().top->text(), top == QLatin1String("99999") ? QStringLiteral("1500") : top);
        // Stored at once.
        const auto stored =
            json::parse(p.rig.settings.getString(QStringLiteral("screen_layout_") + p.controller.host())->toUtf8());
        QVERIFY(stored);
        // Read back through the same parser the stored layouts use, so this covers the stored form
        // as well as the value.
        QCOMPARE(ScreenLayout::fromJson(*stored).t, p.rig.engine.layout.t);
        if (QByteArray(QTest::currentDataTag()) == "fewer")
            pictures::save(&p.nav, QStringLiteral("count-differs"));
    }

    void offsetSaturates()
    {
        PageRig p;
        p.show();
        // Too long for an int: the offset stops at the largest one, 2147483647, instead of
        // wrapping round or being dropped, and the field shows what was kept.
        type(p.v().offset, QStringLiteral("99999999999999999999999"));
        QCOMPARE(p.rig.engine.layout.o, std::numeric_limits<int>::max());
        QCOMPARE(p.v().offset->text(), QStringLiteral("2147483647"));
        type(p.v().offset, QStringLiteral("7"));
        QCOMPARE(p.rig.engine.layout.o, 7);
        // Digits only.
        QTest::keyClicks(p.v().offset->edit(), QStringLiteral("-x"));
        // Neither the minus sign nor the letter gets into the field, so a negative offset cannot
        // be typed.
        QCOMPARE(p.v().offset->text(), QStringLiteral("7"));
    }

    void nothingPlacedDisablesStart()
    {
        PageRig p;
        p.show();
        type(p.v().top, QString());
        QVERIFY(!p.v().startButton->isEnabled());
        // Three LEDs are enough although the strip has 60. The button depends on the sum of the
        // edges being above zero, not on its matching the strip, and it does not matter which edge
        // holds them.
        type(p.v().left, QStringLiteral("3"));
        QVERIFY(p.v().startButton->isEnabled());
        type(p.v().left, QString());
        QVERIFY(!p.v().startButton->isEnabled());
    }

    // Clearing every edge while sync runs leaves Stop to press.
    void stopStaysWhileRunning()
    {
        PageRig p;
        p.show();
        type(p.v().top, QStringLiteral("6"));
        p.v().startButton->click();
        QTRY_COMPARE(p.v().startButton->text(), QStringLiteral("Stop"));
        // The sum falls from 6 to 0 with the first field; the others are cleared as well so that
        // the test does not rely on their being empty.
        for (ui::TextField* edge : {p.v().top, p.v().right, p.v().bottom, p.v().left})
            type(edge, QString());
        QTRY_VERIFY(p.v().startButton->isEnabled());
        QCOMPARE(p.v().startButton->text(), QStringLiteral("Stop"));
        p.v().startButton->click();
        QTRY_COMPARE(p.v().startButton->text(), QStringLiteral("Start"));
        QVERIFY(!p.rig.engine.running);
        // Once the sync has stopped, the ordinary rule applies again: with nothing placed there is
        // nothing to start.
        QVERIFY(!p.v().startButton->isEnabled());
    }

    void sliders()
    {
        PageRig p;
        p.show();
        // The values of a fresh engine, without anything stored.
        QCOMPARE(p.v().depthValue->text(), QStringLiteral("12 %"));
        QCOMPARE(p.v().smoothHeading->text(), QStringLiteral("Smoothing: 80 ms (less for games)"));
        QCOMPARE(p.v().smoothValue->text(), QStringLiteral("80 ms"));
        QCOMPARE(p.v().saturationValue->text(), QStringLiteral("1.8"));
        // One key press is one step of the slider, here from 80 to 100 ms. The heading repeats the
        // value, so both have to follow.
        QTest::keyClick(p.v().smooth, Qt::Key_Right);
        QCOMPARE(p.rig.engine.smoothMs, 100.0);
        QCOMPARE(p.v().smoothHeading->text(), QStringLiteral("Smoothing: 100 ms (less for games)"));
        // The key carries no host, unlike those of the layout and the screen: the smoothing is
        // shared by all controllers.
        QCOMPARE(p.rig.settings.getDouble(QStringLiteral("screen_smooth_ms")), 100.0);
        p.v().reverse->click();
        QVERIFY(p.rig.engine.layout.rev);
    }

    // A failed autostart switch springs back without a message; a done one stays.
    void autostartSwitch_data()
    {
        QTest::addColumn<bool>("done");
        QTest::newRow("refused") << false;
        QTest::newRow("done") << true;
    }
    void autostartSwitch()
    {
        QFETCH(bool, done);
        PageRig p;
        // A held method is not answered on arrival. Its responder goes into waiting, so the test
        // can look at the switch while the answer is still open and then decide it.
        p.rig.program.held.insert(QStringLiteral("setAutostart"));
        p.show();
        QVERIFY(!p.v().autostart->isChecked());
        p.v().autostart->click();
        QTRY_COMPARE(p.rig.program.waiting[QStringLiteral("setAutostart")].size(), size_t(1));
        emit p.rig.engine.changed(); // a frame sent meanwhile
        // The signal makes the page refresh itself while the stored state is still off. The switch
        // must keep the position the user gave it until the answer is there.
        QVERIFY(p.v().autostart->isChecked());
        // A success carrying false is a refusal too: the value decides, not the mere fact that the
        // call went through.
        p.rig.program.waiting[QStringLiteral("setAutostart")].front().success(Value(done));
        EngineRig::settle();
        QCOMPARE(p.v().autostart->isChecked(), done);
        QCOMPARE(p.page->autostart(), done);
        // The title is stored with a successful switch; after a refusal there is no entry at all,
        // not an empty one.
        QCOMPARE(p.rig.settings.getString(QStringLiteral("screen_auto_title")),
                 done ? std::optional<QString>(QStringLiteral("Desk")) : std::nullopt);
    }

    // Running: the stop button, the live strip of the colours sent, and the
    // capture and send errors (the controller's address has a port, so
    // every datagram fails).
    void running()
    {
        PageRig p;
        // The code the program gives when asked why there is no frame. "no_picture" has a sentence
        // of its own on the page, while a code such as "E_ACCESS" further down is quoted in a
        // general one.
        p.rig.program.defaults.insert(QStringLiteral("error"), Value("no_picture"));
        p.show();
        type(p.v().top, QStringLiteral("6"));
        p.rig.engine.smoothMs = 0;
        p.v().startButton->click();
        QTRY_COMPARE(p.v().startButton->text(), QStringLiteral("Stop"));
        QVERIFY(p.rig.engine.running);
        // The sync runs, but no colours have been worked out yet, so there is nothing to preview.
        QVERIFY(!p.v().preview->isVisible());
        p.rig.ticks(1);
        QCOMPARE(
            p.v().error->text(),
            QStringLiteral("The capture device sends no picture: check the HDMI cable and that the player is on."));
        QVERIFY(p.v().error->isVisible());

        // A picture of 16 × 9 pixels with three bytes each, 432 in all, row by row. Red rises from
        // 0 to 240 and green falls from 255 to 15 from left to right, so neighbouring zones differ
        // and a swapped order would show. Blue reaches 224 in the last row, so every value fits a
        // byte.
        QByteArray px;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x)
                px.append(char(x * 16)).append(char(255 - x * 16)).append(char(y * 28));
        p.rig.program.frames.push_back(Value(ValueMap{{QStringLiteral("w"), Value(16)},
                                                      {QStringLiteral("h"), Value(9)},
                                                      {QStringLiteral("seq"), Value::int64(1)},
                                                      {QStringLiteral("rgb"), Value(px)}}));
        p.rig.ticks(1);
        QVERIFY(p.v().preview->isVisible());
        QCOMPARE(p.v().preview->colors(), *p.rig.engine.lastColors);
        // Six LEDs on the top edge with three bytes each.
        QCOMPARE(p.v().preview->colors().size(), 18);
        QVERIFY(!p.v().error->isVisible()); // a frame clears the capture error
        QVERIFY(!p.v().sendError->isVisible());
        p.rig.ticks(60);
        // The fixture's "host:port" is sent to its address: nothing to report.
        QVERIFY(!p.v().sendError->isVisible());
        // Without frames the ticks come back to asking for the error, which now has another code.
        p.rig.program.frames.clear();
        p.rig.program.defaults.insert(QStringLiteral("error"), Value("E_ACCESS"));
        p.rig.ticks(50);
        QCOMPARE(p.v().error->text(), QStringLiteral("Could not read the screen (E_ACCESS)."));
        pictures::save(&p.nav, QStringLiteral("running-with-preview-and-errors"));

        // The strip: one rectangle per zone in its colour, left to right.
        const QImage strip = p.v().preview->grab().toImage();
        const QByteArray c = p.v().preview->colors();
        // Rounded down, so up to five pixels at the right are left over. Sampling in the middle of
        // a zone keeps clear of that: at a width of 400 a zone counts 66, and the samples lie at
        // 33, 99 and so on up to 363, each inside its rectangle.
        const int zoneWidth = strip.width() / 6;
        for (int z = 0; z < 6; ++z) {
            const QColor got = strip.pixelColor(z * zoneWidth + zoneWidth / 2, Preview::kHeight / 2);
            // The bytes may be signed as char, where 240 would read as -16, so they are made
            // unsigned before they become a colour.
            QCOMPARE(got, QColor(uchar(c[3 * z]), uchar(c[3 * z + 1]), uchar(c[3 * z + 2])));
        }

        p.v().startButton->click();
        QTRY_COMPARE(p.v().startButton->text(), QStringLiteral("Start"));
        QVERIFY(!p.rig.engine.running);
        QVERIFY(!p.v().preview->isVisible());
    }

    // Closed in screen mode, the sync runs on; reopened, the page shows it at
    // once without reading the controller again.
    void reopenWhileRunning()
    {
        PageRig p;
        p.show();
        // Works without further set-up because the page has already loaded the controller and its
        // layout into the engine.
        QVERIFY(run(p.rig.engine.start()));
        p.close();
        QVERIFY(p.rig.engine.running);
        // Forgets the reading done by the first page, so the check at the end sees the reopening
        // alone.
        p.controller.clearLog();
        // Handled while no page is open. The engine keeps the colours, which is how the reopened
        // page can show the preview without waiting for another frame.
        p.rig.program.frames.push_back(frameOf(1, 16, 9, 0x336699));
        p.rig.ticks(1);
        p.show();
        QCOMPARE(p.v().startButton->text(), QStringLiteral("Stop"));
        QVERIFY(p.v().preview->isVisible());
        QVERIFY(p.controller.requestsTo("/json/info").isEmpty());
    }

    // Opening the page of another controller ends the running sync.
    void anotherControllerStopsTheSync()
    {
        PageRig p;
        FixtureServer other;
        QVERIFY(other.listen());
        other.on("GET", "/json/info", FixtureReply::json(R"({"leds":{"count":30}})"));
        other.on("POST", "/json/state", FixtureReply::json("{}"));
        // Loaded by hand, as a page of the other controller would have done: 30 LEDs there against
        // the 60 of the page opened below.
        run(p.rig.engine.load(other.host(), 30));
        QVERIFY(run(p.rig.engine.start()));
        p.show();
        QVERIFY(!p.rig.engine.running);
        // The old controller gets one state request in all, counted over both starting and
        // stopping.
        QCOMPARE(other.requestsTo("/json/state").size(), 1);
        // The engine has moved on to the new host and LED count, but it does not start there by
        // itself.
        QCOMPARE(p.rig.engine.host, std::optional<QString>(p.controller.host()));
        QCOMPARE(p.rig.engine.pixels, 60);
        QCOMPARE(p.v().startButton->text(), QStringLiteral("Start"));
    }

    // In camera mode the frames come from inside the app, the screen stays
    // on while the sync runs, and leaving the page stops it.
    void cameraMode()
    {
        PageRig p;
        p.show(true, true);
        // Neither the list of displays nor the autostart state means anything here, so the program
        // is not asked for them.
        QVERIFY(p.rig.program.callsOf(QStringLiteral("screens")).isEmpty());
        QVERIFY(p.rig.program.callsOf(QStringLiteral("autostart")).isEmpty());
        QVERIFY(!p.v().autostartRow->isVisible());
        QVERIFY(p.v().intro->text().startsWith(QStringLiteral("For a TV: stand the phone")));
        QVERIFY(p.v().hint->text().startsWith(QStringLiteral("Fix the phone")));
        // The camera pane of this controller, under the introduction.
        CameraPane* pane = p.v().cameraPane;
        QVERIFY(pane);
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->state().host, p.controller.host());
        // The two are placed under different parents, perhaps, so both positions are converted to
        // the page before they are compared.
        QVERIFY(pane->mapTo(p.page.data(), QPoint()).y() > p.v().intro->mapTo(p.page.data(), QPoint()).y());
        QCOMPARE(p.cameras.opened, QStringList{QStringLiteral("back")});
        // The camera already delivers for the pane, but while the sync is not running its frames
        // must not pile up in the engine.
        p.cameras.camera->deliver(yuvFrame(64, 48, 90, 128, 128));
        QVERIFY(!p.rig.engine.pendingFrame);
        p.v().startButton->click();
        QTRY_COMPARE(p.rig.program.micCalls.size(), 1);
        QVERIFY(p.rig.engine.running);
        QVERIFY(p.rig.engine.external);
        // Its frames feed the sync once it runs.
        p.cameras.camera->deliver(yuvFrame(64, 48, 90, 128, 128));
        QVERIFY(p.rig.engine.pendingFrame);
        // 6912 bytes are 2304 pixels of three bytes, fewer than the 64 × 48 = 3072 delivered, so
        // the engine does not get the camera frame pixel for pixel.
        QCOMPARE(p.rig.engine.pendingFrame->rgb.size(), 6912);
        // With external frames the program is not told to start capturing the screen.
        QVERIFY(p.rig.program.callsOf(QStringLiteral("start")).isEmpty());
        QCOMPARE(p.rig.program.micCalls[0].method, QStringLiteral("keepScreenOn"));
        QCOMPARE(p.rig.program.micCalls[0].arguments, Value(true));
        p.close();
        // Leaving the page does not wait for the stop to finish, so this and the checks on what
        // the stop sends are given time.
        QTRY_VERIFY(!p.rig.engine.running);
        // The first entry dates from before the page was closed and is left out. The camera has to
        // be stopped before it is released.
        QCOMPARE(p.cameras.camera->calls.mid(1), (QStringList{QStringLiteral("stop"), QStringLiteral("release")}));
        QTRY_COMPARE(p.rig.program.micCalls.size(), 2);
        QCOMPARE(p.rig.program.micCalls[1].arguments, Value(false));
        QTRY_COMPARE(p.controller.requestsTo("/json/state").size(), 1);
    }

    // The entry the control page calls ends when the page is closed.
    void openEndsWithThePage()
    {
        PageRig p;
        bool ended = false;
        // Takes everything as parameters and captures nothing: parameters are kept in the
        // coroutine's frame, while captures would depend on the lambda object. The pointers still
        // need their targets to outlive the task.
        auto opened = [](ui::Navigator* nav, DevicePtr d, ScreenSyncEngine* engine, bool* flag) -> QCoro::Task<> {
            auto opening = ScreenSyncPage::open(*nav, std::move(d), QStringLiteral("Desk"), engine);
            co_await std::move(opening);
            *flag = true;
        };
        auto task = opened(&p.nav, p.device(), &p.rig.engine, &ended);
        // The root page and the sync page. The push happens inside the coroutine, so the test
        // waits for it instead of counting on it.
        QTRY_COMPARE(p.nav.depth(), 2);
        auto* page = qobject_cast<ScreenSyncPage*>(p.nav.top());
        QVERIFY(page);
        // The engine handed to open() is used, not the shared one of the run.
        QCOMPARE(&page->engine(), &p.rig.engine);
        QCOMPARE(page->title, QStringLiteral("Desk"));
        QVERIFY(!page->camera);
        QTRY_VERIFY(page->loaded());
        // Loading has finished, yet the task is still waiting: it ends with the page, not with its
        // being ready.
        QVERIFY(!ended);
        p.nav.pop(page);
        QTRY_VERIFY(ended);
    }
};

// Widgets, grabs and key presses need a full application, unlike the start-up test, which manages
// without a window.
QTEST_MAIN(TestScreenSyncPage)
#include "tst_screen_sync_page.moc"
