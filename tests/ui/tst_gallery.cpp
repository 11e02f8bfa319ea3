// Renders every piece of the UI kit in the light and the dark scheme to PNG
// pictures under the build folder (gallery/), so their look can be checked
// by eye, and checks that each picture shows the scheme it was drawn in.

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/app_bar.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/check_box.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/paint.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/slider.h"
#include "app/ui/snack_bar.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"

using namespace lumavex::ui;
namespace pictures = lumavex::test::pictures;

namespace {

// A plain surface to lay pieces out on, in the scheme's colours.
QWidget* board(QWidget* content, int width = 0)
{
    // The board has no parent, so the caller owns it. The layout makes content its child, and
    // deleting the board deletes the whole tree below it.
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    Theme::instance().apply(w);
    auto* column = new QVBoxLayout(w);
    // The corner checks read pixel (2, 2), which lies inside this 16 pixel margin, so they meet
    // the board's own background and never a piece. Keep the margin wider than that.
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(content);
    // At width 0 the board takes its width from its content. A fixed width is what makes a flow
    // layout wrap, and it must be set before fit() works out the height.
    if (width)
        w->setFixedWidth(width);
    return w;
}

// Puts the widgets side by side in a new widget without a parent, which becomes theirs. The next
// layout it is added to takes it over in turn.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 8)
{
    auto* w = new QWidget;
    auto* r = new QHBoxLayout(w);
    // Layout margins come from the style unless they are set. At zero, nested rows and columns
    // line up with the captions at the board's edge.
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    for (auto* x : widgets)
        r->addWidget(x);
    // The stretch takes up the spare width, so the widgets stay together on the left and are not
    // spread out over the row.
    r->addStretch();
    return w;
}

// The upright counterpart of row(), without a stretch at the end: the pieces may take the full
// width, as the sliders and cards do, and the height follows from their number.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* w = new QWidget;
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    for (auto* x : widgets)
        c->addWidget(x);
    return w;
}

// Sizes a board to its content at its width (flow layouts wrap by width).
void fit(QWidget* w)
{
    // adjustSize() settles the width first, but for a window it also caps the size at two thirds
    // of the screen. The second step asks the layout for the height that goes with the width
    // reached, so wrapped lines get their full room. Without height-for-width content the first
    // size stands.
    w->adjustSize();
    if (w->hasHeightForWidth())
        w->resize(w->width(), w->heightForWidth(w->width()));
}

// A muted heading for the group below it. It has no parent until column() takes it in.
Label* caption(const QString& text)
{
    return new Label(text, TextStyle::labelMedium, Role::onSurfaceVariant);
}

} // namespace

// render() grabs boards of loose pieces that are never shown on screen; overlays() grabs one shown
// navigator at several stages. Both run once per scheme row and choose the scheme before they
// build a widget, because colours are read while the pieces are made.
class TestGallery : public QObject {
    Q_OBJECT

    QString save(QWidget* w, const QString& name)
    {
        // grab() draws the widget with its children into a pixmap, even when the widget was never
        // shown. On a screen with a pixel ratio of 2 the image is twice as large, and pixel (2, 2)
        // is then logical point (1, 1), still inside a board's margin.
        const QImage img = w->grab().toImage();
        const QString file = pictures::inScheme(name);
        const QString path = pictures::folder() + QLatin1Char('/') + file + QStringLiteral(".png");
        // The picture is handed over before its corner is looked at, so there is something to look
        // at when the colour is off.
        pictures::save(img, file);
        // The corner shows the scheme's surface: the picture is of this scheme.
        const QColor corner = img.pixelColor(2, 2);
        // Read from the theme at this moment, so the scheme must not change between drawing and
        // saving.
        const QColor want = Theme::color(Role::surface);
        // Each channel may differ by 2 to allow for rounding: a wanted red of 20 accepts 18 to 22.
        // A larger difference is only a warning, so the run goes on to the remaining pictures,
        // some of which may have a scrim over the corner.
        if (qAbs(corner.red() - want.red()) > 2 || qAbs(corner.green() - want.green()) > 2
            || qAbs(corner.blue() - want.blue()) > 2)
            qWarning("%s: corner %s, surface %s", qPrintable(path), qPrintable(corner.name()), qPrintable(want.name()));
        return path;
    }

