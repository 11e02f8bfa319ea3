/*
 * Qt Test cases for turning an RGB picture into LED strip colours. A ScreenLayout yields zones as
 * fractions of the picture, zoneColors averages the pixels of a zone and applies saturation and
 * the gamma table, and smoothZoneColors eases the result from one call to the next. A slot ending
 * in _data fills the rows that the slot of the same name runs through, so the two must agree on
 * column names and types. The tests share no mutable state: the smoothing state is a local
 * optional that is passed back in.
 */
#include "app/sync/screen_sync_zones.h"

#include <QTest>

#include <limits>

using namespace lumavex;

namespace {

using Zones = std::vector<ZoneRect>;

// A picture of one colour per pixel, given as a function of (x, y).
template<typename F>
QByteArray picture(int w, int h, F colour)
{
    QByteArray out(3 * w * h, '\0');
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::array<int, 3> c = colour(x, y);
            // Components must lie in 0..255, as the cast keeps only the low eight bits.
            for (int i = 0; i < 3; ++i)
                out[3 * (x + w * y) + i] = static_cast<char>(c[i]);
        }
    }
    return out;
}

// Takes ints because a value such as 200 does not fit a signed char and would be refused in a
// braced list of chars.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The depth default of 0.1 belongs to this helper and matches path6; a ScreenLayout left alone has
// 0.12.
ScreenLayout layout(int t, int r, int b, int l, int o = 0, bool rev = false, double d = 0.1)
{
    ScreenLayout s;
    s.t = t;
    s.r = r;
    s.b = b;
    s.l = l;
    s.o = o;
    s.rev = rev;
    s.d = d;
    return s;
}

// The six zones of a 2/1/2/1 layout at depth 0.1, in path order.
const Zones path6 = {
    {0, 0, 0.5, 0.1}, // top, left
    {0.5, 0, 1, 0.1}, // top, right
    {0.9, 0, 1, 1}, // right
    {0.5, 0.9, 1, 1}, // bottom, right
    {0, 0.9, 0.5, 1}, // bottom, left
    {0, 0, 0.1, 1}, // left
};

// Edges such as 1 - 0.1 need not equal the literal 0.9 exactly, so the comparison has a tolerance.
// qFuzzyCompare scales that tolerance with its operands and fails against 0, hence the 1 added to
// both sides.
bool sameZones(const Zones& a, const Zones& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!qFuzzyCompare(1 + a[i].x0, 1 + b[i].x0) || !qFuzzyCompare(1 + a[i].y0, 1 + b[i].y0)
            || !qFuzzyCompare(1 + a[i].x1, 1 + b[i].x1) || !qFuzzyCompare(1 + a[i].y1, 1 + b[i].y1))
            return false;
    }
    return true;
}

// Builds an expected list from path6 indices, one per LED from the first on. An index must be
// 0..5, as nothing checks it.
Zones order(std::initializer_list<int> positions)
{
    Zones out;
    for (int p : positions)
        out.push_back(path6[p]);
    return out;
}

} // namespace

// Needed to carry these types through addColumn and QFETCH. The macro only works at global scope,
// so it stands after the namespace.
Q_DECLARE_METATYPE(ScreenLayout)
Q_DECLARE_METATYPE(Zones)

