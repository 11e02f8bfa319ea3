// The parts of LAN discovery that need no network: the query's bytes, which
// datagrams count as a controller, the remembered hosts, and a search on a
// machine whose interfaces cannot be listed. The searches and the listener
// on real links are in tst_lan_scan_netns.

#include "app/core/lan_scan.h"
#include "tests/support/netns.h"
#include "tests/support/task.h"

#include <QTest>

using namespace lumavex;

namespace {

QList<QNetworkAddressEntry> linkOf(const QString& text)
{
    QList<QNetworkAddressEntry> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        QNetworkAddressEntry entry;
        const QStringList ipAndPrefix = part.split(u'/');
        entry.setIp(QHostAddress(ipAndPrefix[0]));
        // A part without a slash keeps Qt's default prefix length of -1, which means unknown. The
        // row "link without a known prefix" depends on that.
        if (ipAndPrefix.size() > 1)
            entry.setPrefixLength(ipAndPrefix[1].toInt());
        out.append(entry);
    }
    return out;
}

// Both ends are included: hostRange(10, 19) gives ten addresses.
QStringList hostRange(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("10.0.0.%1").arg(i);
    return out;
}

} // namespace

// The two data-driven tests change one input from row to row and compare the answer with the row's
// last column. Only the last test replaces the interface lister.
class TestLanScan : public QObject {
    Q_OBJECT
private slots:
    // The lister is set outside this object and outlives a test, so it is put back even when a
    // check has ended the test early.
    void cleanup() { mdns::setInterfaceLister({}); }

    void queryIsTheFortyThreeBytes()
    {
        // Twelve header bytes, then each label behind its length byte (15, 5 and 6 bytes), the
        // zero that ends the name and four closing bytes: 12 + 15 + 5 + 6 + 1 + 4 = 43.
        const QByteArray expected = QByteArray::fromHex("0000"
                                                        "0000"
                                                        "0001"
                                                        "0000"
                                                        "0000"
                                                        "0000"
                                                        "0e"
                                                        "5f726176656e6c756d652d6c6564" // _ravenlume-led
                                                        "04"
                                                        "5f746370" // _tcp
                                                        "05"
                                                        "6c6f63616c" // local
                                                        "00"
                                                        "000c"
                                                        "8001");
        // Checks the literal itself, so a slip in the hex shows here and not as a difference in
        // the query.
        QCOMPARE(expected.size(), 43);
        QCOMPARE(mdns::query(), expected);
        QCOMPARE(mdns::marker(), QByteArray("_ravenlume-led"));
        // Empty pieces (a trailing or doubled dot) are not written.
        QCOMPARE(mdns::query("_ravenlume-led._tcp.local."), expected);
        // An empty label would be a zero length byte, and in DNS that byte ends the name before
        // "_tcp".
        QCOMPARE(mdns::query("_ravenlume-led.._tcp.local"), expected);
    }

    void matcher_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");

        // The rows cut this one response to length or change its sender or link, so a refusal can
        // be traced to that change.
        const QByteArray own = test::fakeResponse("_ravenlume-led._tcp.local", "Lamp");
        const QString lan = QStringLiteral("10.200.0.1/24");
        const QString peer = QStringLiteral("10.200.0.2");