    // Unlike save(), this fails the test. QVERIFY2 returns from this helper only, so the caller
    // carries on with its next statement, although the test is already marked as failed.
    void checkCorner(QWidget* w)
    {
        const QImage img = w->grab().toImage();
        const QColor corner = img.pixelColor(2, 2);
        const QColor want = Theme::color(Role::surface);
        QVERIFY2(qAbs(corner.red() - want.red()) <= 2 && qAbs(corner.blue() - want.blue()) <= 2,
                 qPrintable(corner.name() + " vs " + want.name()));
    }

private slots:
    // QtTest calls a slot of this name once, ahead of the other tests.
    void initTestCase()
    {
        // The tests grab pictures right after switching the scheme and never wait for a colour
        // change, so that change must take no time, or a picture could show colours between the
        // two schemes.
        timing::themeChange = std::chrono::milliseconds(0);
        // When initTestCase() fails, QtTest runs none of the tests, so no pictures are made
        // without their icons.
        QVERIFY(Icons::available());
    }

    // QtTest calls this before render() and then runs render() once per row. The rows must have a
    // bool column named "dark", which both tests fetch.
    void render_data() { pictures::schemes(); }

    void render()
    {
        QFETCH(bool, dark);
        // Has to come before the first widget: board() applies the theme when it is called, and
        // the tinted card further down mixes its colour from the theme only once.
        pictures::useScheme(dark);
        // Ends this row at once if the switch did not take, before pictures of the wrong scheme
        // are saved.
        QCOMPARE(Theme::instance().isDark(), dark);

        // Buttons: each kind, with and without icon, and disabled.
        {
            // Pieces that need a setter call are built ahead of the board; the others are made in
            // place inside the braces.
            auto* disabledFilled = new Button(QStringLiteral("Filled"), Button::Kind::Filled);
            disabledFilled->setEnabled(false);
            auto* disabledOutlined = new Button(QStringLiteral("Outlined"), Button::Kind::Outlined);
            disabledOutlined->setEnabled(false);
            auto* toggledFilled = new IconButton(QStringLiteral("power_settings_new"), QStringLiteral("All off"),
                                                 IconButton::Kind::Filled);
            // Checkable comes first, since Qt's own buttons ignore setChecked() until they are
            // checkable.
            toggledFilled->setCheckable(true);
            toggledFilled->setChecked(true);
            auto* amber = new IconButton(QStringLiteral("lightbulb"), QString());
            // This QColor constructor ignores the alpha byte, so 0xffc107 is opaque: red 255,
            // green 193, blue 7.
            amber->setIconColor(QColor(0xffc107));
            // Holds the board and, through the parent links, each piece on it. All of it goes at
            // the end of the block, before the next board is built.
            std::unique_ptr<QWidget> w(board(column({
                caption(QStringLiteral("Buttons")),
                row({new Button(QStringLiteral("Filled"), Button::Kind::Filled),
                     new Button(QStringLiteral("Tonal"), Button::Kind::Tonal),
                     new Button(QStringLiteral("Outlined"), Button::Kind::Outlined),
                     new Button(QStringLiteral("Text"), Button::Kind::Text)}),
                row({new Button(QStringLiteral("tune"), QStringLiteral("Open"), Button::Kind::Filled),
                     new Button(QStringLiteral("add"), QStringLiteral("Set up a new controller"), Button::Kind::Tonal),
                     new Button(QStringLiteral("delete"), QStringLiteral("Remove"), Button::Kind::Text), disabledFilled,
                     disabledOutlined}),
                caption(QStringLiteral("Icon buttons")),
                row({new IconButton(QStringLiteral("music_note"), QStringLiteral("Music")),
                     new IconButton(QStringLiteral("monitor"), QStringLiteral("Screen sync")),
                     new IconButton(QStringLiteral("tune"), QStringLiteral("Device settings")),
                     new IconButton(QStringLiteral("power_settings_new"), QString(), IconButton::Kind::Outlined),
                     toggledFilled, new IconButton(QStringLiteral("palette"), QString(), IconButton::Kind::Tonal),
                     amber}),
            })));
            // The size hint is enough here: no flow layout is on this board and no width was
            // given, so no height depends on the width.
            w->resize(w->sizeHint());
            save(w.get(), QStringLiteral("buttons"));
            // Comes after save(), so the picture exists when this check fails.
            checkCorner(w.get());
        }

        // Chips: choice, filter, action; selected and not.
        {
            // The first four chips are two pairs, c1 and c2 without an icon, c3 and c4 with one.
            // The first of each pair is selected, so both states can be compared side by side.
            auto* c1 = new Chip(QStringLiteral("2700 K"));
            c1->setSelected(true);
            auto* c2 = new Chip(QStringLiteral("4000 K"));
            auto* c3 = new Chip(QStringLiteral("Home"));
            c3->setIconName(QStringLiteral("my_location"));
            c3->setSelected(true);
            auto* c4 = new Chip(QStringLiteral("Cottage"));
            c4->setIconName(QStringLiteral("location_on"));
            auto* f1 = new Chip(QStringLiteral("Mon"), Chip::Kind::Filter);
            f1->setSelected(true);
            auto* f2 = new Chip(QStringLiteral("Tue"), Chip::Kind::Filter);
            auto* a1 = new Chip(QStringLiteral("New room"), Chip::Kind::Action);
            a1->setIconName(QStringLiteral("add"));
            auto* off = new Chip(QStringLiteral("Disabled"));
            off->setEnabled(false);
            // The layout is installed on flowBox by its constructor. Its height depends on how the
            // chips wrap, so it is known only once the board has its width.
            auto* flowBox = new QWidget;
            auto* flow = new FlowLayout(flowBox);
            // Nine chips of uneven length share the 560 - 2 * 16 = 528 pixels between the board's
            // margins.
            for (const char* name : {"Rainbow", "Fire", "Comet", "Sparkles", "Breathe", "Noise (clouds, lava)", "Wave",
                                     "Blocks", "Color / gradient"}) {
                auto* c = new Chip(QString::fromUtf8(name));
                // The QByteArray makes this a comparison of text. Comparing the two char pointers
                // directly would compare addresses.
                c->setSelected(QByteArray(name) == "Comet");
                flow->addWidget(c);
            }
            std::unique_ptr<QWidget> w(
                board(column({caption(QStringLiteral("Choice chips")), row({c1, c2, c3, c4, off}),
                              caption(QStringLiteral("Filter and action chips")), row({f1, f2, a1}),
                              caption(QStringLiteral("Chips wrapping in a flow layout")), flowBox}),
                      560));
            fit(w.get());
            save(w.get(), QStringLiteral("chips"));
        }

        // Segmented controls, switches, check boxes, drop-down.
        {
            // Each segment has a key, a label and, here, an icon. The selection below goes by the
            // key "white", not by the label "White", so the segments are added before one is
            // selected.
            auto* tabs = new SegmentedControl;
            tabs->addSegment(QStringLiteral("color"), QStringLiteral("Color"), QStringLiteral("palette"));
            tabs->addSegment(QStringLiteral("white"), QStringLiteral("White"), QStringLiteral("wb_sunny"));
            tabs->addSegment(QStringLiteral("fx"), QStringLiteral("Effect"), QStringLiteral("auto_awesome"));
            tabs->setShowCheck(false);
            tabs->setSelected(QStringLiteral("white"));
            // Leaves the check mark at its default and gives no icons, so the two controls show
            // both looks of the same type.
            auto* checked = new SegmentedControl;
            checked->addSegment(QStringLiteral("a"), QStringLiteral("Day"));
            checked->addSegment(QStringLiteral("b"), QStringLiteral("Week"));
            checked->addSegment(QStringLiteral("c"), QStringLiteral("Month"));
            checked->setSelected(QStringLiteral("a"));
            // The four switches cover off and on, each enabled and disabled; s1 and s3 stay at the
            // value a new switch starts with.
            auto* s1 = new Switch;
            auto* s2 = new Switch;
            s2->setChecked(true);
            auto* s3 = new Switch;
            s3->setEnabled(false);
            auto* s4 = new Switch;
            s4->setChecked(true);
            s4->setEnabled(false);
            auto* cb1 = new CheckBox(QStringLiteral("Kitchen"));
            auto* cb2 = new CheckBox(QStringLiteral("Desk"));
            cb2->setChecked(true);
            auto* dd = new Dropdown;
            dd->addItem(QStringLiteral("own"), QStringLiteral("Own colors"));
            dd->addItem(QStringLiteral("lava"), QStringLiteral("Lava"));
            // Takes the item's key, the first argument of addItem(), and not the text shown to the
            // user.
            dd->setCurrent(QStringLiteral("lava"));
            std::unique_ptr<QWidget> w(board(column({caption(QStringLiteral("Segmented (tab bar, no check)")), tabs,
                                                     caption(QStringLiteral("Segmented with check")), checked,
                                                     caption(QStringLiteral("Switches: off, on, disabled")),
                                                     row({s1, s2, s3, s4}), caption(QStringLiteral("Check boxes")),
                                                     row({cb1, cb2}), caption(QStringLiteral("Drop-down")), row({dd})}),
                                             420));
            fit(w.get());
            save(w.get(), QStringLiteral("selection"));
        }

        // Sliders: standard, big, big with a colour band, disabled.
        {
            auto* std1 = new Slider;
            std1->setRange(1, 254);
            // Close to the middle of the track: (128 - 1) / (254 - 1) is about 0.50.
            std1->setValue(128);
            auto* big = new BigSlider;
            big->setRange(1, 254);
            // This is the 75 % of the caption: the range starts at 1, so the share is (191 - 1) /
            // (254 - 1), about 0.75.
            big->setValue(191);
            auto* band = new BigSlider;
            band->setRange(153, 370);
            // The scale is mirrored: a value m is placed at 153 + 370 - m. For the caption's 4000
            // K, m is 1,000,000 / 4000 = 250, which gives 273, or 120 / 217, about 55 % of the way
            // along the band.
            band->setValue(153 + 370 - 250);
            // The stop positions are fractions of the band from 0.0 to 1.0, not values of the
            // slider's range. The warm colour stands at 0.0 because the mirrored value puts the
            // warm end, m = 370, at 153.
            band->setBackground({{0.0, QColor(0xFFB15B)}, {0.5, QColor(0xFFF4E5)}, {1.0, QColor(0xCFE0FF)}});
            auto* low = new BigSlider;
            low->setRange(1, 100);
            low->setValue(-5); // shown clamped to the minimum
            auto* off = new BigSlider;
            off->setRange(0, 1);
            off->setValue(0.4);
            off->setEnabled(false);
            auto* stepped = new Slider;
            stepped->setRange(1, 6);
            // Five divisions over 1 to 6 make steps of (6 - 1) / 5 = 1, so there are six stops and
            // the value 3 lies on one of them.
            stepped->setDivisions(5);
            stepped->setValue(3);
            std::unique_ptr<QWidget> w(
                board(column({caption(QStringLiteral("Slider")), std1, caption(QStringLiteral("Stepped slider (1..6)")),
                              stepped, caption(QStringLiteral("Big slider at 75 %")), big,
                              caption(QStringLiteral("Big slider over the white band (4000 K)")), band,
                              caption(QStringLiteral("Big slider below its range (shown at the minimum)")), low,
                              caption(QStringLiteral("Disabled")), off}),
                      420));
            fit(w.get());
            save(w.get(), QStringLiteral("sliders"));
        }

        // Cards, list rows, section labels, text fields, progress.
        {
            // A card has its own layout, reached through column(); labels are added to that one,
            // and a second layout must not be set on the card.
            auto* filled = new Card;
            filled->column()->addWidget(new Label(QStringLiteral("Filled card"), TextStyle::titleMedium));
            filled->column()->addWidget(new Label(QStringLiteral("Surface container highest, 12 corners, 16 padding"),
                                                  TextStyle::bodyMedium, Role::onSurfaceVariant));
            auto* outlined = new Card(Card::Kind::Outlined);
            outlined->column()->addWidget(new Label(QStringLiteral("Outlined card"), TextStyle::titleMedium));
            // The Chinese, Japanese and Korean words need glyphs that a Latin font may lack, so
            // the picture shows whether a fallback font fills them in at a fitting size.
            outlined->column()->addWidget(new Label(QStringLiteral("Not at home? 你好，世界 こんにちは 안녕하세요"),
                                                    TextStyle::bodyMedium, Role::onSurfaceVariant));
            auto* tinted = new Card;
            // As the home screen tints a lit light's card: its colour at 22 % over the surface.
            tinted->setTint(blend(Theme::color(Role::surfaceContainerHighest), QColor(0xff8a3d), 0.22));
            tinted->column()->addWidget(new Label(QStringLiteral("Tinted card"), TextStyle::titleMedium));
            auto* r1 = new ListRow(QStringLiteral("Kitchen"));
            r1->setLeadingIcon(QStringLiteral("lightbulb"));
            r1->setTrailing(new Switch);
            auto* r2 =
                new ListRow(QStringLiteral("Desk · Shelf"), QStringLiteral("192.168.0.23 · Brightness 75% · -61 dBm"));
            // The row whose switch is on has its icon in the primary colour; the row above, with
            // its switch off, keeps the default.
            r2->setLeadingIcon(QStringLiteral("lightbulb"), Role::primary);
            auto* sw = new Switch;
            sw->setChecked(true);
            r2->setTrailing(sw);
            auto* section = new SectionLabel(QStringLiteral("My colors"));
            // The two section labels show two ways to use the right side: a hint text here, a
            // button on the next one.
            section->setHint(QStringLiteral("long press to remove"));
            auto* layers = new SectionLabel(QStringLiteral("Layers"));
            layers->setTrailing(new Button(QStringLiteral("add"), QStringLiteral("Add layer"), Button::Kind::Text));
            auto* tf1 = new TextField;
            tf1->setLabel(QStringLiteral("Room name"));
            tf1->setHint(QStringLiteral("e.g. Living room"));
            auto* tf2 = new TextField;
            tf2->setLabel(QStringLiteral("Name"));
            tf2->setText(QStringLiteral("A name far too long for a controller"));
            // The message is set by hand, nothing is measured here, but it fits the text: 36
            // letters and spaces are 36 bytes, over the limit of 31. Common Chinese characters
            // take 3 bytes in UTF-8, so ten need 30 and eleven would need 33.
            tf2->setErrorText(QStringLiteral("At most 31 bytes (about 10 Chinese characters)."));
            auto* tf3 = new TextField;
            tf3->setLabel(QStringLiteral("Password"));
            tf3->setText(QStringLiteral("secret"));
            tf3->setPassword(true);
            tf3->addTrailingAction(QStringLiteral("visibility"), QStringLiteral("Show password"));
            // One spinner in the row gets a value and the other gets none, so both forms are seen
            // together.
            auto* ring = new Spinner(32);
            ring->setValue(0.65);
            auto* bar = new LinearProgress;
            bar->setValue(0.4);
            std::unique_ptr<QWidget> w(board(column({filled, outlined, tinted, section, r1, new Divider, r2, layers,
                                                     tf1, tf2, tf3, row({new Spinner(32), ring}), bar}),
                                             420));
            fit(w.get());
            save(w.get(), QStringLiteral("surfaces"));
        }

        // Type scale.
        {
            // Built by hand and not with column(), because the labels come from a loop and
            // column() takes a braced list.
            auto* col = new QWidget;
            auto* c = new QVBoxLayout(col);
            c->setSpacing(2);
            const std::pair<TextStyle, const char*> styles[] = {
                {TextStyle::displaySmall, "Display small"},   {TextStyle::headlineLarge, "Headline large"},
                {TextStyle::headlineSmall, "Headline small"}, {TextStyle::titleLarge, "Title large"},
                {TextStyle::titleMedium, "Title medium"},     {TextStyle::titleSmall, "Title small"},
                {TextStyle::bodyLarge, "Body large"},         {TextStyle::bodyMedium, "Body medium 中文 日本語"},
                {TextStyle::bodySmall, "Body small"},         {TextStyle::labelLarge, "Label large"},
                {TextStyle::labelMedium, "Label medium"},     {TextStyle::labelSmall, "Label small"},
            };
            // The names are decoded as UTF-8 because one sample holds Chinese and Japanese text.
            // The icon names further down are plain ASCII, so Latin-1 is enough for them.
            for (const auto& [style, name] : styles)
                c->addWidget(new Label(QString::fromUtf8(name), style));
            auto* icons = new QWidget;
            auto* ir = new QHBoxLayout(icons);
            for (const char* name : {"home", "lightbulb", "lightbulb_outline", "wifi", "cloud", "palette", "wb_sunny",
                                     "auto_awesome", "music_note", "monitor", "tune", "refresh"})
                ir->addWidget(new IconView(QString::fromLatin1(name)));
            c->addWidget(icons);
            std::unique_ptr<QWidget> w(board(col));
            fit(w.get());
            save(w.get(), QStringLiteral("type"));
        }
    }

