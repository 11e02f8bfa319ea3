// Hostile layout answers: random and damaged JSON from a fixed seed, and
// sizes far beyond any wall. Reading them, checking them, writing them back,
// taking their coordinates, rendering every 2D mode on them and running the
// wiring check must never crash, overflow or read outside a buffer (the
// sanitizer build checks), and once the answer is parsed no single
// allocation may grow past the picture limits or the size of the answer
// itself.

#include "app/effects/fx2d.h"
#include "app/effects/wall_info.h"
#include "app/effects/wall_wiring.h"
#include "tests/support/counted_new.h"
#include "wall_test_support.h"

#include <random>

using namespace lumavex;

namespace {

// The largest buffer the wall code may make for an answer within the limits:
// the frame (3 bytes per LED), the fireworks cells (3 per cell), the
// coordinates (2 per LED).
constexpr std::size_t kLimitBytes = std::max<std::size_t>(3 * kFx2dMaxPixels, 3 * kFx2dMaxCells) + 4096;

// The engine's output is fixed by the C++ standard and values are taken by plain modulo, not a
// library distribution, so a seed gives the same values with every standard library. All draws
// advance the one m_rng, so adding, removing or reordering a draw changes everything generated
// after it.
class Fuzzer {
public:
    explicit Fuzzer(std::uint32_t seed) : m_rng(seed) {}

    // Gives 0 to n - 1. n must be at least 1, since 0 would divide by zero.
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<std::uint32_t>(n)); }
    bool coin() { return pick(2) == 0; }

    Json number()
    {
        // Many entries sit on or beside a limit: 128, 1024 and 10000 are the largest side, cell
        // count and pitch that pass the layout check. Two of 4611686018427387904 (2^62) already
        // sum past int64. The smallest int64 is written as a subtraction because its digits alone
        // do not fit a long long literal.
        static const Json wild[] = {0,
                                    1,
                                    -1,
                                    2,
                                    8,
                                    16,
                                    24,
                                    127,
                                    128,
                                    129,
                                    255,
                                    256,
                                    1024,
                                    1025,
                                    10000,
                                    10001,
                                    65536,
                                    65537,
                                    -100000,
                                    2147483647,
                                    -2147483648LL,
                                    4294967296LL,
                                    4611686018427387904LL,
                                    9223372036854775807LL,
                                    -9223372036854775807LL - 1,
                                    Json(18446744073709551615ULL),
                                    0.5,
                                    7.9,
                                    -2.5,
                                    1e15,
                                    1e18,
                                    -1e18,
                                    9.3e18,
                                    1e300,
                                    -1e300,
                                    1e-300,
                                    12.34};
        // Half the numbers run from -4 to 35, so that many answers describe a wall small enough to
        // draw.
        if (coin())
            return pick(40) - 4;
        return wild[pick(static_cast<int>(std::size(wild)))];
    }

    Json anyValue()
    {
        // Cases 5 and 6 both fall to default, so a number comes up twice in seven and the other
        // kinds once each.
        switch (pick(7)) {
        case 0: return nullptr;
        case 1: return coin();
        case 2: return "tl";
        case 3: return Json::array({number()});
        case 4: return Json::object();
        default: return number();
        }
    }

    // One draw in ten goes to anyValue, which itself returns a number twice in seven, so about one
    // value in fourteen is of the wrong kind. More junk would have most answers refused before
    // anything is drawn.
    Json numberOrJunk() { return pick(10) == 0 ? anyValue() : number(); }

    Json list(int most, bool pairs)
    {
        Json a = Json::array();
        for (int i = pick(most + 1); i > 0; --i) {
            if (pairs)
                a.push_back(pick(8) == 0 ? anyValue() : Json::array({numberOrJunk(), numberOrJunk()}));
            else
                a.push_back(numberOrJunk());
        }
        return a;
    }

    Json answer()
    {
        // The lists mix known names with ones the reader has to fall back on, such as "hex". The
        // pick(6) and pick(5) calls below repeat the lengths of these arrays and must change with
        // them.
        static const char* types[] = {"line", "matrix", "panels", "ring", "hex", ""};
        static const char* corners[] = {"tl", "tr", "bl", "br", "middle"};
        static const char* mappings[] = {"wiring", "x", "y", "radial", "angle", "z"};
        Json o = Json::object();
        if (pick(10))
            o["type"] = pick(12) ? Json(types[pick(6)]) : anyValue();
        if (coin())
            o["w"] = numberOrJunk();
        if (coin())
            o["h"] = numberOrJunk();
        if (coin())
            o["cols"] = anyValue();
        if (coin())
            o["snake"] = anyValue();
        if (coin())
            o["start"] = pick(6) ? Json(corners[pick(5)]) : anyValue();
        // Gives zero to three entries, so the list can be too short, exact or too long for an x
        // and y pitch.
        if (coin())
            o["pitch"] = pick(5) ? list(3, false) : anyValue();
        if (coin()) {
            Json p = Json::object();
            for (const char* key : {"across", "down"})
                if (coin())
                    p[key] = numberOrJunk();
            for (const char* key : {"cols", "snake", "turn"})
                if (coin())
                    p[key] = anyValue();
            if (coin())
                p["start"] = corners[pick(5)];
            o["panels"] = pick(6) ? p : anyValue();
        }
        // One list in eight may hold up to 400 rings, far more than the eight that pass the check,
        // so that copying a long list is tried too. The skip list below does the same with 40 runs
        // against a limit of 16.
        if (coin())
            o["rings"] = pick(6) ? list(pick(8) ? 10 : 400, false) : anyValue();
        if (coin())
            o["skip"] = pick(6) ? list(pick(4) ? 5 : 40, true) : anyValue();
        if (pick(8))
            o["pixels"] = numberOrJunk();
        if (coin())
            o["mapping"] = pick(6) ? Json(mappings[pick(6)]) : anyValue();
        if (coin())
            o["text"] = pick(8) ? Json("Wall\xC3\xA9!") : anyValue();
        if (coin())
            o["supported"] = anyValue();
        return o;
    }

    // One byte of a text changed, dropped or repeated.
    std::string damaged(std::string text)
    {
        // An empty text has no byte to pick, and pick(0) would divide by zero.
        if (text.empty())
            return text;
        for (int n = pick(3) + 1; n > 0; --n) {
            const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(text.size())));
            switch (pick(3)) {
            // The 20 characters are those of JSON numbers and structure, so a changed text often
            // still parses, but into another value or shape. pick(20) stops short of the literal's
            // closing zero byte.
            case 0: text[at] = "0123456789-.e,[]{}\":"[pick(20)]; break;
            case 1: text.erase(at, 1); break;
            // Doubling a digit makes a number about ten times larger: 16 becomes 116 or 166.
            default: text.insert(at, 1, text[at]); break;
            }
        }
        return text;
    }

