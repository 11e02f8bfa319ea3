/*
 * Sends LED frames through RealtimeSender to a UDP socket on loopback and checks the datagrams
 * that arrive: how a frame is split, what the headers hold and which hosts are refused. One
 * Receiver holds the port for the whole run and is emptied before each case, since a late packet
 * would be counted in the next. A sender has to finish open() before send(); the cases wait for it
 * with QCoro::waitFor, being plain functions that cannot await. Send failures arrive as
 * SocketError, which sendError() turns into text to compare.
 */
#include "app/sync/realtime_sender.h"

#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

using namespace lumavex;

namespace {

struct Packet {
    QByteArray bytes;
    // Compared with the sender's local port to show that all runs of a frame leave from one
    // socket.
    quint16 fromPort = 0;
};

// A controller's realtime port on loopback.
class Receiver {
public:
    bool bind() { return socket.bind(QHostAddress::LocalHost, RealtimeSender::port); }

    // Everything that arrives within the wait; stops early once `expected` came.
    QList<Packet> take(int expected, int waitMs = 1000)
    {
        QList<Packet> out;
        QElapsedTimer t;
        t.start();
        // Ends at whichever comes first, the expected count or the time limit, so a lost packet
        // gives a short list and not a hang.
        while (out.size() < expected && t.elapsed() < waitMs) {
            // Queued datagrams are looked for first and cost no wait; the 50 ms slices let the
            // loop check the total time again.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(50))
                continue;
            // Takes whatever is queued, even beyond the expected count, so surplus packets show up
            // in the size.
            while (socket.hasPendingDatagrams()) {
                QByteArray d(socket.pendingDatagramSize(), '\0');
                QHostAddress from;
                quint16 port = 0;
                socket.readDatagram(d.data(), d.size(), &from, &port);
                out.append({d, port});
            }
        }
        return out;
    }

    void drain()
    {
        // Reading into no buffer discards the whole datagram, as UDP drops what does not fit.
        while (socket.hasPendingDatagrams())
            socket.readDatagram(nullptr, 0);
    }

    QUdpSocket socket;
};

QByteArray leds(int count)
{
    QByteArray rgb(3 * count, '\0');
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern so that a run cut at the
    // wrong offset shows. Byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the cast.
    for (int i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>(i * 7 + i / 251);
    return rgb;
}

QString sendError(RealtimeSender& sender, const QByteArray& rgb)
{
    // An empty result means that send() did not throw. Other exception types pass through and fail
    // the case.
    try {
        sender.send(rgb);
    } catch (const SocketError& e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestRealtimeSender : public QObject {
    Q_OBJECT
private:
    Receiver rx;

private slots:
    void initTestCase()
    {
        // A skip here skips the whole test class, since no case can receive without the port.
        if (!rx.bind())
            QSKIP("127.0.0.1:21324 is taken by another program on this machine");
    }

    void init() { rx.drain(); } // nothing left over from the last case

    void packets_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("starts"); // empty: one DRGB packet
        // A frame without LEDs still sends one packet, the two header bytes alone.
        QTest::newRow("empty frame") << 0 << QList<int>{};
        QTest::newRow("one LED") << 1 << QList<int>{};
        QTest::newRow("490 LEDs fill one DRGB packet") << 490 << QList<int>{};
        // DNRGB spends two more header bytes on the start index, so a run holds 489 LEDs, not 490.
        // 491 LEDs therefore split into 489 and 2, and 1500 into three full runs and 33.
        QTest::newRow("491 LEDs") << 491 << QList<int>{0, 489};
        QTest::newRow("978 LEDs, two full runs") << 978 << QList<int>{0, 489};
        QTest::newRow("979 LEDs") << 979 << QList<int>{0, 489, 978};
        QTest::newRow("1500 LEDs") << 1500 << QList<int>{0, 489, 978, 1467};
    }
    void packets()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, starts);
        RealtimeSender sender("127.0.0.1");
        QCoro::waitFor(sender.open());
        QVERIFY(sender.localPort() != 0);
        const QByteArray rgb = leds(count);
        sender.send(rgb);

        const int expected = starts.isEmpty() ? 1 : starts.size();
        // Asking for one packet too many makes the wait run its full 300 ms, so an unwanted extra
        // packet is caught.
        const QList<Packet> got = rx.take(expected + 1, 300);
        QCOMPARE(got.size(), expected);
        for (const Packet& p : got)
            QCOMPARE(p.fromPort, sender.localPort());

        if (starts.isEmpty()) {
            const QByteArray& p = got[0].bytes;
            QCOMPARE(p.size(), 2 + 3 * count);
            QCOMPARE(int(p[0]), 2); // DRGB
            QCOMPARE(int(p[1]), 2); // back to normal 2 s after the last packet
            QCOMPARE(p.mid(2), rgb);
            return;
        }
        for (int i = 0; i < starts.size(); ++i) {
            const QByteArray& p = got[i].bytes;
            const int start = starts[i];
            // The last run takes what is left: for 1500 LEDs from 1467, min(1500, 1956) - 1467 =
            // 33, a packet of 103 bytes.
            const int n = std::min(count, start + 489) - start;
            QCOMPARE(p.size(), 4 + 3 * n);
            QCOMPARE(int(p[0]), 4); // DNRGB
            QCOMPARE(int(p[1]), 2);
            // The start index is sent high byte first: 1467 is 0x05BB, so 5 and then 0xBB, which
            // needs the unsigned cast to compare as 187.
            QCOMPARE(int(static_cast<unsigned char>(p[2])), start >> 8);
            QCOMPARE(int(static_cast<unsigned char>(p[3])), start & 0xFF);
            QCOMPARE(p.mid(4), rgb.mid(3 * start, 3 * n));
        }
    }

    void fullDrgbPacketIs1472Bytes()
    {
        RealtimeSender sender("127.0.0.1");
        QCoro::waitFor(sender.open());
        sender.send(leds(490));
        const QList<Packet> got = rx.take(1);
        QCOMPARE(got.size(), 1);
        // 2 + 3 * 490 bytes is also the largest UDP payload over IPv4 in a 1500-byte Ethernet
        // frame, after 20 bytes of IP and 8 of UDP header; a larger one would be fragmented.
        QCOMPARE(got[0].bytes.size(), 1472);
    }

    void secondRunOf491StartsAtLed489()
    {
        RealtimeSender sender("127.0.0.1");
        QCoro::waitFor(sender.open());
        sender.send(leds(491));
        const QList<Packet> got = rx.take(2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].bytes.size(), 1471);
        QCOMPARE(got[1].bytes.size(), 4 + 6);
        // 489 is 0x01E9, the smallest split where both index bytes are non-zero.
        QCOMPARE(int(static_cast<unsigned char>(got[1].bytes[2])), 0x01);
        QCOMPARE(int(static_cast<unsigned char>(got[1].bytes[3])), 0xE9);
    }

