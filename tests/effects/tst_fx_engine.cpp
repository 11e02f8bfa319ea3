// The strip renderer's arithmetic: the shared integer helpers and sine table,
// positions, phases, blends, the random generator, fire's step cap, what
// `update` keeps, and what it draws for recipes outside the limits.

#include "app/effects/fx_engine.h"
#include "app/effects/fx_math.h"

#include <QTest>

#include <cmath>

using namespace lumavex;

namespace {

// Parses a JSON literal and reads it into a recipe. A text that does not parse ends the whole run
// through qFatal, so the dereference after the check always has a value.
FxRecipe recipe(const char* text)
{
    auto j = json::parse(std::string_view(text));
    if (!j)
        qFatal("test recipe does not parse: %s", text);
    return FxRecipe::fromJson(*j);
}

// Gives LED i as decimal "r,g,b", so a failed compare prints readable colours. The output holds
// three bytes per LED, so LED 2 starts at byte 6. The index is not checked and must be below the
// engine's LED count.
QString led(const FxEngine& e, int i)
{
    const auto& o = e.out();
    return QString("%1,%2,%3").arg(o[3 * i]).arg(o[3 * i + 1]).arg(o[3 * i + 2]);
}

// The current colour handed to most renders. It only matters to layers that draw in the current
// colour; the tests that check exact pixels mostly name their own colours.
constexpr FxRgb kOrange{255, 128, 0};

} // namespace

class TestFxEngine : public QObject {
    Q_OBJECT
private slots:
    void sineTableFollowsItsFormula()
    {
        // Rounding is downward, not to the nearest: at i = 64 the formula gives 255.5 and the
        // table holds 255, at i = 192 it gives 0.5 and the table holds 0.
        for (int i = 0; i < 256; ++i)
            QCOMPARE(int(fxmath::kSine[i]), int(std::floor(128 + 127.5 * std::sin(2 * M_PI * i / 256))));
        // Indexes wrap in both directions: 320 lands on entry 64, the peak, and -64 lands on entry
        // 192, the trough.
        QCOMPARE(fxmath::sine(256 + 64), std::int64_t(255));
        QCOMPARE(fxmath::sine(-64), std::int64_t(0));
    }

    void integerHelpers()
    {
        using namespace fxmath;
        // Division cuts toward zero for either sign, so -3.5 becomes -3. A right shift would give
        // -4 instead.
        QCOMPARE(tdiv(-7, 2), std::int64_t(-3));
        QCOMPARE(tdiv(7, -2), std::int64_t(-3));
        // The remainder is never negative here: -1 becomes 6, and an exact negative multiple gives
        // 0 rather than 7.
        QCOMPARE(pmod(-1, 7), std::int64_t(6));
        QCOMPARE(pmod(-14, 7), std::int64_t(0));
        // The product is 42,950,000. Its negative must wrap modulo 2^32, which is how a phase runs
        // backwards; phaseSteps expects the same number from a layer at speed -50.
        QCOMPARE(u32(-20LL * 50 * 50 * 859), 4294967296u - 42950000u);
        QCOMPARE(u32(1LL << 32), 0u);
        QCOMPARE(u8(-1), 255u);
        QCOMPARE(u16(65536 + 5), 5u);
        // The weight runs to 255, not 256: 255 * 128 / 255 is 128 going up, and 255 - 128 is 127
        // going down.
        QCOMPARE(lerp(0, 255, 128), std::int64_t(128));
        QCOMPARE(lerp(255, 0, 128), std::int64_t(127));
        QCOMPARE(scale(255, 127), std::int64_t(127));
    }

    void randomGenerator()
    {
        // One sparkle that never lights draws exactly one number per LED and
        // frame, so the seed walks the generator's sequence.
        FxEngine e(recipe(R"({"layers":[{"type":"sparkle","amount":0}]})"), 1);
        // A new engine starts from the fixed seed, so equal recipes and equal frames give equal
        // pictures. Many tests below rely on this.
        QCOMPARE(e.seed(), FxEngine::kSeed);
        // The sequence is written out as literals, so a change to the generator shows up here even
        // if the engine and the helper change together.
        const std::uint32_t expected[] = {1359758873u, 3761132862u, 2075758394u, 25405621u, 3862129951u};
        for (std::uint32_t v : expected) {
            e.render(kOrange, 25);
            QCOMPARE(e.seed(), v);
        }
        // One step of the bare helper gives the first value above, which ties the engine's draws
        // to this function.
        QCOMPARE(fxmath::xorshift32(FxEngine::kSeed), 1359758873u);
    }

