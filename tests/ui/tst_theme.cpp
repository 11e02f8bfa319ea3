// The colour roles against the reference values of the seed's tonal-spot
// schemes, the change between light and dark (200 ms blend, following the
// desktop's palette), the type scale's fonts and the icon font.

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "app/ui/icons.h"
#include "app/ui/motion.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

using namespace lumavex::ui;

namespace {

// Checks the colour schemes, the running theme, the text fonts and the icon font. Colour tests
// compare Scheme::light() and Scheme::dark() with fixed values, while theme tests switch the mode
// and compare Theme::color or a widget's palette with those schemes. Theme::instance() and the
// timing values are shared by all tests, so init() resets both before each one. A test that needs
// the final colours of a timed change calls settle() first, which runs the event loop until the
// blend has ended.
void settle()
{
    QTRY_VERIFY(!Theme::instance().isChanging());
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // With no change time the return to light is over at once, so no blend runs on into the
        // test. The 200 ms must come back afterwards, because some tests leave the time at 0 and
        // blend() measures it.
        timing::themeChange = std::chrono::milliseconds(0);
        Theme::instance().setMode(ThemeMode::Light);
        timing::themeChange = std::chrono::milliseconds(200);
    }

    void roles_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("want");
        const struct {
            Role role;
            const char* name;
            const char* light;
            const char* dark;
        } table[] = {
            {Role::primary, "primary", "#4b5c92", "#b4c5ff"},
            {Role::onPrimary, "onPrimary", "#ffffff", "#1a2d60"},
            {Role::primaryContainer, "primaryContainer", "#dbe1ff", "#324478"},
            {Role::onPrimaryContainer, "onPrimaryContainer", "#324478", "#dbe1ff"},
            {Role::secondaryContainer, "secondaryContainer", "#dde1f9", nullptr},
            {Role::tertiary, "tertiary", "#745470", "#e2bbdb"},
            {Role::error, "error", "#ba1a1a", "#ffb4ab"},
            {Role::surface, "surface", "#faf8ff", "#121318"},
            {Role::onSurface, "onSurface", "#1a1b21", "#e3e2e9"},
            {Role::onSurfaceVariant, "onSurfaceVariant", "#45464f", nullptr},
            {Role::surfaceContainer, "surfaceContainer", "#eeedf4", "#1e1f25"},
            {Role::surfaceContainerHighest, "surfaceContainerHighest", "#e3e2e9", "#34343a"},
            {Role::outline, "outline", "#757680", "#8f909a"},
            {Role::outlineVariant, "outlineVariant", "#c5c6d0", nullptr},
        };
        for (const auto& row : table) {
            QTest::addRow("light %s", row.name) << row.role << false << QString::fromLatin1(row.light);
            // A null dark value means that only the light row is added, as for secondaryContainer.
            // The 14 entries thus give 14 light and 11 dark rows.
            if (row.dark)
                QTest::addRow("dark %s", row.name) << row.role << true << QString::fromLatin1(row.dark);
        }
    }

    void roles()
    {
        QFETCH(Role, role);
        QFETCH(bool, dark);
        QFETCH(QString, want);
        const Scheme& s = dark ? Scheme::dark() : Scheme::light();
        // QColor::name() gives lower-case #rrggbb without alpha, so the table must be written in
        // lower case and opacity needs its own check.
        QCOMPARE(s[role].name(), want);
        QCOMPARE(s[role].alpha(), 255);
    }

    void roleNames()
    {
        QCOMPARE(QByteArray(roleName(Role::surfaceContainerHigh)), QByteArray("surfaceContainerHigh"));
        QCOMPARE(QByteArray(roleName(Role::primary)), QByteArray("primary"));
        // The fixed roles shared by both schemes.
        QCOMPARE(Scheme::light()[Role::scrim], QColor(Qt::black));
        QCOMPARE(Scheme::dark()[Role::shadow], QColor(Qt::black));
        // The light scheme's inverse primary is the dark scheme's primary, #b4c5ff in the table
        // above.
        QCOMPARE(Scheme::light()[Role::inversePrimary], Scheme::dark()[Role::primary]);
    }

    // A change blends the roles over the change time and ends on the scheme.
    void blend()
    {
        Theme& t = Theme::instance();
        QCOMPARE(Theme::color(Role::surface), Scheme::light()[Role::surface]);
        QSignalSpy changed(&t, &Theme::changed);
        QSignalSpy flipped(&t, &Theme::brightnessChanged);
        QElapsedTimer clock;
        clock.start();
        t.setMode(ThemeMode::Dark);
        QVERIFY(t.isDark());
        // Brightness flips once and at once, inside setMode, while the colours are still on their
        // way.
        QCOMPARE(flipped.count(), 1);
        QVERIFY(t.isChanging());

        // Somewhere in the middle the surface is neither light nor dark.
        QTRY_VERIFY(clock.elapsed() >= 60);
        // On a slow machine the blend may be over by now, and then there is no middle left to look
        // at.
        if (t.isChanging()) {
            const QColor mid = Theme::color(Role::surface);
            QVERIFY(mid != Scheme::light()[Role::surface]);
            QVERIFY(mid != Scheme::dark()[Role::surface]);
            // Red runs from 250 (#faf8ff) down to 18 (#121318), so a blended value lies strictly
            // between.
            QVERIFY(mid.red() < Scheme::light()[Role::surface].red());
            QVERIFY(mid.red() > Scheme::dark()[Role::surface].red());
        }
        settle();
        // Slightly under the 200 ms, which leaves room for timer inaccuracy.
        QVERIFY(clock.elapsed() >= 190);
        QCOMPARE(Theme::color(Role::surface), Scheme::dark()[Role::surface]);
        QCOMPARE(Theme::color(Role::primary), Scheme::dark()[Role::primary]);
        // At least three signals show that the colour moved in steps and did not jump straight to
        // the end.
        QVERIFY(changed.count() >= 3);

        // Setting the same mode again changes nothing.
        changed.clear();
        t.setMode(ThemeMode::Dark);
        QVERIFY(!t.isChanging());
        QCOMPARE(changed.count(), 0);
    }

    // Turning back during a blend starts from what is shown, without a jump.
    void reverseMidway()
    {
        Theme& t = Theme::instance();
        t.setMode(ThemeMode::Dark);
        QTest::qWait(80);
        const QColor before = Theme::color(Role::surface);
        t.setMode(ThemeMode::Light);
        const QColor after = Theme::color(Role::surface);
        // No events are handled between the two readings, so a difference can only come from
        // setMode. Light and dark are 232 levels of red apart, so a jump to either end would
        // normally far exceed 2.
        QVERIFY(qAbs(before.red() - after.red()) <= 2);
        settle();
        QCOMPARE(Theme::color(Role::surface), Scheme::light()[Role::surface]);
    }

    void lerp()
    {
        const Scheme half = Scheme::lerp(Scheme::light(), Scheme::dark(), 0.5);
        const QColor a = Scheme::light()[Role::surface], b = Scheme::dark()[Role::surface];
        // The added 1 rounds a half up; here (250 + 18 + 1) / 2 = 134.
        QCOMPARE(half[Role::surface].red(), (a.red() + b.red() + 1) / 2);
        QCOMPARE(Scheme::lerp(Scheme::light(), Scheme::dark(), 0.0)[Role::primary], Scheme::light()[Role::primary]);
        // A position beyond 1 is held at the end of the range, so 7.0 gives plain dark.
        QCOMPARE(Scheme::lerp(Scheme::light(), Scheme::dark(), 7.0)[Role::primary], Scheme::dark()[Role::primary]);
    }

    // In system mode the theme follows the desktop's palette.
    void followsPalette()
    {
        // Without a blend the colours can be compared as soon as the mode has flipped.
        timing::themeChange = std::chrono::milliseconds(0);
        Theme& t = Theme::instance();
        const QPalette original = QApplication::palette();
        t.setMode(ThemeMode::System);
        QPalette dark = original;
        // A dark window with white text is what marks the desktop as dark here.
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        dark.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(dark);
        // Polled, since the palette change may reach the theme only through the event loop.
        QTRY_VERIFY(t.isDark());
        QCOMPARE(Theme::color(Role::surface), Scheme::dark()[Role::surface]);

        // A fixed mode wins over the desktop.
        t.setMode(ThemeMode::Light);
        QVERIFY(!t.isDark());
        t.setMode(ThemeMode::System);
        // No new palette change arrives here, so returning to system mode must read the current
        // palette by itself.
        QVERIFY(t.isDark());

        // The palette belongs to the whole application, so it is put back for the tests that
        // follow, and the theme must follow it back to light.
        QApplication::setPalette(original);
        QTRY_VERIFY(!t.isDark());
    }

    // Widgets under an applied root get the roles as their palette.
    void rootPalette()
    {
        timing::themeChange = std::chrono::milliseconds(0);
        QWidget root;
        QWidget child(&root);
        Theme::instance().apply(&root);
        // Only the root was applied; the child gets its colours through Qt's palette inheritance.
        QCOMPARE(child.palette().color(QPalette::Window), Scheme::light()[Role::surface]);
        QCOMPARE(child.palette().color(QPalette::Highlight), Scheme::light()[Role::primary]);
        Theme::instance().setMode(ThemeMode::Dark);
        // Read right after setMode, which works only because the change time is 0.
        QCOMPARE(child.palette().color(QPalette::Window), Scheme::dark()[Role::surface]);
        QCOMPARE(child.palette().color(QPalette::WindowText), Scheme::dark()[Role::onSurface]);
    }

    void typeScale_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("weight");
        QTest::newRow("headlineSmall") << TextStyle::headlineSmall << 24 << 400;
        QTest::newRow("titleLarge") << TextStyle::titleLarge << 22 << 400;
        QTest::newRow("titleMedium") << TextStyle::titleMedium << 16 << 500;
        QTest::newRow("bodyMedium") << TextStyle::bodyMedium << 14 << 400;
        QTest::newRow("labelLarge") << TextStyle::labelLarge << 14 << 500;
        QTest::newRow("labelSmall") << TextStyle::labelSmall << 11 << 500;
    }

    void typeScale()
    {
        QFETCH(TextStyle, style);
        QFETCH(int, px);
        QFETCH(int, weight);
        const QFont f = font(style);
        QCOMPARE(f.pixelSize(), px);
        // Weights are on Qt's scale, where 400 is normal and 500 is medium.
        QCOMPARE(int(f.weight()), weight);
        // Latin text is drawn in the desktop's font, not in the CJK fallback.
        QCOMPARE(QFontInfo(f).family(), QFontInfo(QGuiApplication::font()).family());
        QVERIFY(f.families().size() > 1);
        // Skips the first family, so the CJK font must be among the fallbacks behind it.
        QVERIFY(f.families().mid(1).join(',').contains(QStringLiteral("Noto Sans CJK")));
    }

    void cjkOrder()
    {
        setTextLocale(QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
        // Entry 1 is the first fallback behind the leading family. value() answers an empty string
        // when the list is too short, so the comparison fails instead of reading out of range.
        QCOMPARE(fontFamilies().value(1), QStringLiteral("Noto Sans CJK TC"));
        setTextLocale(QLocale(QLocale::Japanese));
        QCOMPARE(fontFamilies().value(1), QStringLiteral("Noto Sans CJK JP"));
        setTextLocale(QLocale(QLocale::English));
        // A locale that is not CJK gets the simplified Chinese font first. English also stays set
        // for whatever runs next.
        QCOMPARE(fontFamilies().value(1), QStringLiteral("Noto Sans CJK SC"));
    }

    // An icon's name becomes one glyph through the font's ligatures.
    void iconLigatures()
    {
        // Checked first, because without the icon font the widths below would be those of ordinary
        // letters.
        QVERIFY(Icons::available());
        const QFontMetrics fm(Icons::font(24));
        // Each name must be exactly as wide as one 24 px glyph, however many letters it has; spelt
        // out, "home" and "power_settings_new" would differ widely.
        for (const char* name : {"home", "lightbulb_outline", "power_settings_new", "wb_sunny"})
            QCOMPARE(fm.horizontalAdvance(QString::fromLatin1(name)), 24);
        const QImage img = Icons::pixmap(QStringLiteral("lightbulb"), Qt::black).toImage();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += qAlpha(img.pixel(x, y)) > 128;
        // A blank pixmap would count 0, so this shows that something was really drawn.
        QVERIFY(inked > 60);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
