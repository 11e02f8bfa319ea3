// What the control page shows once it knows the light, against the fixture
// controller under a driven clock: the tab rules, the summary, the white
// presets, each control's query and its delay, favourites with their Undo,
// a poll during a drag, the local actions, a cloud page; and pictures of the
// page in the light and the dark scheme under the build folder
// (gallery/control-*.png).

#include "app/control/color_memory.h"
#include "app/control/color_wheel.h"
#include "app/control/control_page.h"
#include "app/control/control_page_view.h"
#include "app/control/control_sync_links.h"
#include "app/core/cloud.h"
#include "app/platform/settings_store.h"
#include "app/sync/camera_pane.h"
#include "app/sync/screen_sync_page.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/paint.h"
#include "app/ui/refresh.h"
#include "app/ui/segmented_control.h"
#include "app/ui/slider.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"
#include "app/ui/web_page.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_camera.h"
#include "tests/support/task.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;
using test::closedHost;
using test::FixtureReply;

namespace {

// Text that does not parse becomes an empty object instead of failing the test, so a typo in a
// test's JSON shows up as a light with no fields set.
Json parsed(const char* text)
{
    return json::parse(std::string_view(text)).value_or(Json::object());
}

// Builds a light from JSON text with no controller or page involved, for the table tests that call
// the page state's functions directly.
LightState stateOf(const char* text)
{
    return LightState::of(parsed(text), 0);
}

// The controller (tests/support/fake_controller.h) takes what a set query
// changes into its state, as a real one does; the test may change its state
// behind the page's back. Its extras answer 404.
using Controller = test::FakeController;

// Sends one left-button mouse event. sendEvent delivers it before returning, so a test can check
// the widget's state on the very next line without waiting.
void mouse(QWidget* w, QEvent::Type type, QPointF at)
{
    // Follows Qt's own events: a move names no button as its cause but still reports the left one
    // as held, and a release names the left button while none is held any more. A widget that
    // tells a drag from a hover by the held buttons needs this.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The point a finger would touch for this value, halfway up the slider. It lands on a pixel, so
// the value read back may differ a little from the one asked for.
QPointF sliderPoint(ui::Slider* slider, double value)
{
    return {slider->positionOf(value), slider->height() / 2.0};
}

// One control page over a navigator, with its clock, memory and cloud
// played by the test. The navigator goes first, so a snack bar's Undo
// never outlives the memory it restores into.
struct View : test::ControlPageScreen {
    using ControlPageScreen::ControlPageScreen;

    // Opens a page on the controller and waits for its first state.
    ControlPageState* shown(const Controller& c)
    {
        // open() returns before the controller has answered. The wait runs until the state is in
        // and the view with its hero has been built; after 5 seconds without that the result is
        // null, which is why the callers check it before going on.
        ControlPageState* s = open(c.host());
        if (!QTest::qWaitFor([&] { return s->state.has_value() && s->view() && s->view()->hero; }, 5000))
            return nullptr;
        // Gives the first build's layout work a moment, since the tests read widget sizes and
        // positions right afterwards.
        settle();
        return s;
    }
    // Runs the real event loop for 20 ms. The driven clock does not move here, so neither a
    // delayed send nor a poll falls due through it.
    void settle() { QTest::qWait(20); }
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        // Null when the page has been closed, when no child has that name, and also when the child
        // has the name but is not a T.
        return page ? page->findChild<T*>(name) : nullptr;
    }
    // A widget that does not exist counts as not visible, so a negated check passes both for a
    // hidden widget and for one that was not made. Visibility is taken relative to the page,
    // whatever the state of the window around it.
    bool visible(const QString& name) const
    {
        QWidget* w = find(name);
        return w && w->isVisibleTo(page);
    }
};

// Level 127 of 254 is 50%. The mode is colour, so the light opens on its colour tab although it
// also carries a colour temperature.
const char* kRgbcct = R"({"type":"rgbcct","on":true,"level":127,"hue":170,"sat":254,"mode":"hs","mireds":370})";

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests make their own controllers and views; what they share is the list of
// opened addresses and the process-wide settings made in initTestCase.
class TestControlView : public QObject {
    Q_OBJECT

    QStringList m_opened;

private slots:
    // Sets process-wide values once for the whole run: the language of the compared texts, and
    // animation times.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // With no transition time a colour has its final value as soon as the scheme or the power
        // state changes. Otherwise the fill comparisons and the pictures could catch a blend of
        // the old and the new colour.
        ui::timing::themeChange = 0ms;
        PowerButton::kChange = 0ms;
        // Addresses meant for the browser land in m_opened instead, so no browser starts during a
        // test. The function holds this object and is therefore taken out again in
        // cleanupTestCase.
        ui::WebPage::setUrlOpener([this](const QString& url) { m_opened << url; });
    }
    void cleanupTestCase() { ui::WebPage::setUrlOpener({}); }
    void init() { m_opened.clear(); }
    // Runs after each test and each data row. The pictures switch to the dark scheme, and tests
    // that compare theme colours must not inherit it.
    void cleanup() { ui::Theme::instance().setMode(ui::ThemeMode::Light); }

