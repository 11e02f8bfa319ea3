// Share codes: the writer's exact format, finding a code in pasted text, the
// reader's refusals, the newer-version answer, clamps and name shortening,
// and the bounds that keep a hostile code cheap.

#include "app/effects/fx_engine.h"

#include <QTest>

#include <zlib.h>

using namespace lumavex;

// Declared before the test data: moc stops reading at some raw string
// literals of JSON, so it must meet the class first.
class TestFxShare : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls these slots in the order they are declared. A slot whose name ends in _data is
    // not a test itself: it fills the table of rows for the slot of the same name, which then runs
    // once per row.
    void writerFormat();
    void everyFieldRoundTrips();
    void everyTemplateRoundTrips_data();
    void everyTemplateRoundTrips();
    void findsTheCodeInPastedText_data();
    void findsTheCodeInPastedText();
    void refusals_data();
    void refusals();
    void clamps();
    void names_data();
    void names();
    void codeWithoutName();
    void decompressionBombIsRefused();
    void overlongTextIsRefused();
    void readRecipesRender();
};

namespace {

// Packs data as one zlib stream. compressBound gives the worst-case length, so compress2 has room
// even for data that does not shrink. Its size argument works both ways: room available on the way
// in, bytes written on the way out.
std::string zlibPack(const std::string& data, int level = 9)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), level);
    // Cuts off the unused room. Left in place, the zero bytes would be coded behind the stream,
    // and the reader refuses a stream with anything after it.
    out.resize(size);
    return out;
}

// Turns finished bytes into a code without packing them, so a test can pass in a damaged stream.
// The payload uses the URL alphabet of Base64, with - and _ in place of + and /, and no closing =
// signs.
std::string codeOfBytes(const std::string& bytes)
{
    return "RVFX1."
        + QByteArray::fromStdString(bytes)
              .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
              .toStdString();
}

// A code carrying any JSON text, packed as another program might.
std::string codeOf(const std::string& jsonText, int level = 9)
{
    return codeOfBytes(zlibPack(jsonText, level));
}

// Both arguments are pasted in as raw JSON, so a name must bring its own quotes. The default gives
// the text "x", while 7 gives a number and null a JSON null, which the refusal and name rows use.
std::string codeOfRecipe(const std::string& recipeJson, const std::string& nameJson = R"("x")")
{
    return codeOf(R"({"name":)" + nameJson + R"(,"recipe":)" + recipeJson + "}");
}

// The way back from a code to its JSON, kept apart from the reader under test. It skips the six
// characters of the prefix and expects the code alone, with no words around it. The output has
// room for 64 KiB; a longer or damaged stream gives an empty string.
std::string unpack(const std::string& code)
{
    auto raw = QByteArray::fromBase64(QByteArray::fromStdString(code.substr(6)), QByteArray::Base64UrlEncoding);
    std::string out(1 << 16, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                   static_cast<uLong>(raw.size()))
        != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The reader answers in three ways: a recipe, an empty optional, or an FxShareNewer exception.
// This folds them into one value that a table row can hold.
enum class Outcome { Read, None, Newer };

// Only FxShareNewer is caught. Another exception leaves the function and stops the test, so a
// throw on damaged text is not mistaken for a refusal.
Outcome outcome(std::string_view text)
{
    try {
        return fxFromShareCode(text) ? Outcome::Read : Outcome::None;
    } catch (const FxShareNewer&) {
        return Outcome::Newer;
    }
}

// The smallest layer that reads: a type and nothing else, with the remaining fields left to their
// defaults.
const char* kLayer = R"({"type":"fill"})";

} // namespace

// Lets QVariant carry an Outcome, which addColumn and QFETCH need. The macro has to stand at
// global scope and before the first use of the type in a column.
Q_DECLARE_METATYPE(Outcome)

