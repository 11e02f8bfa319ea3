// The 2D renderer's rules one by one: the arctangent table, palette
// sampling, the clock and the cap of four simulation steps a frame, the
// scrolling text, one-colour modes, fireworks' limits, and coordinates beyond
// the picture limits. Whole animations are compared in tst_fx2d_golden.

#include "app/effects/fx2d.h"
#include "wall_test_support.h"

#include <cmath>
#include <numbers>

using namespace lumavex;

Q_DECLARE_METATYPE(FxEngine::Col)

namespace QTest {
template<>
inline char* toString(const FxEngine::Col& c)
{
    return qstrdup(QByteArray("[" + QByteArray::number(c.r) + ", " + QByteArray::number(c.g) + ", "
                              + QByteArray::number(c.b) + "]")
                       .constData());
}
} // namespace QTest

namespace {

WallCoords matrix(int w, int h, bool snake = false)
{
    return fx2dCoords(WallLayout(WallType::matrix, {.w = w, .h = h, .snake = snake}), std::int64_t{w} * h);
}

bool lit(const Fx2d& fx, std::size_t led)
{
    const auto& o = fx.out();
    return o[3 * led] || o[3 * led + 1] || o[3 * led + 2];
}

std::vector<std::uint8_t> frames(int mode, const WallCoords& c, std::string_view text, int count,
                                 std::int64_t speed = 50)
{
    Fx2d fx(mode, c);
    std::vector<std::uint8_t> all;
    for (int f = 0; f < count; ++f) {
        fx.render({255, 255, 255}, speed, text);
        all.insert(all.end(), fx.out().begin(), fx.out().end());
    }
    return all;
}

constexpr int kText = 9, kStars = 8, kFireworks = 7, kFire = 5;

} // namespace

class TestFx2dRender : public QObject {
    Q_OBJECT
private slots:
    void modeNames()
    {
        QCOMPARE(fx2dMode("rainbow2d"), 0);
        QCOMPARE(fx2dMode("radar"), 4);
        QCOMPARE(fx2dMode("text"), 9);
        QCOMPARE(fx2dMode("Text"), -1);
        QCOMPARE(fx2dMode(""), -1);
    }

    void atanTable()
    {
        // Each entry is arctan(i / 32) in 256ths of a turn, to the nearest
        // integer; (i, -32) reads entry i (0 points up, toward smaller y).
        for (int i = 0; i <= 32; ++i) {
            const long want = std::lround(std::atan(i / 32.0) * 256.0 / (2.0 * std::numbers::pi));
            QCOMPARE(fx2dAtan8(i, -32), std::int64_t{want});
            // and the other octant of the same quadrant through 64 - entry
            QCOMPARE(fx2dAtan8(32, -i), std::int64_t{64 - want});
        }
    }

    void atanDirections_data()
    {
        QTest::addColumn<qint64>("dx");
        QTest::addColumn<qint64>("dy");
        QTest::addColumn<qint64>("angle");
        const qint64 rows[][3] = {{0, 0, 0},     {0, -5, 0},    {5, 0, 64},   {0, 5, 128},    {-5, 0, 192},
                                  {5, -5, 32},   {5, 5, 96},    {-5, 5, 160}, {-5, -5, 224},  {1, -200, 0},
                                  {-1, -200, 0}, {-2, -200, 0}, {200, 1, 64}, {-200, -1, 192}};
        for (const auto& r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1,%2").arg(r[0]).arg(r[1]))) << r[0] << r[1] << r[2];
    }
    void atanDirections()
    {
        QFETCH(qint64, dx);
        QFETCH(qint64, dy);
        QFETCH(qint64, angle);
        QCOMPARE(fx2dAtan8(dx, dy), angle);
    }

    void palette_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<FxEngine::Col>("colour");
        QTest::newRow("rainbow 0") << 0 << 0 << true << FxEngine::Col{255, 0, 0};
        QTest::newRow("rainbow 128") << 0 << 128 << true << FxEngine::Col{0, 255, 255};
        QTest::newRow("rainbow 255 nearly red") << 0 << 255 << true << FxEngine::Col{255, 0, 6};
        QTest::newRow("index wraps at 256") << 0 << 256 + 128 << true << FxEngine::Col{0, 255, 255};
        QTest::newRow("lava 255 reaches its last") << 3 << 255 << false << FxEngine::Col{255, 199, 40};
        QTest::newRow("fire 0 black") << 5 << 0 << false << FxEngine::Col{0, 0, 0};
        QTest::newRow("rain 128") << 6 << 128 << false << FxEngine::Col{0, 173, 35};
        QTest::newRow("one colour whatever the index") << 8 << 77 << true << FxEngine::Col{1, 2, 3};
    }
    void palette()
    {
        QFETCH(int, mode);
        QFETCH(int, index);
        QFETCH(bool, wrap);
        QFETCH(FxEngine::Col, colour);
        QCOMPARE(Fx2d::_palAt(fx2dOwnPalette(mode, {1, 2, 3}), index, wrap), colour);
    }

