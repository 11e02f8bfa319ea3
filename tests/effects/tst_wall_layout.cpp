// The wall layout model: its JSON text and key order, the reader's
// fallbacks and refusals, and every check code in the order the checks run,
// including sizes so large that plain 64-bit sums and products would wrap
// into a layout that passes.

#include "app/effects/wall_layout.h"
#include "wall_test_support.h"

using namespace lumavex;

// Lets a WallLayout be a column of the data tables. The macro specializes a Qt template, so it has
// to stand outside every namespace and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(WallLayout)

namespace {

Json parsed(const char* text)
{
    return test::parsedJson(text);
}

WallLayout read(const char* text)
{
    return WallLayout::fromJson(parsed(text));
}

// Comparing the dumped text, not the Json values, makes key order and number form count too, such
// as 10.0 against 10.
std::string written(const WallLayout& l)
{
    return json::dump(l.toJson());
}

} // namespace

class TestWallLayout : public QObject {
    Q_OBJECT
private slots:
    void defaults()
    {
        const WallLayout m(WallType::matrix);
        QCOMPARE(written(m),
                 std::string(R"({"type":"matrix","w":16,"h":16,"cols":false,"snake":true,"start":"tl",)"
                             R"("pitch":[10.0,10.0],"skip":[]})"));
        QCOMPARE(m.cells(), 256);
        // The pair is built from int64 values because QCOMPARE wants the same type on both sides.
        QCOMPARE(m.size(), std::make_pair(std::int64_t{16}, std::int64_t{16}));
        // The bare type reads back as the same default matrix.
        QCOMPARE(read(R"({"type":"matrix"})"), m);
        // The full text has to read back to the same layout, just as the bare type does above.
        QCOMPARE(WallLayout::fromJson(m.toJson()), m);
    }

    void writer_data()
    {
        QTest::addColumn<WallLayout>("layout");
        QTest::addColumn<std::string>("text");
        // A line writes its type alone, so w = 4 is lost and the layout would read back with the
        // default width.
        QTest::newRow("line") << WallLayout(WallType::line, {.w = 4}) << std::string(R"({"type":"line"})");
        QTest::newRow("ring keeps no grid keys") << WallLayout(
            WallType::ring,
            {.w = 20, .rings = std::vector<std::int64_t>{24, 16, 1}, .skip = std::vector<WallSkip>{{3, 2}}})
                                                 << std::string(R"({"type":"ring","rings":[24,16,1],"skip":[[3,2]]})");
        // Pitches are held in tenths of a millimetre and written in millimetres: 125 becomes 12.5
        // and 167 becomes 16.7. Every option is given so that the place of each key is fixed.
        // Designated initializers have to follow the order in which the fields are declared.
        QTest::newRow("panels in key order")
            << WallLayout(WallType::panels,
                          {.w = 8,
                           .h = 4,
                           .cols = true,
                           .snake = false,
                           .start = Corner::br,
                           .pitchX = 125,
                           .pitchY = 167,
                           .pw = 2,
                           .ph = 3,
                           .pcols = true,
                           .psnake = true,
                           .pstart = Corner::bl,
                           .pturn = true})
            << std::string(R"({"type":"panels","w":8,"h":4,"cols":true,"snake":false,"start":"br",)"
                           R"("pitch":[12.5,16.7],"panels":{"across":2,"down":3,"cols":true,"snake":true,)"
                           R"("start":"bl","turn":true},"skip":[]})");
        // The runs stay as listed although check() refuses them in this order: the writer neither
        // sorts nor validates. The pitch not given keeps its default of 100 tenths, written as
        // 10.0.
        QTest::newRow("matrix with runs in list order")
            << WallLayout(WallType::matrix, {.pitchX = 5, .skip = std::vector<WallSkip>{{9, 1}, {2, 2}}})
            << std::string(R"({"type":"matrix","w":16,"h":16,"cols":false,"snake":true,"start":"tl",)"
                           R"("pitch":[0.5,10.0],"skip":[[9,1],[2,2]]})");
    }
    void writer()
    {
        QFETCH(WallLayout, layout);
        QFETCH(std::string, text);
        QCOMPARE(written(layout), text);
    }