class TestScreenZones : public QObject {
    Q_OBJECT
private slots:
    // The offset picks the first zone on the clockwise path and rev only sets the direction walked
    // from there. With six zones, 13 wraps to 1, -1 to 5, and -7 to 5 as well (-7 + 12).
    void zones_data()
    {
        QTest::addColumn<ScreenLayout>("layout");
        QTest::addColumn<Zones>("expected");
        QTest::newRow("clockwise from the top-left") << layout(2, 1, 2, 1) << path6;
        QTest::newRow("first LED one along") << layout(2, 1, 2, 1, 1) << order({1, 2, 3, 4, 5, 0});
        QTest::newRow("anticlockwise") << layout(2, 1, 2, 1, 0, true) << order({0, 5, 4, 3, 2, 1});
        QTest::newRow("anticlockwise from the right zone") << layout(2, 1, 2, 1, 2, true) << order({2, 1, 0, 5, 4, 3});
        QTest::newRow("offset past the end wraps") << layout(2, 1, 2, 1, 13) << order({1, 2, 3, 4, 5, 0});
        QTest::newRow("negative offset wraps") << layout(2, 1, 2, 1, -1) << order({5, 0, 1, 2, 3, 4});
        QTest::newRow("negative offset, anticlockwise") << layout(2, 1, 2, 1, -7, true) << order({5, 4, 3, 2, 1, 0});
        QTest::newRow("top only") << layout(
            4, 0, 0, 0, 0, false,
            0.12) << Zones{{0, 0, 0.25, 0.12}, {0.25, 0, 0.5, 0.12}, {0.5, 0, 0.75, 0.12}, {0.75, 0, 1, 0.12}};
        // At 0.5 the left and right zones meet in the middle; a greater depth would make them
        // overlap.
        QTest::newRow("depth above 0.5 acts as 0.5")
            << layout(0, 1, 0, 1, 0, false, 0.7) << Zones{{0.5, 0, 1, 1}, {0, 0, 0.5, 1}};
        // The lower limit keeps a zone from having no thickness. The bottom one then starts at 1 -
        // 0.02 = 0.98.
        QTest::newRow("depth 0 acts as 0.02")
            << layout(1, 0, 1, 0, 0, false, 0) << Zones{{0, 0, 1, 0.02}, {0, 0.98, 1, 1}};
        // The offset of 5 has no zone count to wrap by, so this case must not end in a remainder
        // by zero.
        QTest::newRow("no LEDs, no zones") << layout(0, 0, 0, 0, 5) << Zones{};
    }
    void zones()
    {
        // From here on the fetched variable hides the layout() helper.
        QFETCH(ScreenLayout, layout);
        QFETCH(Zones, expected);
        const Zones got = layout.zones();
        QVERIFY(sameZones(got, expected));
    }

    void jsonForm()
    {
        const ScreenLayout l = layout(60, 34, 60, 34, 7, true, 0.12);
        // Compared as text, so the key order and number format are fixed too.
        QCOMPARE(QString::fromStdString(json::dump(l.toJson())),
                 QString(R"({"t":60,"r":34,"b":60,"l":34,"o":7,"rev":true,"d":0.12})"));
        QCOMPARE(ScreenLayout::fromJson(l.toJson()), l);

        // Missing keys take their defaults, and the depth may be an integer. The 0 is kept as
        // stored: raising it to 0.02 is left to zones().
        const auto sparse = json::parse(std::string_view(R"({"t":12,"d":0})"));
        QVERIFY(sparse);
        const ScreenLayout s = ScreenLayout::fromJson(*sparse);
        QCOMPARE(s, layout(12, 0, 0, 0, 0, false, 0.0));
        QCOMPARE(ScreenLayout::fromJson(Json::object()), ScreenLayout());
        QCOMPARE(ScreenLayout().d, 0.12);
    }

