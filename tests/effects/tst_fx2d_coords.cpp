// LED coordinates of a wall and the controller's layout answer read as wall
// info: the placement examples (grids, skipped runs, panels, rings), the
// coordinate map's summary, the integer square root, and the limits that keep
// an absurd answer from being drawn.

#include "app/effects/fx2d_coords.h"
#include "app/effects/wall_info.h"
#include "wall_test_support.h"

#include <sstream>

using namespace lumavex;

namespace {

// "x,y" for each LED, "-" for one that is not on the wall, separated by
// spaces.
std::string cellsOf(const WallCoords& c, std::size_t first = 0, std::size_t count = SIZE_MAX)
{
    std::ostringstream s;
    // xy holds two bytes per LED, x then y, so half its size is the number of LEDs.
    const std::size_t n = c.xy.size() / 2;
    // Comparing i - first with count, not i with first + count, keeps the default SIZE_MAX from
    // wrapping around when first is above 0.
    for (std::size_t i = first; i < n && i - first < count; ++i) {
        if (i != first)
            s << ' ';
        // An x of 255 marks an LED without a cell. Placed bytes are printed through int because a
        // std::uint8_t would be streamed as a character.
        if (c.xy[2 * i] == 255)
            s << '-';
        else
            s << int(c.xy[2 * i]) << ',' << int(c.xy[2 * i + 1]);
    }
    return s.str();
}

// Scaled positions instead of grid cells. LEDs off the wall are not filtered out here, so both
// callers use layouts that place every LED.
std::string positionsOf(const WallCoords& c)
{
    std::ostringstream s;
    for (std::size_t i = 0; i < c.xy.size() / 2; ++i)
        s << (i ? " " : "") << c.posX(i) << ',' << c.posY(i);
    return s.str();
}

// placed, grid, scales, max, centre as one line.
std::string mapOf(const WallMap& m)
{
    std::ostringstream s;
    s << "placed " << m.placed << " grid " << m.gridW << 'x' << m.gridH << " scale " << m.scaleX << ',' << m.scaleY
      << " max " << m.maxX << ',' << m.maxY << " centre " << m.centreX << ',' << m.centreY << (m.isGrid ? " grid" : "");
    return s.str();
}

WallCoords coordsOf(const std::string& layout, qint64 pixels)
{
    return fx2dCoords(WallLayout::fromJson(test::parsedJson(layout)), pixels);
}

} // namespace