    void trailingBytesOfAPartLedAreNotSent()
    {
        RealtimeSender sender("127.0.0.1");
        QCoro::waitFor(sender.open());
        // Eight bytes hold two whole LEDs; the remaining two must not lengthen the packet.
        sender.send(leds(2) + "\x01\x02");
        const QList<Packet> got = rx.take(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].bytes, QByteArray("\x02\x02", 2) + leds(2));
    }

    void sendBeforeOpenOrAfterClose()
    {
        RealtimeSender sender("127.0.0.1");
        // Before open() and after close() the sender reports the same error, and neither attempt
        // may put a packet on the wire.
        QCOMPARE(sendError(sender, leds(3)), QString("no socket"));
        QCoro::waitFor(sender.open());
        sender.close();
        QCOMPARE(sendError(sender, leds(3)), QString("no socket"));
        QCOMPARE(rx.take(1, 200).size(), 0);
    }

    void hostMustBeANumericIpv4Address_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("name") << "localhost";
        QTest::newRow("short form") << "127.1";
        QTest::newRow("IPv6") << "::1";
        QTest::newRow("part above 255") << "127.0.0.256";
        QTest::newRow("five parts") << "127.0.0.1.1";
        QTest::newRow("surrounding space") << " 127.0.0.1";
        QTest::newRow("empty") << "";
    }
    void hostMustBeANumericIpv4Address()
    {
        QFETCH(QString, host);
        QVERIFY(!parseIpv4(host));
        RealtimeSender sender(host);
        // Opening with a bad host must still complete; the error belongs to send().
        QCoro::waitFor(sender.open());
        // The failure is not remembered: every frame tries and fails again,
        // in both packet forms.
        const QString first = sendError(sender, leds(10));
        QVERIFY(first.contains(host));
        QCOMPARE(sendError(sender, leds(10)), first);
        // 600 LEDs exceed one DRGB packet and so take the split path, which must fail with the
        // same text.
        QCOMPARE(sendError(sender, leds(600)), first);
        QCOMPARE(rx.take(1, 200).size(), 0);
    }

    // A controller added with its web port: the datagrams go to its address
    // on their own port.
    void hostWithAPortSendsToItsAddress_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        QTest::newRow("address and port") << "127.0.0.1:8080"
                                          << "127.0.0.1";
        QTest::newRow("no port") << "127.0.0.1"
                                 << "127.0.0.1";
        // Only a colon followed by a number is cut off; otherwise the text stays whole and then
        // fails to parse as an address.
        QTest::newRow("colon without a port") << "127.0.0.1:"
                                              << "127.0.0.1:";
        QTest::newRow("port that is not a number") << "127.0.0.1:http"
                                                   << "127.0.0.1:http";
        // The ending ":1" looks like a port, yet the address must not be cut there.
        QTest::newRow("IPv6") << "::1"
                              << "::1";
        QTest::newRow("name and port") << "desk.local:80"
                                       << "desk.local";
    }
    void hostWithAPortSendsToItsAddress()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        QCOMPARE(addressOf(host), address);
        // Rows that do not yield an IPv4 address check the split alone, as there is nowhere to
        // send.
        if (!parseIpv4(address))
            return;
        // The sender gets the host with its web port, so a packet reaching this receiver proves
        // that port was not used for the datagrams.
        RealtimeSender sender(host);
        QCoro::waitFor(sender.open());
        sender.send(leds(3));
        const QList<Packet> got = rx.take(2, 300);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].bytes.mid(2), leds(3));
    }

    void numericHostsParse_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<quint32>("value");
        QTest::newRow("loopback") << "127.0.0.1" << quint32(0x7F000001);
        // The first part is the highest byte: 192, 168, 1, 42 are C0, A8, 01, 2A.
        QTest::newRow("LAN") << "192.168.1.42" << quint32(0xC0A8012A);
        QTest::newRow("all zeros") << "0.0.0.0" << quint32(0);
        QTest::newRow("edges") << "255.255.255.255" << quint32(0xFFFFFFFF);
    }
    void numericHostsParse()
    {
        QFETCH(QString, host);
        QFETCH(quint32, value);
        const auto a = parseIpv4(host);
        QVERIFY(a);
        QCOMPARE(a->toIPv4Address(), value);
    }
};

// Needs no display, but the application object it creates provides the event loop that
// QCoro::waitFor relies on.
QTEST_GUILESS_MAIN(TestRealtimeSender)
#include "tst_realtime_sender.moc"