void TestFxShare::writerFormat()
{
    // Only colour and speed are set on this layer, and the JSON expected below lists just those
    // two beside the type. Fields left alone must not appear in the code.
    const FxRecipe r({FxLayer("fill", {.color = "palette", .speed = 20})}, {"#ff5e3a", "#2a6fdb"});
    const std::string code = fxShareCode(r, "Früh 日の出");
    QVERIFY(code.starts_with("RVFX1."));
    // The check starts behind the prefix because its dot is not a payload character. The cast
    // matters: isalnum is undefined for a negative char.
    QVERIFY(std::all_of(code.begin() + 6, code.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }));
    // Compared as text, not as parsed JSON, so the order of the keys, the "v":1 entry and the
    // unescaped UTF-8 are all fixed by this test.
    QCOMPARE(QString::fromStdString(unpack(code)),
             QString::fromUtf8(R"({"name":"Früh 日の出","recipe":{"v":1,"palette":["#ff5e3a","#2a6fdb"],)"
                               R"("layers":[{"type":"fill","color":"palette","speed":20}]}})"));
    // Level 9: the same bytes our zlib gives at that level.
    QCOMPARE(code.substr(6), codeOf(unpack(code), 9).substr(6));
}

// The values sit at the ends of what the reader keeps: speed at -100 and 100, size at 1 and 100,
// ranges of 99 to 100 and 0 to 1, and eight palette colours. A clamp that is one too tight changes
// a value and breaks the comparison of the recipes.
void TestFxShare::everyFieldRoundTrips()
{
    const FxRecipe r({FxLayer("comet",
                              {.color = "palette",
                               .blend = "max",
                               .speed = -100,
                               .size = 1,
                               .amount = 100,
                               .fade = 0,
                               .opacity = 1,
                               .from = 99,
                               .to = 100,
                               .mirror = true,
                               .bounce = true,
                               .on = false}),
                      FxLayer("breathe", {.blend = "over", .from = 0, .to = 1}),
                      FxLayer("fire", {.color = "#abcdef", .speed = 100, .size = 100, .fade = 100, .opacity = 0})},
                     {"#ff0000", "#00ff00", "#0000ff", "#ffffff", "#000000", "#123456", "#abcdef", "#fedcba"});
    const std::string name = "\u00e9"
                             "t\u00e9 \u5927 2024 ......................."; // 31 bytes with the accents
    // 31 bytes is the longest name that is kept whole: 5 for the accented word, 3 for the Chinese
    // character, 4 digits, 3 spaces and 16 dots. One dot more and the name would come back
    // shortened.
    const std::string utf8 = QString::fromUtf8("été 大 2024 ................").toStdString(); // 31 bytes
    QCOMPARE(utf8.size(), std::size_t(31));
    const auto back = fxFromShareCode(fxShareCode(r, utf8));
    QVERIFY(back);
    QCOMPARE(back->first, utf8);
    QCOMPARE(back->second, r);
}

