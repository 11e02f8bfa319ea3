// The wiring check's logic: the eight drawings of an F, what a wall wired
// another way shows, the wiring chosen from a picked drawing (a 16 × 16 snake
// matrix wired by columns, from the bottom left, from the top right), the
// order of the scramble cycle, and panels and rings, whose other settings
// never change.

#include "app/effects/wall_wiring.h"
#include "wall_test_support.h"

using namespace lumavex;

Q_DECLARE_METATYPE(WallLayout)

namespace {

// A drawing as rows of '#' (lit) and '.', joined by '/'.
std::string picture(const std::vector<std::uint8_t>& cells, int w)
{
    std::string s;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i && i % std::size_t(w) == 0)
            s += '/';
        s += cells[i] ? '#' : '.';
    }
    return s;
}

// wiring as "start rows|cols snake|plain"
std::string wiringOf(const WallLayout& l)
{
    return std::string(name(l.start)) + (l.cols ? " cols" : " rows") + (l.snake ? " snake" : " plain");
}

WallLayout wired(const WallLayout& base, Corner start, bool cols, bool snake)
{
    WallLayout l = base.copy();
    l.start = start;
    l.cols = cols;
    l.snake = snake;
    return l;
}

// The drawing stretched over a W × H grid, as the check expects to see it.
std::vector<std::uint8_t> stretched(const WallGlyph& g, std::int64_t W, std::int64_t H)
{
    std::vector<std::uint8_t> out;
    for (std::int64_t r = 0; r < H; ++r)
        for (std::int64_t c = 0; c < W; ++c)
            out.push_back(g.lit(int(g.w * c / W), int(g.h * r / H)));
    return out;
}

int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

const WallLayout kRows16(WallType::matrix); // 16 × 16, rows, snake, from the top left

} // namespace