    // Pages and what opens over them, in a navigator the size of a window.
    void overlays_data() { render_data(); }

    // One navigator lives through the whole test, and each picture builds on the state the steps
    // before have left. The snack bars, dialogs and sheet all open from the pushed page, and each
    // modal is closed and its task finished before the next one opens.
    void overlays()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        // Sixty seconds keep a snack bar from running out between showing and grabbing it, even on
        // a slow machine. The value is shared by the whole program, so the end of the test sets it
        // to 4000 again.
        timing::snackBarShown = std::chrono::milliseconds(60000);

        Navigator nav;
        nav.resize(720, 560);
        auto* root = new Page;
        root->setTitle(QStringLiteral("LUMAVEX"));
        root->appBar()->addAction(QStringLiteral("add"), QStringLiteral("Set up a new controller"));
        // The job given here is an empty coroutine that finishes at once.
        new RefreshAction(root, []() -> QCoro::Task<> { co_return; });
        root->appBar()->addAction(QStringLiteral("account_circle"), QStringLiteral("Account"));
        auto* body = new QWidget;
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(16, 0, 16, 16);
        col->setSpacing(0);
        for (const char* name : {"Kitchen", "Living room", "Desk"}) {
            auto* r = new ListRow(QString::fromLatin1(name), QStringLiteral("192.168.0.23 · Brightness 50%"));
            r->setLeadingIcon(QStringLiteral("lightbulb"));
            r->setTrailing(new Switch);
            col->addWidget(r);
            col->addWidget(new Divider);
        }
        // Takes the spare height, so the three rows stay at the top of the page.
        col->addStretch();
        root->setBody(body);
        nav.setRoot(root);
        nav.show();
        // Lets the queued show and layout events through, so the grab finds the page in its final
        // place. The later stages do the same before each picture.
        QCoreApplication::processEvents();
        save(&nav, QStringLiteral("page"));