void TestFxShare::everyTemplateRoundTrips_data()
{
    QTest::addColumn<QString>("key");
    // The rows come from the list of keys, so a new template is tested without a change here. A
    // string_view need not end in a zero byte, so each key is copied to a std::string before
    // newRow takes it as a C string.
    for (std::string_view key : fxTemplateKeys())
        QTest::newRow(std::string(key).c_str()) << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

void TestFxShare::everyTemplateRoundTrips()
{
    QFETCH(QString, key);
    const FxRecipe r = fxTemplate(key.toStdString());
    // The four bytes of "tpl " leave 27 for the key. A longer key would be cut at 31 bytes, and
    // the name comparison would fail though the recipe is right.
    const std::string name = "tpl " + key.toStdString();
    const auto back = fxFromShareCode(fxShareCode(r, name));
    QVERIFY(back);
    QCOMPARE(back->first, name);
    QCOMPARE(back->second, r);
}

void TestFxShare::findsTheCodeInPastedText_data()
{
    const std::string code = fxShareCode(fxTemplate("calm"), "Calm");
    const std::string payload = code.substr(6);
    // Puts sep after every seventh payload character and once more at the end. Seven is no
    // multiple of four, so the breaks fall inside Base64 groups, and the reader has to join the
    // pieces before it decodes them.
    auto broken = [&](const std::string& sep) {
        std::string s = "RVFX1.";
        for (std::size_t i = 0; i < payload.size(); i += 7)
            s += payload.substr(i, 7) + sep;
        return s;
    };
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");
    QTest::newRow("plain") << QByteArray::fromStdString(code) << true;
    QTest::newRow("broken over lines") << QByteArray::fromStdString(broken("\n")) << true;
    QTest::newRow("broken over CRLF lines") << QByteArray::fromStdString(broken("\r\n")) << true;
    QTest::newRow("spaces and tabs") << QByteArray::fromStdString(broken(" \t\v\f")) << true;
    QTest::newRow("no-break and wide spaces")
        << QByteArray::fromStdString(broken("\u00a0\u2003\u3000\u202f\u1680")) << true;
    QTest::newRow("line separators and BOM") << QByteArray::fromStdString(broken("\u2028\u2029\ufeff")) << true;
    // White space has to be ignored in the prefix as well, not only between payload characters.
    QTest::newRow("space inside the prefix") << QByteArray::fromStdString("RV FX1." + payload) << true;
    // Here the separator counts as a foreign character. If the payload ends at the first one,
    // seven characters are left, far too few for the whole stream, so nothing is read.
    QTest::newRow("NEL is not white space") << QByteArray::fromStdString(broken("\u0085")) << false;
    QTest::newRow("zero-width space is not white space") << QByteArray::fromStdString(broken("\u200b")) << false;
    // The exclamation mark ends the payload. Since blanks are ignored, a plain word straight after
    // the code would be taken for more of it.
    QTest::newRow("words before, punctuation after")
        << QByteArray::fromStdString("Try my effect: " + code + "! Enjoy.") << true;
    QTest::newRow("lower-case prefix") << QByteArray::fromStdString("rvfx1." + payload) << false;
    // No payload character follows the first prefix, so the search goes on to the next one.
    QTest::newRow("a bare prefix, then a code") << QByteArray::fromStdString("RVFX1.! " + code) << true;
    // Without its blanks the text starts "RVFX1.andRVFX1.", which gives the first prefix the
    // payload "andRVFX1", eight legal characters up to the dot. That unpacks to nothing, and the
    // good code behind it is not tried.
    QTest::newRow("the first prefix with payload characters wins")
        << QByteArray::fromStdString("RVFX1. and " + code) << false;
    QTest::newRow("no code") << QByteArray("just words") << false;
    QTest::newRow("invalid UTF-8 around") << QByteArray::fromStdString("\xff\xfe" + code + "\xc3") << true;
}

void TestFxShare::findsTheCodeInPastedText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    // The view is built from pointer and length, so the reader gets the row's exact bytes,
    // including those that are not UTF-8.
    const auto got = fxFromShareCode(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    QCOMPARE(bool(got), reads);
    if (got) {
        QCOMPARE(got->first, std::string("Calm"));
        QCOMPARE(got->second, fxTemplate("calm"));
    }
    // The QString overload has to agree with the byte one. For the row with invalid UTF-8,
    // fromUtf8 puts replacement characters around the code, and it must still be found.
    QCOMPARE(bool(fxFromShareCode(QString::fromUtf8(text))), reads);
}

void TestFxShare::refusals_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Outcome>("expected");
    auto row = [](const char* name, const std::string& text, Outcome o) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << o;
    };
    const std::string good = codeOfRecipe(std::string(R"({"layers":[)") + kLayer + "]}");
    row("a good code", good, Outcome::Read);
    // A Base64 character carries 6 bits. Five characters make one group of four and one left over,
    // which is too little for another byte.
    row("payload length 1 more than a multiple of 4", "RVFX1.AAAAA", Outcome::None);
    row("not Base64 of zlib", "RVFX1.SGVsbG8gd29ybGQ", Outcome::None);
    // Six characters less take at least four bytes off the stream, so its closing checksum is
    // gone.
    row("truncated stream", good.substr(0, good.size() - 6), Outcome::None);
    // A layer without a type would answer Newer. None shows that the bytes behind the stream are
    // refused before the JSON inside is judged.
    row("bytes after the stream", codeOfBytes(zlibPack(R"({"recipe":{"layers":[{}]}})") + "junk"), Outcome::None);
    // Dropping two bytes removes the zlib header and leaves bare deflate data.
    row("raw deflate without zlib header", codeOfBytes(zlibPack("{}").substr(2)), Outcome::None);
    // The byte 0xFF does not occur in UTF-8. The recipe beside the name is a good one, so only
    // that byte can cause the refusal.
    row("not UTF-8", codeOf("{\"name\":\"\xff\",\"recipe\":{\"layers\":[{\"type\":\"fill\"}]}}"), Outcome::None);
    row("not JSON", codeOf("{\"recipe\":"), Outcome::None);
    row("not an object", codeOf(R"([{"recipe":{"layers":[{}]}}])"), Outcome::None);
    row("recipe not an object", codeOf(R"({"recipe":"fill"})"), Outcome::None);
    row("no recipe", codeOf(R"({"name":"x"})"), Outcome::None);
    row("no layers", codeOfRecipe(R"({"palette":[]})"), Outcome::None);
    row("layers null", codeOfRecipe(R"({"layers":null})"), Outcome::None);
    row("0 layers", codeOfRecipe(R"({"layers":[]})"), Outcome::None);
    // The limit of four layers is tested from both sides: five are refused here, four read in the
    // next row.
    row("5 layers",
        codeOfRecipe(R"({"layers":[{"type":"fill"},{"type":"fill"},{"type":"fill"},{"type":"fill"},{"type":"fill"}]})"),
        Outcome::None);
    row("4 layers", codeOfRecipe(R"({"layers":[{"type":"fill"},{"type":"fill"},{"type":"fill"},{"type":"fill"}]})"),
        Outcome::Read);
    row("9 palette colours",
        codeOfRecipe(R"({"palette":["#1","#2","#3","#4","#5","#6","#7","#8","#9"],"layers":[{"type":"fill"}]})"),
        Outcome::None);
    // Entries such as "#1" are no full colours and still read. What the reader refuses in a
    // palette is a ninth entry or one that is not text.
    row("8 palette colours",
        codeOfRecipe(R"({"palette":["#1","#2","#3","#4","#5","#6","#7","#8"],"layers":[{"type":"fill"}]})"),
        Outcome::Read);
    // Sparkle and fire count together, and a type used twice counts twice: this row has three
    // stateful layers, one more than allowed.
    row("3 stateful layers", codeOfRecipe(R"({"layers":[{"type":"sparkle"},{"type":"fire"},{"type":"sparkle"}]})"),
        Outcome::None);
    row("2 stateful layers", codeOfRecipe(R"({"layers":[{"type":"sparkle"},{"type":"fire"}]})"), Outcome::Read);
    // A name the reader does not know is taken as the work of a newer version, so it answers Newer
    // instead of calling the code damaged. A missing or null type is treated alike.
    row("unknown type", codeOfRecipe(R"({"layers":[{"type":"fill"},{"type":"plasma"}]})"), Outcome::Newer);
    row("missing type", codeOfRecipe(R"({"layers":[{"color":"#ff0000"}]})"), Outcome::Newer);
    row("null type", codeOfRecipe(R"({"layers":[{"type":null}]})"), Outcome::Newer);
    row("unknown blend", codeOfRecipe(R"({"layers":[{"type":"fill","blend":"screen"}]})"), Outcome::Newer);
    // A null blend counts as one that was left out, unlike a null type.
    row("null blend", codeOfRecipe(R"({"layers":[{"type":"fill","blend":null}]})"), Outcome::Read);
    // Nine colours alone would give None. The unknown blend wins, so unknown names are looked for
    // before the limits are applied.
    row("newer even beyond the limits",
        codeOfRecipe(
            R"({"palette":["#1","#2","#3","#4","#5","#6","#7","#8","#9"],"layers":[{"type":"wave","blend":"burn"}]})"),
        Outcome::Newer);
    // Layers are judged in order and the first fault decides. The bare text "fill" comes before
    // the unknown type here and gives None; the next row swaps the two and gives Newer.
    row("a damaged layer before an unknown one", codeOfRecipe(R"({"layers":["fill",{"type":"plasma"}]})"),
        Outcome::None);
    row("an unknown layer before a damaged one", codeOfRecipe(R"({"layers":[{"type":"plasma"},"fill"]})"),
        Outcome::Newer);
    // A value of the wrong kind refuses the whole code, while a number out of range is only
    // clamped, as clamps() checks.
    row("wrong kind of value", codeOfRecipe(R"({"layers":[{"type":"fill","speed":"fast"}]})"), Outcome::None);
    row("palette item not text", codeOfRecipe(R"({"palette":[16711680],"layers":[{"type":"fill"}]})"), Outcome::None);
    row("name not text", codeOfRecipe(R"({"layers":[{"type":"fill"}]})", "7"), Outcome::None);
    // Only the writer is tied to level 9. The reader takes a stream packed at another level.
    row("zlib at level 1", codeOf(R"({"name":"x","recipe":{"layers":[{"type":"fill"}]}})", 1), Outcome::Read);
    // A palette layer that picks entries from an empty palette would
    // divide by zero when drawn; gradients of no colour draw white.
    row("blocks from an empty palette", codeOfRecipe(R"({"layers":[{"type":"blocks","color":"palette"}]})"),
        Outcome::None);
    row("comet from an empty palette", codeOfRecipe(R"({"layers":[{"type":"comet","color":"palette"}]})"),
        Outcome::None);
    // A layer that is switched off is held to the same rule as one that is on.
    row("sparkle from an empty palette, off",
        codeOfRecipe(R"({"palette":[],"layers":[{"type":"sparkle","color":"palette","on":false}]})"), Outcome::None);
    row("fill from an empty palette", codeOfRecipe(R"({"layers":[{"type":"fill","color":"palette"}]})"), Outcome::Read);
    row("blocks from a palette of one",
        codeOfRecipe(R"({"palette":["#ff0000"],"layers":[{"type":"blocks","color":"palette"}]})"), Outcome::Read);
}

void TestFxShare::refusals()
{
    QFETCH(QByteArray, text);
    QFETCH(Outcome, expected);
    QCOMPARE(outcome(std::string_view(text.constData(), static_cast<std::size_t>(text.size()))), expected);
}

// Numbers out of range are pulled to the nearest limit instead of refused: speed to -100 or 100,
// size to 1 or 100, and amount, fade and opacity to 0 or 100.
void TestFxShare::clamps()
{
    const auto got = fxFromShareCode(
        codeOfRecipe(R"({"layers":[{"type":"fill","size":0,"speed":250,"opacity":-5,"range":[100,40]},)"
                     R"({"type":"wave","size":101,"speed":-250,"amount":-1,"fade":101,"opacity":101,"range":[-5,-10]},)"
                     R"({"type":"comet","amount":100.9,"range":[30,30]}]})"));
    QVERIFY(got);
    const FxLayer& a = got->second.layers[0];
    QCOMPARE(a.size, std::int64_t(1));
    QCOMPARE(a.speed, std::int64_t(100));
    QCOMPARE(a.opacity, std::int64_t(0));
    // The start of a range stops at 99 and the end is at least one above it. So [100,40] becomes
    // 99 to 100, [-5,-10] becomes 0 to 1, and the empty [30,30] becomes 30 to 31. No range that is
    // read is empty.
    QCOMPARE(a.from, std::int64_t(99));
    QCOMPARE(a.to, std::int64_t(100));
    const FxLayer& b = got->second.layers[1];
    QCOMPARE(b.size, std::int64_t(100));
    QCOMPARE(b.speed, std::int64_t(-100));
    QCOMPARE(b.amount, std::int64_t(0));
    QCOMPARE(b.fade, std::int64_t(100));
    QCOMPARE(b.opacity, std::int64_t(100));
    QCOMPARE(b.from, std::int64_t(0));
    QCOMPARE(b.to, std::int64_t(1));
    const FxLayer& c = got->second.layers[2];
    QCOMPARE(c.amount, std::int64_t(100));
    QCOMPARE(c.from, std::int64_t(30));
    QCOMPARE(c.to, std::int64_t(31));
}

void TestFxShare::names_data()
{
    QTest::addColumn<QString>("nameJson");
    QTest::addColumn<QString>("expected");
    // Names are cut to 31 bytes of UTF-8, not to 31 characters, and only between whole characters.
    QTest::newRow("40 ASCII letters") << QString("\"%1\"").arg(QString(40, 'a')) << QString(31, 'a');
    QTest::newRow("31 ASCII letters") << QString("\"%1\"").arg(QString(31, 'b')) << QString(31, 'b');
    // Each of these characters takes 3 bytes. Ten make 30, and an eleventh would reach 33, so one
    // byte stays unused.
    QTest::newRow("12 Chinese characters")
        << QString("\"%1\"").arg(QString(12, QChar(0x706F))) << QString(10, QChar(0x706F));
    // 30 letters and a two-byte character make 32 bytes, so the last character goes as a whole.
    QTest::newRow("a two-byte character at the edge") << QString("\"%1é\"").arg(QString(30, 'c')) << QString(30, 'c');
    // 28 letters and a four-byte emoji make 32 bytes, one too many, so neither emoji is kept.
    QTest::newRow("emoji are not split") << QString::fromUtf8("\"abcdefghijklmnopqrstuvwxyz12🎆🎆\"")
                                         << QString::fromUtf8("abcdefghijklmnopqrstuvwxyz12");
    // In a raw string the backslashes reach the code as they are, so it is the JSON reader that
    // has to resolve the escapes.
    QTest::newRow("escaped text") << R"("\u00e9t\u00e9")" << QString::fromUtf8("été");
    QTest::newRow("null") << "null"
                          << "";
}

void TestFxShare::names()
{
    QFETCH(QString, nameJson);
    QFETCH(QString, expected);
    const auto got = fxFromShareCode(codeOfRecipe(R"({"layers":[{"type":"fill"}]})", nameJson.toStdString()));
    QVERIFY(got);
    QCOMPARE(QString::fromStdString(got->first), expected);
    // size() of a std::string counts bytes, which is the unit of the limit.
    QVERIFY(got->first.size() <= 31);
}

// Here the name key is missing altogether; the null row of names() covers a name that is present
// but null. Both give an empty name.
void TestFxShare::codeWithoutName()
{
    const auto got = fxFromShareCode(codeOf(R"({"recipe":{"layers":[{"type":"noise"}]}})"));
    QVERIFY(got);
    QCOMPARE(got->first, std::string());
}

void TestFxShare::decompressionBombIsRefused()
{
    // Megabytes of blanks around a valid object: legal JSON, tiny code.
    const std::string inner = R"({"name":"bomb","recipe":{"layers":[{"type":"fill"}]}})";
    const std::string bomb = std::string(8 << 20, ' ') + inner;
    const std::string code = codeOf(bomb);
    // Makes sure the refusal below comes from the unpacked size. A code beyond the text limit
    // would be refused before it was unpacked and prove nothing.
    QVERIFY(code.size() < kFxShareMaxText);
    QCOMPARE(outcome(code), Outcome::None);
    // Just under the cap still reads.
    const std::string big = std::string(kFxShareMaxInflated - inner.size(), ' ') + inner;
    // big unpacks to exactly kFxShareMaxInflated bytes and reads. One blank more in the next line
    // is one byte too many.
    QCOMPARE(outcome(codeOf(big)), Outcome::Read);
    QCOMPARE(outcome(codeOf(big + " ")), Outcome::None);
}

void TestFxShare::overlongTextIsRefused()
{
    const std::string code = fxShareCode(fxTemplate("reading"), "R");
    // Fills the text up to exactly kFxShareMaxText. The padding is white space, which the reader
    // skips, so the extra blank below shows that the limit counts the raw text. The code must not
    // be longer than the limit, or the unsigned subtraction wraps.
    const std::string padding(kFxShareMaxText - code.size(), '\n');
    QCOMPARE(outcome(padding + code), Outcome::Read);
    QCOMPARE(outcome(padding + " " + code), Outcome::None);
}

void TestFxShare::readRecipesRender()
{
    // Whatever the reader lets through renders within the strip.
    const auto got = fxFromShareCode(codeOfRecipe(
        R"({"palette":["#ff0000"],"layers":[{"type":"blocks","color":"palette","size":-3,"fade":900,"range":[-20,500]},)"
        R"({"type":"sparkle","color":"palette","fade":1000,"amount":1000}]})"));
    QVERIFY(got);
    // By now the reader has pulled size -3 to 1, fade 900 to 100 and the range to 0 to 100. Twenty
    // frames let the sparkle layer work on the state its earlier frames left.
    FxEngine e(got->second, 17);
    for (int f = 0; f < 20; ++f)
        e.render({1, 2, 3}, 100);
    // Three bytes for each of the 17 LEDs make 51.
    QCOMPARE(e.out().size(), std::size_t(51));
}

QTEST_GUILESS_MAIN(TestFxShare)
#include "tst_fx_share.moc"
