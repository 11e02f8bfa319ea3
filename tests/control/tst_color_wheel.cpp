// The colour wheel: where a point lands on the 0..254 scales, what taps and
// drags report, that the drawn colours are the ones picked there, where the
// thumb sits, and what assistive technology reads.

#include <QAccessible>
#include <QImage>
#include <QTest>

#include <cmath>
#include <numbers>

#include "app/control/color_wheel.h"
#include "app/ui/haptics.h"
#include "app/ui/motion.h"
#include "app/ui/theme.h"

using namespace lumavex;

namespace {

// What a wheel reported, in order: "h,s" for a change, "end" for the release.
struct Log {
    // One list takes both kinds of event, so a comparison checks their order and that nothing
    // extra was reported.
    QStringList events;
    // The returned callback keeps a pointer to this Log, so the Log must outlive the wheel. The
    // tests declare the log before the wheel, which is then destroyed first.
    ColorWheel::OnChanged changed()
    {
        return [this](int h, int s) { events << QStringLiteral("%1,%2").arg(h).arg(s); };
    }
    ColorWheel::OnChangeEnd ended()
    {
        return [this] { events << QStringLiteral("end"); };
    }
};

// A disc position at an angle from 3 o'clock. The centre is (radius, radius) and y grows
// downwards, so positive angles turn clockwise on screen: polar(100, 60, 100) is about (150,
// 186.6), below and right of the centre.
QPointF polar(qreal radius, double degrees, qreal distance)
{
    const double a = degrees * std::numbers::pi / 180;
    return {radius + std::cos(a) * distance, radius + std::sin(a) * distance};
}

// A disc position as a point of the widget, for mouse events.
QPoint inWidget(const QPointF& disc)
{
    // Mouse events take whole points, so this rounds to the nearest one. Reading a pixel needs
    // pixelAt() instead, which rounds down.
    return (disc + QPointF(ColorWheel::kMargin, ColorWheel::kMargin)).toPoint();
}

// The pixel of the widget that holds a disc position.
QPoint pixelAt(const QPointF& disc)
{
    // A pixel covers the range from its index up to the next, so the coordinate is floored: 12.7
    // lies in pixel 12, where rounding would read pixel 13.
    const QPointF w = disc + QPointF(ColorWheel::kMargin, ColorWheel::kMargin);
    return {static_cast<int>(std::floor(w.x())), static_cast<int>(std::floor(w.y()))};
}

// The disc position at the middle of that pixel.
QPointF middleOf(const QPoint& pixel)
{
    // Undoes pixelAt() except for the fraction it dropped: the half pixel moves to the middle and
    // the margin comes off again, giving disc coordinates.
    return QPointF(pixel) + QPointF(0.5, 0.5) - QPointF(ColorWheel::kMargin, ColorWheel::kMargin);
}

// Compares the three colour channels separately; alpha plays no part, so transparency has to be
// checked on its own.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Qt Test runs the private slots as tests, feeding each one the rows of its "_data" partner. Two
// coordinate systems are in play: _at() and thumbCenter() use disc positions, with the disc's
// corner at (0, 0), while mouse events and grabbed images use widget positions, shifted by
// kMargin.
class TestColorWheel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With no transition time a theme change is complete at once; ringFollowsTheme() reads the
        // new ring colour straight after setMode().
        ui::timing::themeChange = std::chrono::milliseconds(0);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }

    void at_data()
    {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("sat");
        // A wheel of 200: centre (100, 100), radius 100.
        QTest::newRow("centre") << QPointF(100, 100) << 0 << 0;
        QTest::newRow("right edge") << QPointF(200, 100) << 0 << 254;
        // Hue is the clockwise angle / 360 × 254 and saturation the distance / radius × 254, both
        // rounded. Here 90 / 360 × 254 = 63.5 gives 64.
        QTest::newRow("below: 63.5 rounds up") << QPointF(100, 200) << 64 << 254;
        QTest::newRow("left") << QPointF(0, 100) << 127 << 254;
        // The angle must count as 270 degrees, not -90: 270 / 360 × 254 = 190.5, which rounds to
        // 191.
        QTest::newRow("above") << QPointF(100, 0) << 191 << 254;
        QTest::newRow("yellow below 3 o'clock") << polar(100, 60, 100) << 42 << 254;
        // 359.5 / 360 × 254 = 253.65, so the last step before the full circle is 254 and does not
        // wrap back to 0.
        QTest::newRow("359.5 degrees is 254, never 255") << polar(100, 359.5, 100) << 254 << 254;
        QTest::newRow("half way out") << polar(100, 180, 50) << 127 << 127;
        QTest::newRow("a quarter out: 63.5 rounds up") << polar(100, 0, 25) << 0 << 64;
        QTest::newRow("outside the disc keeps its angle") << polar(100, 45, 300) << 32 << 254;
        // From the centre this point is (-150, -150), an angle of 225 degrees: 158.75 rounds to
        // 159. Its distance of about 212 exceeds the radius, so saturation is capped at 254.
        QTest::newRow("far corner outside") << QPointF(-50, -50) << 159 << 254;
    }

    void at()
    {
        QFETCH(QPointF, position);
        QFETCH(int, hue);
        QFETCH(int, sat);
        Log log;
        ColorWheel wheel(0, 0, log.changed(), log.ended(), 200);
        wheel._at(position);
        // Exactly one change and no "end": picking a position does not by itself finish a gesture.
        QCOMPARE(log.events, QStringList{QStringLiteral("%1,%2").arg(hue).arg(sat)});
    }

    // A wheel of no size reports the centre rather than dividing by zero.
    void atWithoutSize()
    {
        Log log;
        ColorWheel wheel(0, 0, log.changed(), {}, 0);
        wheel._at(QPointF(0, 0));
        // With radius 0 the centre is (0, 0), so this point lies straight above it. The angle
        // still gives hue 191, while saturation stays 0 because there is no radius to measure
        // against.
        wheel._at(QPointF(0, -5));
        QCOMPARE(log.events, (QStringList{QStringLiteral("0,0"), QStringLiteral("191,0")}));
    }

    void gestures_data()
    {
        QTest::addColumn<bool>("withEnd");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QStringList>("want");
        QTest::addColumn<int>("clicks"); // selection clicks felt
        const QStringList tap{QStringLiteral("0,127")};
        // The drag's last move leaves the disc to the left: the edge at that angle.
        const QStringList drag{QStringLiteral("0,127"), QStringLiteral("64,127"), QStringLiteral("127,254")};
        QTest::newRow("tap") << true << "tap" << (tap + QStringList{QStringLiteral("end")}) << 1;
        // Only the release point may count. The press, one pixel to the right, would read 0,130
        // and the small move 1,127, yet the row expects the plain tap's 0,127.
        QTest::newRow("tap with a jitter") << true << "jitter" << (tap + QStringList{QStringLiteral("end")}) << 1;
        QTest::newRow("drag") << true << "drag" << (drag + QStringList{QStringLiteral("end")}) << 0;
        QTest::newRow("tap, no end callback") << false << "tap" << tap << 1;
        QTest::newRow("drag, no end callback") << false << "drag" << drag << 0;
    }

    void gestures()
    {
        QFETCH(bool, withEnd);
        QFETCH(QString, gesture);
        QFETCH(QStringList, want);
        QFETCH(int, clicks);
        Log log;
        int felt = 0;
        // The comparison adds 1 for a selection click and 0 for another kind of haptic.
        ui::haptics::setObserver([&felt](ui::haptics::Kind k) { felt += k == ui::haptics::Kind::SelectionClick; });
        ColorWheel wheel(0, 0, log.changed(), withEnd ? log.ended() : ColorWheel::OnChangeEnd(), 200);
        wheel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wheel));
        const QPoint halfRight = inWidget(QPointF(150, 100));
        if (gesture == "tap") {
            QTest::mouseClick(&wheel, Qt::LeftButton, {}, halfRight);
        } else if (gesture == "jitter") {
            QTest::mousePress(&wheel, Qt::LeftButton, {}, halfRight + QPoint(1, 0));
            QTest::mouseMove(&wheel, halfRight + QPoint(0, 1));
            QTest::mouseRelease(&wheel, Qt::LeftButton, {}, halfRight);
        } else {
            // The press at (140, 100) would read 0,102. It is missing from the expected events, so
            // a drag reports from its first move on.
            QTest::mousePress(&wheel, Qt::LeftButton, {}, inWidget(QPointF(140, 100)));
            QTest::mouseMove(&wheel, halfRight);
            QTest::mouseMove(&wheel, inWidget(QPointF(100, 150)));
            // A negative x lies outside the widget itself, so the wheel must keep following the
            // drag there and hold saturation at 254.
            QTest::mouseMove(&wheel, QPoint(-30, inWidget(QPointF(0, 100)).y()));
            QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(-30, inWidget(QPointF(0, 100)).y()));
        }
        // The observer refers to the local "felt", so it is removed before the comparisons, which
        // leave the function when they fail.
        ui::haptics::setObserver(nullptr);
        QCOMPARE(log.events, want);
        QCOMPARE(felt, clicks);
        // The wheel shows what its owner gives it, not what it reported.
        QCOMPARE(wheel.hue(), 0);
        QCOMPARE(wheel.sat(), 0);
    }

    // Another button does nothing; a press without release reports nothing yet.
    void otherButtons()
    {
        Log log;
        ColorWheel wheel(0, 0, log.changed(), log.ended(), 200);
        wheel.show();
        QTest::mouseClick(&wheel, Qt::RightButton, {}, inWidget(QPointF(150, 100)));
        QTest::mousePress(&wheel, Qt::LeftButton, {}, inWidget(QPointF(150, 100)));
        QVERIFY(log.events.isEmpty());
        QTest::mouseRelease(&wheel, Qt::LeftButton, {}, inWidget(QPointF(150, 100)));
        QCOMPARE(log.events, (QStringList{QStringLiteral("0,127"), QStringLiteral("end")}));
    }

    // Around the wheel the painted colour is the one picking there reports:
    // as it comes, Qt's conical gradient would show these hues mirrored.
    void paintedMatchesPicked()
    {
        const qreal size = 220;
        int hue = -1, sat = -1;
        ColorWheel wheel(
            0, 0, [&](int h, int s) { hue = h, sat = s; }, {}, size);
        const QImage img = wheel.grab().toImage();
        // Widget positions are used below as image positions. That holds only if the grab is
        // unscaled, which this size proves.
        QCOMPARE(img.size(), QSize(220 + 2 * ColorWheel::kMargin, 220 + 2 * ColorWheel::kMargin));
        for (int degrees = 0; degrees < 360; degrees += 30) {
            // Both distances keep clear of the thumb, which sits at the centre for saturation 0,
            // and of the ring on the edge.
            for (const double out : {0.45, 0.85}) {
                const QPoint pixel = pixelAt(polar(size / 2, degrees, out * size / 2));
                // Picks at the middle of the pixel that is read, so that rounding to a pixel adds
                // no colour difference of its own.
                wheel._at(middleOf(pixel));
                const QColor want =
                    QColor::fromHsvF(static_cast<float>(hue / 254.0), static_cast<float>(sat / 254.0), 1.0f).toRgb();
                const QColor got = img.pixelColor(pixel);
                // The tolerance is needed because picking rounds: half a hue step is about 0.7
                // degrees, which alone can move a channel by about 3.
                QVERIFY2(near(got, want, 10),
                         qPrintable(QStringLiteral("%1° at %2: drawn %3, picked %4 (%5, %6)")
                                        .arg(degrees)
                                        .arg(out)
                                        .arg(got.name(), want.name())
                                        .arg(hue)
                                        .arg(sat)));
            }
        }
        // Outside the disc nothing is drawn.
        QCOMPARE(img.pixelColor(pixelAt(QPointF(5, 5))).alpha(), 0);
    }

    void thumb_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("sat");
        QTest::addColumn<QPointF>("centre");
        QTest::newRow("sat 0, hue 0") << 0 << 0 << QPointF(100, 100);
        QTest::newRow("sat 0, hue 85") << 85 << 0 << QPointF(100, 100);
        QTest::newRow("sat 0, hue 254") << 254 << 0 << QPointF(100, 100);
        QTest::newRow("red on the edge") << 0 << 254 << QPointF(200, 100);
        QTest::newRow("cyan half way") << 127 << 127 << QPointF(50, 100);
        // Hue 64 is slightly past the quarter turn, 64 / 254 × 360 = 90.7 degrees, so the expected
        // centre is calculated from the hue instead of being written as (100, 200).
        QTest::newRow("quarter turn is below") << 64 << 254 << polar(100, 64 / 254.0 * 360, 100);
        QTest::newRow("sat beyond the scale stays on the edge") << 127 << 300 << QPointF(0, 100);
    }

    // The thumb sits at centre + (cos θ, sin θ) × sat / 254 × R and is drawn
    // there, whole, in its colour with a white border.
    void thumb()
    {
        QFETCH(int, hue);
        QFETCH(int, sat);
        QFETCH(QPointF, centre);
        ColorWheel wheel(hue, sat, {}, {}, 200);
        const QPointF c = wheel.thumbCenter();
        QVERIFY2(std::hypot(c.x() - centre.x(), c.y() - centre.y()) < 1e-9,
                 qPrintable(QStringLiteral("(%1, %2)").arg(c.x()).arg(c.y())));
        const QImage img = wheel.grab().toImage();
        QVERIFY(near(img.pixelColor(pixelAt(c)), wheel.thumbColor(), 3));
        // The border, on all four sides: even where it hangs over the edge.
        for (const QPointF side : {QPointF(14.5, 0), QPointF(-14.5, 0), QPointF(0, 14.5), QPointF(0, -14.5)}) {
            const QColor border = img.pixelColor(pixelAt(c + side));
            QVERIFY2(near(border, Qt::white, 3), qPrintable(border.name()));
        }
    }

    void thumbColor()
    {
        QCOMPARE(ColorWheel(0, 254, {}, {}, 200).thumbColor(), QColor(255, 0, 0));
        QCOMPARE(ColorWheel(127, 0, {}, {}, 200).thumbColor(), QColor(255, 255, 255));
        // Hue 254 is the full circle, 360 degrees, and must give the same red as hue 0.
        QCOMPARE(ColorWheel(254, 254, {}, {}, 200).thumbColor(), QColor(255, 0, 0));
        // 170 / 254 × 360 = 240.9 rounds to 241, and saturation 900 is capped. QColor's equality
        // also compares the colour model, so an RGB and an HSV colour are compared through rgb().
        QCOMPARE(ColorWheel(170, 900, {}, {}, 200).thumbColor().rgb(), QColor::fromHsv(241, 255, 255).rgb());
    }

    // The owner's redraw moves the thumb.
    void setColorMoves()
    {
        ColorWheel wheel(0, 0, {}, {}, 200);
        wheel.setColor(127, 254);
        QCOMPARE(wheel.hue(), 127);
        QCOMPARE(wheel.sat(), 254);
        QCOMPARE(wheel.thumbCenter(), QPointF(0, 100));
    }

    void accessibility_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("sat");
        QTest::addColumn<QString>("value");
        QTest::newRow("centre") << 0 << 0 << QStringLiteral("0°, 0%");
        QTest::newRow("cyan half") << 127 << 127 << QStringLiteral("180°, 50%");
        QTest::newRow("full circle") << 254 << 254 << QStringLiteral("360°, 100%");
        // 64 / 254 × 360 = 90.7 reads as 91°, and 1 / 254 is 0.4 percent, which reads as 0%.
        QTest::newRow("rounded") << 64 << 1 << QStringLiteral("91°, 0%");
        QTest::newRow("halves away from zero") << 0 << 127 << QStringLiteral("0°, 50%");
    }

    void accessibility()
    {
        QFETCH(int, hue);
        QFETCH(int, sat);
        QFETCH(QString, value);
        ColorWheel wheel(0, 0, {}, {}, 200);
        wheel.setColor(hue, sat);
        // Qt owns the returned interface, so the test does not delete it.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&wheel);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Color"));
        QCOMPARE(a->text(QAccessible::Value), value);
    }

    // The disc is drawn again only when the ring colour changes: with the theme.
    void ringFollowsTheme()
    {
        using P = ColorWheel::WheelPainter;
        // Calls the painter directly: two painters with an equal ring colour need no new drawing.
        QVERIFY(!P(QColor(0xfaf8ff)).shouldRepaint(P(QColor(0xfaf8ff))));
        QVERIFY(P(QColor(0x121318)).shouldRepaint(P(QColor(0xfaf8ff))));

        ColorWheel wheel(0, 0, {}, {}, 200);
        QCOMPARE(wheel.painter().ring(), ui::Theme::color(ui::Role::surface));
        ui::Theme::instance().setMode(ui::ThemeMode::Dark);
        QCOMPARE(wheel.painter().ring(), ui::Scheme::dark()[ui::Role::surface]);
        // The ring is drawn on the edge in that colour.
        const QImage img = wheel.grab().toImage();
        // The pixel just inside the topmost point of the disc. An edge pixel may be blended with
        // its surroundings, hence the wide tolerance of 40 below.
        const QColor edge = img.pixelColor(pixelAt(QPointF(100.5, 0.5)));
        // The theme is shared by all tests, so Light returns before the pixel is checked: a
        // failure there does not leave Dark behind.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
        QVERIFY2(near(edge, ui::Scheme::dark()[ui::Role::surface], 40), qPrintable(edge.name()));
        QCOMPARE(wheel.painter().ring(), ui::Scheme::light()[ui::Role::surface]);
    }

    void sizes()
    {
        ColorWheel wheel(0, 0, {}, {}, 180);
        QCOMPARE(wheel.size(), QSize(180 + 2 * ColorWheel::kMargin, 180 + 2 * ColorWheel::kMargin));
        // The widget must resize within this call, since its new size is read at once. The wheel
        // size is the disc's diameter, and the margin is added on both sides.
        wheel.setWheelSize(300);
        QCOMPARE(wheel.wheelSize(), 300.0);
        QCOMPARE(wheel.size(), QSize(300 + 2 * ColorWheel::kMargin, 300 + 2 * ColorWheel::kMargin));
        QCOMPARE(wheel.discRect(), QRectF(ColorWheel::kMargin, ColorWheel::kMargin, 300, 300));
    }
};

// Supplies a main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestColorWheel)
#include "tst_color_wheel.moc"