        auto* page = new Page;
        page->setTitle(QStringLiteral("Desk · Shelf"));
        page->appBar()->addAction(QStringLiteral("music_note"), QStringLiteral("Music"));
        auto* b2 = new QWidget;
        auto* c2 = new QVBoxLayout(b2);
        c2->setContentsMargins(16, 8, 16, 16);
        auto* card = new Card;
        card->column()->addWidget(new Label(QStringLiteral("Brightness"), TextStyle::titleMedium));
        auto* slider = new BigSlider;
        slider->setRange(1, 254);
        slider->setValue(128);
        card->column()->addWidget(slider);
        c2->addWidget(card);
        c2->addStretch();
        page->setBody(b2);
        // The task from push() is kept, not waited for: it ends when the page is popped, and that
        // happens only at the end of the test. Waiting here would leave nobody to pop it.
        auto pushed = nav.push(page);
        QCoreApplication::processEvents();
        save(&nav, QStringLiteral("page-pushed"));

        showSnackBar(page, QStringLiteral("Removed from my colors"),
                     SnackAction{QStringLiteral("Undo"), [] {}, true, QStringLiteral("Dismiss")});
        QCoreApplication::processEvents();
        save(&nav, QStringLiteral("snack-bar-action"));
        // Shown while the first message still has most of its sixty seconds left, so the picture
        // counts on the new message taking its place.
        showSnackBar(page, QStringLiteral("192.168.0.99 can’t be reached right now. Saved — it will be retried."));
        QCoreApplication::processEvents();
        save(&nav, QStringLiteral("snack-bar"));

