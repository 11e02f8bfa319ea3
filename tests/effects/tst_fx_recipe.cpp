// The recipe model: its JSON form (the contract with the controllers'
// firmware), the reader's leniency and failures, swatches, starting values
// and the template table.

#include "app/effects/fx_engine.h"

#include <QTest>

using namespace lumavex;

// Lets the data tables carry FxLayer values in a column. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FxLayer)

namespace {

// Comparing dumped text rather than values also checks the order of the keys and which of them are
// left out.
QString text(const Json& j)
{
    return QString::fromStdString(json::dump(j));
}

// Stops the whole program on malformed input, so a typing slip in a row cannot pass for a failure
// of the recipe reader.
Json parsed(const QString& s)
{
    auto j = json::parse(s.toUtf8());
    if (!j)
        qFatal("test JSON does not parse: %s", qPrintable(s));
    return *j;
}

// QColor::name() gives lower-case #rrggbb without alpha, so the expected lists must be written
// that way.
QString hexes(const std::vector<QColor>& colours)
{
    QStringList out;
    for (const QColor& c : colours)
        out << c.name();
    return out.join(',');
}

} // namespace

// Each function ending in _data fills the table for the slot of the same name, which QtTest then
// runs once per row. Reader rows go through the writer again, so their expected text relies on the
// rules the layerWriter rows set.
class TestFxRecipe : public QObject {
    Q_OBJECT
private slots:
    // The type is written even when the layer is otherwise at its defaults; the other fields
    // appear only when they differ from them.
    void layerWriter_data()
    {
        QTest::addColumn<FxLayer>("layer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fill, defaults") << FxLayer("fill") << R"({"type":"fill"})";
        QTest::newRow("breathe, defaults") << FxLayer("breathe") << R"({"type":"breathe"})";
        // The default blend depends on the type. Breathe starts as "mask", so "over" has to be
        // written out for it, while a fill has to write "mask" in the next row.
        QTest::newRow("breathe over") << FxLayer("breathe", {.blend = "over"})
                                      << R"({"type":"breathe","blend":"over"})";
        QTest::newRow("fill mask") << FxLayer("fill", {.blend = "mask"}) << R"({"type":"fill","blend":"mask"})";
        QTest::newRow("range 0..100") << FxLayer("fill", {.from = 0, .to = 100}) << R"({"type":"fill"})";
        // The two ends are written as a pair as soon as one of them differs from 0..100, so
        // setting only the upper end to 50 gives [0,50].
        QTest::newRow("range 0..50") << FxLayer("fill", {.to = 50}) << R"({"type":"fill","range":[0,50]})";
        QTest::newRow("range 10..100") << FxLayer("fill", {.from = 10}) << R"({"type":"fill","range":[10,100]})";
        // The numbers differ from field to field, so two swapped fields would show in the text.
        // The flags appear here because each is the opposite of its default: mirror and bounce are
        // written when true, on when false.
        QTest::newRow("every field, in order")
            << FxLayer("comet",
                       {.color = "#ff0000",
                        .blend = "add",
                        .speed = -5,
                        .size = 7,
                        .amount = 8,
                        .fade = 9,
                        .opacity = 10,
                        .from = 1,
                        .to = 2,
                        .mirror = true,
                        .bounce = true,
                        .on = false})
            << R"({"type":"comet","color":"#ff0000","blend":"add","speed":-5,"size":7,"amount":8,"fade":9,)"
               R"("opacity":10,"range":[1,2],"mirror":true,"bounce":true,"on":false})";
    }
    void layerWriter()
    {
        QFETCH(FxLayer, layer);
        QFETCH(QString, expected);
        QCOMPARE(text(layer.toJson()), expected);
        // Reading back must fill the omitted keys with the same defaults the writer left out. If
        // the two sides disagreed on one, the text above could still match while this comparison
        // failed.
        QCOMPARE(FxLayer::fromJson(layer.toJson()), layer);
    }