    void reader_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<WallLayout>("expected");
        // Falling back to a line does not stop the reading: w is still taken from the object.
        QTest::newRow("unknown type is a line")
            << std::string(R"({"type":"hexagon","w":4})") << WallLayout(WallType::line, {.w = 4});
        QTest::newRow("type not text") << std::string(R"({"type":1})") << WallLayout(WallType::line);
        QTest::newRow("not an object") << std::string("[1,2]") << WallLayout(WallType::line);
        // Truncation goes toward zero, so -2.7 gives -2, not -3. The negative size is read as it
        // stands and left for check() to refuse.
        QTest::newRow("fraction truncates")
            << std::string(R"({"type":"matrix","w":7.9,"h":-2.7})") << WallLayout(WallType::matrix, {.w = 7, .h = -2});
        QTest::newRow("null size is default")
            << std::string(R"({"type":"matrix","w":null})") << WallLayout(WallType::matrix);
        // 12.34 mm is 123.4 tenths, rounded to 123. The missing second entry takes the default
        // 100, not the value of the first.
        QTest::newRow("one pitch entry") << std::string(R"({"type":"matrix","pitch":[12.34]})")
                                         << WallLayout(WallType::matrix, {.pitchX = 123, .pitchY = 100});
        // 0.05 mm is half a tenth and rounds up to 1, the smallest pitch that passes the check.
        QTest::newRow("pitch rounds halves up") << std::string(R"({"type":"matrix","pitch":[0.05,1000]})")
                                                << WallLayout(WallType::matrix, {.pitchX = 1, .pitchY = 10000});
        // -0.25 mm is -2.5 tenths and becomes -3. A pitch entry that is not a number falls back to
        // the default, whereas text in w or h is refused.
        QTest::newRow("negative pitch rounds away from 0")
            << std::string(R"({"type":"matrix","pitch":[-0.25,"x"]})")
            << WallLayout(WallType::matrix, {.pitchX = -3, .pitchY = 100});
        QTest::newRow("pitch not a list")
            << std::string(R"({"type":"matrix","pitch":10})") << WallLayout(WallType::matrix);
        // snake is on by default and only a real false turns it off, so null and "no" both leave
        // it on.
        QTest::newRow("snake null") << std::string(R"({"type":"matrix","snake":null})") << WallLayout(WallType::matrix);
        QTest::newRow("snake text") << std::string(R"({"type":"matrix","snake":"no"})") << WallLayout(WallType::matrix);
        QTest::newRow("snake false") << std::string(R"({"type":"matrix","snake":false})")
                                     << WallLayout(WallType::matrix, {.snake = false});
        // cols is off by default and needs a real true, so the number 1 leaves it off.
        QTest::newRow("cols 1 is not true")
            << std::string(R"({"type":"matrix","cols":1})") << WallLayout(WallType::matrix);
        QTest::newRow("corner by name") << std::string(R"({"type":"matrix","start":"br"})")
                                        << WallLayout(WallType::matrix, {.start = Corner::br});
        // Corner names are case-sensitive, so "TR" is unknown and gives the default corner.
        QTest::newRow("unknown corner") << std::string(R"({"type":"matrix","start":"TR"})")
                                        << WallLayout(WallType::matrix);
        QTest::newRow("empty panels") << std::string(R"({"type":"panels","panels":{}})")
                                      << WallLayout(WallType::panels);
        QTest::newRow("panels not an object")
            << std::string(R"({"type":"panels","panels":[2,2]})") << WallLayout(WallType::panels);
        // across drops its fraction, and turn stays off because 1 is not true. The panel keys land
        // in their own fields (pw, ph, psnake, pstart), apart from those of the grid inside a
        // panel.
        QTest::newRow("panels read") << std::string(
            R"({"type":"panels","panels":{"across":2.5,"down":3,"snake":true,"turn":1,"start":"tr"}})")
                                     << WallLayout(WallType::panels,
                                                   {.pw = 2, .ph = 3, .psnake = true, .pstart = Corner::tr});
        QTest::newRow("rings truncate") << std::string(R"({"type":"ring","rings":[24,8.5,1]})")
                                        << WallLayout(WallType::ring, {.rings = std::vector<std::int64_t>{24, 8, 1}});
        // Entries of the wrong shape are dropped without an error and the rest keep their order.
        // 9.9 truncates to 9.
        QTest::newRow("skip keeps two-entry lists only")
            << std::string(R"({"type":"matrix","skip":[[3,2],[5],"7",[1,2,3],[9.9,1]]})")
            << WallLayout(WallType::matrix, {.skip = std::vector<WallSkip>{{3, 2}, {9, 1}}});
        // null counts as a missing key here, while any other value that is not a list is refused.
        QTest::newRow("null lists") << std::string(R"({"type":"ring","rings":null,"skip":null})")
                                    << WallLayout(WallType::ring);
        // The number has to stay an integer all the way. As a double it would round up to 2^63 and
        // no longer fit.
        QTest::newRow("largest integer") << std::string(R"({"type":"matrix","w":9223372036854775807})")
                                         << WallLayout(WallType::matrix, {.w = INT64_MAX});
    }
    void reader()
    {
        QFETCH(std::string, text);
        QFETCH(WallLayout, expected);
        QCOMPARE(WallLayout::fromJson(parsed(text.c_str())), expected);
    }

    // A number where one is required is refused when it is another kind, and
    // when it does not fit 64 bits (never converted into some other value).
    void refused_data()
    {
        QTest::addColumn<std::string>("text");
        // Digits in quotes are not converted: a size has to be a JSON number.
        QTest::newRow("w text") << std::string(R"({"type":"matrix","w":"4"})");
        QTest::newRow("h bool") << std::string(R"({"type":"matrix","h":true})");
        QTest::newRow("across list") << std::string(R"({"type":"panels","panels":{"across":[2]}})");
        QTest::newRow("down text") << std::string(R"({"type":"panels","panels":{"down":"2"}})");
        // Rings have no fallback for a wrong kind, unlike pitch, where a bare number gives the
        // default.
        QTest::newRow("rings not a list") << std::string(R"({"type":"ring","rings":5})");
        QTest::newRow("ring entry text") << std::string(R"({"type":"ring","rings":[8,"1"]})");
        QTest::newRow("skip object") << std::string(R"({"type":"matrix","skip":{"0":1}})");
        // Once a run has two entries, both have to be numbers. Only a wrong length gets it dropped
        // quietly.
        QTest::newRow("skip pair text") << std::string(R"({"type":"matrix","skip":[[1,"2"]]})");
        QTest::newRow("w 1e300") << std::string(R"({"type":"matrix","w":1e300})");
        QTest::newRow("w -1e19") << std::string(R"({"type":"matrix","w":-1e19})");
        // One more than the int64 maximum. The parser can still hold it as an unsigned number, and
        // a plain conversion would make it negative.
        QTest::newRow("w 2^63") << std::string(R"({"type":"matrix","w":9223372036854775808})");
        // A plain conversion to int64 would turn this into -1.
        QTest::newRow("h 2^64-1") << std::string(R"({"type":"matrix","h":18446744073709551615})");
        QTest::newRow("ring 1e19") << std::string(R"({"type":"ring","rings":[1e19]})");
        QTest::newRow("skip 2^63") << std::string(R"({"type":"matrix","skip":[[9223372036854775808,1]]})");
        QTest::newRow("pitch 1e300") << std::string(R"({"type":"matrix","pitch":[1e300]})");
        // The pitch fits 64 bits, but ten times it is 9223372036854775810, three past the maximum,
        // so the range has to be tested on the tenths.
        QTest::newRow("pitch times 10 too large") << std::string(R"({"type":"matrix","pitch":[1,922337203685477581]})");
        // The same limit reached from a fraction type: 9.3e17 fits, 9.3e18 tenths do not.
        QTest::newRow("pitch 9.3e17 mm") << std::string(R"({"type":"matrix","pitch":[9.3e17]})");
    }
    void refused()
    {
        QFETCH(std::string, text);
        // Passes only if TypeError is thrown. No exception, or one of another type, fails the row.
        QVERIFY_THROWS_EXCEPTION(json::TypeError, WallLayout::fromJson(parsed(text.c_str())));
    }

    void copyIsIndependent()
    {
        WallLayout a(WallType::ring, {.rings = std::vector<std::int64_t>{8, 1}, .skip = std::vector<WallSkip>{{0, 1}}});
        WallLayout b = a.copy();
        QCOMPARE(b, a);
        // The lists are changed as well as a plain field, since shared list storage is what a
        // careless copy would leave behind. a has to keep both rings, its run and the default
        // width.
        b.rings.push_back(3);
        b.skip.clear();
        b.w = 3;
        QCOMPARE(a.rings.size(), std::size_t{2});
        QCOMPARE(a.skip.size(), std::size_t{1});
        QCOMPARE(a.w, 16);
    }

    void cellsAndSize_data()
    {
        QTest::addColumn<std::string>("text");
        // A value streamed into a row has to have exactly the type of its column, hence the
        // qint64() around plain literals.
        QTest::addColumn<qint64>("cells");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<qint64>("rows");
        // A line has no grid and no cells of its own, so a width given with it counts for nothing.
        QTest::newRow("line") << std::string(R"({"type":"line","w":5})") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("matrix") << std::string(R"({"type":"matrix","w":5,"h":3})") << qint64(15) << qint64(5)
                                << qint64(3);
        // 8 * 2 = 16 columns and 4 * 3 = 12 rows make 192 cells.
        QTest::newRow("panels") << std::string(R"({"type":"panels","w":8,"h":4,"panels":{"across":2,"down":3}})")
                                << qint64(192) << qint64(16) << qint64(12);
        // A ring wall has 24 + 16 + 1 = 41 cells but no columns or rows, and its w is ignored.
        QTest::newRow("ring") << std::string(R"({"type":"ring","rings":[24,16,1],"w":4})") << qint64(41) << qint64(0)
                              << qint64(0);
        // 2^33 * 2^31 = 2^64 would wrap to 0. Staying at the maximum keeps the result above every
        // limit, so the size tests in check() still refuse it.
        QTest::newRow("products saturate")
            << std::string(R"({"type":"panels","w":8589934592,"h":1,"panels":{"across":2147483648}})")
            << qint64(INT64_MAX) << qint64(INT64_MAX) << qint64(1);
        // Three times 2^62 is past the maximum, and a plain sum would come out negative.
        QTest::newRow("ring sum saturates")
            << std::string(R"({"type":"ring","rings":[4611686018427387904,4611686018427387904,4611686018427387904]})")
            << qint64(INT64_MAX) << qint64(0) << qint64(0);
    }
    void cellsAndSize()
    {
        QFETCH(std::string, text);
        QFETCH(qint64, cells);
        QFETCH(qint64, columns);
        QFETCH(qint64, rows);
        const WallLayout l = read(text.c_str());
        QCOMPARE(l.cells(), cells);
        QCOMPARE(l.size().first, columns);
        QCOMPARE(l.size().second, rows);
    }

    // Every code, in the order the tests run: a layout that breaks two rules
    // gets the earlier one's code.
    void check_data()
    {
        // For a grid the rows fix this order: pixel count, sizes below 1, longest side, pitch,
        // number of cells, skip runs. An empty code stands for a layout that passes.
        QTest::addColumn<std::string>("text");
        QTest::addColumn<qint64>("pixels");
        QTest::addColumn<std::string>("code");
        const auto row = [](const char* name, const char* text, qint64 pixels, const char* code) {
            QTest::newRow(name) << std::string(text) << pixels << std::string(code);
        };
        row("line with no pixels", R"({"type":"line"})", 0, "");
        // A line passes whatever its sizes and pixel count, even negative ones.
        row("line with anything", R"({"type":"line","w":-5})", -3, "");
        row("matrix with no pixels", R"({"type":"matrix"})", 0, "layout_size");
        // The pixel count is tested before the rings, so an empty ring list gives layout_size here
        // and layout_rings once there are pixels.
        row("ring with no pixels", R"({"type":"ring","rings":[]})", 0, "layout_size");
        row("default matrix", R"({"type":"matrix"})", 256, "");
        // 129 cells are few enough, but a side may be at most 128.
        row("129 x 1", R"({"type":"matrix","w":129,"h":1})", 200, "layout_size");
        row("128 x 8 = 1024 cells", R"({"type":"matrix","w":128,"h":8})", 1024, "");
        // The side limit holds for the whole wall, not for one panel: 65 * 2 = 130 columns.
        row("65 x 2 panels, 2 across", R"({"type":"panels","w":65,"h":2,"panels":{"across":2}})", 200, "layout_size");
        // Both sides are short enough, but 32 * 33 = 1056 cells is over 1024.
        row("32 x 33", R"({"type":"matrix","w":32,"h":33})", 2000, "layout_size");
        row("w 0", R"({"type":"matrix","w":0})", 1, "layout_value");
        row("h -1", R"({"type":"matrix","h":-1,"w":500})", 1, "layout_value");
        row("pw 0", R"({"type":"panels","panels":{"across":0}})", 1, "layout_value");
        row("ph -2", R"({"type":"panels","panels":{"down":-2}})", 1, "layout_value");
        row("value before size", R"({"type":"panels","w":500,"panels":{"down":0}})", 1, "layout_value");
        row("no rings", R"({"type":"ring","rings":[]})", 10, "layout_rings");
        row("nine rings", R"({"type":"ring","rings":[1,1,1,1,1,1,1,1,1]})", 10, "layout_rings");
        row("eight rings", R"({"type":"ring","rings":[1,1,1,1,1,1,1,1]})", 10, "");
        row("ring of 0", R"({"type":"ring","rings":[12,0]})", 12, "layout_rings");
        row("rings of 1100 cells", R"({"type":"ring","rings":[600,500]})", 1100, "layout_size");
        row("pitchX 0", R"({"type":"matrix","pitch":[0,10]})", 256, "layout_pitch");
        row("pitchX 10001", R"({"type":"matrix","pitch":[1000.1,10]})", 256, "layout_pitch");
        // 0.04 mm is 0.4 tenths and rounds to 0, below the smallest pitch of 1.
        row("pitchY 0.04", R"({"type":"matrix","pitch":[10,0.04]})", 256, "layout_pitch");
        row("pitch 1 and 10000", R"({"type":"matrix","pitch":[0.1,1000]})", 256, "");
        row("size before pitch", R"({"type":"matrix","w":200,"pitch":[0,0]})", 256, "layout_size");
        // Shows that size is tested in two steps. Both sides are exactly at the limit, so the bad
        // pitch is found before the 16384 cells are.
        row("pitch before cells", R"({"type":"matrix","w":128,"h":128,"pitch":[0,10]})", 256, "layout_pitch");
        // A run may end exactly at the pixel count: 98 + 2 = 100. In the next row 99 + 2 = 101 is
        // one too many.
        row("run at the end", R"({"type":"matrix","skip":[[98,2]]})", 100, "");
        row("run past the end", R"({"type":"matrix","skip":[[99,2]]})", 100, "layout_skip");
        row("overlapping runs", R"({"type":"matrix","skip":[[0,2],[1,1]]})", 100, "layout_skip");
        row("runs out of order", R"({"type":"matrix","skip":[[5,1],[2,1]]})", 100, "layout_skip");
        row("empty run", R"({"type":"matrix","skip":[[4,0]]})", 100, "layout_skip");
        // A run may start where the one before it ends, here at 2. Starting any earlier counts as
        // an overlap or as out of order.
        row("adjacent runs", R"({"type":"matrix","skip":[[0,2],[2,1]]})", 100, "");
        row("16 runs",
            R"({"type":"matrix","skip":[[0,1],[2,1],[4,1],[6,1],[8,1],[10,1],[12,1],[14,1],)"
            R"([16,1],[18,1],[20,1],[22,1],[24,1],[26,1],[28,1],[30,1]]})",
            100, "");
        row("17 runs",
            R"({"type":"matrix","skip":[[0,1],[2,1],[4,1],[6,1],[8,1],[10,1],[12,1],[14,1],)"
            R"([16,1],[18,1],[20,1],[22,1],[24,1],[26,1],[28,1],[30,1],[32,1]]})",
            100, "layout_skip");
        // 64 * 64 = 4096 cells is reported before the empty run is looked at.
        row("cells before runs", R"({"type":"matrix","w":64,"h":64,"skip":[[4,0]]})", 100, "layout_size");
        // Values whose plain 64-bit sums or products wrap to something small.
        row("columns wrap to 0", R"({"type":"panels","w":8589934592,"h":1,"panels":{"across":2147483648}})", 100,
            "layout_size");
        row("rows wrap to 0", R"({"type":"panels","w":1,"h":4294967296,"panels":{"down":4294967296}})", 100,
            "layout_size");
        row("ring sum wraps to 0",
            R"({"type":"ring","rings":[4611686018427387904,4611686018427387904,)"
            R"(4611686018427387904,4611686018427387904]})",
            100, "layout_size");
        // Twice the maximum plus 4 is 2^64 + 2, so a wrapped sum would pass as a wall of 2 cells.
        row("ring sum wraps to 2", R"({"type":"ring","rings":[9223372036854775807,9223372036854775807,4]})", 100,
            "layout_size");
        // The start plus 5 wraps to a negative end, which a plain comparison with 100 pixels would
        // accept.
        row("run end wraps negative", R"({"type":"matrix","w":2,"h":2,"skip":[[9223372036854775806,5]]})", 100,
            "layout_skip");
        // The first run is valid, so the overflow is met only after the walk through the list has
        // moved on: 2^62 + 2^62 is 2^63.
        row("second run end wraps",
            R"({"type":"matrix","w":2,"h":2,)"
            R"("skip":[[1,1],[4611686018427387904,4611686018427387904]]})",
            100, "layout_skip");
    }
    void check()
    {
        QFETCH(std::string, text);
        QFETCH(qint64, pixels);
        QFETCH(std::string, code);
        // value_or turns the missing code of a passing layout into empty text, so passing and
        // failing rows share one comparison.
        QCOMPARE(read(text.c_str()).check(pixels).value_or(""), code);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestWallLayout)
#include "tst_wall_layout.moc"