    // The tabs a light offers and the one it opens on; a chosen tab wins
    // while it is offered.
    void tabs_data()
    {
        // An empty "chosen" stands for a user who has picked no tab, and an empty "current" for a
        // light that has no tab to show.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("current");
        const QStringList cw{"color", "white"};
        const QStringList cwf{"color", "white", "fx"};
        QTest::newRow("rgbcct colour") << R"({"type":"rgbcct","mode":"hs"})"
                                       << "" << cw << "color";
        QTest::newRow("rgbcct white") << R"({"type":"rgbcct","mode":"temp"})"
                                      << "" << cw << "white";
        // The running effect outranks the mode: the light is in white mode, yet it opens on the
        // effect tab because fx_list offers one.
        QTest::newRow("rgbcct effect")
            << R"({"type":"rgbcct","mode":"temp","fx":"rainbow","fx_list":["none","rainbow"]})"
            << "" << cwf << "fx";
        // Without a list of effects there is no effect tab, so the running effect cannot decide
        // and the mode does: temp gives white.
        QTest::newRow("rgbcct effect, no tab") << R"({"type":"rgbcct","mode":"temp","fx":"rainbow"})"
                                               << "" << cw << "white";
        // The list alone offers the effect tab. With no effect running the mode picks the tab,
        // here colour.
        QTest::newRow("rgbcct, effect off") << R"({"type":"rgbcct","mode":"hs","fx_list":["none","rainbow"]})"
                                            << "" << cwf << "color";
        // The light has a white tab alone, so the colour mode it reports does not count.
        QTest::newRow("cct") << R"({"type":"cct","mode":"hs"})"
                             << "" << QStringList{"white"} << "white";
        QTest::newRow("unknown type") << R"({"type":"relay"})"
                                      << "" << QStringList{} << "";
        // A library of effects is enough for an effect tab, even on a type that has neither colour
        // nor white.
        QTest::newRow("unknown type, library") << R"({"type":"relay","fx_lib":"fire,ice"})"
                                               << "" << QStringList{"fx"} << "fx";
        // A 2D effect list also brings the tab, and so does a sound list in the next row. That one
        // opens on it because an effect is running.
        QTest::newRow("ws2812 2d") << R"({"type":"ws2812","fx_2d":"plasma"})"
                                   << "" << QStringList{"color", "fx"} << "color";
        QTest::newRow("sk6812 sound") << R"({"type":"sk6812","fx":"x","fx_sound":"beat"})"
                                      << "" << QStringList{"color", "fx"} << "fx";
        // The user's pick beats the running effect as long as the light offers that tab.
        QTest::newRow("chosen white over effect") << R"({"type":"rgbcct","fx":"rainbow","fx_list":["none","rainbow"]})"
                                                  << "white" << cwf << "white";
        // A pick the light does not offer is passed over, and the automatic choice applies.
        QTest::newRow("chosen colour not offered") << R"({"type":"cct","mode":"temp"})"
                                                   << "color" << QStringList{"white"} << "white";
    }
    void tabs()
    {
        QFETCH(QString, state);
        QFETCH(QString, chosen);
        QFETCH(QStringList, tabs);
        QFETCH(QString, current);
        View v;
        // Nothing answers at this address, so no state from a load can mix with the light under
        // test, which is passed to the functions directly.
        ControlPageState* s = v.open(closedHost());
        const LightState light = stateOf(state.toUtf8().constData());
        // The empty column leaves the choice unset; storing an empty string would be a different
        // case from having no choice.
        if (!chosen.isEmpty())
            s->chosenTab = chosen;
        QCOMPARE(ControlPageState::_tabs(light), tabs);
        QCOMPARE(s->_currentTab(light), current);
    }

    // The shown tab and its panel; a tab the user picks stays across polls
    // while the light offers it, and the automatic choice returns when not.
    void chosenTabAcrossPolls()
    {
        // The list holds an effect besides "none" but no effect is running, so three tabs are
        // offered and the mode opens the colour one.
        Controller c(R"({"type":"rgbcct","on":true,"mode":"hs","fx_list":["none","rainbow"]})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* bar = v.find<ui::SegmentedControl>(QStringLiteral("tabs"));
        QVERIFY(bar && bar->isVisibleTo(v.page));
        QCOMPARE(bar->count(), 3);
        QCOMPARE(bar->selectedKey(), QStringLiteral("color"));
        QVERIFY(v.visible(QStringLiteral("colorPanel")));
        QVERIFY(!v.visible(QStringLiteral("whitePanel")));

        int clicks = 0;
        // Counts selection clicks alone; other kinds of feedback add nothing. The observer refers
        // to a local variable, so it is removed straight after the tap.
        ui::haptics::setObserver([&](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });
        // Segments count from 0 in the order of the tabs, so 1 is the white tab.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(1).center());
        ui::haptics::setObserver({});
        QCOMPARE(clicks, 1);
        QCOMPARE(s->chosenTab, std::optional<QString>(QStringLiteral("white")));
        QTRY_VERIFY(v.visible(QStringLiteral("whitePanel")));
        QVERIFY(!v.visible(QStringLiteral("colorPanel")));

        // The controller starts an effect: the chosen tab stays.
        c.state = parsed(R"({"type":"rgbcct","on":true,"mode":"hs","fx":"rainbow","fx_list":["none","rainbow"]})");
        // Read before the clock moves, so that the comparison below sees exactly one more request,
        // the poll that 3000 ms brings.
        const int before = c.states();
        v.clock.advance(3000ms);
        QTRY_COMPARE(c.states(), before + 1);
        // The count rises when the request reaches the controller, which is before its answer is
        // shown. The checks below expect no change and would pass too early without this pause.
        QTest::qWait(50);
        QCOMPARE(bar->selectedKey(), QStringLiteral("white"));
        QVERIFY(v.visible(QStringLiteral("whitePanel")));

        // A light without white: the effect it runs decides again.
        c.state = parsed(R"({"type":"rgb","on":true,"mode":"hs","fx":"rainbow","fx_list":["none","rainbow"]})");
        // An rgb light offers colour and effects. The chosen white is not among them, so the
        // automatic choice returns and the running effect decides.
        v.clock.advance(3000ms);
        QTRY_COMPARE(bar->selectedKey(), QStringLiteral("fx"));
        QCOMPARE(bar->count(), 2);
        QVERIFY(v.visible(QStringLiteral("fxPanel")));
        QVERIFY(!v.visible(QStringLiteral("whitePanel")));
        QVERIFY(!v.visible(QStringLiteral("colorPanel")));

        // A single tab shows its panel without a bar; no tab, no panel.
        c.state = parsed(R"({"type":"cct","on":true,"mode":"hs"})");
        v.clock.advance(3000ms);
        // The bar found at the start is still the one being asked, so it has to be hidden and not
        // made again when the tabs change.
        QTRY_VERIFY(!bar->isVisibleTo(v.page));
        QVERIFY(v.visible(QStringLiteral("whitePanel")));
        // This type has no tabs at all. What does not depend on a tab, the hero and the
        // brightness, must still be there.
        c.state = parsed(R"({"type":"relay","on":true})");
        v.clock.advance(3000ms);
        QTRY_VERIFY(!v.visible(QStringLiteral("whitePanel")));
        QVERIFY(!bar->isVisibleTo(v.page));
        QVERIFY(v.visible(QStringLiteral("hero")));
        QVERIFY(v.visible(QStringLiteral("brightness")));
    }

    // The percentage is the level over 254. A colour temperature is 1,000,000 / mireds rounded to
    // the nearest 50 K and appears only where the light is showing white.
    void summary_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("summary");
        // 127 / 254 is 50%, and 1,000,000 / 370 is 2702.7, which rounds to 2700 K.
        QTest::newRow("cct warm") << R"({"type":"cct","level":127,"mireds":370})"
                                  << "50% · 2700 K";
        QTest::newRow("cct 4000") << R"({"type":"cct","level":254,"mireds":250})"
                                  << "100% · 4000 K";
        QTest::newRow("rgbcct in colour") << R"({"type":"rgbcct","level":127,"mode":"hs","mireds":370})"
                                          << "50%";
        // 1,000,000 / 153 is 6535.9, and the nearest step of 50 is 6550.
        QTest::newRow("rgbcct in white") << R"({"type":"rgbcct","level":127,"mode":"temp","mireds":153})"
                                         << "50% · 6550 K";
        // Level 1 of 254 is 0.4% and rounds down to 0%, although the light is on.
        QTest::newRow("rgb") << R"({"type":"rgb","level":1,"mode":"temp"})"
                             << "0%";
        // Zero cannot be divided by, and a negative value gives no temperature either, so in both
        // rows that part is left out and the percentage stands alone.
        QTest::newRow("no mireds") << R"({"type":"cct","level":127,"mireds":0})"
                                   << "50%";
        QTest::newRow("negative mireds") << R"({"type":"rgbcct","level":127,"mode":"temp","mireds":-3})"
                                         << "50%";
        // The controller's own name for the effect is looked up by its id, here u3.
        QTest::newRow("effect name") << R"({"type":"cct","level":127,"fx":"u3","fx_names":{"u3":"Sunset"}})"
                                     << "50% · Sunset";
        QTest::newRow("built-in effect") << R"({"type":"ws2812","level":127,"fx":"rainbow"})"
                                         << "50% · Rainbow";
        // An effect with neither a name from the controller nor a text of the app's shows its text
        // key.
        QTest::newRow("unknown effect") << R"({"type":"ws2812","level":127,"fx":"zzz"})"
                                        << "50% · fx.zzz";
        // The name comes from the controller and must appear letter for letter. Read as rich text,
        // the tags would vanish and the word turn bold.
        QTest::newRow("markup name") << R"({"type":"ws2812","level":127,"fx":"u1","fx_names":{"u1":"<b>Hot</b>"}})"
                                     << "50% · <b>Hot</b>";
    }
    void summary()
    {
        QFETCH(QString, state);
        QFETCH(QString, summary);
        QByteArray body = state.toUtf8();
        // Puts the field right after the opening brace, so {"type":... becomes
        // {"on":true,"type":.... The light has to be on because the label shows a hint instead of
        // the summary when it is off. The trailing comma needs at least one field to follow.
        body.insert(1, R"("on":true,)");
        Controller c(body.constData());
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        // Checks the text the function makes first and then the label, so a failure tells a wrong
        // summary from one that is not shown.
        QCOMPARE(s->_summary(*s->state), summary);
        auto* shown = v.find<ui::Label>(QStringLiteral("summary"));
        QCOMPARE(shown->text(), summary);
        QCOMPARE(shown->textFormat(), Qt::PlainText);
    }

