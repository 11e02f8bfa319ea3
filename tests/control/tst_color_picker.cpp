// The colour dialog: where its wheel starts for a colour, what OK, a preset,
// Cancel and dismissing answer; the extra cards' heading row. Pictures of the
// dialog in both schemes go to the build folder (gallery/) to be looked at.

#include <QApplication>
#include <QImage>
#include <QTest>

#include "app/control/card_head.h"
#include "app/control/color_picker.h"
#include "app/control/color_wheel.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/modal.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/switch.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"

using namespace lumavex;
namespace pictures = lumavex::test::pictures;

namespace {

// A navigator window with one page, on which pickColor() opens its dialog. The helpers look the
// dialog up anew on each call, so they follow it as it opens and closes. button() and presets()
// need it open, while wheel() gives null without it.
struct Fixture {
    ui::Navigator nav;
    ui::Page* page = new ui::Page;
    Fixture()
    {
        nav.resize(480, 640);
        nav.setRoot(page);
        nav.show();
    }
    ui::Modal* dialog() const { return nav.topModal(); }
    ColorWheel* wheel() const { return dialog() ? dialog()->findChild<ColorWheel*>() : nullptr; }
    ui::Button* button(const char* key) const
    {
        // Buttons are matched by their translated text, so the lookup holds in whatever language
        // the page uses. A key that no button shows gives null.
        const QString text = tr(page, QString::fromLatin1(key));
        for (auto* b : dialog()->findChildren<ui::Button*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QList<QAbstractButton*> presets() const
    {
        // The swatches come in the order of the widget tree, which the presets test relies on when
        // it pairs swatch i with kPresetColors[i].
        QList<QAbstractButton*> out;
        for (auto* b : dialog()->findChildren<QAbstractButton*>())
            if (b->objectName() == QLatin1String("preset"))
                out << b;
        return out;
    }
};

// Separates an empty answer from any colour, so that a test can compare both as text. The upper
// case matches the expected values in the data rows.
QString nameOf(const std::optional<QColor>& c)
{
    return c ? c->name(QColor::HexRgb).toUpper() : QStringLiteral("nothing");
}

} // namespace

class TestColorPicker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With no blend between schemes, colours read from a picture are the final ones.
        ui::timing::themeChange = std::chrono::milliseconds(0);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }

