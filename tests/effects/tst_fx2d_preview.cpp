// The 2D effect preview on a driven frame clock: its box and dot geometry
// for the walls that matter (square, one row, one column, 2 × 2, rings),
// one frame per 33 ms while it can be seen and none while hidden or
// scrolled out, dots painted in the renderer's bytes, what a rebuild keeps
// and what restarts the animation, and pictures in the light and the dark
// scheme.

#include "app/effects/fx2d.h"
#include "app/effects/fx2d_preview.h"
#include "app/ui/frame_ticker.h"
#include "app/ui/theme.h"
#include "tests/support/pictures.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace lumavex;

namespace {

WallCoords matrix(int w, int h, std::int64_t pixels = -1, std::vector<WallSkip> skip = {})
{
    return fx2dCoords(WallLayout(WallType::matrix, {.w = w, .h = h, .skip = std::move(skip)}),
                      pixels < 0 ? w * h : pixels);
}

WallCoords ring(std::vector<std::int64_t> rings)
{
    std::int64_t n = 0;
    for (auto r : rings)
        n += r;
    return fx2dCoords(WallLayout(WallType::ring, {.rings = std::move(rings)}), n);
}

const FxRgb kOrange{255, 128, 0};

// A shown window holding one preview on a driven clock.
struct Fixture {
    ui::DrivenFrameClock clock;
    QWidget window;
    Fx2dPreview* preview;
    std::int64_t now = 0;

