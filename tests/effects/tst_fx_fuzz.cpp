// Random recipes far outside the limits, and damaged share codes, from a
// fixed seed: the reader, the renderer and the share-code reader must never
// crash, read outside a buffer or overflow (the sanitizer build checks), and
// whatever the share-code reader returns keeps the limits.

#include "app/effects/fx_engine.h"

#include <QTest>

#include <random>

using namespace lumavex;

// The slots are only declared here; their bodies follow the helpers they need.
class TestFxFuzz : public QObject {
    Q_OBJECT
private slots:
    void randomRecipes();
    void damagedCodes();
};

namespace {

// Builds hostile but repeatable input. All draws come from one generator, so adding, removing or
// reordering a single draw changes every later value, and with it the counts checked at the end of
// randomRecipes. The results are reduced with % because the standard's distributions may differ
// between libraries.
class Fuzzer {
public:
    explicit Fuzzer(std::uint32_t seed) : m_rng(seed) {}

    // Returns 0 to n - 1. n must be above zero, since zero would divide by zero; callers with a
    // computed n make sure of that.
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<std::uint32_t>(n)); }
    bool coin() { return pick(2) == 0; }

    Json number()
    {
        // Values around the limits, at the ends of the 32-bit and 64-bit integers, and doubles far
        // too large or too small for an integer. A careless conversion of these would overflow.
        static const Json wild[] = {0,
                                    1,
                                    -1,
                                    50,
                                    100,
                                    101,
                                    -101,
                                    255,
                                    1000,
                                    -100000,
                                    2147483647,
                                    -2147483648LL,
                                    9223372036854775807LL,
                                    Json(18446744073709551615ULL),
                                    12.9,
                                    -12.9,
                                    0.5,
                                    1e18,
                                    -1e18,
                                    1e300,
                                    -1e300,
                                    1e-300,
                                    3000.0 / 29.0};
        // Half of the numbers lie between -150 and 150, near the limits of 100, where off-by-one
        // mistakes hide.
        if (coin())
            return pick(301) - 150;
        return wild[pick(static_cast<int>(std::size(wild)))];
    }

    Json anyValue(int depth = 0)
    {
        // Arrays and objects are only offered at depths 0 and 1. At depth 2 the choice shrinks to
        // the five plain cases, which ends the recursion.
        switch (pick(depth > 1 ? 5 : 7)) {
        case 0: return nullptr;
        case 1: return coin();
        case 2: return number();
        case 3: return colourText();
        case 4: return "plasma";
        case 5: {
            Json a = Json::array();
            for (int i = pick(4); i > 0; --i)
                a.push_back(anyValue(depth + 1));
            return a;
        }
        default: {
            Json o = Json::object();
            o["type"] = anyValue(depth + 1);
            return o;
        }
        }
    }

    std::string colourText()
    {
        // Mixes valid colours, known and unknown words, wrong lengths and bytes that are not valid
        // UTF-8.
        static const char* texts[] = {"#ff0000", "#FFF",      "#",        "",        "palette",
                                      "current", "rainbow",   "sunshine", "#zz0000", "#123456789abcdef0",
                                      "ff8000",  "#\xc3\xa9", "\xff\xfe", "#-1"};
        return texts[pick(static_cast<int>(std::size(texts)))];
    }

    // Leaves fields out often, so the defaults get used, and now and then puts a value of the
    // wrong kind in one. Most values are plausible, because a recipe rejected at once would never
    // reach the renderer.
    Json layer()
    {
        static const char* types[] = {"fill", "rainbow", "blocks", "comet",  "wave", "sparkle",
                                      "fire", "breathe", "noise",  "plasma", ""};
        static const char* blends[] = {"over", "add", "mask", "max", "screen"};
        Json l = Json::object();
        if (pick(10))
            l["type"] = pick(12) ? Json(types[pick(static_cast<int>(std::size(types)))]) : anyValue();
        if (coin())
            l["color"] = pick(12) ? Json(colourText()) : anyValue();
        if (coin())
            l["blend"] = pick(12) ? Json(blends[pick(static_cast<int>(std::size(blends)))]) : anyValue();
        for (const char* key : {"speed", "size", "amount", "fade", "opacity"})
            if (coin())
                l[key] = pick(15) ? number() : anyValue();
        if (coin()) {
            Json r = Json::array();
            // A range has two entries in 14 of 15 cases, otherwise 0 to 3, so missing and surplus
            // ends both occur.
            for (int i = pick(15) ? 2 : pick(4); i > 0; --i)
                r.push_back(pick(15) ? number() : anyValue());
            l["range"] = r;
        }
        for (const char* key : {"mirror", "bounce", "on"})
            if (coin())
                l[key] = pick(3) ? Json(coin()) : anyValue();
        return l;
    }

    Json recipe()
    {
        Json r = Json::object();
        if (pick(4)) {
            Json p = Json::array();
            // Up to 11 colours and, below, up to 6 layers: both go past the limits of 8 and 4 that
            // keepsTheLimits checks.
            for (int i = pick(12); i > 0; --i)
                p.push_back(pick(20) ? Json(colourText()) : anyValue());
            r["palette"] = p;
        }
        Json layers = Json::array();
        for (int i = pick(7); i > 0; --i)
            layers.push_back(pick(25) ? layer() : anyValue());
        r["layers"] = layers;
        if (coin())
            r["v"] = anyValue();
        return r;
    }

private:
    std::mt19937 m_rng;
};