    // Hue and saturation are each scaled to 0..254 and rounded. Colours without a hue, for which
    // QColor reports -1, start at hue 0.
    void wheelPosition_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("sat");
        QTest::newRow("dark red: the brightness is dropped") << QColor(0x400000) << 0 << 254;
        QTest::newRow("white") << QColor(Qt::white) << 0 << 0;
        QTest::newRow("black") << QColor(Qt::black) << 0 << 0;
        QTest::newRow("grey") << QColor(0x808080) << 0 << 0;
        QTest::newRow("no colour") << QColor() << 0 << 0;
        QTest::newRow("cyan") << QColor(0x00ffff) << 127 << 254;
        // The hue is 240 of 360 degrees: 254 * 2/3 = 169.3, so 169. The saturation is 127 of 255:
        // 254 * 0.498 = 126.5, so 127.
        QTest::newRow("pale blue") << QColor(0x8080ff) << 169 << 127;
        // The hue lies just short of the full turn, about 253.8, and rounds to 254. It isn't
        // wrapped to 0.
        QTest::newRow("nearly red again") << QColor(0xff0001) << 254 << 254;
    }

    void wheelPosition()
    {
        QFETCH(QColor, colour);
        QFETCH(int, hue);
        QFETCH(int, sat);
        QCOMPARE(wheelPositionOf(colour), (WheelPosition{hue, sat}));
    }

    void opensAndOk_data()
    {
        QTest::addColumn<QColor>("initial");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("sat");
        QTest::addColumn<QString>("ok");
        QTest::newRow("dark red opens at full red") << QColor(0x400000) << 0 << 254 << "#FF0000";
        QTest::newRow("white opens at the centre") << QColor(Qt::white) << 0 << 0 << "#FFFFFF";
        // Black has no saturation, and its brightness is dropped, so OK answers white.
        QTest::newRow("black opens at the centre") << QColor(Qt::black) << 0 << 0 << "#FFFFFF";
        QTest::newRow("cyan") << QColor(0x00ffff) << 127 << 254 << "#00FFFF";
    }

    // OK without touching the wheel answers its hue and saturation at full brightness.
    void opensAndOk()
    {
        QFETCH(QColor, initial);
        QFETCH(int, hue);
        QFETCH(int, sat);
        QFETCH(QString, ok);
        Fixture f;
        auto task = pickColor(f.page, initial);
        // The dialog has to be open as soon as pickColor() returns, before any events are handled.
        QVERIFY(f.dialog());
        ColorWheel* wheel = f.wheel();
        QVERIFY(wheel);
        QCOMPARE(wheel->wheelSize(), 220.0);
        QCOMPARE(wheel->hue(), hue);
        QCOMPARE(wheel->sat(), sat);
        QCOMPARE(f.presets().size(), 8);
        QVERIFY(f.button("cancel"));
        QCOMPARE(f.button("ok")->kind(), ui::Button::Kind::Filled);
        f.button("ok")->click();
        // Running the task waits for the dialog's answer. The task is moved in, so it can be
        // awaited only once.
        QCOMPARE(nameOf(test::run(std::move(task))), ok);
    }

    // Moving the wheel moves it at once and changes what OK answers; it has
    // no end callback, so a release changes nothing more.
    void wheelThenOk()
    {
        Fixture f;
        // The clicks below aim at real places on the disc, so the window has to be on the screen
        // and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
        auto task = pickColor(f.page, QColor(Qt::white));
        ColorWheel* wheel = f.wheel();
        const QRectF disc = wheel->discRect();
        // A tap on the left edge: cyan.
        QTest::mouseClick(wheel, Qt::LeftButton, {}, QPoint(int(disc.left()), int(disc.center().y())));
        // The left edge is half a turn from red, 254 / 2 = 127, and the rim is full saturation.
        QCOMPARE(wheel->hue(), 127);
        QCOMPARE(wheel->sat(), 254);
        // A drag to half way below: hue 64, sat 127.
        QTest::mousePress(wheel, Qt::LeftButton, {}, disc.center().toPoint());
        QTest::mouseMove(wheel, (disc.center() + QPointF(0, 55)).toPoint());
        QTest::mouseRelease(wheel, Qt::LeftButton, {}, (disc.center() + QPointF(0, 55)).toPoint());
        // Straight down is a quarter turn: 254 / 4 = 63.5, rounded to 64. The disc is 220 wide, so
        // 55 is half its radius of 110 and gives half the saturation, 127.
        QCOMPARE(wheel->hue(), 64);
        QCOMPARE(wheel->sat(), 127);
        QVERIFY(f.dialog()->isOpen());
        f.button("ok")->click();
        const auto got = test::run(std::move(task));
        QVERIFY(got);
        // Compared through rgb(), because QColor's own equality also looks at the colour model,
        // and an HSV colour never equals an RGB one.
        QCOMPARE(got->rgb(),
                 QColor::fromHsvF(static_cast<float>(64 / 254.0), static_cast<float>(127 / 254.0), 1.0f).rgb());
    }

    // A preset answers exactly its colour, not the wheel's nearest, whatever
    // the wheel shows; tapping one is a choice that clicks.
    void presets()
    {
        // A tap on a preset answers without OK and so ends the dialog; each preset needs a fresh
        // one.
        for (int i = 0; i < int(kPresetColors.size()); ++i) {
            Fixture f;
            QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
            int clicks = 0;
            ui::haptics::setObserver(
                [&clicks](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });
            auto task = pickColor(f.page, QColor(0x123456));
            const auto swatches = f.presets();
            QCOMPARE(swatches.size(), 8);
            QVERIFY(swatches[i]->isVisibleTo(f.dialog()));
            QVERIFY(!swatches[i]->accessibleName().isEmpty());
            QTest::mouseClick(swatches[i], Qt::LeftButton);
            // The observer holds a reference to `clicks`, so it must be gone before that variable
            // is.
            ui::haptics::setObserver(nullptr);
            const auto got = test::run(std::move(task));
            QCOMPARE(nameOf(got), QColor::fromRgb(kPresetColors[size_t(i)]).name().toUpper());
            // Stricter than the names above, which leave out alpha: the colour model and the alpha
            // must match as well.
            QCOMPARE(*got, QColor::fromRgb(kPresetColors[size_t(i)]));
            QCOMPARE(clicks, 1);
        }
        // Pins the first colour by value, since the loop takes its expectations from the same
        // table as the dialog.
        QCOMPARE(QColor::fromRgb(kPresetColors[0]), QColor(0xF4, 0x43, 0x36));
    }

    void nothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("scrim") << "scrim";
    }

    void nothing()
    {
        QFETCH(QString, how);
        Fixture f;
        // Escape is a key press and goes to the focused widget, so the window has to be active.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        // Dark red starts at saturation 254 on the rim, so the click on the centre that follows is
        // a real change.
        auto task = pickColor(f.page, QColor(0x400000));
        // Moving the wheel first changes nothing about that.
        QTest::mouseClick(f.wheel(), Qt::LeftButton, {}, f.wheel()->discRect().center().toPoint());
        // The three ways out: the button, the key, sent to the dialog itself if nothing has focus,
        // and a click at 4,4, in the corner outside the panel.
        if (how == "cancel")
            f.button("cancel")->click();
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.dialog(), Qt::Key_Escape);
        else
            QTest::mouseClick(f.dialog(), Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(nameOf(test::run(std::move(task))), QStringLiteral("nothing"));
        QCOMPARE(f.dialog(), nullptr);
    }

    // The dialog fits its wheel and its presets.
    void layout()
    {
        Fixture f;
        auto task = pickColor(f.page, QColor(0x2196F3));
        // The layout has to run before sizes and places are read.
        QCoreApplication::processEvents();
        ui::Modal* d = f.dialog();
        const QRect panel = d->panel()->geometry();
        // Each widget's corner is mapped to the dialog, because its own geometry is relative to
        // its direct parent and can't be compared with the panel's.
        auto inPanel = [&](QWidget* w) { return panel.contains(QRect(w->mapTo(d, QPoint(0, 0)), w->size())); };
        QVERIFY(inPanel(f.wheel()));
        for (auto* s : f.presets()) {
            QVERIFY(inPanel(s));
            QCOMPARE(s->size(), QSize(26, 26));
        }
        // Ends the task while its page still exists, so that it isn't left waiting when the
        // fixture goes.
        d->dismiss();
        test::run(std::move(task));
    }

    void head()
    {
        auto* sw = new ui::Switch;
        // The row has no parent, so the pointer owns it. The switch becomes its child, as checked
        // below, and is deleted with it.
        std::unique_ptr<QWidget> row(_head(nullptr, QStringLiteral("bolt"), QStringLiteral("<b>Energy</b>"), sw));
        auto* icon = row->findChild<ui::IconView*>();
        QVERIFY(icon);
        QCOMPARE(icon->name(), QStringLiteral("bolt"));
        QCOMPARE(icon->shownColor(), ui::Theme::color(ui::Role::primary));
        QVERIFY(icon->iconSize() < ui::metrics::iconSize);
        auto* title = row->findChild<ui::Label*>();
        // The markup in the title is there for this check: it must show as typed, not turn bold.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->textStyle(), ui::TextStyle::titleMedium);
        QCOMPARE(sw->parentWidget(), row.get());
        row->resize(320, row->sizeHint().height());
        row->show();
        QCoreApplication::processEvents();
        // Icon, then the title taking what is left, the trailing view at the end.
        QVERIFY(icon->geometry().right() < title->geometry().left());
        QVERIFY(title->geometry().right() < sw->geometry().left());
        // QRect::right() is the last column inside the rectangle, so in a row 320 wide a switch
        // flush with the end has 319.
        QCOMPARE(sw->geometry().right(), row->width() - 1);

        std::unique_ptr<QWidget> bare(_head(nullptr, QStringLiteral("timer"), QStringLiteral("Sleep timer")));
        // Without a trailing view only the icon and the title are there, with no empty widget
        // holding its place.
        QCOMPARE(bare->findChildren<QWidget*>().size(), 2);
    }

    void pictures_data() { pictures::schemes(); }

    void pictures()
    {
        QFETCH(bool, dark);
        // Without the icon font the pictures would lack their icons, so this is checked before any
        // is taken.
        QVERIFY(ui::Icons::available());
        const QString scheme = pictures::useScheme(dark);

        Fixture f;
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(16, 16, 16, 16);
        for (const auto& [icon, title] : {std::pair{"bolt", "Energy"}, std::pair{"timer", "Sleep timer"}}) {
            auto* card = new ui::Card;
            card->column()->addWidget(
                _head(card, QString::fromLatin1(icon), QString::fromLatin1(title), new ui::Switch));
            column->addWidget(card);
        }
        column->addStretch();
        f.page->setBody(body, ui::Page::Scroll::None);
        QCoreApplication::processEvents();
        if (!pictures::save(&f.nav, QStringLiteral("card-head-") + scheme))
            return;

        auto task = pickColor(f.page, QColor(0x4CAF50));
        QCoreApplication::processEvents();
        // Taken of the whole navigator, so positions in the picture are the navigator's and
        // widgets have to be mapped to it.
        const QImage img = f.nav.grab().toImage();
        if (!pictures::save(img, QStringLiteral("color-picker-") + scheme))
            return;
        // The thumb shows green; the panel the scheme's dialog colour.
        ColorWheel* wheel = f.wheel();
        // The thumb's centre is relative to the disc, so the disc's corner is added before
        // mapping.
        const QPoint thumb = wheel->mapTo(&f.nav, (wheel->thumbCenter() + wheel->discRect().topLeft()).toPoint());
        // At full brightness the starting colour has green 255 and blue about 117 (80 * 255 /
        // 175), which meets both limits; white, with blue 255, would not.
        QVERIFY(img.pixelColor(thumb).green() > 200 && img.pixelColor(thumb).blue() < 160);
        const QRect panel = f.dialog()->panel()->geometry();
        // A point just above the panel's lower edge and 30 in from the left, away from the corner.
        const QColor panelColour = img.pixelColor(panel.left() + 30, panel.bottom() - 4);
        QCOMPARE(panelColour.rgb(), ui::Theme::color(ui::Role::surfaceContainerHigh).rgb());
        f.dialog()->dismiss();
        test::run(std::move(task));
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

// Widgets and windows need a full QApplication, which the GUI-less main doesn't create.
QTEST_MAIN(TestColorPicker)
#include "tst_color_picker.moc"
