// The renderer's frames against hashes made by an independent reference
// renderer (fx_reference.py): every template, and cases that reach the
// colour modes, blends and paths the templates leave out.

#include "app/effects/fx_engine.h"
#include "tests/support/source_files.h"

#include <QCryptographicHash>
#include <QMap>
#include <QTest>

using namespace lumavex;

namespace {

// Returns one SHA-256 over the output bytes of all frames in order, so one differing byte in one
// frame changes the result, though not which frame it was. dts is cycled and must not be empty:
// {25, 40} gives frames 0, 1, 2 the steps 25, 40, 25.
QByteArray runHash(const FxRecipe& recipe, int leds, FxRgb colour, int frames, const std::vector<int>& dts,
                   int thenAt = -1, const FxRecipe* then = nullptr)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FxEngine engine(recipe, leds);
    for (int f = 0; f < frames; ++f) {
        // The running engine takes the new recipe before frame thenAt is rendered, so that frame
        // is the first to show it. The default of -1 matches no frame.
        if (then && f == thenAt)
            engine.update(*then);
        engine.render(colour, dts[static_cast<std::size_t>(f) % dts.size()]);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(engine.out().data()),
                                    static_cast<qsizetype>(engine.out().size())));
    }
    return hash.result().toHex();
}

} // namespace

class TestFxGolden : public QObject {
    Q_OBJECT

    QMap<QString, QByteArray> m_expected;
    // Filled by initTestCase, which QtTest runs before the data functions; cases_data dereferences
    // it without a check of its own.
    std::optional<Json> m_cases;

private slots:
    void initTestCase()
    {
        m_expected = test::readGoldenHashes(QStringLiteral("tests/effects/fx_golden.txt"));
        QVERIFY2(!m_expected.isEmpty(), "tests/effects/fx_golden.txt is missing or empty");
        m_cases = json::parse(test::readSourceFile(QStringLiteral("tests/effects/fx_cases.json")));
        QVERIFY2(m_cases && m_cases->is_array(), "tests/effects/fx_cases.json is missing or not a list");
    }

    void templates_data()
    {
        QTest::addColumn<QString>("key");
        for (std::string_view key : fxTemplateKeys())
            QTest::newRow(std::string(key).c_str())
                << QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    }
    void templates()
    {
        QFETCH(QString, key);
        // 200 frames of 25 ms cover five seconds of animation on 60 LEDs.
        const QByteArray got = runHash(fxTemplate(key.toStdString()), 60, {255, 128, 0}, 200, {25});
        // A key without a stored hash yields an empty array, so a new template fails here until
        // its hash is added.
        QCOMPARE(got, m_expected.value("template:" + key));
    }

    void cases_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < m_cases->size(); ++i)
            QTest::newRow((*m_cases)[i].value("name", std::string("?")).c_str()) << static_cast<int>(i);
    }
    void cases()
    {
        QFETCH(int, index);
        const Json& c = (*m_cases)[static_cast<std::size_t>(index)];
        const FxRecipe recipe = FxRecipe::fromJson(c["recipe"]);
        // Cases store the colour without "#". The default ff8000 is 255, 128, 0, the same orange
        // the templates use.
        const auto colour = FxEngine::_hex("#" + c.value("color", std::string("ff8000")));
        std::vector<int> dts = c.value("dt", std::vector<int>{25});
        std::optional<FxRecipe> then;
        int thenAt = -1;
        if (c.contains("then")) {
            then = FxRecipe::fromJson(c["then"]["recipe"]);
            thenAt = c["then"]["at"].get<int>();
        }
        // The pointer refers to the local optional, which outlives the call.
        const QByteArray got = runHash(recipe, c.value("leds", 60),
                                       {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                        static_cast<std::uint8_t>(colour.b)},
                                       c.value("frames", 200), dts, thenAt, then ? &*then : nullptr);
        QCOMPARE(got, m_expected.value("case:" + QString::fromStdString(c["name"].get<std::string>())));
    }
};

QTEST_GUILESS_MAIN(TestFxGolden)
#include "tst_fx_golden.moc"
