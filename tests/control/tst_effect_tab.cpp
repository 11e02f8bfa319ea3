// The control page's effect tab against the fixture controller under a
// driven clock: which sections show for which state and extras, what each
// control sends and when (tiles, Solid, chips, the palette, a speed drag),
// colours from a photo, the scrolling text, the user's own effects with
// their actions, the editor's photo button, and pictures of the tab in both
// schemes (gallery/effect-tab-*.png).

#include "app/control/control_page.h"
#include "app/control/control_page_view.h"
#include "app/control/effect_tab.h"
#include "app/control/photo_palette.h"
#include "app/effects/fx2d_preview.h"
#include "app/effects/fx2d_render.h"
#include "app/effects/fx_editor_page.h"
#include "app/effects/fx_editor_pickers.h"
#include "app/effects/fx_gallery_page.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/dropdown.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/modal.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/slider.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>
#include <optional>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;
using test::FixtureReply;
using Controller = test::FakeController;

namespace {

// Thin wrapper that takes a std::string, so tests can hand over literals, built answers and
// converted QString rows alike.
Json parsed(const std::string& text)
{
    return test::jsonOf(text);
}

// Builds one left-button mouse event at a point in the widget's own coordinates. sendEvent
// delivers it before returning, so a test can read the changed state on the next line without
// waiting.
void mouse(QWidget* w, QEvent::Type type, QPointF at)
{
    // Qt tells the button that caused an event apart from the buttons held during it. A move is
    // caused by none but still holds the left one, and a release is caused by the left one but
    // holds none. A drag needs both to be right.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A long press as the right button gives it.
void longPress(QWidget* w)
{
    // Given a mouse as its reason, the context menu event stands for a right click, so no real
    // holding time has to pass. It is aimed at the widget's centre and delivered at once.
    QContextMenuEvent e(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QApplication::sendEvent(w, &e);
}

// Asks the slider itself where a value lies, so the tests do not depend on its width or margins.
// The pixel may stand for a slightly different value, so callers read the resulting value back
// from the state.
QPointF sliderPoint(ui::Slider* slider, double value)
{
    return {slider->positionOf(value), slider->height() / 2.0};
}

// The user's effects answer with `n` effects, ids 1..n.
std::string userFxAnswer(int n, const std::string& firstName = "Warm glow")
{
    // An explicit array, so that n = 0 still gives an empty list and not null. firstName goes to
    // id 1 alone; with n = 3 the others are "Effect 2" and "Effect 3". Each recipe has the same
    // two palette colours, which the swatch and editor tests count on.
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back({{"id", i},
                        {"name", i == 1 ? firstName : "Effect " + std::to_string(i)},
                        {"recipe",
                         {{"palette", {"#ff0000", "#0000ff"}},
                          {"layers", Json::array({{{"type", "wave"}, {"color", "palette"}}})}}}});
    return Json{{"supported", true}, {"effects", list}}.dump();
}

// A light with every kind of effect list, running a library effect.
const char* kFull = "{\"type\":\"ws2812\",\"on\":true,\"level\":200,\"mode\":\"hs\",\"hue\":170,\"sat\":254,"
                    "\"fx\":\"aurora\",\"speed\":40,\"fx_list\":[\"none\",\"rainbow\",\"fire\",\"custom\",\"u1\"],"
                    "\"fx_2d\":\"plasma,text,zigzag2d\",\"fx_lib\":\"aurora,ocean\",\"fx_sound\":\"snd_level\","
                    "\"pal\":\"sunset\",\"pal_list\":\"ocean,lava\"}";

// A layout of 8 by 4 with 32 LEDs. Its text "HI" also ends up in the object name of the text
// field, which is why the tests look for text-HI.
const char* kWall = "{\"type\":\"matrix\",\"w\":8,\"h\":4,\"pixels\":32,\"text\":\"HI\",\"supported\":true}";

// The page's screen plus lookups within the effect tab. It holds no test state of its own: the
// page, navigator and clock used by the tests come from the base.
struct View : test::ControlPageScreen {
    explicit View(int width = 480, int height = 1400) : ControlPageScreen(width, height) {}
    // Leaving out remoteId opens the page by host for a light on the local network; giving one
    // makes it the cloud page that the sections test needs.
    ControlPageState* open(const QString& host, std::optional<QString> remoteId = std::nullopt)
    {
        return ControlPageScreen::open(host, 0, std::move(remoteId));
    }
    // Opens the page and waits for the effect tab with its first state.
    ControlPageState* shown(const Controller& c)
    {
        // Returns null when the state or the tab has not come within five seconds. Callers must
        // check the result before using it, which they do with QVERIFY(s).
        ControlPageState* s = open(c.host());
        if (!QTest::qWaitFor([&] { return s->state.has_value() && tab(); }, 5000))
            return nullptr;
        // Gives work queued by the first state a turn of the event loop, so that tests start from
        // a settled tab.
        QTest::qWait(20);
        return s;
    }
    EffectTab* tab() const { return page ? page->findChild<EffectTab*>(QStringLiteral("effectTab")) : nullptr; }
    // Finds a shown child of the tab by name and type, or null when there is no tab or no such
    // child. A redraw may replace widgets, so after a send the tests mostly look a control up
    // again instead of keeping the pointer.
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return tab() ? test::shownChild<T>(tab(), name) : nullptr;
    }
    QString snack() const { return test::snackText(nav); }
};

// The bodies POSTed to a path, parsed (the extras' GETs of the same path
// left out).
QList<Json> posted(const Controller& c, const QByteArray& path)
{
    // A body that does not parse becomes a null Json and stays in the list, so the size still
    // equals the number of POSTs and a broken body fails the comparison of contents instead of
    // vanishing.
    QList<Json> out;
    for (const test::LoggedRequest& r : c.server.requestsTo(path))
        if (r.method == "POST")
            out << json::parse(std::string_view(r.body.constData(), std::size_t(r.body.size()))).value_or(Json());
    return out;
}

// A picture with three clearly different colours in equal parts, so that the photo palette has at
// least two colours to keep, as photoColors requires.
QImage stripes()
{
    const QColor colors[] = {QColor(230, 40, 40), QColor(40, 200, 60), QColor(40, 80, 230)};
    QImage image(90, 60, QImage::Format_RGB32);
    QPainter p(&image);
    // The stripes start at x = 0, 30 and 60 and are 30 wide, so they fill the 90 columns
    // completely. That matters because a new QImage has undefined pixels.
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(i * 30, 0, 30, 60), colors[i]);
    return image;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the one it is
// named after. Most tests build their own controller and view; what they share is the photo and
// process-wide settings such as the theme, the haptics observer and the pickers, which therefore
// have to be put back.
class TestEffectTab : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the photo within m_dir, so the file goes away with the temporary directory when the
    // test object is destroyed.
    QString m_photo;

private slots:
    void initTestCase()
    {
        // The expected labels, such as "Solid" and "Effect's own", are English, so the locale must
        // not come from the machine that runs the tests.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // With no duration for the theme change and the power button, checks and pictures do not
        // catch a half-finished transition.
        ui::timing::themeChange = 0ms;
        PowerButton::kChange = 0ms;
        QVERIFY(m_dir.isValid());
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        QFile f(m_photo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pictures::pngBytes(stripes()));
        // Closing writes the buffered bytes out, so the page can read the whole picture when it
        // opens the path later.
        f.close();
        // Replaces the system's file dialog, which no test could answer, with one that gives the
        // photo at once. The lambda holds this object, so cleanupTestCase has to take it out
        // again.
        setPhotoFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return QString(m_photo); });
    }
    void cleanupTestCase()
    {
        // Both hooks are process-wide. Setting them empty removes the picker that refers to this
        // object, and also the editor's pickers if editorPhoto stopped at a failed check.
        setPhotoFilePicker({});
        setFxPickers({});
    }
    void cleanup()
    {
        // Qt Test runs this after each test row, failed ones included. The dark picture row leaves
        // the dark scheme on, and the haptics observers refer to a local counter of their test, so
        // neither may stay for the next one.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
        ui::haptics::setObserver({});
    }

    // Which sections show for a state, the extras and the kind of page.
    void sections_data()
    {
        // Each row names the state given to the tab, the answer for the user's effects, the kind
        // of page and the sections expected. The expected names must follow the order of the
        // lookup list in sections(), since the two lists are compared item by item.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("userFx"); // "" for no answer
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QStringList>("shown");
        const QString mine = QString::fromStdString(userFxAnswer(2));
        const QStringList all{"fxBuiltIn", "myEffects", "photoColors", "flatEffects",
                              "fxLibrary", "fxSound",   "fxPalette",   "fxSpeed"};
        // With neither an effect running nor further lists, the built-in section is the one left.
        QTest::newRow("only Solid") << R"({"fx_list":["none"]})"
                                    << "" << false << QStringList{"fxBuiltIn"};
        QTest::newRow("everything") << kFull << mine << false << all;
        // The user's effects are supplied here too, so it is the kind of page that hides myEffects
        // and photoColors, not a lack of data.
        QTest::newRow("cloud page: no own effects, no photo")
            << kFull << mine << true
            << QStringList{"fxBuiltIn", "flatEffects", "fxLibrary", "fxSound", "fxPalette", "fxSpeed"};
        QTest::newRow("user effects not supported")
            << kFull << R"({"supported":false})" << false
            << QStringList{"fxBuiltIn", "photoColors", "flatEffects", "fxLibrary", "fxSound", "fxPalette", "fxSpeed"};
        // The id is a string where a number is wanted. The answer claims support, yet the section
        // stays away because its one effect cannot be read.
        QTest::newRow("a user effect that does not read")
            << kFull << R"({"supported":true,"effects":[{"id":"x","name":"a","recipe":{}}]})" << false
            << QStringList{"fxBuiltIn", "photoColors", "flatEffects", "fxLibrary", "fxSound", "fxPalette", "fxSpeed"};
        // Same answer for the user's effects as in the first row, and fx_list lacks "custom";
        // photo colours go with that effect. Speed shows, as an effect other than Solid runs.
        QTest::newRow("no custom effect: no photo") << R"({"fx":"rainbow","fx_list":["none","rainbow"]})"
                                                    << "" << false << QStringList{"fxBuiltIn", "fxSpeed"};
        QTest::newRow("Solid: no speed") << R"({"fx":"none","fx_list":["none","rainbow"],"fx_lib":"aurora"})"
                                         << "" << false << QStringList{"fxBuiltIn", "fxLibrary"};
        // Having palettes is not enough: the running effect must also be able to take one. The
        // rows with a library or music effect show the other side of this.
        QTest::newRow("palettes, but a built-in effect takes none")
            << R"({"fx":"rainbow","fx_list":["none","rainbow"],"pal_list":"ocean"})"
            << "" << false << QStringList{"fxBuiltIn", "fxSpeed"};
        QTest::newRow("library effect, only own palette")
            << R"({"fx":"aurora","fx_list":["none"],"fx_lib":"aurora"})"
            << "" << false << QStringList{"fxBuiltIn", "fxLibrary", "fxSpeed"};
        // The counterpart of the previous row: here the effect comes from a list whose effects
        // take palettes, and pal_list offers one, so fxPalette appears.
        QTest::newRow("music effect with palettes")
            << R"({"fx":"snd_level","fx_list":["none"],"fx_sound":"snd_level","pal_list":"ocean"})"
            << "" << false << QStringList{"fxBuiltIn", "fxSound", "fxPalette", "fxSpeed"};
    }
    void sections()
    {
        // Builds a second tab on the opened page's state object and feeds it the row's light state
        // directly. The controller serves merely to get the page up; what it reports is not what
        // is being checked.
        QFETCH(QString, state);
        QFETCH(QString, userFx);
        QFETCH(bool, remote);
        QFETCH(QStringList, shown);
        Controller c;
        View v;
        ControlPageState* s = remote ? v.open(c.host(), QStringLiteral("cloud-1")) : v.open(c.host());
        // A failure ends the wait as well as a state does. Either way loading is over, and the
        // light state used below comes from the row.
        QVERIFY(QTest::qWaitFor([&] { return s->failed || s->state.has_value(); }, 5000));
        // Put in before the tab is built, since the panel reads the extras through the page's
        // state. An empty row leaves them untouched.
        if (!userFx.isEmpty())
            s->extras().userFx = std::make_shared<Json>(parsed(userFx.toStdString()));
        // Declared after the view, so it is destroyed first, while the page and the state it was
        // given still exist.
        auto tab = std::make_unique<EffectTab>(v.page, s);
        tab->_effectPanel(LightState::of(parsed(state.toStdString()), 0));
        QStringList got;
        for (const char* name :
             {"fxBuiltIn", "myEffects", "photoColors", "flatEffects", "fxLibrary", "fxSound", "fxPalette", "fxSpeed"}) {
            QWidget* w = tab->findChild<QWidget*>(QString::fromLatin1(name));
            // isVisibleTo asks whether the section would show if the tab did. Plain isVisible
            // would be false here, because this tab is never shown on screen.
            if (w && w->isVisibleTo(tab.get()))
                got << QString::fromLatin1(name);
        }
        QCOMPARE(got, shown);
    }

    // The flat effects: the preview and the text field need a layout that
    // reads and places LEDs, and a mode of the 2D order.
    void flat_data()
    {
        // The preview and the text field are separate columns because they part ways: plasma on a
        // wall has the first without the second.
        QTest::addColumn<QString>("fx");
        QTest::addColumn<QString>("layout"); // "" for none
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("textField");
        QTest::newRow("plasma on a wall") << "plasma" << kWall << true << false;
        QTest::newRow("text on a wall") << "text" << kWall << true << true;
        QTest::newRow("text, no layout") << "text"
                                         << "" << false << false;
        // An empty object is a layout answer that arrived but describes nothing, unlike the row
        // before, where none is put in.
        QTest::newRow("text, empty layout") << "text"
                                            << "{}" << false << false;
        // The text is a number, and width and height are missing too. The whole layout is refused,
        // so both the preview and the field stay away.
        QTest::newRow("text, layout that does not read") << "text"
                                                         << R"({"type":"matrix","text":5})" << false << false;
        // zigzag2d is in the controller's list, so it gets a chip, but this program has no mode by
        // that name and so nothing to draw.
        QTest::newRow("a newer controller's flat effect") << "zigzag2d" << kWall << false << false;
        // Width and height are fine, but with 0 pixels no LED is placed on the wall, so there is
        // nothing to preview.
        QTest::newRow("no LED on the wall") << "plasma"
                                            << R"({"type":"matrix","w":8,"h":4,"pixels":0})" << false << false;
        // With rainbow running no flat effect is selected, yet the preview still shows one. The
        // text field stays hidden, as the text effect is not running.
        QTest::newRow("not a flat effect: the first one shows") << "rainbow" << kWall << true << false;
    }
    void flat()
    {
        QFETCH(QString, fx);
        QFETCH(QString, layout);
        QFETCH(bool, preview);
        QFETCH(bool, textField);
        Controller c;
        View v;
        ControlPageState* s = v.open(c.host());
        QVERIFY(QTest::qWaitFor([&] { return s->state.has_value(); }, 5000));
        if (!layout.isEmpty())
            s->extras().layout = std::make_shared<Json>(parsed(layout.toStdString()));
        Json state = parsed(kFull);
        // Swaps only the effect in the full state, so the lists that make the chips are the same
        // in each row.
        state["fx"] = stdstr(fx);
        auto tab = std::make_unique<EffectTab>(v.page, s);
        tab->_effectPanel(LightState::of(state, 0));
        QWidget* flat = tab->findChild<QWidget*>(QStringLiteral("flatEffects"));
        QVERIFY(flat->isVisibleTo(tab.get()));
        // Turns "found and shown" into a bool, so one comparison covers rows that expect the
        // preview and rows that expect none.
        QCOMPARE(test::shownChild<QWidget>(flat, QStringLiteral("flatPreview")) != nullptr, preview);
        QCOMPARE(test::shownChild<ui::TextField>(flat, QStringLiteral("text-HI")) != nullptr, textField);
        // Every chip is there, a name without a text as its key.
        QCOMPARE(test::shownChild<ui::Chip>(flat, QStringLiteral("fx_zigzag2d"))->text(),
                 QStringLiteral("fx.zigzag2d"));
        // The known name has a translation, unlike zigzag2d above, which falls back to its key.
        // Together they show that an unknown effect is still offered.
        QCOMPARE(test::shownChild<ui::Chip>(flat, QStringLiteral("fx_plasma"))->text(), QStringLiteral("Plasma"));
    }

    // A change of speed or colour keeps the wall's animation and the text
    // being typed; another mode starts the animation again.
    void flatKeepsItsPreview()
    {
        // The same tab is given one state after another, as a poll would do, and the widgets are
        // compared by address to see which ones survived.
        Controller c;
        View v;
        ControlPageState* s = v.open(c.host());
        QVERIFY(QTest::qWaitFor([&] { return s->state.has_value(); }, 5000));
        s->extras().layout = std::make_shared<Json>(parsed(kWall));
        Json state = parsed(kFull);
        state["fx"] = "text";
        auto tab = std::make_unique<EffectTab>(v.page, s);
        tab->_effectPanel(LightState::of(state, 0));
        QWidget* flat = tab->findChild<QWidget*>(QStringLiteral("flatEffects"));
        auto* preview = flat->findChild<Fx2dPreview*>(QStringLiteral("flatPreview"));
        auto* field = flat->findChild<ui::TextField*>(QStringLiteral("text-HI"));
        QVERIFY(preview && field);
        // Typed but not submitted, so the text exists in the field alone. Rebuilding the field
        // would bring back "HI" and lose the typing.
        field->setText(QStringLiteral("typing"));

        state["speed"] = 200;
        state["hue"] = 100;
        tab->_effectPanel(LightState::of(state, 0));
        // The same pointer means the same widget, and with it the running animation. The speed
        // check that follows makes sure that keeping the widget does not mean ignoring the new
        // state.
        QCOMPARE(flat->findChild<Fx2dPreview*>(QStringLiteral("flatPreview")), preview);
        QCOMPARE(preview->speed(), std::int64_t(200));
        QCOMPARE(flat->findChild<ui::TextField*>(QStringLiteral("text-HI")), field);
        QCOMPARE(field->text(), QStringLiteral("typing"));

        // Another flat effect: the same view, a new mode.
        state["fx"] = "plasma";
        tab->_effectPanel(LightState::of(state, 0));
        // Changing the effect swaps the mode inside the kept widget instead of making a new one.
        QCOMPARE(flat->findChild<Fx2dPreview*>(QStringLiteral("flatPreview")), preview);
        QCOMPARE(preview->mode(), fx2dMode("plasma"));
        QTRY_VERIFY(!flat->findChild<ui::TextField*>(QStringLiteral("text-HI")));

        // The layout is gone: so is the preview.
        s->extras().layout = nullptr;
        // Without a layout there is no wall to draw on. The check that follows polls, because a
        // removed widget may go away only once the event loop has run.
        tab->_effectPanel(LightState::of(state, 0));
        QTRY_VERIFY(!flat->findChild<Fx2dPreview*>(QStringLiteral("flatPreview")));
    }

    // What each control sends, and when.
    void sending()
    {
        // One long run through the controls. The number of requests and of haptic clicks carries
        // on from step to step, so a step added in the middle shifts the indexes and counts of
        // those after it.
        Controller c(kFull);
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        int clicks = 0;
        // Counts selection clicks alone; the comparison gives 0 or 1 for each haptic event, so
        // other kinds add nothing.
        ui::haptics::setObserver([&](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });

        // The tiles are the built-in effects, labelled and selected.
        auto* grid = v.find(QStringLiteral("builtInGrid"));
        QVERIFY(grid);
        QStringList tiles;
        // fx_list has five names but gives four tiles: "u1" is a user's effect and belongs to the
        // other grid, and "custom" is labelled "My colors".
        for (FxTile* t : grid->findChildren<FxTile*>())
            tiles << t->accessibleName();
        QCOMPARE(tiles, (QStringList{"Solid", "Rainbow", "Fire", "My colors"}));
        auto* fire = v.find<FxTile>(QStringLiteral("fx_fire"));
        QTest::mouseClick(fire, Qt::LeftButton);
        // Checked without waiting: the page shows the choice at once, before the controller has
        // answered. The request is what needs the polling check after it.
        QCOMPARE(s->state->fx, QStringLiteral("fire"));
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"fx=fire&on=1"});
        QTRY_VERIFY(v.find<FxTile>(QStringLiteral("fx_fire"))->isSelected());
        QCOMPARE(clicks, 1);

        // Solid: only the effect, the light stays off.
        c.state["on"] = false;
        // Both sides are switched off. If only the page were, the next answer from the controller
        // would turn it on again and hide what Solid does.
        s->state->on = false;
        QTest::mouseClick(v.find<FxTile>(QStringLiteral("fx_none")), Qt::LeftButton);
        QTRY_COMPARE(c.sets().size(), 2);
        // No on=1 here, unlike the "fx=fire&on=1" before it. Sending it would switch the light on
        // just because the user picked Solid.
        QCOMPARE(c.sets()[1], QByteArray("fx=none"));
        QVERIFY(!s->state->on);
        QCOMPARE(clicks, 2);

        // A library chip. The library opened on its own effect and stays as
        // the user leaves it across redraws.
        QTRY_VERIFY(!v.find(QStringLiteral("fxSpeed"))); // Solid has no speed
        auto* library = v.find(QStringLiteral("library"));
        QVERIFY(library);
        QVERIFY(v.find<ui::Chip>(QStringLiteral("fx_ocean")));
        QTest::mouseClick(library->findChild<QWidget*>(QStringLiteral("expander")), Qt::LeftButton);
        QVERIFY(!v.find<ui::Chip>(QStringLiteral("fx_ocean")));
        // Forces a redraw right away. The old library pointer is used again afterwards, so the
        // redraw must keep that widget, not just its collapsed look.
        s->build();
        QVERIFY(!v.find<ui::Chip>(QStringLiteral("fx_ocean")));
        QTest::mouseClick(library->findChild<QWidget*>(QStringLiteral("expander")), Qt::LeftButton);
        auto* ocean = v.find<ui::Chip>(QStringLiteral("fx_ocean"));
        QVERIFY(ocean);
        QCOMPARE(ocean->accessibleName(), QStringLiteral("Ocean waves"));
        QTest::mouseClick(ocean, Qt::LeftButton);
        QTRY_COMPARE(c.sets().size(), 3);
        QCOMPARE(c.sets()[2], QByteArray("fx=ocean&on=1"));
        QCOMPARE(clicks, 3);

        // The palette: not listed shows as the effect's own; a choice at
        // once, without a click.
        QTRY_VERIFY(v.find<ui::Dropdown>(QStringLiteral("palette")));
        auto* palette = v.find<ui::Dropdown>(QStringLiteral("palette"));
        // The controller reports "sunset", while pal_list has only ocean and lava. The dropdown
        // has no entry for it and falls back to the key "own".
        QCOMPARE(palette->currentKey(), QStringLiteral("own"));
        QCOMPARE(palette->currentText(), QStringLiteral("Effect's own"));
        palette->choose(QStringLiteral("ocean"));
        QTRY_COMPARE(c.sets().size(), 4);
        // The palette goes out alone, without on=1, and the click count stays at 3.
        QCOMPARE(c.sets()[3], QByteArray("pal=ocean"));
        QCOMPARE(clicks, 3);
        QTRY_COMPARE(v.find<ui::Dropdown>(QStringLiteral("palette"))->currentText(), QStringLiteral("Ocean"));

        // The speed: one query per 80 ms with the latest value; the
        // release sends what is pending at once; a poll keeps the slider.
        QTRY_VERIFY(!s->inFlight);
        // The answer to the palette choice has to be dealt with first. A redraw in the middle of
        // the press could otherwise mix with the drag that is being tested.
        QTest::qWait(20);
        // A QPointer becomes null when its widget is deleted, so if a redraw replaced the slider
        // during the drag, the later checks would fail instead of using a dead pointer.
        const QPointer<ui::BigSlider> speed = v.find<ui::BigSlider>(QStringLiteral("speed"));
        QVERIFY(speed);
        QCOMPARE(speed->accessibleName(), QStringLiteral("Speed"));
        // Starts at 40, the speed the light already has, so the press by itself changes nothing
        // and the moves make the first new values.
        mouse(speed, QEvent::MouseButtonPress, sliderPoint(speed, 40));
        mouse(speed, QEvent::MouseMove, sliderPoint(speed, 60));
        mouse(speed, QEvent::MouseMove, sliderPoint(speed, 70));
        // Read back instead of assumed to be 70, since a pixel position may round to a
        // neighbouring value. Being above 60 shows that the second move counted.
        const int first = s->state->speed;
        QVERIFY(first > 60);
        // The clock is driven by hand: 79 ms is one short of the interval, and 1 ms more completes
        // it. The real wait in between gives a query sent too early time to arrive and be seen.
        v.clock.advance(79ms);
        QTest::qWait(30);
        QCOMPARE(c.sets().size(), 4);
        v.clock.advance(1ms);
        QTRY_COMPARE(c.sets().size(), 5);
        // Two moves gave one query, and it carries the later value; the value near 60 is never
        // sent.
        QCOMPARE(c.sets()[4], "speed=" + QByteArray::number(first));
        QTRY_VERIFY(!s->inFlight);
        QTest::qWait(20);
        // The answer has come and been handled, and the slider is still the same widget and still
        // held. Replacing it would break off the user's drag.
        QCOMPARE(v.find<ui::BigSlider>(QStringLiteral("speed")), speed.data());
        QVERIFY(speed->isDragging());
        mouse(speed, QEvent::MouseMove, sliderPoint(speed, 90));
        const int last = s->state->speed;
        QVERIFY(last > first);
        QTRY_COMPARE(v.find(QStringLiteral("fxSpeed"))->findChild<ui::Label*>(QStringLiteral("value"))->text(),
                     QString::number(last));
        // The clock has not moved since the last send, so the query that follows can only come
        // from the release, not from the interval.
        mouse(speed, QEvent::MouseButtonRelease, sliderPoint(speed, 90));
        QTRY_COMPARE(c.sets().size(), 6);
        QCOMPARE(c.sets()[5], "speed=" + QByteArray::number(last));
    }

    // A controller's effect name goes out percent-encoded: it cannot add
    // keys to the query or cut it.
    void nameCannotAddKeys()
    {
        // Put into the query as it is, this name would read as fx=x followed by on=0 and switch
        // the light off. The light starts off so that a change to on can be seen.
        Controller c(R"({"type":"rgb","on":false,"fx":"rainbow","fx_list":["none","rainbow","x&on=0"]})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* tile = v.find<FxTile>(QStringLiteral("fx_x&on=0"));
        QVERIFY(tile);
        QCOMPARE(tile->accessibleName(), QStringLiteral("fx.x&on=0"));
        QTest::mouseClick(tile, Qt::LeftButton);
        // The ampersand becomes %26 and the equals sign %3D, so the only separators left in the
        // query are the page's own.
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"fx=x%26on%3D0&on=1"});
        // The controller decodes the value back to the full name, which shows that the encoding
        // loses nothing.
        QTRY_VERIFY(c.state["fx"] == Json("x&on=0"));
        QVERIFY(c.state["on"] == Json(true));
    }

    // A tile's tool tip is the effect's name as plain text, however much it
    // looks like markup: a built-in name from the controller and a saved
    // effect's name alike.
    void tileToolTipsArePlainText()
    {
        Controller c(R"({"type":"ws2812","on":true,"fx":"u1","fx_list":["none","<b>bold</b>","u1"]})");
        // The saved effect gets markup in its name as well, since its tile takes the label from
        // the user's list and not from the translated names.
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(1, "<i>Glow</i>")));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        const std::pair<QString, QString> tiles[] = {
            {QStringLiteral("fx_<b>bold</b>"), QStringLiteral("fx.<b>bold</b>")},
            {QStringLiteral("fx_u1"), QStringLiteral("<i>Glow</i>")}};
        for (const auto& [name, label] : tiles) {
            auto* tile = v.find<FxTile>(name);
            QVERIFY2(tile, qPrintable(name));
            // What a tool tip shows: rich text when it looks like it, else the text itself.
            QTextDocument shown;
            // Qt decides between rich and plain text by this same guess, so the test reads the tip
            // as the user would see it. A raw "<i>Glow</i>" would come out as "Glow" and fail,
            // while an escaped one gives the tags back as text.
            if (Qt::mightBeRichText(tile->toolTip()))
                shown.setHtml(tile->toolTip());
            else
                shown.setPlainText(tile->toolTip());
            QCOMPARE(shown.toPlainText(), label);
        }
    }

    void photoColors_data()
    {
        // The two rows differ in the controller's answer. Taken leads to a reload and a click,
        // refused to a message and neither of those.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reload");
        QTest::newRow("taken") << 200 << "" << true;
        QTest::newRow("refused") << 500 << "The light did not take the colors" << false;
    }
    void photoColors()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, reload);
        Controller c(kFull);
        c.server.on("POST", "/api/palette", FixtureReply::json("{\"ok\":true}", status));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        int clicks = 0;
        ui::haptics::setObserver([&](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });
        // Counts taken once the page is up serve as a base, so the requests made while opening do
        // not matter.
        const int states = c.states();
        const int extras = c.gets("/api/layout");
        QTest::mouseClick(v.find<ui::Button>(QStringLiteral("photoPick")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<PhotoPaletteDialog*>(v.nav.topModal()));
        auto* dialog = qobject_cast<PhotoPaletteDialog*>(v.nav.topModal());
        // Copied before the button is pressed, because the press finishes the dialog and it may be
        // gone by the time the request is checked.
        const QStringList kept = dialog->kept();
        QVERIFY(kept.size() >= 2);
        dialog->useButton()->click();
        QTRY_COMPARE(posted(c, "/api/palette").size(), 1);
        Json colors = Json::array();
        for (const QString& k : kept)
            colors.push_back(stdstr(k));
        const Json palette{{"colors", colors}, {"apply", true}};
        // Compared as text, so a failure prints both bodies. The colours must arrive in the order
        // the dialog kept them.
        QCOMPARE(QString::fromStdString(posted(c, "/api/palette")[0].dump()), QString::fromStdString(palette.dump()));
        if (reload) {
            QTRY_COMPARE(c.states(), states + 1);
            QCOMPARE(clicks, 1);
        } else {
            QTRY_COMPARE(v.snack(), message);
            // Something that should not happen cannot be polled for, so the test waits a little to
            // let an unwanted reload reach the controller.
            QTest::qWait(50);
            QCOMPARE(c.states(), states);
            QCOMPARE(clicks, 0);
        }
        // The layout belongs to the extras and is not read again here, in contrast to the reload
        // after a new scrolling text.
        QCOMPARE(c.gets("/api/layout"), extras); // a plain reload
    }

    // The scrolling text keeps printable ASCII only; the reload that
    // follows reads the extras again, whatever the answer.
    void scrollingText()
    {
        Json state = parsed(kFull);
        state["fx"] = "text";
        Controller c(state.dump().c_str());
        c.answer("/api/layout", kWall);
        // The new text is refused on purpose: the layout must be read again all the same, so that
        // the field can go back to what the controller really has.
        c.server.on("POST", "/api/layout", FixtureReply::json("{}", 500));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* field = v.find<ui::TextField>(QStringLiteral("text-HI"));
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("HI"));
        QCOMPARE(field->edit()->maxLength(), 32);
        QVERIFY(v.find(QStringLiteral("flatPreview")));
        const int reads = c.gets("/api/layout");
        field->setText(QStringLiteral("a \u2713 b"));
        // Stands for the user finishing the entry; setting the text alone sends nothing.
        emit field->submitted();
        QTRY_COMPARE(posted(c, "/api/layout").size(), 1);
        // Only the check mark is dropped. The spaces on both sides of it stay, which is why there
        // are two in a row.
        QCOMPARE(QString::fromStdString(posted(c, "/api/layout")[0].dump()), QStringLiteral("{\"text\":\"a  b\"}"));
        QTRY_COMPARE(c.gets("/api/layout"), reads + 1);
        // The controller's text changed: the field is made anew with it.
        c.answer("/api/layout", R"({"type":"matrix","w":8,"h":4,"pixels":32,"text":"NEW"})");
        // reload() gives back a callable and the second pair of parentheses runs it. The field's
        // name includes the controller's text, so the new text leads to text-NEW and the old field
        // must be gone.
        s->reload()();
        QTRY_VERIFY(v.find<ui::TextField>(QStringLiteral("text-NEW")));
        QVERIFY(!v.find<ui::TextField>(QStringLiteral("text-HI")));
    }

    void keptText_data()
    {
        // Pairs of typed and kept text. Dropped characters leave no placeholder behind, so the
        // result may be shorter or even empty.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("check mark between spaces") << QStringLiteral("a \u2713 b") << "a  b";
        QTest::newRow("accented letters only") << QStringLiteral("\u00e9\u00e0\u00fc") << "";
        // Space (0x20) and tilde (0x7E) are the first and last printable ASCII characters; an
        // off-by-one at either end would lose one of them.
        QTest::newRow("ends of printable ASCII") << QStringLiteral(" ~") << " ~";
        // Tab and newline lie below the range and DEL (0x7F) just above it, so this row checks the
        // outer side of both limits.
        QTest::newRow("tab, newline and DEL") << QStringLiteral("a\tb\nc\u007f") << "abc";
        // The emoji is two UTF-16 units in a QString. Both have to go, as half a pair would be
        // broken text.
        QTest::newRow("surrogate pair") << QStringLiteral("x\U0001F600y") << "xy";
    }
    void keptText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(EffectTab::keptText(typed), sent);
    }

    void lightRgb_data()
    {
        // Hue and saturation run from 0 to 254, not to 255 or 360, and the rows at the ends and in
        // the middle of the range hold that scale in place.
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        // In white mode the hue is ignored: 0 with full saturation would be red, but the result is
        // the fixed warm white. The next two rows get the same colour because of their type,
        // though their mode is hs.
        QTest::newRow("white mode") << R"({"type":"rgbcct","mode":"temp","hue":0,"sat":254})" << 255 << 196 << 140;
        QTest::newRow("a white light") << R"({"type":"cct","mode":"hs","hue":0,"sat":254})" << 255 << 196 << 140;
        QTest::newRow("a type it does not know") << R"({"type":"relay","mode":"hs"})" << 255 << 196 << 140;
        QTest::newRow("red") << R"({"type":"rgb","mode":"hs","hue":0,"sat":254})" << 255 << 0 << 0;
        // 85 of 254 is 120.47 degrees, slightly past green at 120. The 0.47 of a 60 degree step
        // gives 0.0079 * 255, about 2, of blue; rounding the angle first would give 0.
        QTest::newRow("hue 85: just past green")
            << R"({"type":"ws2812","mode":"hs","hue":85,"sat":254})" << 0 << 255 << 2;
        // 127 of 254 is exactly one half, which leaves 127.5 for green and blue. Cutting off
        // instead of rounding would give 127.
        QTest::newRow("half saturation rounds up")
            << R"({"type":"rgbw","mode":"hs","hue":0,"sat":127})" << 255 << 128 << 128;
        // 254 of 254 is a full turn of 360 degrees, which has to wrap round to red and not fall
        // outside the six colour sectors.
        QTest::newRow("hue 254 is red again")
            << R"({"type":"sk6812","mode":"hs","hue":254,"sat":254})" << 255 << 0 << 0;
    }
    void lightRgb()
    {
        QFETCH(QString, state);
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        // Called on the class without a tab, so only the state decides the colour.
        const FxRgb rgb = EffectTab::_lightRgb(LightState::of(parsed(state.toStdString()), 0));
        QCOMPARE((QList<int>{rgb.r, rgb.g, rgb.b}), (QList<int>{r, g, b}));
    }

    // The header's count and the "New effect" tile up to sixteen.
    void myEffectsCount_data()
    {
        // The rows stand at the edges: nothing saved, one below the limit and exactly at it.
        QTest::addColumn<int>("saved");
        QTest::addColumn<bool>("newTile");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("15") << 15 << true;
        QTest::newRow("16") << 16 << false;
    }
    void myEffectsCount()
    {
        QFETCH(int, saved);
        QFETCH(bool, newTile);
        Controller c(kFull);
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(saved)));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        // The label shows the limit too, so with 15 saved it reads "15 / 16".
        QCOMPARE(v.find<ui::Label>(QStringLiteral("count"))->text(), QString::number(saved) + " / 16");
        QCOMPARE(v.find<FxTile>(QStringLiteral("fxNew")) != nullptr, newTile);
        QCOMPARE(v.find(QStringLiteral("myFxHint")) != nullptr, saved > 0);
        // The tile for a new effect sits in the same grid. With 15 saved that makes 16 tiles, and
        // with 16 saved it is again 16, as the extra one has gone.
        QCOMPARE(v.find(QStringLiteral("myGrid"))->findChildren<FxTile*>().size(), saved + (newTile ? 1 : 0));
    }

    // A tap selects, without a click; "New effect" opens the gallery with
    // the light's colour.
    void myEffectsTap()
    {
        Controller c(kFull);
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(3)));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        int clicks = 0;
        ui::haptics::setObserver([&](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });
        auto* tile = v.find<FxTile>(QStringLiteral("fx_u2"));
        QCOMPARE(tile->accessibleName(), QStringLiteral("Effect 2"));
        // One swatch colour for each of the two palette colours in the recipe from userFxAnswer.
        QCOMPARE(tile->swatch().size(), std::size_t(2));
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"fx=u2&on=1"});
        QTRY_VERIFY(v.find<FxTile>(QStringLiteral("fx_u2"))->isSelected());
        // Unlike the built-in tiles in sending(), a tap on the user's own effect gives no
        // selection click.
        QCOMPARE(clicks, 0);
        QTest::mouseClick(v.find<FxTile>(QStringLiteral("fxNew")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<FxGalleryPage*>(v.nav.top()));
        auto* gallery = qobject_cast<FxGalleryPage*>(v.nav.top());
        QCOMPARE(gallery->host(), std::optional<QString>(c.host()));
        // The angle is 240.94 degrees, 0.94 past blue, and 0.94 / 60 * 255 rounds to the 4 of red.
        QCOMPARE(gallery->rgb(), (std::optional<FxRgb>(FxRgb{4, 0, 255}))); // hue 170: 241°
        // Saved from there: the page reads the list again.
        const int reads = c.gets("/api/fx/user");
        // The result true tells the page that something was saved. The read count is taken just
        // before, so exactly one further read must follow.
        v.nav.pop(gallery, true);
        QTRY_COMPARE(c.gets("/api/fx/user"), reads + 1);
    }

    // The actions sheet: a copy's name, a delete after its question, and
    // what a refusal says.
    void myEffectsActions_data()
    {
        QTest::addColumn<std::string>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sent"); // the copy's name, or the delete's query
        QTest::addColumn<QString>("message");
        const std::string n26(26, 'a');
        const std::string n27(27, 'b');
        // The added " 2" takes two characters. 26 + 2 = 28 still fits, while the 27 of the next
        // row would make 29, so that copy keeps the name unchanged.
        QTest::newRow("copy of 26 characters") << n26 << "copy" << 200 << QString::fromStdString(n26 + " 2") << "";
        QTest::newRow("copy of 27 characters") << n27 << "copy" << 200 << QString::fromStdString(n27) << "";
        // The refusal carries a code instead of a text, and the code itself is put after the
        // message's opening words.
        QTest::newRow("copy refused: full") << std::string("Glow") << "copy" << 409 << "Glow 2"
                                            << "Did not work: " + QString("fx_full");
        QTest::newRow("delete") << std::string("Glow") << "delete" << 200 << "id=1"
                                << "";
    }
    void myEffectsActions()
    {
        QFETCH(std::string, name);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        Controller c(kFull);
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(1, name)));
        // One answer per outcome: the id of a new effect on success, or the code that says why the
        // list takes no more.
        const QByteArray answer = status == 200 ? QByteArray("{\"id\":7}") : QByteArray("{\"code\":\"fx_full\"}");
        c.server.on("POST", "/api/fx/user", FixtureReply::json(answer, status));
        c.server.on("DELETE", "/api/fx/user", FixtureReply::json("{}", status));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        const int reads = c.gets("/api/fx/user");
        longPress(v.find<FxTile>(QStringLiteral("fx_u1")));
        QTRY_VERIFY(qobject_cast<ui::BottomSheet*>(v.nav.topModal()));
        auto* sheet = qobject_cast<ui::BottomSheet*>(v.nav.topModal());
        QCOMPARE(sheet->findChild<ui::Label*>(QStringLiteral("title"))->text(), QString::fromStdString(name));
        QStringList rows;
        for (auto* row : sheet->findChildren<ui::ListRow*>())
            rows << row->title();
        // The order counts as well as the wording. The rows are then pressed by object name, which
        // is what the action column holds.
        QCOMPARE(rows, (QStringList{"Edit", "Make a copy", "Share", "Delete"}));
        QTest::mouseClick(sheet->findChild<ui::ListRow*>(action), Qt::LeftButton);
        if (action == QLatin1String("delete")) {
            QTRY_VERIFY(qobject_cast<ui::Dialog*>(v.nav.topModal()));
            auto* ask = qobject_cast<ui::Dialog*>(v.nav.topModal());
            QCOMPARE(ask->textLabel()->text(),
                     "Delete \u201c" + QString::fromStdString(name) + "\u201d? Scenes that use it become solid.");
            // The dialog's buttons are told apart by their text, so the one that cancels is left
            // alone.
            for (auto* b : ask->findChildren<ui::Button*>())
                if (b->text() == QLatin1String("Delete"))
                    b->click();
            // Only the deletes: a reload of the extras may read the list meanwhile.
            const auto deletes = [&c] {
                QList<test::LoggedRequest> out;
                for (const test::LoggedRequest& r : c.server.requestsTo("/api/fx/user"))
                    if (r.method == "DELETE")
                        out << r;
                return out;
            };
            QTRY_COMPARE(deletes().size(), 1);
            // The id travels in the query of the DELETE, not in a body.
            QCOMPARE(QString::fromLatin1(deletes().last().query), sent);
        } else {
            QTRY_COMPARE(posted(c, "/api/fx/user").size(), 1);
            const Json body = posted(c, "/api/fx/user")[0];
            QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), sent);
            // The copy is sent without the id of the effect it comes from, so the request does not
            // name an existing effect.
            QVERIFY(!body.contains("id"));
        }
        if (message.isEmpty()) {
            // Success makes the page read the list once more, which is how the copy appears or the
            // deleted effect goes.
            QTRY_COMPARE(c.gets("/api/fx/user"), reads + 1);
        } else {
            QTRY_VERIFY(v.snack().startsWith(QStringLiteral("Did not work: ")));
            // Waits before checking that no read came, as a refusal leaves the list as it was.
            QTest::qWait(50);
            QCOMPARE(c.gets("/api/fx/user"), reads);
        }
    }

    // The editor opened from My effects offers the photo button, and a
    // picked photo replaces the recipe's palette.
    void editorPhoto()
    {
        // The editor reaches the photo dialog through this hook, so it has to be set before the
        // editor opens. The colour picker is left empty because this test never picks a single
        // colour.
        setFxPickers({.pickColor = {}, .pickPhotoPalette = pickPhotoPaletteColors});
        Controller c(kFull);
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(1)));
        // Gives the editor an answer for the previews it posts while it is open.
        c.server.on("POST", "/api/fx/preview", FixtureReply::json("{}"));
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        longPress(v.find<FxTile>(QStringLiteral("fx_u1")));
        QTRY_VERIFY(qobject_cast<ui::BottomSheet*>(v.nav.topModal()));
        QTest::mouseClick(v.nav.topModal()->findChild<ui::ListRow*>(QStringLiteral("edit")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<FxEditorPage*>(v.nav.top()));
        auto* editor = qobject_cast<FxEditorPage*>(v.nav.top());
        QCOMPARE(editor->id, std::optional<std::int64_t>(1));
        QCOMPARE(editor->name, std::string("Warm glow"));
        QCOMPARE(editor->host, std::optional<QString>(c.host()));
        // The palette before the photo, so the later comparison shows a real change and not
        // colours that were there from the start.
        QCOMPARE(editor->state()->_r.palette, (std::vector<std::string>{"#ff0000", "#0000ff"}));
        QTRY_VERIFY(test::shownChild<ui::IconButton>(editor, QStringLiteral("fxPalettePhoto")));
        QTest::mouseClick(test::shownChild<ui::IconButton>(editor, QStringLiteral("fxPalettePhoto")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<PhotoPaletteDialog*>(v.nav.topModal()));
        auto* dialog = qobject_cast<PhotoPaletteDialog*>(v.nav.topModal());
        const QStringList kept = dialog->kept();
        // Accepting the dialog hands the colours to the waiting editor, which takes them over
        // later through the event loop; hence the polling check on the palette below.
        dialog->useButton()->click();
        std::vector<std::string> expected;
        for (const QString& k : kept)
            expected.push_back(stdstr(k));
        QTRY_COMPARE(editor->state()->_r.palette, expected);
        // A failed check returns before this line, in which case cleanupTestCase clears the
        // pickers.
        setFxPickers({});
    }

    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        // Set before the view is made, so the page is built in the right scheme from the start.
        pictures::useScheme(dark);
        Controller c(kFull);
        c.answer("/api/fx/user", QByteArray::fromStdString(userFxAnswer(3)));
        c.answer("/api/layout", kWall);
        // Taller than the usual 1400, as the full state, three saved effects and the wall's
        // preview make a long tab.
        View v(480, 2000);
        // Waits until the window is really on screen, so that the picture is not taken of
        // something not yet laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&v.nav));
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        QTest::qWait(100);
        // The scheme becomes part of the file name, so the light and dark rows do not overwrite
        // each other.
        QVERIFY(pictures::save(v.tab(), pictures::inScheme(QStringLiteral("effect-tab"))));
    }
};

// Makes a main with a QApplication, which the widgets need. The moc file has to be included after
// the class, because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestEffectTab)
#include "tst_effect_tab.moc"