    explicit Fixture(WallCoords coords, int mode = 2, std::int64_t speed = 50, FxRgb colour = kOrange,
                     std::string text = {})
    {
        window.resize(300, 400);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        preview = new Fx2dPreview(std::move(coords), mode, speed, colour, std::move(text), nullptr, &clock);
        column->addWidget(preview);
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Display frames `stepUs` apart until `us`.
    void runTo(std::int64_t us, std::int64_t stepUs = Fx2dPreview::kTickUs)
    {
        while (now + stepUs <= us) {
            now += stepUs;
            clock.frameAt(now);
        }
    }
    void ticks(int n) { runTo(now + n * Fx2dPreview::kTickUs); }
};

} // namespace

class TestFx2dPreview : public QObject {
    Q_OBJECT

private slots:
    void geometry_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("scale"); // in a 300 × 100 area
        QTest::addColumn<double>("radius"); // -1: 0.42 of the column spacing, unclamped
        QTest::newRow("square") << 16 << 16 << 1.0 << 100.0 / 254 << -1.0;
        QTest::newRow("one row") << 16 << 1 << 3.0 << 1.0 << -1.0;
        QTest::newRow("one column") << 1 << 16 << 0.4 << 100.0 / 254 << -1.0;
        QTest::newRow("2 x 2") << 2 << 2 << 1.0 << 100.0 / 254 << 8.0;
    }
    void geometry()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, aspect);
        QFETCH(double, scale);
        QFETCH(double, radius);
        const WallCoords c = matrix(w, h);
        const QSizeF area(300, 100);
        QCOMPARE(Fx2dPreview::aspect(c.map), aspect);
        QCOMPARE(Fx2dPreview::scale(c.map, area), scale);
        if (radius < 0)
            radius = c.map.scaleX / 256.0 * scale * 0.42;
        QCOMPARE(Fx2dPreview::dotRadius(c.map, area), radius);
        if (w == 2)
            QCOMPARE(int(c.map.scaleX), 65024);
        // A single row spans at most 254 pixels of the area.
        if (h == 1)
            QVERIFY(Fx2dPreview::dotCentre(c, std::size_t(w - 1), area).x() <= 254);
    }

    void ringAspect()
    {
        const WallCoords c = ring({24, 16, 1});
        QCOMPARE(Fx2dPreview::aspect(c.map), double(c.map.maxX + 1) / double(c.map.maxY + 1));
        // A ring's dots are 6 position units apart.
        QCOMPARE(Fx2dPreview::dotRadius(c.map, QSizeF(254, 254)), std::clamp(6.0 * 0.42, 1.0, 8.0));
        Fixture f(c);
        QCOMPARE(f.preview->heightForWidth(300), int(std::lround(300 / Fx2dPreview::aspect(c.map))));
    }

    void dotsAreTheRenderersBytes()
    {
        const WallCoords coords = matrix(4, 4);
        Fixture f(coords, /*plasma*/ 2);
        QVERIFY(!f.preview->renderer());
        f.ticks(5);
        QCOMPARE(f.preview->frames(), 5);

        Fx2d reference(2, coords);
        for (int i = 0; i < 5; ++i)
            reference.render(kOrange, 50, "");
        QVERIFY(f.preview->renderer());
        QCOMPARE(f.preview->renderer()->out(), reference.out());

        QWidget* painter = f.preview->painter();
        const QImage img = painter->grab().toImage();
        const QRectF area = Fx2dPreview::dotArea(painter->size());
        const auto& out = reference.out();
        for (std::size_t i = 0; i < 16; ++i) {
            const QPointF p = area.topLeft() + Fx2dPreview::dotCentre(coords, i, area.size());
            const QColor got = img.pixelColor(int(p.x()), int(p.y()));
            QCOMPARE(got, QColor(out[3 * i], out[3 * i + 1], out[3 * i + 2]));
        }
    }

    void oneFramePer33ms()
    {
        Fixture f(matrix(4, 4));
        // Display frames of 16 ms: 330 ms make 10 frames.
        f.runTo(330000, 16000);
        QCOMPARE(f.preview->frames(), 10);
        QCOMPARE(f.preview->renderer()->time(), 10u * 50u * 33u);
    }

    void silentWhileNotSeen()
    {
        Fixture f(matrix(4, 4));
        f.ticks(2);
        QCOMPARE(f.preview->frames(), 2);
        f.preview->hide();
        f.ticks(10);
        QCOMPARE(f.preview->frames(), 2);
        f.preview->show();
        f.ticks(1);
        // A long gap is not made up for.
        QCOMPARE(f.preview->frames(), 3);

        // Scrolled out of sight inside a scroll area.
        ui::DrivenFrameClock clock;
        QScrollArea scroll;
        scroll.resize(300, 200);
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        auto* preview = new Fx2dPreview(matrix(4, 4), 0, 50, kOrange, {}, nullptr, &clock);
        preview->setFixedHeight(100);
        column->addWidget(preview);
        auto* below = new QWidget;
        below->setFixedHeight(1000);
        column->addWidget(below);
        scroll.setWidget(inner);
        scroll.setWidgetResizable(true);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        clock.frameAt(40000);
        QCOMPARE(preview->frames(), 1);
        scroll.verticalScrollBar()->setValue(800);
        QCoreApplication::processEvents();
        clock.frameAt(80000);
        clock.frameAt(120000);
        QCOMPARE(preview->frames(), 1);
    }

    void rebuild()
    {
        const WallCoords coords = matrix(8, 8);
        Fixture f(coords, /*stars*/ 8);
        f.ticks(3);
        const Fx2d* running = f.preview->renderer();

        // Equal coordinates in a new object, another colour and speed: the
        // animation runs on, with the new colour from the next frame.
        Fx2d reference(8, coords);
        for (int i = 0; i < 3; ++i)
            reference.render(kOrange, 50, "");
        const FxRgb blue{0, 0, 255};
        f.preview->rebuild(matrix(8, 8), 8, 20, blue, "HI");
        f.ticks(1);
        reference.render(blue, 20, "HI");
        QCOMPARE(f.preview->renderer(), running);
        QCOMPARE(f.preview->renderer()->out(), reference.out());
        QCOMPARE(f.preview->renderer()->time(), 3u * 50u * 33u + 20u * 33u);

        // Another mode starts from its first frame.
        f.preview->rebuild(matrix(8, 8), /*rain*/ 6, 20, blue, "HI");
        QVERIFY(!f.preview->renderer());
        f.ticks(1);
        Fx2d fresh(6, coords);
        fresh.render(blue, 20, "HI");
        QCOMPARE(f.preview->renderer()->time(), 20u * 33u);
        QCOMPARE(f.preview->renderer()->out(), fresh.out());

        // Other coordinates do too, and the preview keeps its own copy.
        WallCoords other = matrix(16, 2);
        f.preview->rebuild(other, 6, 20, blue, "HI");
        other.xy.assign(other.xy.size(), 255);
        f.ticks(1);
        QCOMPARE(f.preview->renderer()->time(), 20u * 33u);
        QVERIFY(f.preview->coords() == matrix(16, 2));
        QVERIFY(f.preview->renderer()->coords() == f.preview->coords());
    }

    void noLedOnTheWall()
    {
        Fixture f(matrix(4, 4, 16, {{0, 16}}));
        f.ticks(2);
        QWidget* painter = f.preview->painter();
        const QImage img = painter->grab().toImage();
        const QRect inside = Fx2dPreview::dotArea(painter->size()).toRect();
        for (int y = inside.top(); y < inside.bottom(); y += 3)
            for (int x = inside.left(); x < inside.right(); x += 3)
                QCOMPARE(img.pixelColor(x, y), QColor(Qt::black));
    }

    void pictures_data() { test::pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        test::pictures::useScheme(dark);
        struct View {
            const char* name;
            WallCoords coords;
            int mode;
            std::string text;
        };
        const View views[] = {
            {"plasma", matrix(16, 8), 2, {}},
            {"radar-ring", ring({24, 16, 8, 1}), 4, {}},
            {"text", matrix(32, 8), 9, "HELLO"},
        };
        for (const View& v : views) {
            Fixture f(v.coords, v.mode, 50, kOrange, v.text);
            ui::Theme::instance().apply(&f.window);
            f.ticks(40);
            QTest::qWait(20);
            test::pictures::save(
                &f.window, test::pictures::inScheme(QStringLiteral("fx2d-preview-") + QString::fromLatin1(v.name)));
        }
    }
};

QTEST_MAIN(TestFx2dPreview)
#include "tst_fx2d_preview.moc"