class TestFx2dCoords : public QObject {
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<std::string>("layout");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<std::string>("cells");
        QTest::addColumn<std::string>("map");
        // The texts are turned into std::string to match the column types; Qt Test stores a plain
        // const char* as a QString, which would not fit these columns.
        const auto row = [](const char* name, const char* layout, qint64 pixels, const char* cells, const char* map) {
            QTest::newRow(name) << std::string(layout) << pixels << std::string(cells) << std::string(map);
        };
        // Scales are in 256ths of a position: four columns have three gaps, and 254 * 256 / 3 =
        // 21674.67 comes out as 21675. The scales follow from the layout alone, while max and
        // centre stay 0 with no LED placed.
        row("no LEDs", R"({"type":"matrix","w":4,"h":4})", 0, "",
            "placed 0 grid 4x4 scale 21675,21675 max 0,0 centre 0,0 grid");
        row("2 x 2 snake", R"({"type":"matrix","w":2,"h":2})", 4, "0,0 1,0 1,1 0,1",
            "placed 4 grid 2x2 scale 65024,65024 max 254,254 centre 127,127 grid");
        // The width is 2 gaps of 10 and the height 1 gap of 20, so both sides span the full 254:
        // 127 * 256 = 32512 per column and 254 * 256 = 65024 per row.
        row("3 x 2, rows twice as far apart", R"({"type":"matrix","w":3,"h":2,"snake":false,"pitch":[10,20]})", 6,
            "0,0 1,0 2,0 0,1 1,1 2,1", "placed 6 grid 3x2 scale 32512,65024 max 254,254 centre 127,127 grid");
        row("1 x 1", R"({"type":"matrix","w":1,"h":1})", 1, "0,0",
            "placed 1 grid 1x1 scale 0,0 max 0,0 centre 0,0 grid");
        // LEDs 2 to 4 are skipped without using up a cell, so LED 5 continues at 2,0. LED 7 finds
        // all four cells taken.
        row("a skipped run and used-up cells", R"({"type":"matrix","w":4,"h":1,"skip":[[2,3]]})", 8,
            "0,0 1,0 - - - 2,0 3,0 -", "placed 4 grid 4x1 scale 21675,21675 max 254,0 centre 127,0 grid");
        // The second panel is turned round, so its first LED lands at the far end, 3,0, and the
        // next at 2,0.
        row("panels with a turn", R"({"type":"panels","w":2,"h":1,"snake":false,"panels":{"across":2,"turn":true}})", 4,
            "0,0 1,0 3,0 2,0", "placed 4 grid 4x1 scale 21675,21675 max 254,0 centre 127,0 grid");
        // Four LEDs fill a panel. The first panel column is filled downward, then the snake enters
        // the second at its lower panel, 2,2, and ends in the upper one, 2,0.
        row("panels snaking in columns",
            R"({"type":"panels","w":2,"h":2,"snake":false,"panels":{"across":2,"down":2,"cols":true,"snake":true}})",
            16, "0,0 1,0 0,1 1,1 0,2 1,2 0,3 1,3 2,2 3,2 2,3 3,3 2,0 3,0 2,1 3,1",
            "placed 16 grid 4x4 scale 21675,21675 max 254,254 centre 127,127 grid");
        // Ring cells are positions already, hence scale 0. The centre is the midpoint of the
        // smallest and largest position, rounded down: x runs from 0 to 253 and gives 126, y from
        // 1 to 254 and gives 127.
        row("rings [8, 1]", R"({"type":"ring","rings":[8,1]})", 9,
            "127,1 216,38 253,127 216,217 127,254 37,217 0,127 37,38 127,127",
            "placed 9 grid 24x24 scale 0,0 max 253,254 centre 126,127");
        row("last ring takes the rest", R"({"type":"ring","rings":[2,1,1]})", 6,
            "127,1 127,254 127,127 127,127 - -", // a ring of 1 sits in the middle
            "placed 4 grid 24x24 scale 0,0 max 127,254 centre 127,127");
        row("line", R"({"type":"line"})", 3, "- - -", "placed 0 grid 1x1 scale 0,0 max 0,0 centre 0,0");
        row("more LEDs than cells", R"({"type":"matrix","w":2,"h":1})", 4, "0,0 1,0 - -",
            "placed 2 grid 2x1 scale 65024,65024 max 254,0 centre 127,0 grid");
        // Layouts the check refuses still place what they can inside their
        // buffers.
        row("negative sides place nothing", R"({"type":"matrix","w":-4,"h":-4})", 4, "- - - -",
            "placed 0 grid 1x1 scale 0,0 max 0,0 centre 0,0 grid");
        // A column scale of 513 is just over 2 * 256, so the second column sits at position 2 and
        // the centre at 1, while the rows still span 254.
        row("negative pitch", R"({"type":"matrix","w":2,"h":2,"snake":false,"pitch":[-10,10]})", 4, "0,0 1,0 0,1 1,1",
            "placed 4 grid 2x2 scale 513,65024 max 2,254 centre 1,127 grid");
        // The run for LED 0 is listed after the one for LED 3 and has no effect: LED 0 still gets
        // the first cell. LED 3 is skipped, and LED 4 finds the row full.
        row("unsorted runs", R"({"type":"matrix","w":3,"h":1,"skip":[[3,1],[0,1]]})", 5, "0,0 1,0 2,0 - -",
            "placed 3 grid 3x1 scale 32512,32512 max 254,0 centre 127,0 grid");
    }
    void placement()
    {
        QFETCH(std::string, layout);
        QFETCH(qint64, pixels);
        QFETCH(std::string, cells);
        QFETCH(std::string, map);
        const WallCoords c = coordsOf(layout, pixels);
        // The buffer is sized by the LEDs asked for, not by those placed.
        QCOMPARE(c.xy.size(), std::size_t(2 * pixels));
        QCOMPARE(c.map.pixels, pixels);
        QCOMPARE(cellsOf(c), cells);
        QCOMPARE(mapOf(c.map), map);
        // An LED off the wall must be exactly 255,0; cellsOf looks only at x and would not notice
        // a stray y.
        for (std::size_t i = 0; i < c.xy.size(); i += 2)
            if (c.xy[i] == 255)
                QCOMPARE(c.xy[i + 1], std::uint8_t{0});
    }

    void positions()
    {
        QCOMPARE(positionsOf(coordsOf(R"({"type":"matrix","w":2,"h":2})", 4)), std::string("0,0 254,0 254,254 0,254"));
        QCOMPARE(positionsOf(coordsOf(R"({"type":"matrix","w":3,"h":2,"snake":false,"pitch":[10,20]})", 6)),
                 std::string("0,0 127,0 254,0 0,254 127,254 254,254"));
    }

    void columnsFromBottomRight()
    {
        // y counts downward from the top, so the bottom right start is 15,7. LEDs 0 to 7 climb to
        // 15,0, and LED 8 starts the next column at 14,0.
        const WallCoords c = coordsOf(R"({"type":"matrix","w":16,"h":8,"cols":true,"start":"br"})", 128);
        QCOMPARE(cellsOf(c, 0, 3), std::string("15,7 15,6 15,5"));
        // Snake: the second column runs back up, toward the bottom.
        QCOMPARE(cellsOf(c, 8, 2), std::string("14,0 14,1"));
        QCOMPARE(c.map.placed, 128);
    }

    void distance()
    {
        // Distances are taken from the centre, 127,127. For the corner, 127² + 127² = 32258 lies
        // between 179² = 32041 and 180² = 32400, so the root rounds down to 179.
        const WallCoords c = coordsOf(R"({"type":"matrix","w":2,"h":2})", 4);
        QCOMPARE(c.map.dist(127, 127), 0);
        QCOMPARE(c.map.dist(0, 0), 179); // floor(127·√2)
        QCOMPARE(c.map.dist(254, 127), 127);
    }

    void isqrt_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("root");
        // The values sit on and just below perfect squares, where a root that is off by one shows:
        // 65536 is 256², and 4294967295 is one less than 65536².
        for (auto [n, r] : std::initializer_list<std::pair<qint64, qint64>>{
                 {0, 0}, {1, 1}, {3, 1}, {4, 2}, {65535, 255}, {65536, 256}, {99, 9}, {4294967295LL, 65535}})
            QTest::newRow(std::to_string(n).c_str()) << n << r;
    }
    void isqrt()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, root);
        QCOMPARE(fx2dIsqrt(n), root);
    }

    void isqrtIsFloorOfRoot()
    {
        // The two inequalities hold for the floor of the root and no other integer, so no second
        // square root is needed for comparison. The roots covered run up to 447.
        for (std::int64_t n = 0; n < 200000; n += 7) {
            const std::int64_t r = fx2dIsqrt(n);
            QVERIFY2(r * r <= n && (r + 1) * (r + 1) > n, qPrintable(QString::number(n)));
        }
    }

    void info_data()
    {
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<std::string>("mapping");
        QTest::addColumn<std::string>("text");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<qint64>("pixels");
        const auto row = [](const char* name, const char* answer, const char* mapping, const char* text, bool supported,
                            qint64 pixels) {
            QTest::newRow(name) << std::string(answer) << std::string(mapping) << std::string(text) << supported
                                << pixels;
        };
        row("empty answer", "{}", "x", "", false, 0);
        row("full answer",
            R"({"type":"matrix","mapping":"radial","text":"Hi","supported":true,"active":true,)"
            R"("pixels":300})",
            "radial", "Hi", true, 300);
        // A number or a text does not count as true for supported, and a mapping that is not
        // recognised reads as x, without an exception.
        row("unknown mapping", R"({"mapping":"spiral","supported":1})", "x", "", false, 0);
        row("mapping not text", R"({"mapping":3,"supported":"true"})", "x", "", false, 0);
        // Nulls read like absent fields, whereas a text or pixel count of the wrong type throws,
        // as infoRefuses checks.
        row("nulls", R"({"mapping":null,"text":null,"pixels":null,"supported":null})", "x", "", false, 0);
        row("pixels truncate", R"({"pixels":149.9,"mapping":"wiring"})", "wiring", "", false, 149);
    }
    void info()
    {
        QFETCH(std::string, answer);
        QFETCH(std::string, mapping);
        QFETCH(std::string, text);
        QFETCH(bool, supported);
        QFETCH(qint64, pixels);
        const WallInfo i(test::parsedJson(answer));
        QCOMPARE(std::string(name(i.mapping)), mapping);
        QCOMPARE(i.text, text);
        QCOMPARE(i.supported, supported);
        QCOMPARE(i.pixels, pixels);
    }

    void infoRefuses_data()
    {
        QTest::addColumn<std::string>("answer");
        QTest::newRow("text a number") << std::string(R"({"text":5})");
        QTest::newRow("pixels text") << std::string(R"({"pixels":"300"})");
        // 1e300 is a number but does not fit a 64-bit integer, so it must be refused before any
        // conversion.
        QTest::newRow("pixels 1e300") << std::string(R"({"pixels":1e300})");
        // The layout is read from the same answer, and its type error comes out of the WallInfo
        // constructor.
        QTest::newRow("layout refused") << std::string(R"({"type":"matrix","w":"16"})");
    }
    void infoRefuses()
    {
        QFETCH(std::string, answer);
        QVERIFY_THROWS_EXCEPTION(json::TypeError, WallInfo(test::parsedJson(answer)));
    }

    void infoCoords()
    {
        // LEDs 0 to 39 take 40 cells, 40 and 41 are skipped, and 42 to 129 take the other 88. LEDs
        // 130 to 149 are left without a cell.
        const WallInfo i(
            test::parsedJson(R"({"type":"matrix","w":16,"h":8,"skip":[[40,2]],"pixels":150,"supported":true})"));
        const std::optional<WallCoords> c = i.coords();
        QVERIFY(c);
        QCOMPARE(c->map.placed, 128); // only 128 cells exist
        QCOMPARE(c->map.pixels, 150);
        // Asking again gives equal coordinates, so the first call uses nothing up.
        QCOMPARE(*i.coords(), *c);
    }

    // An answer beyond the picture limits gets no coordinates, so nothing is
    // allocated for it and no preview is offered.
    void infoLimits_data()
    {
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<bool>("drawn");
        const auto row = [](const char* name, const char* answer, bool drawn) {
            QTest::newRow(name) << std::string(answer) << drawn;
        };
        row("65536 pixels", R"({"type":"matrix","pixels":65536})", true);
        row("65537 pixels", R"({"type":"matrix","pixels":65537})", false);
        // 1e15 fits a 64-bit integer, so the constructor accepts it and the refusal has to come
        // from coords().
        row("1e15 pixels", R"({"type":"ring","rings":[8],"pixels":1e15})", false);
        row("negative pixels", R"({"type":"matrix","pixels":-1})", false);
        // 255 columns use x from 0 to 254. A 256th would need x = 255, the mark for an LED off the
        // wall.
        row("255 columns", R"({"type":"matrix","w":255,"h":255,"pixels":100})", true);
        row("256 columns", R"({"type":"matrix","w":256,"h":1,"pixels":100})", false);
        row("huge panels", R"({"type":"panels","w":100000,"h":100000,"panels":{"across":100000},"pixels":100})", false);
        // The ring sizes add up to more than a 64-bit integer holds, yet the answer is drawn
        // because only 100 pixels are to be placed.
        row("huge rings", R"({"type":"ring","rings":[9223372036854775807,5],"pixels":100})", true);
        // A line places no LEDs, so its huge width does not count against the limits.
        row("line", R"({"type":"line","w":1000000,"pixels":30})", true);
    }
    void infoLimits()
    {
        QFETCH(std::string, answer);
        QFETCH(bool, drawn);
        // Construction must succeed for the refused rows too; only the missing coordinates tell
        // them apart.
        const WallInfo i(test::parsedJson(answer));
        QCOMPARE(i.coords().has_value(), drawn);
    }
};

QTEST_GUILESS_MAIN(TestFx2dCoords)
#include "tst_fx2d_coords.moc"