private:
    std::mt19937 m_rng;
};

// read means the WallInfo constructor took the answer, drawn that it gave coordinates and they
// were rendered. drawn implies read.
struct Outcome {
    bool read = false;
    bool drawn = false;
};

// Everything the app does with a layout answer, as far as this unit goes.
Outcome exercise(const Json& answer, Fuzzer& fz)
{
    // Broken promises end the program through qFatal, because QVERIFY leaves its function with a
    // bare return and this one has to return a value.
    Outcome result;
    std::optional<WallInfo> info;
    try {
        // TypeError is the one accepted way to refuse an answer. Anything else thrown here escapes
        // and fails the test.
        info.emplace(answer);
    } catch (const json::TypeError&) {
        return result;
    }
    result.read = true;
    const WallLayout& l = info->layout;
    const std::optional<std::string> code = l.check(info->pixels);
    (void)l.cells();
    (void)l.size();

    // Written and read again, the layout writes the same text.
    const Json written = l.toJson();
    // Refusing its own text is allowed only to a layout that failed the check. A passing pitch is
    // at most 10000 tenths of a millimetre, nowhere near the integer range, and a line writes
    // nothing but its type, so neither has a number that could be refused.
    try {
        const Json again = WallLayout::fromJson(written).toJson();
        if (again != written)
            qFatal("layout text changed on a second round: %s / %s", json::dump(written).c_str(),
                   json::dump(again).c_str());
    } catch (const json::TypeError&) {
        // A pitch beyond the integer range once written in millimetres.
        if (!code.has_value() || l.type == WallType::line)
            qFatal("a layout that passes the check did not read back: %s", json::dump(written).c_str());
    }

    // No coordinates is a valid result for a wall too large to draw. A failed check does not by
    // itself prevent drawing, so coords() has to cope with layouts that check() refuses.
    const std::optional<WallCoords> coords = info->coords();
    if (!coords)
        return result;
    result.drawn = true;
    if (coords->xy.size() != static_cast<std::size_t>(2 * info->pixels))
        qFatal("coordinates of the wrong length");
    if (coords->map.placed > info->pixels)
        qFatal("more LEDs placed than the strip has");
    // The draw includes kFx2dModeCount itself, one value more than there are modes, so a mode
    // number outside the set is tried as well.
    const int mode = fz.pick(kFx2dModeCount + 1);
    Fx2d fx(mode, *coords);
    std::int64_t speed = 200;
    if (fz.coin()) {
        const Json n = fz.number();
        // A fraction is passed over and the speed stays 200: converting something like 1e300 to
        // int64 is undefined, and the sanitizer would report the test itself.
        if (n.is_number_integer())
            speed = n.get<std::int64_t>();
    }
    // The same object renders all three frames, so the later ones start from whatever state the
    // earlier ones left.
    for (int f = 0; f < 3; ++f)
        fx.render({255, 128, 7}, speed, info->text);
    if (fx.out().size() != coords->xy.size() / 2 * 3)
        qFatal("frame of the wrong length");
    // The pick is made only for a layout that passes, so the check's verdict also decides how many
    // draws are used up.
    if (!code && fz.pick(4) == 0)
        (void)wallFixF(l, info->pixels, fz.pick(8));
    return result;
}

} // namespace

