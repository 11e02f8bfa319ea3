// The 2D renderer's frames against hashes made by an independent reference
// implementation (fx2d_reference.py): the ten modes on a 16 × 16 matrix,
// rings [24, 16, 8, 1] and a 32 × 8 matrix over 300 frames, and cases for
// changing and negative speeds, panels, unequal spacing, texts and a
// fireworks run in which every particle slot is busy at a launch.

#include "app/effects/fx2d.h"
#include "tests/support/source_files.h"
#include "wall_test_support.h"

#include <QCryptographicHash>
#include <QMap>

using namespace lumavex;

namespace {

} // namespace

class TestFx2dGolden : public QObject {
    Q_OBJECT

    QMap<QString, QByteArray> m_expected;
    std::optional<Json> m_cases;

private slots:
    void initTestCase()
    {
        m_expected = test::readGoldenHashes(QStringLiteral("tests/effects/fx2d_golden.txt"));
        QVERIFY2(!m_expected.isEmpty(), "tests/effects/fx2d_golden.txt is missing or empty");
        m_cases = json::parse(test::readSourceFile(QStringLiteral("tests/effects/fx2d_cases.json")));
        QVERIFY2(m_cases && m_cases->is_array(), "tests/effects/fx2d_cases.json is missing or not a list");
        QCOMPARE(qsizetype(m_cases->size()), m_expected.size());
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
        const WallCoords coords = fx2dCoords(WallLayout::fromJson(c["layout"]), c["pixels"].get<std::int64_t>());
        const int mode = fx2dMode(c["mode"].get<std::string>());
        QVERIFY(mode >= 0);
        const std::vector<std::int64_t> speeds = c.value("speed", std::vector<std::int64_t>{50});
        const auto rgb = std::stoul(c.value("color", std::string("ff8000")), nullptr, 16);
        const FxRgb colour{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb)};
        const std::string text = c.value("text", std::string());
        const int frames = c.value("frames", 300);

        Fx2d fx(mode, coords);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int f = 0; f < frames; ++f) {
            fx.render(colour, speeds[static_cast<std::size_t>(f) % speeds.size()], text);
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(fx.out().data()),
                                        static_cast<qsizetype>(fx.out().size())));
        }
        QCOMPARE(hash.result().toHex(),
                 m_expected.value("case:" + QString::fromStdString(c["name"].get<std::string>())));
    }
};

QTEST_GUILESS_MAIN(TestFx2dGolden)
#include "tst_fx2d_golden.moc"