    // Holds the hash and the noise to fixed results, including the hash of zero and of the largest
    // 32-bit value. Any change to their integer arithmetic would alter what existing recipes draw.
    void hashAndNoise()
    {
        QCOMPARE(FxEngine::_hash8(0), std::int64_t(0));
        QCOMPARE(FxEngine::_hash8(1), std::int64_t(192));
        QCOMPARE(FxEngine::_hash8(77777), std::int64_t(13));
        QCOMPARE(FxEngine::_hash8(0xFFFFFFFFu), std::int64_t(74));
        QCOMPARE(FxEngine::_vnoise(300, 513, 12, 4, 5), std::int64_t(192));
        QCOMPARE(FxEngine::_vnoise(4095, 1023, 21, 4, 1000003), std::int64_t(199));
    }

    // The wheel spans 0 to 65535 in six equal parts of about 10923, so the first six rows sit on
    // the pure and the mixed colours. The last position is red again, which closes the circle
    // without a jump. 5461 is halfway through the first part, where green has reached 127.
    void hueWheel_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("rgb");
        QTest::newRow("0") << 0 << "255,0,0";
        QTest::newRow("10923") << 10923 << "255,255,0";
        QTest::newRow("21845") << 21845 << "0,255,0";
        QTest::newRow("32768") << 32768 << "0,255,255";
        QTest::newRow("43690") << 43690 << "0,0,255";
        QTest::newRow("54613") << 54613 << "255,0,255";
        QTest::newRow("65535") << 65535 << "255,0,0";
        QTest::newRow("5461") << 5461 << "255,127,0";
    }
    void hueWheel()
    {
        QFETCH(int, h);
        QFETCH(QString, rgb);
        const auto c = FxEngine::_hueRgb(h);
        QCOMPARE(QString("%1,%2,%3").arg(c.r).arg(c.g).arg(c.b), rgb);
    }

    // Only the low 24 bits of the number count, so a seventh leading digit is lost. Without the
    // "#", "ff8000" shrinks to "f8000", which is 0x0f8000 and so 15,128,0. Text that is not
    // hexadecimal, or is empty, gives black.
    void colourTexts()
    {
        QCOMPARE(FxEngine::_hex("#ff8000"), (FxEngine::Col{255, 128, 0}));
        QCOMPARE(FxEngine::_hex("#1ff8000"), (FxEngine::Col{255, 128, 0}));
        QCOMPARE(FxEngine::_hex("ff8000"),
                 (FxEngine::Col{15, 128, 0})); // the first character is dropped, whatever it is
        QCOMPARE(FxEngine::_hex("#zz0000"), (FxEngine::Col{0, 0, 0}));
        QCOMPARE(FxEngine::_hex(""), (FxEngine::Col{0, 0, 0}));
    }

    // On a mirrored strip t grows from the middle outward. The middle of ten LEDs lies between 4
    // and 5, so LED 4 is half an LED out, a tenth of the half strip: about 6553 of 65536, and 6552
    // after rounding.
    void mirrorPositions_data()
    {
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("t");
        QTest::addColumn<int>("u");
        QTest::newRow("LED 0") << 0 << 58982 << 3;
        QTest::newRow("LED 9") << 9 << 58982 << 3;
        QTest::newRow("LED 4") << 4 << 6552 << 0;
        QTest::newRow("LED 5") << 5 << 6552 << 0;
        // LEDs 2 and 7 are twins, but integer rounding leaves them 2 apart in t. One is exactly
        // half of 65536 and the other just below it, so u differs too, 2 against 1. Tidying the
        // arithmetic would change these values.
        QTest::newRow("LED 2") << 2 << 32768 << 2;
        QTest::newRow("LED 7") << 7 << 32766 << 1;
    }
    void mirrorPositions()
    {
        QFETCH(int, j);
        QFETCH(int, t);
        QFETCH(int, u);
        const auto place = FxEngine::_place(j, 10, true);
        QCOMPARE(place.t, std::int64_t(t));
        QCOMPARE(place.u, std::int64_t(u));
    }

    void positionsReachThePixels()
    {
        // A still two-colour gradient from black to red shows t >> 8 in red.
        const char* probe = R"({"palette":["#000000","#ff0000"],"layers":[{"type":"fill","color":"palette"%1}]})";
        // The probe's %1 is a slot for further layer keys. Here it is filled with nothing, so the
        // layer is not mirrored, and a single LED sits at the middle of the strip.
        FxEngine one(recipe(QString(probe).arg("").toUtf8().constData()), 1);
        one.render(kOrange, 25);
        QCOMPARE(led(one, 0), QString("128,0,0")); // t = 32768

        FxEngine mirrored(recipe(QString(probe).arg(R"(,"mirror":true)").toUtf8().constData()), 10);
        mirrored.render(kOrange, 25);
        QCOMPARE(led(mirrored, 0), QString("229,0,0")); // t = 58982
        QCOMPARE(led(mirrored, 9), QString("229,0,0"));
        // The shift cuts off rather than rounds: 6552 / 256 is 25.6 and shows 25, and 32766 / 256
        // is just under 128 and shows 127.
        QCOMPARE(led(mirrored, 4), QString("25,0,0")); // t = 6552
        QCOMPARE(led(mirrored, 7), QString("127,0,0")); // t = 32766
    }

    void rangeCoversItsLeds()
    {
        // Ranges are percentages of the strip. With ten LEDs, 0 to 50 covers LEDs 0 to 4, and LED
        // 5, where the range ends, stays black.
        FxEngine e(FxRecipe({FxLayer("fill", {.color = "#ff0000", .to = 50})}), 10);
        e.render(kOrange, 25);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(led(e, i), QString(i < 5 ? "255,0,0" : "0,0,0"));
    }

    void fillOpacity_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<QString>("rgb");
        QTest::newRow("100") << 100 << "255,0,0";
        // Half of 255 is 127.5, cut to 127. Nothing lies below this layer, so the rest of the mix
        // is black.
        QTest::newRow("50") << 50 << "127,0,0";
        QTest::newRow("0") << 0 << "0,0,0";
    }
    void fillOpacity()
    {
        QFETCH(int, opacity);
        QFETCH(QString, rgb);
        FxRecipe r({FxLayer("fill", {.color = "#ff0000", .opacity = opacity})});
        FxEngine e(r, 3);
        e.render(kOrange, 25);
        QCOMPARE(led(e, 1), rgb);
    }

    void blends_data()
    {
        // A base of 100,100,100 under a 200,50,0 layer at opacity 100.
        QTest::addColumn<QString>("blend");
        QTest::addColumn<QString>("rgb");
        QTest::newRow("over") << "over"
                              << "200,50,0";
        QTest::newRow("unknown draws as over") << "screen"
                                               << "200,50,0";
        // Channels add one by one and stop at 255: red would be 100 + 200 = 300, while green is
        // 150 and blue stays 100.
        QTest::newRow("add") << "add"
                             << "255,150,100";
        // The mask's own hue does not matter. Its brightest channel is 200, so each base channel
        // becomes 100 * 200 / 255 = 78.4, cut to 78.
        QTest::newRow("mask dims by the brightest channel") << "mask"
                                                            << "78,78,78";
        QTest::newRow("max") << "max"
                             << "200,100,100";
    }
    void blends()
    {
        QFETCH(QString, blend);
        QFETCH(QString, rgb);
        // Layers are drawn in list order, so the first fill is the base and the second is blended
        // onto it.
        FxRecipe r({FxLayer("fill", {.color = "#646464"}),
                    FxLayer("fill", {.color = "#c83200", .blend = blend.toStdString()})});
        FxEngine e(r, 2);
        e.render(kOrange, 25);
        QCOMPARE(led(e, 0), rgb);
    }

    // A layer without a colour, and one with a word the renderer does not know, both take the
    // colour passed to render.
    void colourModes()
    {
        FxEngine current(recipe(R"({"layers":[{"type":"fill"}]})"), 2);
        current.render({10, 20, 30}, 25);
        QCOMPARE(led(current, 1), QString("10,20,30"));
        FxEngine other(recipe(R"({"layers":[{"type":"fill","color":"sunshine"}]})"), 2);
        other.render({10, 20, 30}, 25);
        QCOMPARE(led(other, 1), QString("10,20,30"));
    }

    // The layer names no blend, yet it draws nothing on its own: a mask can only dim what lies
    // under it, and here that is black. The 50 frames cover 1.25 seconds, so one dark moment of
    // the breath is not enough to pass.
    void breatheMaskAloneIsBlack()
    {
        FxEngine e(recipe(R"({"layers":[{"type":"breathe","speed":30}]})"), 8);
        for (int f = 0; f < 50; ++f) {
            e.render(kOrange, 25);
            QVERIFY(std::all_of(e.out().begin(), e.out().end(), [](std::uint8_t b) { return b == 0; }));
        }
    }

    void phaseSteps_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::addColumn<quint32>("after");
        // The phase gained in one 20 ms frame at speed 50: 20 * 50 * 50 * 859 = 42,950,000. The
        // arithmetic is unsigned, so speed -50 is expected at 4,252,017,296.
        const quint32 step = 20u * 50u * 50u * 859u;
        QTest::newRow("speed 50") << R"({"type":"wave","speed":50})" << step;
        QTest::newRow("speed -50") << R"({"type":"wave","speed":-50})" << quint32(0u - step);
        QTest::newRow("speed 0") << R"({"type":"wave"})" << 0u;
        // This row and the next two draw nothing of their own or fall back, but their phase must
        // still advance. A layer that is switched on later then continues in time with the others.
        QTest::newRow("off layer runs on") << R"({"type":"wave","speed":50,"on":false})" << step;
        QTest::newRow("unknown type runs on") << R"({"type":"plasma","speed":50})" << step;
        QTest::newRow("empty range runs on") << R"({"type":"wave","speed":50,"range":[40,40]})" << step;
    }
    void phaseSteps()
    {
        QFETCH(QString, layer);
        QFETCH(quint32, after);
        FxEngine e(recipe(QString(R"({"layers":[%1]})").arg(layer).toUtf8().constData()), 10);
        e.render(kOrange, 20);
        QCOMPARE(e.phase(0), after);
        e.render(kOrange, 20);
        // The second frame adds the same step again, modulo 2^32. A phase set from the last frame
        // time alone would pass the first compare and fail here.
        QCOMPARE(e.phase(0), quint32(2u * after));
    }

    // At speed 0 no time is gathered, so even 2 seconds of frames make no step. The untouched seed
    // shows that no random number was drawn, and a fire that never stepped stays black.
    void fireWithoutSpeedNeverSteps()
    {
        FxEngine e(recipe(R"({"layers":[{"type":"fire","speed":0}]})"), 20);
        for (int f = 0; f < 20; ++f)
            e.render(kOrange, 100);
        QCOMPARE(e.seed(), FxEngine::kSeed);
        QCOMPARE(e.fireAcc(0), 0u);
        QVERIFY(std::all_of(e.out().begin(), e.out().end(), [](std::uint8_t b) { return b == 0; }));
    }

    void fireStepsAtMostFourTimesAFrame()
    {
        // Speed 100 gathers 120 per millisecond: 34 ms make four steps with 80
        // left over, 100 ms would make twelve but makes four and drops the rest.
        const FxRecipe r = recipe(R"({"layers":[{"type":"fire","speed":100,"amount":100}]})");
        // Both engines start alike, so any difference afterwards comes from the frame time alone.
        FxEngine capped(r, 30), exact(r, 30);
        capped.render(kOrange, 100);
        exact.render(kOrange, 34);
        // Only the capped engine ends at zero. If the surplus were kept, a long pause would be
        // followed by frames of catching up.
        QCOMPARE(capped.fireAcc(0), 0u);
        QCOMPARE(exact.fireAcc(0), 80u);
        // Each step draws random numbers, so equal seeds mean that both engines made the same
        // number of steps.
        QCOMPARE(capped.seed(), exact.seed());
        QCOMPARE(capped.state(0), exact.state(0));
        QCOMPARE(capped.out(), exact.out());
        // Without this check the compares above would also pass if neither engine had stepped at
        // all.
        QVERIFY(capped.seed() != FxEngine::kSeed);
    }

    void updateKeepsOrRestarts()
    {
        const FxRecipe base = recipe(R"({"layers":[{"type":"sparkle","amount":100},{"type":"wave","speed":40}]})");
        FxEngine e(base, 12);
        for (int f = 0; f < 10; ++f)
            e.render(kOrange, 100);
        const std::uint32_t phase = e.phase(1);
        const auto sparkles = e.state(0);
        // The phase and the sparkles must be non-zero before the update, or "kept" and "restarted"
        // would look the same.
        QVERIFY(phase != 0);
        QVERIFY(std::any_of(sparkles.begin(), sparkles.end(), [](std::uint8_t b) { return b != 0; }));

        // Changes to speed and colour keep the running state, so an effect being edited does not
        // jump.
        FxRecipe faster = base;
        faster.layers[1].speed = -90;
        faster.layers[0].color = "rainbow";
        e.update(faster);
        QCOMPARE(e.phase(1), phase);
        QCOMPARE(e.state(0), sparkles);

        const std::uint32_t seed = e.seed();
        // A new type, a new mirror setting or a new layer count restarts every layer, not just the
        // one changed. The unary plus turns each lambda into a plain function pointer; without it
        // the list elements would have different types and not compile.
        for (auto change :
             {+[](FxRecipe& r) { r.layers[1].type = "noise"; }, +[](FxRecipe& r) { r.layers[0].mirror = true; },
              +[](FxRecipe& r) { r.layers.push_back(FxLayer("fill")); }}) {
            // A fresh engine per change, run through the same ten frames as the first one, so its
            // seed must equal the one saved above.
            FxEngine f(base, 12);
            for (int k = 0; k < 10; ++k)
                f.render(kOrange, 100);
            FxRecipe changed = base;
            change(changed);
            f.update(changed);
            QCOMPARE(f.seed(), seed); // the generator runs on
            for (int i = 0; i < f.layerCount(); ++i)
                QCOMPARE(f.phase(i), 0u);
            QVERIFY(std::all_of(f.state(0).begin(), f.state(0).end(), [](std::uint8_t b) { return b == 0; }));
        }
    }

    void noiseDependsOnlyOnPhase()
    {
        // No random draws: engines with different histories but the same
        // phase draw the same noise, and a repeated run is byte-identical.
        const FxRecipe r = recipe(R"({"layers":[{"type":"sparkle","amount":60,"range":[0,10]},)"
                                  R"({"type":"noise","color":"rainbow","speed":70,"size":20,"range":[10,100]}]})");
        FxEngine a(r, 50), b(r, 50), c(r, 50);
        for (int f = 0; f < 10; ++f)
            a.render(kOrange, 10);
        b.render(kOrange, 100);
        // Ten frames of 10 ms and one of 100 ms add up to the same phase, because the step is
        // proportional to the time.
        QCOMPARE(a.phase(1), b.phase(1));
        // The sparkle layer draws numbers on each frame, so the two histories really do leave
        // different seeds.
        QVERIFY(a.seed() != b.seed());
        // The sparkle covers 10 % of 50 LEDs, which is 5 LEDs or 15 bytes. The compare starts
        // after them, where only noise draws.
        QVERIFY(std::equal(a.out().begin() + 15, a.out().end(), b.out().begin() + 15));
        for (int f = 0; f < 10; ++f)
            c.render(kOrange, 10);
        QCOMPARE(c.out(), a.out());
    }

    void firstFourLayers()
    {
        // Three masks that keep everything, then a fifth layer that would cover it.
        const FxLayer keep("wave", {.blend = "mask", .amount = 0});
        FxEngine e(
            FxRecipe({FxLayer("fill", {.color = "#ff0000"}), keep, keep, keep, FxLayer("fill", {.color = "#00ff00"})}),
            4);
        QCOMPARE(e.layerCount(), 4);
        e.render(kOrange, 25);
        QCOMPARE(led(e, 3), QString("255,0,0"));
    }

    // The recipes ask for palette colours but bring no palette. Each type that picks from the
    // palette in its own way has a row, since each could index an empty list.
    void emptyPaletteDrawsWhite_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::newRow("blocks") << R"({"type":"blocks","color":"palette","size":1})";
        QTest::newRow("comet") << R"({"type":"comet","color":"palette","size":100,"amount":100})";
        QTest::newRow("sparkle") << R"({"type":"sparkle","color":"palette","amount":100})";
        QTest::newRow("fill") << R"({"type":"fill","color":"palette","speed":10})";
        QTest::newRow("noise") << R"({"type":"noise","color":"palette"})";
    }
    void emptyPaletteDrawsWhite()
    {
        QFETCH(QString, layer);
        FxEngine e(recipe(QString(R"({"layers":[%1]})").arg(layer).toUtf8().constData()), 30);
        // Some effects are dark in single frames, so light is only required once in the 40 frames.
        // Without it an all-black strip would pass as grey.
        bool lit = false;
        for (int f = 0; f < 40; ++f) {
            e.render(kOrange, 25);
            for (int i = 0; i < 30; ++i) {
                const auto* p = e.out().data() + 3 * i;
                QVERIFY(p[0] == p[1] && p[1] == p[2]); // only greys of white
                lit = lit || p[0] != 0;
            }
        }
        QVERIFY(lit);
    }

    // Each row pairs a recipe outside the limits with one at the nearest limit. The pair must
    // match byte for byte over 30 frames, so drift in phase or random draws shows up as well.
    void outOfLimitsDrawsAsTheNearestLimit_data()
    {
        QTest::addColumn<QString>("wild");
        QTest::addColumn<QString>("tame");
        QTest::newRow("size 0") << R"({"type":"blocks","size":0,"speed":8})"
                                << R"({"type":"blocks","size":1,"speed":8})";
        QTest::newRow("huge speed") << R"({"type":"wave","speed":1e18})"
                                    << R"({"type":"wave","speed":100})";
        QTest::newRow("fade above 100") << R"({"type":"sparkle","fade":104,"amount":90})"
                                        << R"({"type":"sparkle","fade":100,"amount":90})";
        // The range -50 to 300 is cut to 0 to 100, the same as leaving the range out.
        QTest::newRow("range outside the strip") << R"({"type":"fill","color":"#ff0000","range":[-50,300]})"
                                                 << R"({"type":"fill","color":"#ff0000"})";
        QTest::newRow("negative opacity and amount") << R"({"type":"comet","opacity":-20,"amount":-200,"speed":30})"
                                                     << R"({"type":"comet","opacity":0,"amount":0,"speed":30})";
        QTest::newRow("fire size 1000") << R"({"type":"fire","size":1000,"speed":90})"
                                        << R"({"type":"fire","size":100,"speed":90})";
    }
    void outOfLimitsDrawsAsTheNearestLimit()
    {
        QFETCH(QString, wild);
        QFETCH(QString, tame);
        FxEngine a(recipe(QString(R"({"layers":[%1]})").arg(wild).toUtf8().constData()), 23);
        FxEngine b(recipe(QString(R"({"layers":[%1]})").arg(tame).toUtf8().constData()), 23);
        for (int f = 0; f < 30; ++f) {
            a.render(kOrange, 25);
            b.render(kOrange, 25);
            QCOMPARE(a.out(), b.out());
        }
    }

    void oddCountsAndTimes()
    {
        // A strip without LEDs must render without touching a pixel, and a negative count is taken
        // as zero.
        FxEngine none(fxTemplate("party"), 0);
        none.render(kOrange, 25);
        QVERIFY(none.out().empty());
        FxEngine negative(fxTemplate("party"), -5);
        QCOMPARE(negative.count(), 0);

        // Time does not run backwards: a negative dt is a zero dt.
        FxEngine a(fxTemplate("campfire"), 20), b(fxTemplate("campfire"), 20);
        a.render(kOrange, -40);
        b.render(kOrange, 0);
        QCOMPARE(a.out(), b.out());
        QCOMPARE(a.phase(0), b.phase(0));
    }
};

// Needs no window system, so the test runs on a plain core application. The moc file is included
// below because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestFxEngine)
#include "tst_fx_engine.moc"