class TestWallFuzz : public QObject {
    Q_OBJECT
private slots:
    void hostileSizes_data()
    {
        QTest::addColumn<std::string>("answer");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("drawn");
        const auto row = [](const char* name, const char* answer, bool read, bool drawn) {
            QTest::newRow(name) << std::string(answer) << read << drawn;
        };
        row("1e18 x 1e18 matrix", R"({"type":"matrix","w":1e18,"h":1e18,"pixels":1000})", true, false);
        row("int64 max pixels", R"({"type":"matrix","pixels":9223372036854775807})", true, false);
        row("pixels beyond int64", R"({"type":"matrix","pixels":1e19})", false, false);
        row("pixels beyond uint64", R"({"type":"matrix","pixels":18446744073709551616})", false, false);
        row("million-LED strip", R"({"type":"ring","rings":[1000000],"pixels":1000000})", true, false);
        // 2^33 times 2^31 is 2^64, which a plain 64-bit product turns into 0 columns.
        row("panels that wrap to 0",
            R"({"type":"panels","w":8589934592,"h":1,"panels":{"across":2147483648},"pixels":64})", true, false);
        row("rings summing past int64",
            R"({"type":"ring","rings":[9223372036854775807,9223372036854775807,9223372036854775807],"pixels":500})",
            true, true);
        // A plain sum of these four comes to 2, which would hide both the negative entries and the
        // huge one.
        row("negative rings", R"({"type":"ring","rings":[-9223372036854775807,5,-3,9223372036854775807],"pixels":300})",
            true, true);
        row("ring of 0 last", R"({"type":"ring","rings":[4,0],"pixels":10})", true, true);
        row("skip run past int64",
            R"({"type":"matrix","w":4,"h":4,"skip":[[9223372036854775807,9223372036854775807]],)"
            R"("pixels":20})",
            true, true);
        row("negative skip", R"({"type":"matrix","w":4,"h":4,"skip":[[-5,-9223372036854775807],[-1,3]],"pixels":20})",
            true, true);
        // Ten times 922337203685477580 is 9223372036854775800, just 7 below the int64 maximum. The
        // pitch therefore still reads, but multiplying it by a column number overflows.
        row("pitch extremes",
            R"({"type":"matrix","w":200,"h":2,"pitch":[922337203685477580,-922337203685477580],)"
            R"("pixels":400})",
            true, true);
        // The negative factors cancel: 10 columns by 21 rows, 210 cells, so a test of the product
        // alone would accept this wall.
        row("negative sizes", R"({"type":"panels","w":-5,"h":-7,"panels":{"across":-2,"down":-3},"pixels":70})", true,
            true);
        row("255-wide wall", R"({"type":"matrix","w":255,"h":255,"pixels":65025})", true, true);
    }
    void hostileSizes()
    {
        QFETCH(std::string, answer);
        QFETCH(bool, read);
        QFETCH(bool, drawn);
        const Json j = test::parsedJson(answer);
        // A new generator for each row keeps its draws the same when the row is run alone.
        Fuzzer fz(7);
        test::counted_new::start();
        const Outcome o = exercise(j, fz);
        test::counted_new::stop();
        const std::size_t largest = test::counted_new::largest();
        QCOMPARE(o.read, read);
        QCOMPARE(o.drawn, drawn);
        QVERIFY2(largest <= kLimitBytes, qPrintable(QStringLiteral("largest allocation %1").arg(largest)));
        if (drawn)
            QVERIFY(largest > 0); // the count sees the wall's own buffers
    }