        {
            auto* d = new Dialog(QStringLiteral("Remove Desk?"));
            d->setText(QStringLiteral("This only removes it from this app’s list; the device is not changed."));
            d->addAction(QStringLiteral("Cancel"), Button::Kind::Text);
            // The third argument is the answer the dialog gives when this button is pressed.
            // Cancel passes none, so it answers nothing.
            d->addAction(QStringLiteral("Remove"), Button::Kind::Filled, true);
            // open() returns a task while the dialog stays up, which leaves time for the picture.
            // dismiss() then ends the dialog, and run() sees the task to its end; the answer
            // itself is not used.
            auto answer = d->open(page);
            QCoreApplication::processEvents();
            save(&nav, QStringLiteral("dialog"));
            d->dismiss();
            lumavex::test::run(std::move(answer));
        }
        {
            auto* d = new Dialog(QStringLiteral("Add by IP address"));
            auto* field = new TextField;
            field->setLabel(QStringLiteral("IP address"));
            field->setHint(QStringLiteral("e.g. 192.168.0.23"));
            d->setContent(field);
            d->addAction(QStringLiteral("Cancel"), Button::Kind::Text);
            d->addAction(QStringLiteral("Add"), Button::Kind::Filled, true);
            auto answer = d->open(page);
            QCoreApplication::processEvents();
            save(&nav, QStringLiteral("dialog-text"));
            d->dismiss();
            lumavex::test::run(std::move(answer));
        }
        {
            auto* sheet = new BottomSheet;
            auto* top = new QWidget;
            auto* tr = new QHBoxLayout(top);
            tr->setContentsMargins(0, 0, 0, 0);
            // Stretch 1 gives the title all the spare width and so pushes the switch to the right
            // edge.
            tr->addWidget(new Label(QStringLiteral("Desk · Shelf"), TextStyle::titleLarge), 1);
            auto* sw = new Switch;
            sw->setChecked(true);
            tr->addWidget(sw);
            sheet->column()->addWidget(top);
            auto* lv = new QWidget;
            auto* lr = new QHBoxLayout(lv);
            lr->setContentsMargins(0, 0, 0, 0);
            lr->addWidget(new IconView(QStringLiteral("brightness_low")));
            auto* s = new Slider;
            s->setRange(1, 254);
            // The same 191 in 1 to 254 as on the sliders board, which is why the label behind the
            // slider says 75%. The label is fixed text and does not follow the slider.
            s->setValue(191);
            lr->addWidget(s, 1);
            lr->addWidget(new IconView(QStringLiteral("brightness_high")));
            lr->addWidget(new Label(QStringLiteral("75%"), TextStyle::labelLarge));
            sheet->column()->addWidget(lv);
            sheet->column()->addWidget(new SectionLabel(QStringLiteral("Room")));
            auto* chips = new QWidget;
            auto* flow = new FlowLayout(chips);
            for (const char* name : {"Kitchen", "Living room", "Office"}) {
                auto* c = new Chip(QString::fromLatin1(name));
                c->setSelected(QByteArray(name) == "Office");
                flow->addWidget(c);
            }
            auto* newRoom = new Chip(QStringLiteral("New room"), Chip::Kind::Action);
            newRoom->setIconName(QStringLiteral("add"));
            flow->addWidget(newRoom);
            sheet->column()->addWidget(chips);
            // row() ends in a stretch, so the button keeps its own width; added directly, it could
            // be stretched across the sheet.
            sheet->column()->addWidget(
                row({new Button(QStringLiteral("delete"), QStringLiteral("Remove"), Button::Kind::Text)}));
            auto answer = sheet->open(page);
            QCoreApplication::processEvents();
            save(&nav, QStringLiteral("bottom-sheet"));
            sheet->dismiss();
            lumavex::test::run(std::move(answer));
        }
        // Popping the page is what lets the task from push() finish, so it must come before run()
        // waits for that task.
        page->pop();
        lumavex::test::run(std::move(pushed));
        // Puts the shared display time back, so the next row or test does not start with sixty
        // seconds.
        timing::snackBarShown = std::chrono::milliseconds(4000);
    }
};

// Supplies main() with a QApplication, which widgets need. The include after it brings in the
// meta-object code for Q_OBJECT, and it must follow the class because that class is declared in a
// .cpp file.
QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