// The limits that a recipe read from a share code must keep. It needs at least one layer, and from
// must be strictly below to, so an empty range is refused here although the renderer accepts one.
bool keepsTheLimits(const FxRecipe& r)
{
    if (r.layers.empty() || r.layers.size() > 4 || r.palette.size() > 8 || r.statefulCount() > 2)
        return false;
    for (const FxLayer& l : r.layers) {
        if (l.speed < -100 || l.speed > 100 || l.size < 1 || l.size > 100 || l.amount < 0 || l.amount > 100)
            return false;
        if (l.fade < 0 || l.fade > 100 || l.opacity < 0 || l.opacity > 100 || l.from < 0 || l.from >= l.to
            || l.to > 100)
            return false;
    }
    return true;
}

} // namespace

void TestFxFuzz::randomRecipes()
{
    Fuzzer fuzz(20240611);
    // These count how many rounds got past the reader, came back from a share code, or were
    // reported as newer. The closing check fails if changed odds make any of them rare.
    int read = 0, shared = 0, newer = 0;
    for (int round = 0; round < 1500; ++round) {
        const Json j = fuzz.recipe();
        FxRecipe r;
        try {
            r = FxRecipe::fromJson(j);
        } catch (const json::TypeError&) {
            // A value of the wrong kind may be refused with a TypeError. Any other exception
            // leaves the slot and fails the test.
            continue;
        }
        ++read;
        (void)r.swatch();
        QCOMPARE(r.copy(), r);

        // One round in five may have up to 1999 LEDs, the others up to 119. Zero LEDs is possible
        // in both.
        const int leds = fuzz.pick(5) ? fuzz.pick(120) : fuzz.pick(2000);
        FxEngine e(r, leds);
        for (int f = 0; f < 12; ++f) {
            // Mostly 0 to 100 ms; otherwise down to -999 ms or up to 1,048,575 ms, about 17
            // minutes in a single frame.
            const int dt = fuzz.pick(6) ? fuzz.pick(101) : (fuzz.coin() ? -fuzz.pick(1000) : fuzz.pick(1 << 20));
            // The elements of a braced list are evaluated from left to right, so the three draws
            // keep their order with every compiler. Plain function arguments would not promise
            // that.
            e.render({static_cast<std::uint8_t>(fuzz.pick(256)), static_cast<std::uint8_t>(fuzz.pick(256)),
                      static_cast<std::uint8_t>(fuzz.pick(256))},
                     dt);
            // Swaps the recipe in the middle of the run, with either the same one or a single new
            // layer, so that both keeping and restarting the state are exercised. If the new layer
            // cannot be read, the old recipe simply runs on.
            if (f == 6) {
                try {
                    e.update(FxRecipe::fromJson(fuzz.coin() ? j : Json{{"layers", Json::array({fuzz.layer()})}}));
                } catch (const json::TypeError&) {
                }
            }
        }
        // The output size depends on the LED count alone, whatever the recipe or the update did.
        QCOMPARE(e.out().size(), std::size_t(3 * leds));

        try {
            // The name may have up to 59 characters, while at most 31 bytes may come back. The
            // recipe is not compared with the one sent, because that one may lie outside the
            // limits.
            const auto back =
                fxFromShareCode(fxShareCode(r, std::string(static_cast<std::size_t>(fuzz.pick(60)), 'n')));
            if (back) {
                ++shared;
                QVERIFY(keepsTheLimits(back->second));
                QVERIFY(back->first.size() <= 31);
                // What was read back must also render, so a recipe within the limits gets a short
                // run of its own.
                FxEngine s(back->second, 60);
                for (int f = 0; f < 5; ++f)
                    s.render({255, 128, 0}, 25);
            }
        } catch (const FxShareNewer&) {
            ++newer;
        }
    }
    // The generator must reach every outcome, or it tests little.
    QVERIFY2(read > 200 && shared > 50 && newer > 50,
             qPrintable(QString("read %1, shared %2, newer %3").arg(read).arg(shared).arg(newer)));
}

// Starts from valid codes, so the damage is small enough to get past the first checks and into the
// deeper parts of the reader.
void TestFxFuzz::damagedCodes()
{
    Fuzzer fuzz(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_ \n=+/.";
    for (std::string_view key : fxTemplateKeys()) {
        const std::string code = fxShareCode(fxTemplate(key), std::string(key));
        for (int round = 0; round < 60; ++round) {
            std::string text = code;
            // Makes one to four edits. The size check comes before each one, because deleting and
            // cutting shorten the text, and it keeps the argument of pick below at 2 or more.
            for (int edits = 1 + fuzz.pick(4); edits > 0 && text.size() > 7; --edits) {
                // Leaves the first six characters, the "RVFX1." prefix, alone: with 8 characters
                // left, the position is 6 or 7. Damage to the prefix would only test its
                // recognition.
                const std::size_t at = 6 + static_cast<std::size_t>(fuzz.pick(static_cast<int>(text.size() - 6)));
                switch (fuzz.pick(4)) {
                case 0:
                    // The new character can happen to equal the old one, so a code may come
                    // through intact. Reading it successfully is therefore a valid outcome.
                    text[at] = alphabet[static_cast<std::size_t>(fuzz.pick(static_cast<int>(alphabet.size())))];
                    break;
                case 1: text.erase(at, 1); break;
                case 2:
                    text.insert(at, 1,
                                alphabet[static_cast<std::size_t>(fuzz.pick(static_cast<int>(alphabet.size())))]);
                    break;
                default: text.resize(at); break;
                }
            }
            try {
                // Three outcomes are accepted: nothing, a recipe within the limits, or the report
                // of a newer code.
                const auto got = fxFromShareCode(text);
                if (got)
                    QVERIFY(keepsTheLimits(got->second));
            } catch (const FxShareNewer&) {
            }
        }
    }
}

// The slots run on a core application without any display.
QTEST_GUILESS_MAIN(TestFxFuzz)
#include "tst_fx_fuzz.moc"