    // The count does see a frame: the largest wall within the limits makes
    // buffers of about the limit's size.
    void countSeesTheBuffers()
    {
        // 255 by 255 is 65025 cells for 65536 LEDs, so 511 LEDs have no cell. The frame takes 3 *
        // 65536 = 196608 bytes and the test asks for 131072. If the counter saw nothing, the upper
        // limits in the other tests would pass without proving anything.
        Fuzzer fz(3);
        test::counted_new::start();
        const Outcome o = exercise(test::parsedJson(R"({"type":"matrix","w":255,"h":255,"pixels":65536})"), fz);
        test::counted_new::stop();
        QVERIFY(o.drawn);
        QVERIFY(test::counted_new::largest() >= 2 * 65536);
    }

    void randomAnswers()
    {
        // This generator feeds both answer() and exercise(), so a change in which answers are read
        // or drawn also changes the answers that follow.
        Fuzzer fz(20240611);
        int read = 0, drawn = 0;
        for (int n = 0; n < 4000; ++n) {
            const Json answer = fz.answer();
            // Measured before counting starts, so that the dumped text is not itself counted as an
            // allocation.
            const std::size_t textSize = json::dump(answer).size();
            test::counted_new::start();
            const Outcome o = exercise(answer, fz);
            test::counted_new::stop();
            read += o.read;
            drawn += o.drawn;
            // The lists of the answer are copied into the layout (8 bytes a
            // number, at least 2 bytes of text each); nothing else may grow
            // with the numbers in it.
            QVERIFY2(test::counted_new::largest() <= std::max(kLimitBytes, 8 * textSize),
                     qPrintable(QString::fromStdString(json::dump(answer))));
        }
        qInfo("%d of 4000 answers read, %d drawn", read, drawn);
        // The generator reaches every path: refusals, readable answers, drawn walls.
        QVERIFY(read > 1000 && read < 3900);
        QVERIFY(drawn > 300);
    }

    void damagedText()
    {
        Fuzzer fz(99);
        const std::string seeds[] = {
            R"({"type":"matrix","w":16,"h":16,"cols":false,"snake":true,"start":"tl","pitch":[10.0,10.0],"skip":[],"pixels":256,"supported":true})",
            R"({"type":"panels","w":8,"h":8,"panels":{"across":2,"down":2,"cols":true,"snake":true,"start":"br","turn":true},"skip":[[3,2]],"pixels":300})",
            R"({"type":"ring","rings":[24,16,8,1],"skip":[[0,1]],"pixels":49,"text":"Hi","mapping":"angle"})"};
        int parsed = 0;
        for (int n = 0; n < 3000; ++n) {
            const std::string text = fz.damaged(seeds[n % 3]);
            const std::optional<Json> j = json::parse(std::string_view(text));
            // Text that no longer parses is skipped, as the parser is not under test. The minimum
            // on parsed below keeps the loop from passing with hardly any text tried.
            if (!j)
                continue;
            ++parsed;
            test::counted_new::start();
            (void)exercise(*j, fz);
            test::counted_new::stop();
            QVERIFY2(test::counted_new::largest() <= std::max(kLimitBytes, 8 * text.size()), text.c_str());
        }
        QVERIFY(parsed > 300);
    }
};

QTEST_GUILESS_MAIN(TestWallFuzz)
#include "tst_wall_fuzz.moc"