    void ownPalettes()
    {
        QCOMPARE(fx2dOwnPalette(0, {}).size(), std::size_t{6});
        QCOMPARE(fx2dOwnPalette(3, {}).size(), std::size_t{4});
        QCOMPARE(fx2dOwnPalette(5, {}).size(), std::size_t{5});
        QCOMPARE(fx2dOwnPalette(6, {}).size(), std::size_t{4});
        QVERIFY(fx2dOwnPalette(7, {}) == fx2dOwnPalette(0, {}));
        const std::vector<FxRgb> given{FxRgb{9, 8, 7}};
        QVERIFY(fx2dOwnPalette(8, given[0]) == given);
        QVERIFY(fx2dOwnPalette(9, given[0]) == given);
    }

    void font()
    {
        QCOMPARE(fx2dFont.size(), std::size_t{475});
        const std::uint8_t f[] = {0x7F, 0x09, 0x09, 0x09, 0x01};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(fx2dFont[(70 - 32) * 5 + i], f[i]);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(fx2dFont[i], std::uint8_t{0}); // the space is blank
        QCOMPARE(fx2dFont[(126 - 32) * 5 + 4], std::uint8_t{0x08});
    }

    // Speed 0 stands still; 50 runs 1650 units a frame, one or two steps;
    // 200 would be six steps, of which four run and the rest is dropped.
    void clockAndSteps()
    {
        const WallCoords c = matrix(8, 8);
        Fx2d still(kFire, c);
        for (int f = 0; f < 5; ++f)
            still.render({}, 0, {});
        QCOMPARE(still.time(), 0u);
        QCOMPARE(still.stepAcc(), 0u);
        QCOMPARE(still.seed(), Fx2d::kSeed);
        QVERIFY(std::all_of(still.out().begin(), still.out().end(), [](std::uint8_t b) { return b == 0; }));

        Fx2d fifty(kFire, c);
        const std::uint32_t acc[] = {650, 300, 950, 600};
        for (std::uint32_t want : acc) {
            fifty.render({}, 50, {});
            QCOMPARE(fifty.stepAcc(), want);
        }
        QCOMPARE(fifty.time(), 4u * 1650u);

        Fx2d fast(kFire, c);
        fast.render({}, 200, {});
        QCOMPARE(fast.time(), 6600u);
        QCOMPARE(fast.stepAcc(), 0u);
        // Four steps ran: the same as four frames of exactly one step each.
        Fx2d single(kFire, c);
        for (int f = 0; f < 4; ++f)
            single.render({}, 31, {}); // 1023 units: one step, a remainder of 23 each
        QCOMPARE(single.seed(), fast.seed());
        QCOMPARE(single.state(), fast.state());

        // Negative speeds wrap in 32 bits.
        Fx2d back(0, c);
        back.render({}, -1, {});
        QCOMPARE(back.time(), 4294967263u);
    }

    void positionModesDoNotStep()
    {
        const WallCoords c = matrix(4, 4);
        for (int mode = 0; mode <= 4; ++mode) {
            Fx2d fx(mode, c);
            fx.render({}, 100, {});
            QCOMPARE(fx.seed(), Fx2d::kSeed);
            QCOMPARE(fx.stepAcc(), 0u);
            QVERIFY(fx.state().empty());
        }
    }

