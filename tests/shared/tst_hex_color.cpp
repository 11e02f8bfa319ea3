// Colour text to colour and back.

#include "app/shared/hex_color.h"

#include <QTest>

using namespace lumavex;

// Checks hexColor() and colorHex() separately on chosen values, then against each other over a
// range of colours. Text that cannot be read gives opaque white, not an error.
class TestHexColor : public QObject {
    Q_OBJECT
private slots:
    void hexColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rgb");
        QTest::newRow("with #") << "#ff8000"
                                << "#ff8000";
        QTest::newRow("without #") << "ff8000"
                                   << "#ff8000";
        QTest::newRow("upper case") << "#FF8000"
                                    << "#ff8000";
        QTest::newRow("empty") << ""
                               << "#ffffff";
        QTest::newRow("# alone") << "#"
                                 << "#ffffff";
        QTest::newRow("not hex") << "#zz0000"
                                 << "#ffffff";
        // Fewer than six digits are read as a plain number, so "12" is 0x000012: only blue is set,
        // and no digit is doubled.
        QTest::newRow("short") << "#12"
                               << "#000012";
        // Only the low 24 bits count: 0x1ff8000 loses its leading 1 and leaves ff8000.
        QTest::newRow("higher bits ignored") << "#1ff8000"
                                             << "#ff8000";
        QTest::newRow("first # only") << "ab#cdef"
                                      << "#abcdef";
        QTest::newRow("second # does not read") << "##ff8000"
                                                << "#ffffff";
        QTest::newRow("sign does not read") << "#-10"
                                            << "#ffffff";
        QTest::newRow("space does not read") << "# ff8000"
                                             << "#ffffff";
        // 19 digits are 76 bits, more than a 64-bit integer holds, yet the last six still decide
        // the colour.
        QTest::newRow("very long") << "#123456789abcdef0123"
                                   << "#ef0123";
    }
    void hexColor()
    {
        QFETCH(QString, text);
        QFETCH(QString, rgb);
        const QColor c = lumavex::hexColor(text);
        QCOMPARE(c.name(), rgb);
        // name() leaves the alpha out, so it needs its own check.
        QCOMPARE(c.alpha(), 255);
        QCOMPARE(lumavex::hexColor(text.toStdString()), c);
        QCOMPARE(lumavex::hexColor(std::optional<std::string>(text.toStdString())), c);
    }

    void absentTextIsWhite()
    {
        QCOMPARE(lumavex::hexColor(std::optional<std::string>()), QColor(255, 255, 255));
        // The cast gives the null a character pointer type, so it is passed as absent text.
        QCOMPARE(lumavex::hexColor(static_cast<const char*>(nullptr)), QColor(255, 255, 255));
    }

    void colorHex()
    {
        // Half green is 127.5 of 255 and must come out as 80, not 7f.
        QCOMPARE(lumavex::colorHex(QColor::fromRgbF(1.0f, 0.5f, 0.0f)), std::string("#ff8000"));
        QCOMPARE(lumavex::colorHex(Qt::white), std::string("#ffffff"));
        QCOMPARE(lumavex::colorHex(Qt::black), std::string("#000000"));
        QCOMPARE(lumavex::colorHex(QColor(10, 200, 30, 7)), std::string("#0ac81e")); // opacity is not written
        QCOMPARE(lumavex::colorHex(QColor::fromHsv(0, 255, 255)), std::string("#ff0000"));
    }

    void everyByteRoundTrips()
    {
        // Each channel passes through all 256 values; blue does too, since 7 is odd. For v = 100
        // the text is "#649bBC", mixing both letter cases, and must come back as "#649bbc".
        for (int v = 0; v < 256; ++v) {
            // Exactly enough for "#", six digits and the terminator; every argument stays within 0
            // to 255, so none needs a third digit.
            char text[8];
            std::snprintf(text, sizeof text, "#%02X%02x%02X", v, 255 - v, (v * 7) & 255);
            std::string lower = text;
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            QCOMPARE(lumavex::colorHex(lumavex::hexColor(text)), lower);
        }
    }
};

QTEST_GUILESS_MAIN(TestHexColor)
#include "tst_hex_color.moc"