    // Stored numbers cannot make zones or buffers large.
    void jsonCountsAreBounded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ScreenLayout>("expected");
        // Counts are held to 0..1500. 4294967296 is 2^32, whose low 32 bits are zero, so narrowing
        // it to int before applying the limit would give 0 instead of 1500.
        QTest::newRow("counts beyond an edge")
            << R"({"t":1501,"r":4294967296,"b":-3,"l":1500})" << layout(1500, 1500, 0, 1500, 0, false, 0.12);
        // The low 32 bits of 2^53 + 1 are just 1, so a plain cast would give offset 1; the nearest
        // int limit is expected instead.
        QTest::newRow("offset beyond 32 bits")
            << R"({"t":4,"o":9007199254740993})" << layout(4, 0, 0, 0, std::numeric_limits<int>::max(), false, 0.12);
        QTest::newRow("offset below 32 bits")
            << R"({"t":4,"o":-9007199254740993})" << layout(4, 0, 0, 0, std::numeric_limits<int>::min(), false, 0.12);
    }
    void jsonCountsAreBounded()
    {
        QFETCH(QString, text);
        QFETCH(ScreenLayout, expected);
        const auto doc = json::parse(text.toUtf8());
        QVERIFY(doc);
        QCOMPARE(ScreenLayout::fromJson(*doc), expected);
    }

    // These texts are valid JSON, so parsing succeeds and the exception has to come from fromJson.
    // Numbers out of range are clamped, but a value of the wrong type is an error, and for a count
    // that includes 12.0.
    void jsonOfTheWrongKindIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("count as a real") << R"({"t":12.0})";
        QTest::newRow("count as text") << R"({"r":"12"})";
        QTest::newRow("direction as a number") << R"({"rev":1})";
        QTest::newRow("depth as text") << R"({"d":"0.1"})";
        QTest::newRow("not an object") << R"([60,0,0,0])";
    }
    void jsonOfTheWrongKindIsRefused()
    {
        QFETCH(QString, text);
        const auto doc = json::parse(text.toUtf8());
        QVERIFY(doc);
        QVERIFY_THROWS_EXCEPTION(json::TypeError, ScreenLayout::fromJson(*doc));
    }

    void gammaTable()
    {
        // The samples fit 255 * (v / 255)^2, rounded: 100 gives 39.2, so 39, and 200 gives 156.9,
        // so 157. The loop adds that the table never falls, so a brighter mean cannot come out
        // darker.
        const auto& g = zoneGamma();
        QCOMPARE(int(g[0]), 0);
        QCOMPARE(int(g[20]), 2);
        QCOMPARE(int(g[100]), 39);
        QCOMPARE(int(g[128]), 64);
        QCOMPARE(int(g[200]), 157);
        QCOMPARE(int(g[255]), 255);
        for (int i = 1; i < 256; ++i)
            QVERIFY(g[i] >= g[i - 1]);
    }

    void zoneColours_data()
    {
        QTest::addColumn<QByteArray>("mean"); // one zone of one pixel
        QTest::addColumn<double>("saturation");
        QTest::addColumn<QByteArray>("out");
        // These rows fit a rule that keeps the largest channel, moves the others to max - factor *
        // (max - c), clamps at 0 and then applies gamma. At 1.8, 100 becomes 200 - 180 = 20 and
        // g[20] = 2, while 50 becomes -70, so 0. At 0.5 they become 150 and 125, giving 88 and 61.
        QTest::newRow("stronger colour") << bytes({200, 100, 50}) << 1.8 << bytes({157, 2, 0});
        QTest::newRow("factor 1 keeps the mean") << bytes({200, 100, 50}) << 1.0 << bytes({157, 39, 10});
        QTest::newRow("weaker colour") << bytes({200, 100, 50}) << 0.5 << bytes({157, 88, 61});
        // Equal channels have no distance from the largest one, so the factor has nothing to
        // scale.
        QTest::newRow("grey stays grey") << bytes({128, 128, 128}) << 1.8 << bytes({64, 64, 64});
        QTest::newRow("black") << bytes({0, 0, 0}) << 3.0 << bytes({0, 0, 0});
    }
    void zoneColours()
    {
        QFETCH(QByteArray, mean);
        QFETCH(double, saturation);
        QFETCH(QByteArray, out);
        QCOMPARE(zoneColors(mean, 1, 1, {{0, 0, 1, 1}}, saturation), out);
    }

    void zoneMeanIsRoundedHalfAwayFromZero()
    {
        // 127 and 128 side by side: the mean 127.5 becomes 128, g[128] = 64.
        const QByteArray pic = bytes({127, 127, 127, 128, 128, 128});
        // Dropping the fraction would give g[127] = 63, the value the left half alone has below.
        QCOMPARE(zoneColors(pic, 2, 1, {{0, 0, 1, 1}}, 1.0), bytes({64, 64, 64}));
        QCOMPARE(zoneColors(pic, 2, 1, {{0, 0, 0.5, 1}}, 1.0), bytes({63, 63, 63}));
    }

    void zoneCoversItsPixels()
    {
        // Every pixel has a colour of its own: the zone's mean shows which
        // pixels it took.
        const QByteArray pic = picture(10, 10, [](int x, int y) { return std::array<int, 3>{x * 20, y * 20, 100}; });
        // A zone's start is rounded down and its end up to whole pixels, so a pixel touched in
        // part counts in full. 0.25..0.35 of ten columns is 2.5..3.5, which takes columns 2 and 3
        // with a mean red of (40 + 60) / 2 = 50.
        const Zones zones = {
            {0.95, 0, 1, 0.1}, // thinner than a pixel: column 9, row 0
            {0, 0, 0.2, 0.2}, // columns 0..1, rows 0..1: mean (10, 10)
            {0.25, 0.5, 0.35, 0.51}, // columns 2..3, rows 5..5
            {1.2, 1.2, 1.5, 1.5}, // off the picture: the last pixel
        };
        // Factor 1.0 leaves the means alone, so the output is the gamma table indexed by them.
        const QByteArray c = zoneColors(pic, 10, 10, zones, 1.0);
        const auto& g = zoneGamma();
        QCOMPARE(c, bytes({g[180], g[0], g[100], g[10], g[10], g[100], g[50], g[100], g[100], g[180], g[180], g[100]}));
    }

    void noZonesNoBytes()
    {
        // The picture itself is usable, so the empty result is due to the empty zone list.
        const QByteArray pic = picture(4, 4, [](int, int) { return std::array<int, 3>{255, 0, 0}; });
        QCOMPARE(zoneColors(pic, 4, 4, ScreenLayout().zones(), 1.8), QByteArray());
    }

    void aPictureThatDoesNotHoldItsPixelsGivesBlack_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("size");
        // 48 bytes are exactly 4 * 4 * 3. The needed size works out as 0 for the first row and -48
        // for the second, so comparing sizes alone would accept both; only the third row is short
        // of bytes.
        QTest::newRow("no width") << 0 << 4 << 48;
        QTest::newRow("negative height") << 4 << -4 << 48;
        QTest::newRow("bytes cut short") << 4 << 4 << 47;
    }
    void aPictureThatDoesNotHoldItsPixelsGivesBlack()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, size);
        const QByteArray pic(size, '\x7f');
        // The six zones still get their 18 bytes. The 0x7f fill would show as non-black if a pixel
        // were read.
        QCOMPARE(zoneColors(pic, w, h, layout(2, 1, 2, 1).zones(), 1.8), QByteArray(18, '\0'));
        // The picture comes back as it was, width and height not swapped even for a quarter turn.
        const RgbPicture same = rotateRgb(pic, w, h, 90);
        QCOMPARE(same.w, w);
        QCOMPARE(same.h, h);
        QCOMPARE(same.rgb, pic);
    }

    void fullLayoutOnACapturedFrame()
    {
        // A 60/34/60/34 strip on a 240 x 135 frame: red top, green right,
        // blue bottom, white left, grey in the middle.
        const QByteArray pic = picture(240, 135, [](int x, int y) -> std::array<int, 3> {
            // The borders are rounded outward like the zones (0.12 * 240 = 28.8, so 29 columns),
            // since a grey pixel inside a zone would shift its mean. Top and bottom are tested
            // first and so own the corners.
            if (y < 17) // ceil(0.12 * 135)
                return {255, 0, 0};
            if (y >= 118) // floor(0.88 * 135)
                return {0, 0, 255};
            if (x < 29)
                return {255, 255, 255};
            if (x >= 211)
                return {0, 255, 0};
            return {90, 90, 90};
        });
        const ScreenLayout l = layout(60, 34, 60, 34, 0, false, 0.12);
        const QByteArray c = zoneColors(pic, 240, 135, l.zones(), 1.8);
        QCOMPARE(c.size(), 188 * 3);
        // Zone numbers run top 0..59, right 60..93, bottom 94..153, left 154..187. The samples lie
        // mid-edge, away from the corners where side zones overlap the top and bottom strips.
        QCOMPARE(c.mid(3 * 30, 3), bytes({255, 0, 0})); // the top's middle
        QCOMPARE(c.mid(3 * (60 + 17), 3), bytes({0, 255, 0})); // the right's middle
        QCOMPARE(c.mid(3 * (94 + 30), 3), bytes({0, 0, 255})); // the bottom's middle
        QCOMPARE(c.mid(3 * (154 + 17), 3), bytes({255, 255, 255}));
    }

    void rotation_data()
    {
        // A 3 x 2 picture with pixels a b c / d e f.
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QByteArray>("order");
        // The old left column, read upwards, becomes the first row: d a, then e b, then f c.
        QTest::newRow("quarter turn clockwise") << 90 << 2 << 3 << QByteArray("daebfc");
        QTest::newRow("half turn") << 180 << 3 << 2 << QByteArray("fedcba");
        QTest::newRow("three quarters") << 270 << 2 << 3 << QByteArray("cfbead");
        QTest::newRow("none") << 0 << 3 << 2 << QByteArray("abcdef");
        QTest::newRow("45 degrees: unchanged") << 45 << 3 << 2 << QByteArray("abcdef");
        // A negative angle is not reduced to its positive equal: -90 does not act as 270.
        QTest::newRow("-90: unchanged") << -90 << 3 << 2 << QByteArray("abcdef");
    }
    void rotation()
    {
        QFETCH(int, rotation);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QByteArray, order);
        // Makes each letter a pixel of three different bytes, so a rotation that moves single
        // bytes or reorders channels fails as well.
        auto expand = [](const QByteArray& letters) {
            QByteArray out;
            // Starting from a QByteArray makes + append; adding plain chars would give an int.
            for (char c : letters)
                out += QByteArray(1, c) + char(c + 10) + char(c + 20);
            return out;
        };
        const RgbPicture r = rotateRgb(expand("abcdef"), 3, 2, rotation);
        QCOMPARE(r.w, w);
        QCOMPARE(r.h, h);
        QCOMPARE(r.rgb, expand(order));
    }

    void rotatingTwoPixels()
    {
        // [A B] by 90: A on top, B below; by 270: B on top.
        const QByteArray ab = bytes({1, 2, 3, 4, 5, 6});
        const RgbPicture q = rotateRgb(ab, 2, 1, 90);
        QCOMPARE(q.w, 1);
        QCOMPARE(q.h, 2);
        QCOMPARE(q.rgb, ab);
        QCOMPARE(rotateRgb(ab, 2, 1, 270).rgb, bytes({4, 5, 6, 1, 2, 3}));
    }

    void smoothing()
    {
        QVERIFY(std::abs(zoneSmoothingAlpha(80) - 0.341) < 0.001);
        QCOMPARE(zoneSmoothingAlpha(0), 1.0);
        QCOMPARE(zoneSmoothingAlpha(-5), 1.0);

        // The first colours pass as they are, then a jump eases in.
        std::optional<std::vector<double>> state;
        QCOMPARE(smoothZoneColors(bytes({0, 10, 255}), state, 80), bytes({0, 10, 255}));
        // Each call closes about 0.341 of the remaining gap: 0.341 * 255 is 87, then 87 + 0.341 *
        // 168 is 144, then 182. The third channel falls from 255 by the same amounts, and the
        // second is already at its target.
        const int expected[] = {87, 144, 182};
        for (int step : expected) {
            const QByteArray c = smoothZoneColors(bytes({255, 10, 0}), state, 80);
            QCOMPARE(int(static_cast<unsigned char>(c[0])), step);
            QCOMPARE(int(static_cast<unsigned char>(c[1])), 10);
            QCOMPARE(int(static_cast<unsigned char>(c[2])), 255 - step);
        }

        std::optional<std::vector<double>> none;
        // Fills the state, so that the next call tests the factor of 1 and not the pass given to
        // first colours.
        smoothZoneColors(bytes({0, 0, 0}), none, 0);
        QCOMPARE(smoothZoneColors(bytes({255, 1, 2}), none, 0), bytes({255, 1, 2}));
    }

    void smoothingKeepsTheColoursLength()
    {
        // A state shorter than the colours leaves the extra bytes black; a
        // longer one keeps its tail for later.
        std::optional<std::vector<double>> state = std::vector<double>{100, 100, 100};
        QCOMPARE(smoothZoneColors(bytes({100, 100, 100, 9, 9, 9}), state, 80), bytes({100, 100, 100, 0, 0, 0}));
        // The state is not grown to fit, so the extra bytes stay black for as long as the optional
        // holds the short vector.
        QCOMPARE(state->size(), size_t(3));
        state = std::vector<double>{50, 50, 50, 200, 200, 200};
        QCOMPARE(smoothZoneColors(bytes({50, 50, 50}), state, 0), bytes({50, 50, 50}));
        QCOMPARE((*state)[5], 200.0);
    }
};

// Q_OBJECT is used inside a .cpp here, so the generated moc code is included below, once the class
// is complete.
QTEST_GUILESS_MAIN(TestScreenZones)
#include "tst_screen_sync_zones.moc"
