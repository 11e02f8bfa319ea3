// The colour a tile shows for a light's hue: a hue the controller reports
// below 0 or beyond the scale goes round the colour circle like any other.

#include "app/home/home_screen.h"

#include <QTest>

using namespace lumavex;

class TestHomeTileHue : public QObject {
    Q_OBJECT

private slots:
    void hueGoesRound_data()
    {
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("same"); // a hue within 0..253 of the same colour
        QTest::newRow("just below 0") << -10 << 244;
        QTest::newRow("a whole turn below") << -254 << 0;
        QTest::newRow("a whole turn") << 254 << 0;
        QTest::newRow("beyond a turn") << 300 << 46;
    }
    void hueGoesRound()
    {
        QFETCH(int, hue);
        QFETCH(int, same);
        const auto colour = [](int h) {
            Device d(QStringLiteral("10.0.0.2"));
            d.type = QStringLiteral("rgb");
            d.mode = QStringLiteral("hs");
            d.hue = h;
            d.sat = 254;
            return DeviceListPageState::_lightColor(d);
        };
        const QColor got = colour(hue);
        QVERIFY(got.isValid());
        QCOMPARE(got.name(), colour(same).name());
    }
};

QTEST_MAIN(TestHomeTileHue)
#include "tst_home_tile_hue.moc"