class TestWallWiring : public QObject {
    Q_OBJECT
private slots:
    void glyphs_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<std::string>("drawing");
        const auto row = [](const char* name, int code, const char* drawing) {
            QTest::newRow(name) << code << std::string(drawing);
        };
        row("0 upright", 0, "#####/#..../#..../####./#..../#..../#....");
        row("1 mirrored", 1, "#####/....#/....#/.####/....#/....#/....#");
        row("2 upside down", 2, "#..../#..../#..../####./#..../#..../#####");
        row("3 half round", 3, "....#/....#/....#/.####/....#/....#/#####");
        row("4 lying, stem on top", 4, "#######/#..#.../#..#.../#..#.../#......");
        row("5 quarter clockwise", 5, "#######/...#..#/...#..#/...#..#/......#");
        row("6 quarter anticlockwise", 6, "#....../#..#.../#..#.../#..#.../#######");
        row("7 lying, stem at the bottom", 7, "......#/...#..#/...#..#/...#..#/#######");
    }
    void glyphs()
    {
        QFETCH(int, code);
        QFETCH(std::string, drawing);
        const WallGlyph g = wallGlyphF(code);
        QCOMPARE(g.w, (code & 4) ? 7 : 5);
        QCOMPARE(g.h, (code & 4) ? 5 : 7);
        QCOMPARE(picture(g.cells, g.w), drawing);
    }

    void rightAlready()
    {
        const WallCoords a = fx2dCoords(kRows16, 256);
        QCOMPARE(wallSeenF(a, a), stretched(wallGlyphF(0), 16, 16));
        QVERIFY(!wallFixF(kRows16, 256, 0));
    }

    // What a wall really wired another way shows, how far that is from the
    // picked drawing stretched over the grid, and the wiring chosen for it.
    void fix_data()
    {
        QTest::addColumn<WallLayout>("actual");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("differ");
        QTest::addColumn<std::string>("chosen");
        QTest::newRow("columns") << wired(kRows16, Corner::tl, true, true) << 4 << 0 << std::string("tl cols snake");
        QTest::newRow("bottom left") << wired(kRows16, Corner::bl, false, true) << 2 << 30
                                     << std::string("bl rows snake");
        QTest::newRow("top right") << wired(kRows16, Corner::tr, false, true) << 1 << 13
                                   << std::string("tr rows snake");
        QTest::newRow("bottom right") << wired(kRows16, Corner::br, false, true) << 3 << 42
                                      << std::string("br rows snake");
    }
    void fix()
    {
        QFETCH(WallLayout, actual);
        QFETCH(int, code);
        QFETCH(int, differ);
        QFETCH(std::string, chosen);
        const std::vector<std::uint8_t> seen = wallSeenF(fx2dCoords(kRows16, 256), fx2dCoords(actual, 256));
        QCOMPARE(differences(seen, stretched(wallGlyphF(code), 16, 16)), differ);
        // No other drawing comes closer.
        for (int other = 0; other < 8; ++other)
            QVERIFY(differences(seen, stretched(wallGlyphF(other), 16, 16)) >= differ);
        const std::optional<WallLayout> best = wallFixF(kRows16, 256, code);
        QVERIFY(best);
        QCOMPARE(wiringOf(*best), chosen);
        // Only start, cols and snake may differ from the edited layout.
        WallLayout rest = best->copy();
        rest.start = kRows16.start;
        rest.cols = kRows16.cols;
        rest.snake = kRows16.snake;
        QCOMPARE(rest, kRows16);
    }

    void withoutSnakeIsAScramble()
    {
        const std::vector<std::uint8_t> seen =
            wallSeenF(fx2dCoords(kRows16, 256), fx2dCoords(wired(kRows16, Corner::tl, false, false), 256));
        for (int code = 0; code < 8; ++code)
            QVERIFY(differences(seen, stretched(wallGlyphF(code), 16, 16)) > 20);
    }

    void wirings()
    {
        const std::vector<WallLayout> all = _wirings(kRows16);
        QCOMPARE(all.size(), std::size_t{16});
        QCOMPARE(wiringOf(all.front()), std::string("tl rows plain"));
        QCOMPARE(wiringOf(all[1]), std::string("tl rows snake"));
        QCOMPARE(wiringOf(all[2]), std::string("tl cols plain"));
        QCOMPARE(wiringOf(all[4]), std::string("tr rows plain"));
        QCOMPARE(wiringOf(all.back()), std::string("br cols snake"));
        QCOMPARE(_changes(kRows16, all[1]), 0);
        QCOMPARE(_changes(kRows16, all.back()), 2);
        QCOMPARE(_changes(all.front(), all.back()), 3);
    }

    void cycle()
    {
        std::vector<std::string> order;
        for (const WallLayout& l : wallOtherWirings(kRows16))
            order.push_back(wiringOf(l));
        const std::vector<std::string> expected = {"tl rows plain", "tl cols snake", "tr rows snake", "bl rows snake",
                                                   "br rows snake", "tl cols plain", "tr rows plain", "tr cols snake",
                                                   "bl rows plain", "bl cols snake", "br rows plain", "br cols snake",
                                                   "tr cols plain", "bl cols plain", "br cols plain"};
        QCOMPARE(order, expected);
        // The first step of the cycle turns snake off: the wiring that the
        // "without snake" wall really has.
        QCOMPARE(wiringOf(wallOtherWirings(kRows16).front()), std::string("tl rows plain"));
        // Built from another wiring, it never offers that wiring.
        const WallLayout from = wired(kRows16, Corner::br, true, false);
        for (const WallLayout& l : wallOtherWirings(from))
            QVERIFY(_changes(from, l) > 0);
    }

    void panelsChangeInsideEachPanel()
    {
        const WallLayout panels(WallType::panels,
                                {.w = 8,
                                 .h = 8,
                                 .cols = true,
                                 .snake = true,
                                 .pw = 2,
                                 .ph = 2,
                                 .psnake = true,
                                 .pstart = Corner::tr,
                                 .pturn = true,
                                 .skip = std::vector<WallSkip>{{3, 1}}});
        bool anyFix = false;
        for (int code = 0; code < 8; ++code) {
            const std::optional<WallLayout> best = wallFixF(panels, 257, code);
            if (!best)
                continue;
            anyFix = true;
            QCOMPARE(best->type, WallType::panels);
            QCOMPARE(best->pcols, panels.pcols);
            QCOMPARE(best->psnake, panels.psnake);
            QCOMPARE(best->pstart, panels.pstart);
            QCOMPARE(best->pturn, panels.pturn);
            QCOMPARE(best->skip, panels.skip);
            QVERIFY(_changes(panels, *best) > 0);
        }
        QVERIFY(anyFix);
        QVERIFY(!wallFixF(panels, 257, 0)); // its own wiring shows the upright F
    }

    void ringsMoveNoLed()
    {
        const WallLayout rings(WallType::ring, {.rings = std::vector<std::int64_t>{24, 16, 8, 1}});
        for (int code = 0; code < 8; ++code)
            QVERIFY(!wallFixF(rings, 49, code));
        const WallCoords a = fx2dCoords(rings, 49);
        for (const WallLayout& l : wallOtherWirings(rings))
            QCOMPARE(fx2dCoords(l, 49), a);
        // The ring's LEDs spread over the 24 × 24 grid still show an F.
        const std::vector<std::uint8_t> seen = wallSeenF(a, a);
        QCOMPARE(seen.size(), std::size_t{24 * 24});
        QVERIFY(std::count(seen.begin(), seen.end(), 1) > 0);
    }

    void limits()
    {
        // A grid beyond the picture limits is not compared at all.
        const WallLayout huge(WallType::matrix, {.w = 100000, .h = 100000});
        QVERIFY(!wallFixF(huge, 100, 4));
        QVERIFY(wallSeenF(fx2dCoords(huge, 10), fx2dCoords(huge, 10)).empty());
        // Coordinates of different lengths compare only the LEDs both have.
        const WallCoords a = fx2dCoords(kRows16, 256), b = fx2dCoords(kRows16, 10);
        QCOMPARE(wallSeenF(a, b).size(), std::size_t{256});
    }
};

QTEST_GUILESS_MAIN(TestWallWiring)
#include "tst_wall_wiring.moc"