        QTest::newRow("response on the link") << own << peer << lan << true;
        // One byte short of the 12-byte DNS header.
        QTest::newRow("too short: 11 bytes") << own.left(11) << peer << lan << false;
        QTest::newRow("a header alone") << own.left(12) << peer << lan << false;
        // The query carries the marker and this sender is on the link, so neither of those checks
        // can refuse it. What differs is the response bit in the third byte: clear here, set in
        // the accepted bare-header row below.
        QTest::newRow("our own query looped back") << mdns::query() << QStringLiteral("10.200.0.1") << lan << false;
        QTest::newRow("another host's query") << mdns::query() << peer << lan << false;
        QTest::newRow("response without the marker")
            << test::fakeResponse("_http._tcp.local", "Printer") << peer << lan << false;
        QTest::newRow("ESPHome-only response")
            << test::fakeResponse("_esphomelib._tcp.local", "kitchen") << peer << lan << false;
        // DNS names ignore case, but the marker is compared byte for byte.
        QTest::newRow("marker in capitals is another run of bytes")
            << test::fakeResponse("_RAVENLUME-LED._tcp.local", "Lamp") << peer << lan << false;
        // Header, length byte and 13 of the marker's 14 characters. The next row has one byte more
        // and is accepted, which fixes the end of the search.
        QTest::newRow("marker cut off at the end") << own.left(12 + 1 + 13) << peer << lan << false;
        QTest::newRow("marker as the last bytes") << own.left(12 + 1 + 14) << peer << lan << true;
        // The header announces no records at all, and the marker has no length byte before it; the
        // response bit and the marker are enough.
        QTest::newRow("no record is parsed: marker after a bare header")
            << QByteArray::fromHex("000080000000000000000000") + QByteArray("garbage_ravenlume-led") << peer << lan
            << true;
        QTest::newRow("off-link sender") << own << QStringLiteral("10.201.0.2") << lan << false;
        QTest::newRow("sender on the internet") << own << QStringLiteral("203.0.113.9") << lan << false;
        QTest::newRow("sender in the link's second subnet")
            << own << QStringLiteral("192.168.5.7") << QStringLiteral("10.200.0.1/24,192.168.5.1/24") << true;
        QTest::newRow("sender beside a /32 address") << own << peer << QStringLiteral("10.200.0.1/32") << false;
        QTest::newRow("link without a known prefix") << own << peer << QStringLiteral("10.200.0.1") << false;
        QTest::newRow("IPv6 sender") << own << QStringLiteral("fe80::1") << lan << false;
    }

    void matcher()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, sender);
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QCOMPARE(mdns::accepts(datagram, mdns::marker(), QHostAddress(sender), linkOf(link)), accepted);
    }

    void rememberedHosts_data()
    {
        QTest::addColumn<QStringList>("old");
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("online in text order") << QStringList{} << QStringList{"192.168.1.9", "192.168.1.10", "10.0.0.2"}
                                              << QStringList{"10.0.0.2", "192.168.1.10", "192.168.1.9"};
        QTest::newRow("online listed twice appears once")
            << QStringList{} << QStringList{"10.0.0.5", "10.0.0.3", "10.0.0.5"} << QStringList{"10.0.0.3", "10.0.0.5"};
        QTest::newRow("old ones follow in their order, without the online ones")
            << QStringList{"10.0.0.9", "10.0.0.1", "10.0.0.4"} << QStringList{"10.0.0.4", "10.0.0.2"}
            << QStringList{"10.0.0.2", "10.0.0.4", "10.0.0.9", "10.0.0.1"};

        // 10.0.0.1 .. 10.0.0.40 in text order: 1, 10..19, 2, 20..29, 3, 30..39, 4, 40, 5 ..
        QStringList online40 = hostRange(1, 40);
        // Reversed so that the expected order can only come from sorting.
        std::reverse(online40.begin(), online40.end());
        const QStringList first32 = QStringList{"10.0.0.1"} + hostRange(10, 19) + QStringList{"10.0.0.2"}
            + hostRange(20, 29) + QStringList{"10.0.0.3"} + hostRange(30, 38);
        QTest::newRow("40 online: the first 32 in text order, old ones dropped")
            << QStringList{"192.168.9.9"} << online40 << first32;

        const QStringList old40 = hostRange(101, 140);
        QTest::newRow("old ones cut to fill 32")
            << old40 << QStringList{"10.0.0.7", "10.0.0.6"} << QStringList{"10.0.0.6", "10.0.0.7"} + old40.mid(0, 30);
    }

    void rememberedHosts()
    {
        QFETCH(QStringList, old);
        QFETCH(QStringList, online);
        QFETCH(QStringList, expected);
        // The qualifier is needed because this test method has the same name and would hide the
        // function.
        QCOMPARE(lumavex::rememberedHosts(old, online), expected);
    }

    void findWithoutInterfaceListingAnswersAtOnce()
    {
        // An empty optional says that the listing failed.
        mdns::setInterfaceLister([] { return std::nullopt; });
        int found = 0;
        auto task = mdnsFind([&](const QString&) { ++found; });
        // Nothing is bound or sent, and nothing is waited for.
        QVERIFY(task.isReady());
        // The task is moved away here, so its readiness had to be asked before.
        QCOMPARE(test::run(std::move(task)), QSet<QString>());
        QCOMPARE(found, 0);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLanScan)
#include "tst_lan_scan.moc"
