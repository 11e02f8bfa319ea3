// The strip preview on a driven frame clock: when it renders and with which
// dt, what it hands the engine, how a rebuild carries the animation on, and
// that the painted dots are the engine's bytes.

#include "app/effects/fx_engine.h"
#include "app/effects/fx_preview.h"
#include "app/ui/frame_ticker.h"

#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

using namespace lumavex;

namespace {

FxRecipe moving(std::int64_t speed = 40)
{
    return FxRecipe({FxLayer("rainbow", {.speed = speed}), FxLayer("comet", {.color = "#ffffff", .speed = 30})});
}

// A shown window holding one preview (and a label beside it) on a driven clock.
struct Fixture {
    ui::DrivenFrameClock clock;
    QWidget window;
    FxPreview* preview;
    QWidget* sibling;

    explicit Fixture(FxRecipe recipe, std::optional<FxRgb> color = std::nullopt, int count = 40, qreal height = 14)
    {
        window.resize(400, 60);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        preview = new FxPreview(std::move(recipe), count, height, color, nullptr, &clock);
        column->addWidget(preview);
        sibling = new QWidget;
        sibling->setFixedHeight(30);
        column->addWidget(sibling);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void at(std::int64_t us) { clock.frameAt(us); }
};

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestFxPreview : public QObject {
    Q_OBJECT

private slots:
    void frameGate()
    {
        Fixture f(moving());
        f.at(0);
        f.at(16'000);
        QCOMPARE(f.preview->frames(), 0);
        f.at(33'000);
        QCOMPARE(f.preview->frames(), 1);
        QCOMPARE(f.preview->lastDt(), 33);
        f.at(33'000 + 24'999);
        QCOMPARE(f.preview->frames(), 1);
        f.at(33'000 + 25'000);
        QCOMPARE(f.preview->frames(), 2);
        QCOMPARE(f.preview->lastDt(), 25);
        f.at(58'000 + 5'000'000);
        QCOMPARE(f.preview->frames(), 3);
        QCOMPARE(f.preview->lastDt(), 100);

        // Hidden: nothing; the first frame afterwards moves at most 100 ms.
        f.preview->hide();
        f.at(6'000'000);
        f.at(7'000'000);
        QCOMPARE(f.preview->frames(), 3);
        f.preview->show();
        f.at(7'030'000);
        QCOMPARE(f.preview->frames(), 4);
        QCOMPARE(f.preview->lastDt(), 100);
    }

    // The dots are the engine's bytes, frame after frame, for an engine fed
    // the same dts; a view without a colour draws "current" in orange.
    void paintsTheEngine_data()
    {
        QTest::addColumn<bool>("withColor");
        QTest::newRow("orange") << false;
        QTest::newRow("light's colour") << true;
    }
    void paintsTheEngine()
    {
        QFETCH(bool, withColor);
        const FxRecipe recipe({FxLayer("fill"), FxLayer("wave", {.color = "#2040ff", .blend = "add", .speed = 50})});
        const FxRgb light{10, 200, 90};
        const FxRgb current = withColor ? light : FxRgb{255, 128, 0};
        Fixture f(recipe, withColor ? std::optional<FxRgb>(light) : std::nullopt);
        FxEngine ref(recipe, 40);
        const std::vector<std::int64_t> times = {30'000, 70'000, 95'000, 2'000'000};
        const std::vector<int> dts = {30, 40, 25, 100};
        for (std::size_t k = 0; k < times.size(); ++k) {
            f.at(times[k]);
            ref.render(current, dts[k]);
            QCOMPARE(f.preview->lastDt(), dts[k]);
            QCOMPARE(f.preview->engine()->out(), ref.out());
        }
        const QImage img = f.preview->strip()->grab().toImage();
        const qreal w = qreal(img.width()) / 40;
        for (int i = 0; i < 40; ++i) {
            const QColor got = img.pixelColor(int(i * w + w / 2), img.height() / 2);
            const auto& out = ref.out();
            QCOMPARE(got, QColor(out[3 * i], out[3 * i + 1], out[3 * i + 2]));
        }
    }

    void noColorIsOrange()
    {
        Fixture f(FxRecipe({FxLayer("fill")}));
        f.at(25'000);
        const auto& out = f.preview->engine()->out();
        QCOMPARE((std::vector<std::uint8_t>(out.begin(), out.begin() + 3)), (std::vector<std::uint8_t>{255, 128, 0}));
    }

    // A rebuild keeps the engine: a speed change carries on, an added layer
    // restarts every layer.
    void rebuild()
    {
        Fixture f(moving(40));
        f.at(25'000);
        f.at(50'000);
        const FxEngine* engine = f.preview->engine();
        const std::uint32_t phase = engine->phase(0);
        QVERIFY(phase != 0);
        f.preview->rebuild(moving(80), std::nullopt);
        QCOMPARE(f.preview->engine(), engine);
        QCOMPARE(engine->phase(0), phase);
        QCOMPARE(f.preview->recipe(), moving(80));

        FxRecipe more = moving(80);
        more.layers.push_back(FxLayer("sparkle"));
        f.preview->rebuild(more, FxRgb{1, 2, 3});
        QCOMPARE(engine->layerCount(), 3);
        QCOMPARE(engine->phase(0), 0u);
        // The new colour is read at the next frame.
        f.at(75'000);
        QCOMPARE(f.preview->frames(), 3);
    }

    // A frame repaints the strip and nothing beside it.
    void onlyTheStripRepaints()
    {
        Fixture f(moving());
        f.at(25'000);
        QCoreApplication::processEvents();
        PaintCounter strip, sibling;
        f.preview->strip()->installEventFilter(&strip);
        f.sibling->installEventFilter(&sibling);
        f.at(50'000);
        QTRY_VERIFY(strip.paints >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(sibling.paints, 0);
    }

    // Two glows overlap between their dots: each is blurred on its own and
    // laid over the other at 0.55 opacity, so the overlap is no brighter
    // than two such layers, never their sum.
    void overlappingGlowsAreLaidOver()
    {
        Fixture f(FxRecipe({FxLayer("fill", {.color = "#ff0000"})}), std::nullopt, 2, 20);
        f.at(25'000);
        const QImage img = f.preview->strip()->grab().toImage();
        const double W = img.width(), h = img.height(), w = W / 2, sigma = 0.45 * h;
        const int x = int(W / 2), y = int(h / 2); // between the two dots
        const auto blurred = [sigma](double at, double a, double b) {
            const double k = 1.0 / (sigma * std::sqrt(2.0));
            return 0.5 * (std::erf((b - at) * k) - std::erf((a - at) * k));
        };
        const double across = blurred(y + 0.5, 0, h);
        double clear = 1; // how much of the background shows through
        for (int i = 0; i < 2; ++i)
            clear *= 1 - 0.55 * blurred(x + 0.5, i * w - 0.3 * w, i * w + 1.3 * w) * across;
        const QColor want(int(std::lround(255 * (1 - clear) + 0x15 * clear)), int(std::lround(0x16 * clear)),
                          int(std::lround(0x1a * clear)));
        const QColor got = img.pixelColor(x, y);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        QVERIFY2(near(got.red(), want.red()) && near(got.green(), want.green()) && near(got.blue(), want.blue()),
                 qPrintable(got.name() + QStringLiteral(" instead of ") + want.name()));
    }

    // One LED: its glow spans past both ends and is clipped to the bar, whose
    // corners keep the background.
    void singleLed()
    {
        Fixture f(FxRecipe({FxLayer("fill", {.color = "#ffffff"})}), std::nullopt, 1, 20);
        f.at(25'000);
        const QImage img = f.preview->strip()->grab().toImage();
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), QColor(Qt::white));
        // Outside the rounded bar the window shows through (grab draws it).
        QVERIFY(img.pixelColor(0, 0) != QColor(0x15, 0x16, 0x1a));
        QCOMPARE(img.pixelColor(0, 0), f.window.grab().toImage().pixelColor(0, 0));
        // The glow reaches the bar's ends.
        const QColor end = img.pixelColor(12, img.height() / 2);
        QVERIFY2(end.red() > 0x15 + 20, qPrintable(end.name()));
    }
};

QTEST_MAIN(TestFxPreview)
#include "tst_fx_preview.moc"