    void stateSizes()
    {
        const WallCoords c = matrix(6, 4);
        QCOMPARE(Fx2d(5, c).state().size(), std::size_t{24});
        QCOMPARE(Fx2d(6, c).state().size(), std::size_t{24 + 18});
        QCOMPARE(Fx2d(7, c).state().size(), std::size_t{72});
        QCOMPARE(Fx2d(8, c).state().size(), std::size_t{48});
        QCOMPARE(Fx2d(9, c).state().size(), std::size_t{0});
        QCOMPARE(Fx2d(6, c).seed() != Fx2d::kSeed, true); // the drops start with random draws
        QCOMPARE(Fx2d(1, c).out().size(), std::size_t{72});
    }

    void unknownModeIsBlack()
    {
        const WallCoords c = matrix(4, 4);
        for (int mode : {-1, 10, 99}) {
            Fx2d fx(mode, c);
            fx.render({255, 255, 255}, 50, "A");
            QVERIFY(std::all_of(fx.out().begin(), fx.out().end(), [](std::uint8_t b) { return b == 0; }));
        }
    }

    void ledsOffTheWallStayBlack()
    {
        const WallCoords c =
            fx2dCoords(WallLayout(WallType::matrix, {.w = 4, .h = 1, .skip = std::vector<WallSkip>{{1, 1}}}), 6);
        for (int mode = 0; mode < kFx2dModeCount; ++mode) {
            Fx2d fx(mode, c);
            for (int f = 0; f < 30; ++f) {
                fx.render({255, 255, 255}, 200, "##");
                QVERIFY(!lit(fx, 1));
                QVERIFY(!lit(fx, 5));
            }
        }
    }

