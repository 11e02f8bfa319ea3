// Forged counts in a channel message: the decoder refuses them without
// first making room for what they declare. Every operator new of this
// program goes through here, so the test sees what a decode asks for.

#include "engine/codec.h"

#include <QTest>

#include <cstdlib>
#include <new>

using namespace lumavex::engine;

namespace {
bool g_counting = false;
std::size_t g_requested = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting)
        g_requested += size;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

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
        g_requested = 0;
        g_counting = true;
        const auto value = decodeValue(message, &error);
        g_counting = false;
        QVERIFY(!value);
        QVERIFY(!error.isEmpty());
        // A few lists' worth of room, the error text and its arguments:
        // far from the message's size times its depth.
        QVERIFY2(g_requested < 2 * 1024 * 1024, qPrintable(QString::number(g_requested) + " bytes asked for"));
    }
};

QTEST_GUILESS_MAIN(TestCodecLimits)
#include "tst_codec_limits.moc"
