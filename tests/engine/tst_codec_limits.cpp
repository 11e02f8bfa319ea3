// Forged counts in a channel message: the decoder refuses them without
// first making room for what they declare. The test counts what a decode
// asks operator new for.

#include "engine/codec.h"
#include "tests/support/counted_new.h"

#include <QTest>

using namespace lumavex::engine;

namespace {

constexpr int kList = 0x07;

void putU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Lists nested as deep as the decoder takes them, each declaring `count`
// elements (0: as many as the bytes after it), padded to `size` bytes with
// a byte that is no value's type.
QByteArray nestedLists(std::uint32_t count, qsizetype size)
{
    QByteArray out;
    for (int level = 0; level < kMaxDepth; ++level) {
        out.append(static_cast<char>(kList));
        const qsizetype left = size - out.size() - 4;
        putU32(out, count ? count : static_cast<std::uint32_t>(left));
    }
    out.append(size - out.size(), static_cast<char>(0x7f));
    return out;
}

} // namespace

class TestCodecLimits : public QObject {
    Q_OBJECT
private slots:
    void forgedCountsAreRefusedWithoutReserving_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("2^31 elements at every level") << nestedLists(0x80000000u, 256 * 1024);
        QTest::newRow("as many elements as bytes are left, at every level") << nestedLists(0, 256 * 1024);
        QTest::newRow("a list of 2^32 - 1 in a short message") << nestedLists(0xffffffffu, 64);
    }
    void forgedCountsAreRefusedWithoutReserving()
    {
        QFETCH(QByteArray, message);
        QString error;
        lumavex::test::counted_new::start();
        const auto value = decodeValue(message, &error);
        lumavex::test::counted_new::stop();
        const std::size_t requested = lumavex::test::counted_new::total();
        QVERIFY(!value);
        QVERIFY(!error.isEmpty());
        // A few lists' worth of room, the error text and its arguments:
        // far from the message's size times its depth.
        QVERIFY2(requested < 2 * 1024 * 1024, qPrintable(QString::number(requested) + " bytes asked for"));
    }
};

QTEST_GUILESS_MAIN(TestCodecLimits)
#include "tst_codec_limits.moc"