    void recipeExample()
    {
        // The two literals join into one string. It fixes the order at recipe level as well: v,
        // then palette, then layers.
        const QString example = R"({"v":1,"palette":["#ff5e3a","#2a6fdb"],"layers":[{"type":"fill","color":"palette",)"
                                R"("speed":20},{"type":"sparkle","color":"#ffffff","blend":"add","amount":15}]})";
        const FxRecipe built({FxLayer("fill", {.color = "palette", .speed = 20}),
                              FxLayer("sparkle", {.color = "#ffffff", .blend = "add", .amount = 15})},
                             {"#ff5e3a", "#2a6fdb"});
        QCOMPARE(text(built.toJson()), example);
        QCOMPARE(FxRecipe::fromJson(parsed(example)), built);

        // An empty palette is left out of the JSON altogether, and the missing key reads back as
        // an empty one.
        const FxRecipe noPalette({FxLayer("fill")});
        QCOMPARE(text(noPalette.toJson()), QString(R"({"v":1,"layers":[{"type":"fill"}]})"));
        QVERIFY(FxRecipe::fromJson(noPalette.toJson()).palette.empty());
    }

    // Since the writer omits defaults, a key missing from the expected text means the reader
    // settled on the default value for it.
    void layerReader_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected"); // the layer as the writer puts it
        QTest::newRow("empty object is a fill") << "{}"
                                                << R"({"type":"fill"})";
        // Flags are not converted from other types. A numeric 0 leaves on at its default of true,
        // so the writer omits it; "yes" and 1 likewise leave mirror and bounce false in the rows
        // below.
        QTest::newRow("on 0 is still on") << R"({"type":"comet","on":0})"
                                          << R"({"type":"comet"})";
        QTest::newRow("mirror yes is no mirror") << R"({"mirror":"yes"})"
                                                 << R"({"type":"fill"})";
        QTest::newRow("bounce 1 is no bounce") << R"({"bounce":1})"
                                               << R"({"type":"fill"})";
        // Truncation goes toward zero, not down: -37.8 becomes -37, where rounding down would give
        // -38.
        QTest::newRow("negative fraction truncates") << R"({"speed":-37.8})"
                                                     << R"({"type":"fill","speed":-37})";
        // The fade of 0.5 becomes 0 and is still written, because 0 is a value of its own and not
        // the default for fade.
        QTest::newRow("fractions truncate toward zero") << R"({"size":12.9,"amount":-12.9,"fade":0.5})"
                                                        << R"({"type":"fill","size":12,"amount":-12,"fade":0})";
        // Out-of-range numbers survive reading and writing unchanged, so code that takes a recipe
        // from the reader cannot assume the limits the templates keep.
        QTest::newRow("no clamping") << R"({"speed":250,"opacity":-5})"
                                     << R"({"type":"fill","speed":250,"opacity":-5})";
        // Names this program does not know pass through a read and write unchanged instead of
        // being replaced by a default or refused.
        QTest::newRow("unknown type kept") << R"({"type":"plasma"})"
                                           << R"({"type":"plasma"})";
        QTest::newRow("unknown colour and blend kept") << R"({"color":"sunshine","blend":"screen"})"
                                                       << R"({"type":"fill","color":"sunshine","blend":"screen"})";
        QTest::newRow("nulls are defaults") << R"({"type":null,"color":null,"blend":null,"speed":null,"range":null})"
                                            << R"({"type":"fill"})";
        // Null has to be resolved after the type is known. Were it read as the general "over", the
        // writer would add "blend":"over" to this breathe layer.
        QTest::newRow("breathe's null blend is mask") << R"({"type":"breathe","blend":null})"
                                                      << R"({"type":"breathe"})";
        // Only the first two items are read, and they truncate like other numbers: 3.7 and 50.2
        // become 3 and 50. Text is harmless in fourth place, but in second place it is a failure,
        // as a readerFailures row shows.
        QTest::newRow("range extra items ignored") << R"({"range":[3.7,50.2,99,"x"]})"
                                                   << R"({"type":"fill","range":[3,50]})";
        // Values beyond the signed 64-bit range stop at its ends. The amount is 2^64 - 1, which a
        // plain conversion to signed would turn into -1 instead of the maximum.
        QTest::newRow("huge numbers saturate")
            << R"({"speed":1e300,"size":-1e300,"amount":18446744073709551615})"
            << R"({"type":"fill","speed":9223372036854775807,"size":-9223372036854775808,"amount":9223372036854775807})";
    }
    void layerReader()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(text(FxLayer::fromJson(parsed(json)).toJson()), expected);
    }

    // A null falls back to a default, but a value of the wrong kind in these fields throws. One
    // bad layer or palette item is enough to fail the whole recipe.
    void readerFailures_data()
    {
        QTest::addColumn<QString>("recipe");
        QTest::newRow("range of one item") << R"({"layers":[{"range":[5]}]})";
        QTest::newRow("range not a list") << R"({"layers":[{"range":"0-50"}]})";
        QTest::newRow("range with text") << R"({"layers":[{"range":[1,"50"]}]})";
        QTest::newRow("type a number") << R"({"layers":[{"type":5}]})";
        QTest::newRow("colour a number") << R"({"layers":[{"color":16711680}]})";
        QTest::newRow("blend a list") << R"({"layers":[{"blend":["add"]}]})";
        QTest::newRow("speed as text") << R"({"layers":[{"speed":"5"}]})";
        // Booleans do not count as numbers, so true is not read as an opacity of 1.
        QTest::newRow("opacity true") << R"({"layers":[{"opacity":true}]})";
        QTest::newRow("palette not a list") << R"({"palette":"#ff0000","layers":[]})";
        QTest::newRow("palette item not text") << R"({"palette":["#ff0000",255],"layers":[]})";
        QTest::newRow("layers not a list") << R"({"layers":{"type":"fill"}})";
        QTest::newRow("layer not an object") << R"({"layers":[{"type":"fill"},"wave"]})";
        QTest::newRow("recipe not an object") << R"([{"type":"fill"}])";
    }
    void readerFailures()
    {
        QFETCH(QString, recipe);
        // parsed() aborts instead of throwing, so the exception caught here can only come from
        // reading the recipe.
        QVERIFY_THROWS_EXCEPTION(json::TypeError, FxRecipe::fromJson(parsed(recipe)));
    }

    // The version is not checked: v 7 is accepted like v 1. A null palette and absent layers both
    // give empty lists, so a recipe with no layers is valid to the reader.
    void readerIgnoresOtherKeys()
    {
        const FxRecipe r = FxRecipe::fromJson(parsed(R"({"v":7,"name":"x","palette":null})"));
        QVERIFY(r.layers.empty());
        QVERIFY(r.palette.empty());
    }

    void copyIsEqualAndIndependent()
    {
        FxRecipe original = fxTemplate("sunset_sea");
        // Changing a field first makes the copy differ from the stored template, so a copy that
        // merely fetched the template again would fail the comparison.
        original.layers[1].mirror = true;
        FxRecipe copy = original.copy();
        QCOMPARE(copy, original);
        copy.layers[0].speed = 99;
        copy.palette.push_back("#000000");
        copy.layers.pop_back();
        // The copy has been changed in a layer field, in the palette and in the number of layers,
        // and none of it may reach the original. The 3, 12 and 4 are the values of sunset_sea
        // itself and must follow if that template is edited.
        QCOMPARE(original.layers.size(), std::size_t(3));
        QCOMPARE(original.layers[0].speed, std::int64_t(12));
        QCOMPARE(original.palette.size(), std::size_t(4));
    }

    // Colours come in the order of the layers. The list has at least two entries: a single colour
    // is doubled, and a recipe that yields no colour gives two whites.
    void swatch_data()
    {
        QTest::addColumn<QString>("recipe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("current fill: two whites") << R"({"layers":[{"type":"fill"}]})"
                                                  << "#ffffff,#ffffff";
        QTest::newRow("one fixed colour twice") << R"({"layers":[{"type":"fill","color":"#2a6fdb"}]})"
                                                << "#2a6fdb,#2a6fdb";
        QTest::newRow("palette fill")
            << R"({"palette":["#ff5e3a","#2a6fdb"],"layers":[{"type":"fill","color":"palette"}]})"
            << "#ff5e3a,#2a6fdb";
        QTest::newRow("off layer adds nothing")
            << R"({"layers":[{"type":"fill","color":"#ff0000","on":false},{"type":"fill","color":"#00ff00"}]})"
            << "#00ff00,#00ff00";
        // Fire has its own four colours, from dark red to yellow, in rainbow mode instead of the
        // six that other types show.
        QTest::newRow("rainbow fire") << R"({"layers":[{"type":"fire","color":"rainbow"}]})"
                                      << "#400000,#f44336,#ff9800,#ffeb3b";
        // The type alone decides here: the layer's colour is still the default, yet the six
        // rainbow colours are listed.
        QTest::newRow("rainbow type in current mode") << R"({"layers":[{"type":"rainbow"}]})"
                                                      << "#f44336,#ffeb3b,#4caf50,#00bcd4,#2196f3,#9c27b0";
        QTest::newRow("rainbow colour of a comet") << R"({"layers":[{"type":"comet","color":"rainbow"}]})"
                                                   << "#f44336,#ffeb3b,#4caf50,#00bcd4,#2196f3,#9c27b0";
        QTest::newRow("layers in order")
            << R"({"palette":["#010203"],"layers":[{"type":"fill","color":"#aabbcc"},{"type":"fill","color":"palette"}]})"
            << "#aabbcc,#010203";
        // The two entries fail differently. "#zz0000" has no readable value and becomes white,
        // while "12" is taken as the hex number 0x12 despite the missing "#" and digits, giving
        // #000012.
        QTest::newRow("unreadable colours are white")
            << R"({"palette":["#zz0000","12"],"layers":[{"type":"fill","color":"palette"}]})"
            << "#ffffff,#000012";
        QTest::newRow("empty palette adds nothing") << R"({"layers":[{"type":"fill","color":"palette"}]})"
                                                    << "#ffffff,#ffffff";
        // However many palette layers and colours: a few dozen at most.
        QString layers, palette, first;
        // 5000 layers with 100 palette colours each would make 500,000 entries without a limit.
        // The expected result is just the first kMaxSwatch colours of the palette.
        for (int i = 0; i < 5000; ++i)
            layers += QStringLiteral(R"({"type":"wave","color":"palette"},)");
        layers.chop(1);
        // The index is written in decimal digits, so entry 12 is "#000012". Every entry is
        // different, which lets the comparison see both the order and the place of the cut.
        // kMaxSwatch must not exceed these 100, or the expected list would need colours the first
        // layer does not have.
        for (int i = 0; i < 100; ++i)
            palette += QStringLiteral("\"#%1\",").arg(i, 6, 10, QChar('0'));
        palette.chop(1);
        for (int i = 0; i < FxRecipe::kMaxSwatch; ++i)
            first += QStringLiteral("#%1,").arg(i, 6, 10, QChar('0'));
        // Removes the trailing comma, as for the two JSON lists above, where it would make the
        // text invalid.
        first.chop(1);
        QTest::newRow("many palette layers")
            << QStringLiteral(R"({"palette":[%1],"layers":[%2]})").arg(palette, layers) << first;
        QString rainbows;
        // Five rainbows offer 30 colours, but the row expects four sets of six, 24 in all. That
        // number is written out rather than taken from kMaxSwatch, so a change to the limit has to
        // be made here too.
        for (int i = 0; i < 5; ++i)
            rainbows += QStringLiteral(R"({"type":"rainbow"},)");
        rainbows.chop(1);
        QTest::newRow("many rainbows")
            << QStringLiteral(R"({"layers":[%1]})").arg(rainbows)
            << QStringLiteral("#f44336,#ffeb3b,#4caf50,#00bcd4,#2196f3,#9c27b0,").repeated(4).chopped(1);
    }
    void swatch()
    {
        QFETCH(QString, recipe);
        QFETCH(QString, expected);
        QCOMPARE(hexes(FxRecipe::fromJson(parsed(recipe)).swatch()), expected);
    }

    void paletteUseAndState()
    {
        const FxRecipe r = FxRecipe::fromJson(parsed(
            R"({"layers":[{"type":"sparkle"},{"type":"sparkle"},{"type":"fire"},{"type":"wave","color":"palette"}]})"));
        // The two sparkles and the fire count as stateful, the wave does not.
        QCOMPARE(r.statefulCount(), 3);
        // The answer comes from the layers' colour modes, not from the stored palette: this recipe
        // has no palette, yet its wave asks for one.
        QVERIFY(r.usesPalette());
        QVERIFY(!fxTemplate("campfire").usesPalette());
    }

    // A palette changes the starting colour of fill, blocks and noise. Without one, fill and
    // blocks keep the default colour, which the writer omits, while noise becomes white. The other
    // rows pass the flag too, with fixed results that do not mention the palette.
    void fresh_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("hasPalette");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fill, palette") << "fill" << true << R"({"type":"fill","color":"palette"})";
        QTest::newRow("fill") << "fill" << false << R"({"type":"fill"})";
        // The amount of 0 is in the text because 0 is not the default amount; the same goes for
        // the comet.
        QTest::newRow("rainbow") << "rainbow" << true << R"({"type":"rainbow","speed":30,"amount":0})";
        QTest::newRow("blocks, palette") << "blocks" << true
                                         << R"({"type":"blocks","color":"palette","speed":8,"size":10,"fade":30})";
        QTest::newRow("blocks") << "blocks" << false << R"({"type":"blocks","speed":8,"size":10,"fade":30})";
        QTest::newRow("comet") << "comet" << false
                               << R"({"type":"comet","color":"#ffffff","blend":"add","speed":40,"size":15,"amount":0})";
        QTest::newRow("wave") << "wave" << true
                              << R"({"type":"wave","color":"#ffffff","blend":"mask","speed":25,"size":30,"amount":70})";
        QTest::newRow("sparkle") << "sparkle" << true
                                 << R"({"type":"sparkle","color":"#ffffff","blend":"add","amount":15})";
        QTest::newRow("fire") << "fire" << false << R"({"type":"fire","color":"rainbow","speed":50})";
        QTest::newRow("noise, palette") << "noise" << true
                                        << R"({"type":"noise","color":"palette","speed":15,"amount":40})";
        QTest::newRow("noise") << "noise" << false << R"({"type":"noise","color":"#ffffff","speed":15,"amount":40})";
        QTest::newRow("breathe") << "breathe" << true << R"({"type":"breathe","speed":30,"fade":20})";
        // A type outside the known ones gets the same speed of 30 and fade of 20 as breathe, and
        // keeps its name.
        QTest::newRow("other type") << "plasma" << false << R"({"type":"plasma","speed":30,"fade":20})";
    }
    void fresh()
    {
        QFETCH(QString, type);
        QFETCH(bool, hasPalette);
        QFETCH(QString, expected);
        const FxLayer l = FxLayer::fresh(type.toStdString(), hasPalette);
        QCOMPARE(text(l.toJson()), expected);
        // These fields are missing from the expected texts because they sit at their defaults, so
        // their actual values are checked directly.
        QVERIFY(l.on && !l.mirror && !l.bounce && l.opacity == 100 && l.from == 0 && l.to == 100);
    }

    // The reader does not clamp, so this test is what holds the built-in templates to the ranges.
    void templatesKeepTheLimits()
    {
        // Both the set of keys and their order are fixed, so adding, removing or moving a template
        // means changing this list as well.
        const std::vector<std::string_view> expectedOrder = {
            "sunset_sea",  "ocean",    "aurora",          "clouds",     "lava",      "campfire",  "starry_night",
            "rainy_night", "forest",   "spring_festival", "mid_autumn", "christmas", "halloween", "canada_day",
            "valentine",   "new_year", "stairs",          "reading",    "party",     "team",      "warning",
            "calm"};
        QCOMPARE(fxTemplateKeys(), expectedOrder);
        for (std::string_view key : fxTemplateKeys()) {
            const FxRecipe r = fxTemplate(key);
            const QByteArray name(key.data(), static_cast<qsizetype>(key.size()));
            // The key is passed as the failure message, since the loop has no data rows to name
            // the template at fault.
            QVERIFY2(!r.layers.empty() && r.layers.size() <= 4, name);
            QVERIFY2(r.palette.size() <= 8 && r.statefulCount() <= 2, name);
            // Has to hold in both directions: a palette no layer uses fails, and so does a palette
            // layer in a recipe without colours.
            QVERIFY2(r.usesPalette() == !r.palette.empty(), name);
            for (const FxLayer& l : r.layers) {
                // Speed may be negative, down to -100, but size starts at 1, so a size of 0 fails.
                QVERIFY2(l.speed >= -100 && l.speed <= 100 && l.size >= 1 && l.size <= 100, name);
                QVERIFY2(l.amount >= 0 && l.amount <= 100 && l.fade >= 0 && l.fade <= 100, name);
                // The lower end must be strictly below the upper one: 0..1 passes, 50..50 does
                // not.
                QVERIFY2(l.opacity >= 0 && l.opacity <= 100 && l.from >= 0 && l.from < l.to && l.to <= 100, name);
            }
        }
    }

    // Each call must return a recipe of its own. If callers shared one, the -1 written to the
    // first would show up in the next call in place of 55.
    void templatesAreFreshEachTime()
    {
        FxRecipe first = fxTemplate("campfire");
        first.layers[0].speed = -1;
        QCOMPARE(fxTemplate("campfire").layers[0].speed, std::int64_t(55));
        // Also holds the complete JSON of one template, including mirror, which the range checks
        // above do not look at.
        QCOMPARE(
            text(fxTemplate("campfire").toJson()),
            QString(
                R"({"v":1,"layers":[{"type":"fire","color":"rainbow","speed":55,"amount":60,"fade":45,"mirror":true}]})"));
        // An unknown template key throws, unlike an unknown layer type, which the reader keeps.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, fxTemplate("disco"));
    }
};

QTEST_GUILESS_MAIN(TestFxRecipe)
#include "tst_fx_recipe.moc"