    // Hue and saturation run from 0 to 254. White runs from a cool colour at 153 mireds to a warm
    // one at 370, mixed in a straight line between them.
    void lightColor_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << R"({"type":"rgb","hue":0,"sat":254})" << QColor(255, 0, 0);
        // Hue 170 / 254 is about 241 degrees, and saturation 127 / 254 is one half. The colour has
        // full brightness whatever the light's level.
        QTest::newRow("blue half") << R"({"type":"ws2812","hue":170,"sat":127})"
                                   << QColor::fromHsvF(170 / 254.0, 0.5, 1);
        QTest::newRow("rgbcct white ignores hue")
            << R"({"type":"rgbcct","mode":"temp","mireds":153})" << QColor(0xDC, 0xE8, 0xFF);
        QTest::newRow("warmest") << R"({"type":"cct","mireds":370})" << QColor(0xFF, 0xB0, 0x54);
        // Fixed ends, whatever the light's own limits.
        QTest::newRow("own limits") << R"({"type":"cct","mireds":300,"min_mireds":300,"max_mireds":500})"
                                    << QColor::fromRgbF((0xDC + (0xFF - 0xDC) * 147 / 217.0) / 255,
                                                        (0xE8 + (0xB0 - 0xE8) * 147 / 217.0) / 255,
                                                        (0xFF + (0x54 - 0xFF) * 147 / 217.0) / 255);
        // Values past the warm end stay at the warm colour. A missing temperature, 0 in the next
        // row, gives the cool one.
        QTest::newRow("beyond") << R"({"type":"cct","mireds":900})" << QColor(0xFF, 0xB0, 0x54);
        QTest::newRow("no mireds") << R"({"type":"cct","mireds":0})" << QColor(0xDC, 0xE8, 0xFF);
        // A type with neither colour nor white gets one fixed colour.
        QTest::newRow("unknown") << R"({"type":"relay"})" << QColor(0xFF, 0xD4, 0x9A);
    }
    void lightColor()
    {
        QFETCH(QString, state);
        QFETCH(QColor, color);
        // The tolerance of 0.003 is below one step of an 8-bit channel (1 / 255 is about 0.0039).
        // It forgives rounding but not a colour that is a full step off.
        const QColor got = ControlPageState::lightColor(stateOf(state.toUtf8().constData()));
        QVERIFY2(std::abs(got.redF() - color.redF()) < 0.003 && std::abs(got.greenF() - color.greenF()) < 0.003
                     && std::abs(got.blueF() - color.blueF()) < 0.003,
                 qPrintable(got.name() + " vs " + color.name()));
    }

    // The power button: a toggle named Power whose state is the light's; its
    // icon is dark over light colours; the card takes the light's tint.
    void hero()
    {
        // Hue 42 of 254 is about 60 degrees, so the light is yellow.
        Controller c(R"({"type":"rgb","on":true,"level":254,"hue":42,"sat":254})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* power = v.find<PowerButton>(QStringLiteral("power"));
        QCOMPARE(power->accessibleName(), QStringLiteral("Power"));
        QVERIFY(power->isCheckable());
        QVERIFY(power->isChecked());
        // The size hint includes room for the glow on both sides; less that, the circle itself is
        // 96 wide.
        QCOMPARE(power->sizeHint().width() - 2 * PowerButton::kGlow, 96);
        QCOMPARE(v.find<ui::Label>(QStringLiteral("onOff"))->text(), QStringLiteral("On"));
        QCOMPARE(v.find<ui::Chip>(QStringLiteral("where"))->text(), QStringLiteral("Home network"));
        // Yellow is light, blue is not.
        QCOMPARE(PowerButton::iconColorOn(QColor(255, 255, 0)), QColor(0x1A, 0x1A, 0x1A));
        QCOMPARE(PowerButton::iconColorOn(QColor(0, 0, 255)), QColor(Qt::white));
        // The warmest white is just too dark for it (luminance 0.53), the coolest not.
        QCOMPARE(PowerButton::iconColorOn(QColor(0xFF, 0xB0, 0x54)), QColor(Qt::white));
        QCOMPARE(PowerButton::iconColorOn(QColor(0xDC, 0xE8, 0xFF)), QColor(0x1A, 0x1A, 0x1A));
        auto* card = v.find<ui::Card>(QStringLiteral("hero"));
        // The tint is one fifth of the light's colour over the theme's surface colour.
        QCOMPARE(card->fill(),
                 ui::blend(ui::Theme::color(ui::Role::surfaceContainerHighest), ControlPageState::lightColor(*s->state),
                           0.2));

        int medium = 0;
        ui::haptics::setObserver([&](ui::haptics::Kind k) { medium += k == ui::haptics::Kind::MediumImpact; });
        QTest::mouseClick(power, Qt::LeftButton);
        ui::haptics::setObserver({});
        QCOMPARE(medium, 1);
        // The state and the button change with the tap, before the controller has answered, so
        // these two checks do not wait.
        QVERIFY(!s->state->on);
        QVERIFY(!power->isChecked());
        // Sent at once.
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"on=0"});
        QTRY_COMPARE(v.find<ui::Label>(QStringLiteral("onOff"))->text(), QStringLiteral("Off"));
        QCOMPARE(v.find<ui::Label>(QStringLiteral("summary"))->text(), QStringLiteral("Tap the circle to switch it"));
        // A light that is off gives no tint, and the card has the plain surface colour again.
        QCOMPARE(card->fill(), ui::Theme::color(ui::Role::surfaceContainerHighest));
    }

    // Each control's query and when it goes out: moves 80 ms after the
    // first one, taps and releases at once.
    void controlsSend()
    {
        // The effect running is in the list, so the page opens on the effect tab and the test has
        // to pick the colour tab itself before it can use the wheel.
        Controller c(R"({"type":"rgbcct","on":true,"level":100,"hue":0,"sat":0,"mode":"hs","mireds":300,
                        "fx":"custom","fx_list":["none","custom","rainbow"]})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        QCOMPARE(s->_currentTab(*s->state), QStringLiteral("fx"));
        s->chosenTab = QStringLiteral("color");
        // Setting the field does not redraw anything by itself; build() brings the chosen tab's
        // panel up.
        s->build();
        v.settle();

        // The wheel dragged to green on its edge: 80 ms later; the release
        // pushes nothing more out and records the colour as used.
        auto* wheel = v.find<ColorWheel>(QStringLiteral("wheel"));
        QVERIFY(wheel && wheel->isVisibleTo(v.page));
        const QPointF centre = wheel->discRect().center();
        // The point lies 5% outside the wheel, so the saturation must stop at 254.
        const double r = wheel->wheelSize() / 2 * 1.05;
        // Hue 85 of 254 as an angle, about 120 degrees. It is measured from the right, and it
        // turns clockwise on screen because y grows downwards.
        const double a = 85 / 254.0 * 2 * std::numbers::pi;
        const QPointF green = centre + QPointF(std::cos(a) * r, std::sin(a) * r);
        mouse(wheel, QEvent::MouseButtonPress, centre);
        mouse(wheel, QEvent::MouseMove, green);
        QCOMPARE(s->state->hue, 85);
        QCOMPARE(s->state->sat, 254);
        // The custom effect stays while a colour is set, unlike the rainbow further down.
        QCOMPARE(s->state->fx, QStringLiteral("custom")); // kept
        // One millisecond short of the delay. The real wait after it gives a request sent too
        // early time to arrive and be counted; the last millisecond then brings the send.
        v.clock.advance(79ms);
        QTest::qWait(50);
        QVERIFY(c.sets().isEmpty());
        v.clock.advance(1ms);
        // The press and the move go out as one query that carries the latest values, not one each.
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"hue=85&sat=254&on=1"});
        mouse(wheel, QEvent::MouseButtonRelease, green);
        QTest::qWait(50);
        QCOMPARE(c.sets().size(), 1);
        // The colour is recorded once, with the values at the release; the centre where the drag
        // began is not in the list.
        QCOMPARE(v.memory.recent, (std::vector<HueSat>{{85, 254}}));

        // A preset, with an effect running: the effect gives way, unsent.
        s->state->fx = QStringLiteral("rainbow");
        auto* presets = v.find(QStringLiteral("presets"));
        const QList<ColorDot*> dots = presets->findChildren<ColorDot*>();
        QCOMPARE(dots.size(), 8);
        QCOMPARE(dots[5]->accessibleName(), QStringLiteral("Color 170"));
        QTest::mouseClick(dots[5], Qt::LeftButton);
        QCOMPARE(s->state->fx, QStringLiteral("none"));
        QTRY_COMPARE(c.sets().size(), 2);
        // The query names no effect, although the page's own state has just gone to "none".
        QCOMPARE(c.sets()[1], QByteArray("hue=170&sat=254&on=1"));
        QCOMPARE(v.memory.recent.front(), (HueSat{170, 254}));

        // Brightness: a move 80 ms later, the release at once.
        auto* level = v.find<ui::BigSlider>(QStringLiteral("level"));
        // The press lands on the value the light already has, so it is the move that makes the
        // change.
        mouse(level, QEvent::MouseButtonPress, sliderPoint(level, 100));
        mouse(level, QEvent::MouseMove, sliderPoint(level, 200));
        // The value is read back because a pixel on the slider need not stand for exactly 200; the
        // lower bound is enough to show that it moved.
        const int moved = s->state->level;
        QVERIFY(moved > 150);
        // The driven clock stands still, so the move's delay cannot run out and nothing may arrive
        // in this time.
        QTest::qWait(50);
        QCOMPARE(c.sets().size(), 2);
        mouse(level, QEvent::MouseMove, sliderPoint(level, 220));
        const int last = s->state->level;
        // The release sends the pending change without the clock moving. The two moves before it
        // make one query together, with the last value.
        mouse(level, QEvent::MouseButtonRelease, sliderPoint(level, 220));
        QTRY_COMPARE(c.sets().size(), 3);
        QCOMPARE(c.sets()[2], "level=" + QByteArray::number(last) + "&on=1");
        // The label shows the level as a percentage of 254, so 220 would read 87%.
        QTRY_COMPARE(v.find(QStringLiteral("brightness"))->findChild<ui::Label*>(QStringLiteral("value"))->text(),
                     QString::number(std::lround(last * 100.0 / 254)) + "%");

        // White: the slider's move 80 ms later, a chip at once.
        s->chosenTab = QStringLiteral("white");
        s->build();
        v.settle();
        auto* white = v.find<ui::BigSlider>(QStringLiteral("white"));
        QVERIFY(white->isVisibleTo(v.page));
        // The state gives no limits, so the slider takes the defaults of 153 and 370.
        QCOMPARE(white->minimum(), 153);
        QCOMPARE(white->maximum(), 370);
        mouse(white, QEvent::MouseButtonPress, sliderPoint(white, white->value()));
        mouse(white, QEvent::MouseMove, sliderPoint(white, 153));
        // The slider runs against the mireds: its value is 153 + 370 less the mireds, so its
        // lowest value, 153, stands for 370.
        QCOMPARE(s->state->mireds, 370); // the left end is warm
        QCOMPARE(s->state->mode, QStringLiteral("temp"));
        v.clock.advance(80ms);
        QTRY_COMPARE(c.sets().size(), 4);
        QCOMPARE(c.sets()[3], QByteArray("mireds=370&on=1"));
        // The move has already gone out and nothing is pending, so the release sends nothing and
        // the chip's query is the fifth.
        mouse(white, QEvent::MouseButtonRelease, sliderPoint(white, 153));
        auto* cool = v.find<ui::Chip>(QStringLiteral("white6500"));
        QTest::mouseClick(cool, Qt::LeftButton);
        QTRY_COMPARE(c.sets().size(), 5);
        // 1,000,000 / 6500 is 153.8, sent as 154. That reads back as 6494 K, near enough to 6500
        // for its chip to be selected.
        QCOMPARE(c.sets()[4], QByteArray("mireds=154&on=1"));
        QTRY_VERIFY(cool->isSelected());
        QVERIFY(!v.find<ui::Chip>(QStringLiteral("white2700"))->isSelected());
        QTest::mouseClick(v.find<ui::Chip>(QStringLiteral("white2700")), Qt::LeftButton);
        QTRY_COMPARE(c.sets().size(), 6);
        QCOMPARE(c.sets()[5], QByteArray("mireds=370&on=1"));
    }

    // The white presets that fit the light's limits, and which is selected;
    // limits given the wrong way round still make a warm-to-cool slider.
    void whitePresets_data()
    {
        // In "selected", 0 means that no chip is. A preset fits when its mireds lie within the
        // limits, ends included.
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("mireds");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("label");
        const QList<int> all{2700, 3000, 4000, 5000, 6500};
        QTest::newRow("default limits") << 153 << 370 << 370 << "temp" << all << 2700 << "2700 K";
        // 4000 K is 250 mireds and 5000 K is 200, just on the limit. 3000 K (333) and 6500 K (154)
        // fall outside.
        QTest::newRow("200..300") << 200 << 300 << 250 << "temp" << QList<int>{4000, 5000} << 4000 << "4000 K";
        // 198 mireds are 5050.5 K, about 50 K from the preset, which still selects it. In the next
        // row 196 mireds are 5102 K, and that is too far.
        QTest::newRow("near 5000") << 153 << 370 << 198 << "temp" << all << 5000 << "5050 K";
        QTest::newRow("100 K off") << 153 << 370 << 196 << "temp" << all << 0 << "5100 K";
        // 286 mireds are 3497 K, about 500 K from both neighbours.
        QTest::newRow("between") << 153 << 370 << 286 << "temp" << all << 0 << "3500 K";
        // In colour mode no chip is selected though the value matches one exactly; the label still
        // gives the temperature.
        QTest::newRow("in colour") << 153 << 370 << 370 << "hs" << all << 0 << "2700 K";
        QTest::newRow("inverted limits") << 370 << 153 << 370 << "temp" << all << 2700 << "2700 K";
        // Even the warmest preset, 2700 K at 370 mireds, is cooler than limits of 400 to 500
        // allow.
        QTest::newRow("none fits") << 400 << 500 << 450 << "temp" << QList<int>{} << 0 << "2200 K";
        // Without a temperature the label is empty and no chip is selected, but the chips
        // themselves remain.
        QTest::newRow("no mireds") << 153 << 370 << 0 << "temp" << all << 0 << "";
    }
    void whitePresets()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, mireds);
        QFETCH(QString, mode);
        QFETCH(QList<int>, shown);
        QFETCH(int, selected);
        QFETCH(QString, label);
        Controller c(QStringLiteral(R"({"type":"cct","on":true,"min_mireds":%1,"max_mireds":%2,"mireds":%3,
                                       "mode":"%4"})")
                         .arg(min)
                         .arg(max)
                         .arg(mireds)
                         .arg(mode)
                         .toUtf8()
                         .constData());
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        QList<int> chips;
        int on = 0;
        // Goes through the whole list of presets, so a chip that should not have been made is
        // noticed as well as one that is lacking.
        for (int k : ControlPageState::kWhitePresets) {
            if (auto* chip = v.find<ui::Chip>(QStringLiteral("white") + QString::number(k))) {
                chips << k;
                QCOMPARE(chip->text(), QString::number(k) + " K");
                // A second selected chip turns the result into -1, which matches no row, so two
                // selections at once fail the comparison below.
                if (chip->isSelected())
                    on = on ? -1 : k;
            }
        }
        QCOMPARE(chips, shown);
        QCOMPARE(on, selected);
        QCOMPARE(v.visible(QStringLiteral("whitePresets")), !shown.isEmpty());
        QCOMPARE(v.find(QStringLiteral("whitePanel"))->findChild<ui::Label*>(QStringLiteral("value"))->text(), label);
        auto* white = v.find<ui::BigSlider>(QStringLiteral("white"));
        QCOMPARE(white->minimum(), std::min(min, max));
        QCOMPARE(white->maximum(), std::max(min, max));
        // The slider's value mirrors the mireds within the limits: 198 between 153 and 370 gives
        // 523 - 198 = 325. With no temperature there is no value to mirror, so that row skips the
        // check.
        if (mireds > 0)
            QCOMPARE(white->value(), std::clamp(min + max - mireds, std::min(min, max), std::max(min, max)) * 1.0);
    }

    // The wheel and the presets follow the card's width within their bounds.
    void sizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<qreal>("wheel");
        QTest::addColumn<int>("preset");
        // The card's inner width is the window's less 2 × 16 page and 2 × 16
        // card padding. The hero keeps the page wider than a card that
        // narrow, so that one is the card alone.
        QTest::newRow("wide") << 900 << 0 << 300.0 << 40;
        // 360 less 64 leaves 296 inside the card, and both sizes fall between those of the other
        // two rows.
        QTest::newRow("medium") << 360 << 0 << 280.0 << 29;
        // A card 180 wide has 148 inside, yet the wheel stays at 180: it does not shrink with the
        // card below that.
        QTest::newRow("narrow card") << 360 << 180 << 180.0 << 24;
    }
    void sizes()
    {
        QFETCH(int, width);
        QFETCH(int, cardWidth);
        QFETCH(qreal, wheel);
        QFETCH(int, preset);
        Controller c(R"({"type":"rgb","on":true})");
        View v(width, 1600);
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        // 0 leaves the card as the page laid it out. A width set by hand lasts until the page's
        // layout places the card again, so the check follows directly.
        if (cardWidth) {
            QWidget* card = v.find(QStringLiteral("colorPanel"));
            card->resize(cardWidth, card->height());
        }
        QTRY_COMPARE(v.find<ColorWheel>(QStringLiteral("wheel"))->wheelSize(), wheel);
        for (ColorDot* dot : v.find(QStringLiteral("presets"))->findChildren<ColorDot*>())
            QCOMPARE(dot->diameter(), preset);
    }

    // Favourites: the add button, a long press that removes one with an
    // Undo that stays and puts it back in place; a colour that is no
    // favourite shows nothing; Undo after the page closed still restores.
    void favorites()
    {
        Controller c(R"({"type":"rgb","on":true,"hue":85,"sat":254,"mode":"hs"})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* hint = v.find(QStringLiteral("favorites"))->findChild<ui::Label*>(QStringLiteral("hint"));
        QCOMPARE(hint->text(), QStringLiteral("Tap + to keep the current color"));
        // No colour has been used yet, and the row for recent ones is not merely hidden but not
        // there.
        QVERIFY(!v.find(QStringLiteral("recent")));
        auto* add = v.find<ColorDot>(QStringLiteral("addFav"));
        QCOMPARE(add->toolTip(), QStringLiteral("Keep this color"));
        QVERIFY(add->isEnabled());
        QCOMPARE(add->iconName(), QStringLiteral("add"));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(v.memory.favorites, (std::vector<HueSat>{{85, 254}}));
        // The button is looked up afresh after each change, because the row may have been made
        // again. It now shows that the current colour is already kept, and it cannot add it twice.
        QTRY_COMPARE(v.find<ColorDot>(QStringLiteral("addFav"))->iconName(), QStringLiteral("favorite"));
        QVERIFY(!v.find<ColorDot>(QStringLiteral("addFav"))->isEnabled());
        // These go straight into the memory and not through the page, so build() is called to draw
        // them.
        v.memory.addFavorite({0, 254});
        v.memory.addFavorite({170, 254});
        v.memory.used({42, 254});
        s->build();
        v.settle();
        QCOMPARE(v.find(QStringLiteral("favorites"))->findChild<ui::Label*>(QStringLiteral("hint"))->text(),
                 QStringLiteral("long press to remove"));
        QList<ColorDot*> favs = v.find(QStringLiteral("favorites"))->findChildren<ColorDot*>(QStringLiteral("swatch"));
        QCOMPARE(favs.size(), 3);
        // The light's own colour, 85 and 254, is the first favourite, so that dot is selected. Its
        // name gives the hue in degrees: 85 / 254 of 360 is 120.
        QVERIFY(favs[0]->isSelected());
        QCOMPARE(favs[0]->accessibleName(), QStringLiteral("Color 120°"));
        QVERIFY(!favs[1]->isSelected());
        // Adding a favourite does not count as using the colour; just the one passed to used() is
        // in the row.
        QCOMPARE(v.find(QStringLiteral("recent"))->findChildren<ColorDot*>(QStringLiteral("swatch")).size(), 1);
        // A favourite tapped is sent at once.
        QTest::mouseClick(favs[2], Qt::LeftButton);
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"hue=170&sat=254&on=1"});
        QCOMPARE(v.memory.recent.front(), (HueSat{170, 254}));
        QTRY_VERIFY(!s->inFlight);
        v.settle();
        // The rows were made again for the new selection.
        favs = v.find(QStringLiteral("favorites"))->findChildren<ColorDot*>(QStringLiteral("swatch"));
        QCOMPARE(favs.size(), 3);
        QVERIFY(favs[2]->isSelected());

        // A long press (here its right-click form) on the middle one.
        QContextMenuEvent press(QContextMenuEvent::Mouse, favs[1]->rect().center(),
                                favs[1]->mapToGlobal(favs[1]->rect().center()));
        // The middle favourite is taken on purpose: putting it back at the front or at the end
        // would show up in the order below.
        QApplication::sendEvent(favs[1], &press);
        QTRY_COMPARE(v.memory.favorites, (std::vector<HueSat>{{85, 254}, {170, 254}}));
        ui::SnackBar* bar = nullptr;
        // The assignment is part of the condition, so each retry looks again and the pointer is
        // set once the bar appears.
        QTRY_VERIFY((bar = ui::SnackBar::current(v.page)));
        QCOMPARE(bar->text(), QStringLiteral("Removed from my colors"));
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Undo"));
        QVERIFY(!bar->closesByItself());
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        // The colour returns to its old place between the two others and is not appended.
        QCOMPARE(v.memory.favorites, (std::vector<HueSat>{{85, 254}, {0, 254}, {170, 254}}));
        QTRY_COMPARE(v.find(QStringLiteral("favorites"))->findChildren<ColorDot*>(QStringLiteral("swatch")).size(), 3);

        // Not a favourite (any more): nothing to undo, no message.
        QTRY_VERIFY(!ui::SnackBar::current(v.page));
        s->_removeFavorite({100, 100});
        QTest::qWait(30);
        QVERIFY(!ui::SnackBar::current(v.page));

        // Removed, the page closed, then Undo.
        s->_removeFavorite({0, 254});
        // Looked up through the navigator this time, because the page is about to close while the
        // bar has to stay.
        QTRY_VERIFY((bar = ui::SnackBar::current(&v.nav)));
        // Becomes null if the bar is destroyed along with the page, which the check after close()
        // would then catch.
        const QPointer<ui::SnackBar> kept(bar);
        v.close();
        QVERIFY(!v.page);
        QVERIFY(kept);
        // The page no longer exists, so what Undo does may not touch it. It needs the colour
        // memory alone, which the view keeps alive.
        QTest::mouseClick(kept->actionButton(), Qt::LeftButton);
        QCOMPARE(v.memory.favorites, (std::vector<HueSat>{{85, 254}, {0, 254}, {170, 254}}));
    }

    // A poll while the user drags the brightness leaves the slider in the
    // hand, at the user's value; the release sends what is pending.
    void pollDuringADrag()
    {
        Controller c(R"({"type":"ws2812","on":true,"level":100})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        // A rebuild that deleted the slider during the drag would make this null.
        const QPointer<ui::BigSlider> level = v.find<ui::BigSlider>(QStringLiteral("level"));
        mouse(level, QEvent::MouseButtonPress, sliderPoint(level, 100));
        mouse(level, QEvent::MouseMove, sliderPoint(level, 200));
        QVERIFY(level->isDragging());
        const double held = level->value();
        // Lets the move go out before the poll, so that nothing is left pending when the release
        // comes.
        v.clock.advance(80ms);
        QTRY_COMPARE(c.sets().size(), 1);
        QTRY_VERIFY(!s->inFlight);
        QTest::qWait(30);
        // Someone else dims it; a poll after the hold brings 100.
        c.state["level"] = 100;
        const int builds = s->builds;
        // Together with the 80 ms above this makes 3000 ms, when the next poll falls due.
        v.clock.advance(2920ms);
        QTRY_COMPARE(c.states(), 2);
        QTRY_VERIFY(s->builds > builds);
        // The page's state follows the poll even during the drag; it is just the slider that keeps
        // the user's value.
        QCOMPARE(s->state->level, 100);
        QVERIFY(level);
        QCOMPARE(v.find<ui::BigSlider>(QStringLiteral("level")), level.data());
        QVERIFY(level->isDragging());
        QCOMPARE(level->value(), held);
        mouse(level, QEvent::MouseButtonRelease, sliderPoint(level, 200));
        QVERIFY(!level->isDragging());
        QTest::qWait(30);
        QCOMPARE(c.sets().size(), 1); // nothing was pending
        // With the drag over, a build may move the slider again, and it takes the 100 from the
        // state.
        s->build();
        QCOMPARE(level->value(), 100.0);

        // So does the wheel, by the user's own values.
        Controller rgb(R"({"type":"rgb","on":true,"hue":0,"sat":0})");
        View w;
        ControlPageState* t = w.shown(rgb);
        QVERIFY(t);
        auto* wheel = w.find<ColorWheel>(QStringLiteral("wheel"));
        const QPointF centre = wheel->discRect().center();
        mouse(wheel, QEvent::MouseButtonPress, centre);
        // Straight down is a quarter turn: 254 / 4 is 63.5, rounded to 64. On the edge the
        // saturation is full.
        mouse(wheel, QEvent::MouseMove, centre + QPointF(0, wheel->wheelSize() / 2));
        QCOMPARE(wheel->hue(), 64);
        w.clock.advance(80ms);
        QTRY_COMPARE(rgb.sets().size(), 1);
        QTRY_VERIFY(!t->inFlight);
        QTest::qWait(30);
        rgb.state["hue"] = 0;
        rgb.state["sat"] = 0;
        w.clock.advance(2920ms);
        QTRY_COMPARE(rgb.states(), 2);
        QTest::qWait(30);
        // An extra build while the wheel is still held must not overwrite the user's values with
        // the 0 and 0 the poll brought.
        t->build();
        QCOMPARE(wheel->hue(), 64);
        QCOMPARE(wheel->sat(), 254);
        mouse(wheel, QEvent::MouseButtonRelease, centre + QPointF(0, wheel->wheelSize() / 2));
    }

    // The local actions, in order, each followed by a plain load when its
    // screen closes; the settings screen hands the controller's page to the
    // browser.
    void localActions()
    {
        Controller c(R"({"type":"rgb","on":true})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* music = v.find<ui::IconButton>(QStringLiteral("music"));
        auto* sync = v.find<ui::IconButton>(QStringLiteral("screenSync"));
        auto* settings = v.find<ui::IconButton>(QStringLiteral("settings"));
        QVERIFY(music && sync && settings);
        QCOMPARE(music->accessibleName(), QStringLiteral("Music"));
        QCOMPARE(sync->accessibleName(), QStringLiteral("Screen sync"));
        QCOMPARE(settings->accessibleName(), QStringLiteral("Device settings"));
        QVERIFY(music->x() < sync->x() && sync->x() < settings->x());

        // Opens a screen by its button, checks its class and closes it again. A depth of 3 is the
        // root, the control page and the new screen.
        const auto openAndClose = [&](ui::IconButton* button, const QString& name) {
            const int before = c.states();
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(v.nav.depth(), 3);
            // The class name comes from Qt's meta-object, so the test does not need the
            // declaration of the page it opens.
            QCOMPARE(QString::fromLatin1(v.nav.top()->metaObject()->className()), name);
            v.nav.pop(v.nav.top());
            QTRY_COMPARE(c.states(), before + 1);
            // The loads counted by the page and the state reads seen by the controller keep step
            // here: the load after closing raises both.
            QCOMPARE(s->loads, before + 1);
        };
        openAndClose(music, QStringLiteral("lumavex::MusicPage"));
        openAndClose(sync, QStringLiteral("lumavex::ScreenSyncPage"));
        QTest::mouseClick(settings, Qt::LeftButton);
        QTRY_COMPARE(m_opened, QStringList{"http://" + c.host() + "/"});
        auto* web = qobject_cast<ui::WebPage*>(v.nav.top());
        QVERIFY(web);
        QCOMPARE(web->title, QStringLiteral("Desk"));
        const int before = c.states();
        v.nav.pop(web);
        QTRY_COMPARE(c.states(), before + 1);

        // Pulling the page down reads the extras too, uncounted.
        const int scenes = int(c.server.requestsTo("/api/scenes").size());
        const int loads = s->loads;
        ui::RefreshAction* refresh = s->view()->refresh;
        QVERIFY(refresh);
        // Busy from the call itself until the load is done, so the two checks after it mark the
        // start and the end of the refresh.
        refresh->trigger();
        QVERIFY(refresh->isBusy());
        QTRY_VERIFY(!refresh->isBusy());
        QCOMPARE(int(c.server.requestsTo("/api/scenes").size()), scenes + 1);
        // Unlike the load after a closed screen, this one leaves the page's counter alone.
        QCOMPARE(s->loads, loads);

        // A further light has no screen sync.
        View further;
        // Index 1 is a further light on the same controller. The buttons are checked without
        // waiting for a state, as they do not depend on one.
        further.open(c.host(), 1);
        QVERIFY(further.find<ui::IconButton>(QStringLiteral("music")));
        QVERIFY(!further.find<ui::IconButton>(QStringLiteral("screenSync")));
        QVERIFY(further.find<ui::IconButton>(QStringLiteral("settings")));
    }

    // The camera entry opens screen sync in camera mode, with the camera
    // pane of the light's controller; closing it lets the camera go.
    void cameraEntry()
    {
        Controller c(R"({"type":"rgb","on":true})");
        c.server.on("GET", "/json/info", FixtureReply::json(R"({"leds":{"count":60}})"));
        View v;
        QVERIFY(v.shown(c));
        test::ScriptedCameraBackend cameras;
        // The task is kept because it lasts as long as the opened page; it is run to its end after
        // the page has been closed.
        auto opening = openScreenSyncPage(v.page, v.page->device, QStringLiteral("Desk"), true, &cameras);
        QTRY_COMPARE(v.nav.depth(), 3);
        auto* sync = qobject_cast<ScreenSyncPage*>(v.nav.top());
        QVERIFY(sync);
        QVERIFY(sync->camera);
        QTRY_VERIFY(sync->view().cameraPane);
        QCOMPARE(sync->view().cameraPane->state().host, c.host());
        QCOMPARE(cameras.opened, QStringList{QStringLiteral("back")});
        v.nav.pop(sync);
        // The scripted camera logs the calls made to it, and the last one has to be the release.
        QTRY_COMPARE(cameras.camera->calls.last(), QStringLiteral("release"));
        test::run(std::move(opening));
    }

    // A cloud page: no local actions, no cards, the cloud banner and the
    // Remote chip.
    void cloudPage()
    {
        View v;
        ControlPageState* s = v.open(QString(), 0, QStringLiteral("rv-cccccccccc01"));
        // The load through the cloud fails here, so the test puts a state in by hand and builds
        // from it. That is enough to see how a cloud page is laid out.
        QTRY_VERIFY(s->failed);
        QVERIFY(!v.find(QStringLiteral("music")));
        QVERIFY(!v.find(QStringLiteral("screenSync")));
        QVERIFY(!v.find(QStringLiteral("settings")));
        s->state = stateOf(kRgbcct);
        s->build();
        v.settle();
        QCOMPARE(v.find<ui::Chip>(QStringLiteral("where"))->text(), QStringLiteral("Remote"));
        QVERIFY(v.visible(QStringLiteral("remoteBanner")));
        QVERIFY(v.find<ui::Label>(QStringLiteral("remoteBanner"))->text().startsWith("Controlling through the cloud."));
        QVERIFY(!v.visible(QStringLiteral("cards")));
        QVERIFY(v.visible(QStringLiteral("hero")));
        QVERIFY(v.visible(QStringLiteral("colorPanel")));
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Without the font the icons would be drawn wrongly, so the pictures are skipped and not
        // saved.
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        // Draws the whole navigator into an image and saves it under the view's name and the
        // scheme.
        const auto save = [&](View& v, const QString& name) {
            v.settle();
            const QImage img = v.nav.grab().toImage();
            if (!pictures::save(img, QStringLiteral("control-") + name + QLatin1Char('-') + scheme))
                return;
            // The picture is of the scheme asked for: the page's margin.
            const QColor margin = img.pixelColor(3, 80);
            // Compares lightness on a scale of 0 to 255. The light and the dark surface are much
            // further apart than 8, so a picture in the wrong scheme fails.
            QVERIFY2(qAbs(margin.lightness() - ui::Theme::color(ui::Role::surface).lightness()) < 8,
                     qPrintable(name + ": " + margin.name()));
        };
        {
            Controller c(kRgbcct);
            View v(480, 1180);
            // The colours are in the memory before the page opens, so the first build already
            // shows both rows.
            v.memory.addFavorite({170, 254});
            v.memory.addFavorite({21, 220});
            v.memory.addFavorite({212, 254});
            v.memory.used({127, 254});
            v.memory.used({0, 0});
            QVERIFY(v.shown(c));
            save(v, QStringLiteral("rgbcct"));
        }
        {
            Controller c(R"({"type":"cct","on":true,"level":191,"mireds":370,"mode":"temp"})");
            View v(480, 720);
            QVERIFY(v.shown(c));
            save(v, QStringLiteral("cct"));
        }
        {
            // A light that is off and has no tabs needs little height.
            Controller c(R"({"type":"relay","on":false,"level":60})");
            View v(480, 520);
            QVERIFY(v.shown(c));
            save(v, QStringLiteral("unknown"));
        }
        {
            View v(480, 1180);
            ControlPageState* s = v.open(QString(), 0, QStringLiteral("rv-cccccccccc01"));
            QTRY_VERIFY(s->failed);
            s->state = stateOf(R"({"type":"ws2812","on":true,"level":220,"hue":212,"sat":200,
                                  "fx_list":["none","rainbow"]})");
            s->build();
            save(v, QStringLiteral("cloud"));
        }
        {
            Controller c(kRgbcct);
            // The answer takes ten times as long as the wait below, so the picture is taken while
            // the page is still loading.
            c.stateDelayMs = 3000;
            View v(480, 520);
            // open() and not shown(), which would wait for the very state that has to be absent
            // here.
            v.open(c.host());
            QTest::qWait(300); // the spinner's arc under way
            save(v, QStringLiteral("loading"));
        }
        {
            View v(480, 520);
            ControlPageState* s = v.open(closedHost());
            // The picture has to wait for the failure, since until then the page is still loading.
            QTRY_VERIFY(s->failed);
            save(v, QStringLiteral("unreachable"));
        }
    }
};

// Makes the application object and runs the tests. The moc file included after it is needed
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestControlView)
#include "tst_control_view.moc"