    // A text of the letter F at time 99990 (s = 15) shows the glyph's columns
    // in grid columns 1 to 5: the stem, three columns of the two bars, and
    // the top bar's end.
    void textRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("stem");
        QTest::addColumn<QList<int>>("bars");
        QTest::addColumn<QList<int>>("end");
        QTest::newRow("16 rows: glyph rows 0..6 in rows 4..10")
            << 16 << QList<int>{4, 5, 6, 7, 8, 9, 10} << QList<int>{4, 7} << QList<int>{4};
        QTest::newRow("5 rows: glyph rows 1..5") << 5 << QList<int>{0, 1, 2, 3, 4} << QList<int>{2} << QList<int>{};
        QTest::newRow("7 rows") << 7 << QList<int>{0, 1, 2, 3, 4, 5, 6} << QList<int>{0, 3} << QList<int>{0};
    }
    void textRows()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, stem);
        QFETCH(QList<int>, bars);
        QFETCH(QList<int>, end);
        const WallCoords c = matrix(16, rows);
        Fx2d fx(kText, c);
        fx.render({10, 20, 30}, 3030, "F");
        QCOMPARE(fx.time(), 99990u);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool want = (x == 1 && stem.contains(y)) || (x >= 2 && x <= 4 && bars.contains(y))
                    || (x == 5 && end.contains(y));
                QVERIFY2(lit(fx, std::size_t(y * 16 + x)) == want, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                if (want)
                    QCOMPARE(fx.out()[std::size_t(3 * (y * 16 + x)) + 2], std::uint8_t{30});
            }
        }
    }

    void textCases()
    {
        const WallCoords c = matrix(16, 8);
        const std::string first32 = "0123456789abcdefghijklmnopqrstuv";
        // Only the first 32 characters show; the rest are never drawn.
        QCOMPARE(frames(kText, c, first32 + "WXYZ", 700, 200), frames(kText, c, first32, 700, 200));
        // An empty text scrolls the default.
        QCOMPARE(frames(kText, c, "", 300), frames(kText, c, "LUMAVEX", 300));
        // A character outside 32..126 leaves its cell blank, like a space;
        // "é" is one UTF-16 unit, "😀" two.
        QCOMPARE(frames(kText, c,
                        "A\x01"
                        "B",
                        300),
                 frames(kText, c, "A B", 300));
        QCOMPARE(frames(kText, c,
                        "A\xC3\xA9"
                        "B",
                        300),
                 frames(kText, c, "A B", 300));
        QCOMPARE(frames(kText, c,
                        "A\xF0\x9F\x98\x80"
                        "B",
                        300),
                 frames(kText, c, "A  B", 300));
    }

    void oneColourModes()
    {
        const WallCoords c = matrix(8, 8);
        for (int mode : {kStars, kText}) {
            Fx2d fx(mode, c);
            for (int f = 0; f < 60; ++f) {
                fx.render({0, 0, 0}, 100, "");
                QVERIFY(std::all_of(fx.out().begin(), fx.out().end(), [](std::uint8_t b) { return b == 0; }));
            }
            // Any lit LED has the given colour's proportions; red only stays red.
            Fx2d red(mode, c);
            bool any = false;
            for (int f = 0; f < 60; ++f) {
                red.render({200, 0, 0}, 100, "");
                for (std::size_t i = 0; i < 64; ++i) {
                    QCOMPARE(red.out()[3 * i + 1], std::uint8_t{0});
                    QCOMPARE(red.out()[3 * i + 2], std::uint8_t{0});
                    any = any || red.out()[3 * i] != 0;
                }
            }
            QVERIFY(any);
        }
    }

    // Speed, colour and text may change between frames without a restart.
    void settingsChangeWithoutRestart()
    {
        const WallCoords c = matrix(16, 8);
        Fx2d a(kText, c), b(kText, c);
        for (int f = 0; f < 40; ++f) {
            a.render({255, 0, 0}, 50, "ABC");
            b.render({0, 0, 255}, 50, "ABC");
        }
        a.render({0, 255, 0}, 50, "ABC");
        b.render({0, 255, 0}, 50, "ABC");
        QCOMPARE(a.out(), b.out());
        QCOMPARE(a.time(), b.time());
    }

    void fireworksLimits()
    {
        const WallCoords c = matrix(128, 4);
        Fx2d fx(kFireworks, c);
        int bursts = 0, shortBursts = 0;
        std::size_t liveBefore = 0;
        for (int f = 0; f < 1500; ++f) {
            const auto ps = fx.particles();
            fx.render({}, 121, {});
            int rockets = 0;
            std::size_t live = 0;
            for (const auto& p : fx.particles()) {
                rockets += p.life != 0 && p.hue == 255;
                live += p.life != 0;
                QVERIFY(p.x >= -32768 && p.x <= 32767 && p.y >= -32768 && p.y <= 32767);
                QVERIFY(p.hue >= 0 && p.hue <= 255);
            }
            QVERIFY(rockets <= 1);
            // A burst makes at most 20 sparks, fewer when the slots run short.
            const bool hadRocket =
                std::any_of(ps.begin(), ps.end(), [](const auto& p) { return p.life && p.hue == 255; });
            if (hadRocket && rockets == 0 && live > 0) {
                ++bursts;
                QVERIFY(live <= liveBefore + 20);
                shortBursts += live == std::size_t(Fx2d::kParticles);
            }
            liveBefore = live;
        }
        QVERIFY(bursts > 5);
        QVERIFY(shortBursts > 0); // this wall fills every slot at times
    }

    // Coordinates beyond the picture limits get no simulation state: the cell
    // modes draw black instead of sizing a buffer for a million cells.
    void coordinatesBeyondTheLimits()
    {
        const WallCoords c = fx2dCoords(WallLayout(WallType::matrix, {.w = 1000, .h = 1000}), 64);
        QCOMPARE(c.map.gridW, 1000);
        for (int mode = 5; mode <= 9; ++mode) {
            Fx2d fx(mode, c);
            QVERIFY(fx.state().empty());
            fx.render({255, 255, 255}, 200, "X");
            QVERIFY(std::all_of(fx.out().begin(), fx.out().end(), [](std::uint8_t b) { return b == 0; }));
        }
        Fx2d plasma(2, c); // position modes need no state and still draw
        plasma.render({}, 50, {});
        QVERIFY(std::any_of(plasma.out().begin(), plasma.out().end(), [](std::uint8_t b) { return b != 0; }));
    }
};

QTEST_GUILESS_MAIN(TestFx2dRender)
#include "tst_fx2d_render.moc"
