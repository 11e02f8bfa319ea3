/*
 * Checks the 44-byte volume and spectrum packet that AudioSyncSender builds and sends over UDP.
 * The tests go two ways: some pass a hand-set or fed MusicAnalyser to the packet builder and
 * inspect the bytes, others open a sender and read what reaches two loopback receivers. Those
 * receivers share one port and stay bound for the whole run, so stale datagrams must be drained
 * before each test. A sender carries a smoothed volume and a frame number from one send to the
 * next, which is why each test creates its own.
 */
#include "app/sync/music_analyser.h"
#include "app/sync/music_audio_sync.h"
#include "app/sync/realtime_sender.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <qcoro/qcorotask.h>

#include <bit>
#include <cstring>
#include <numbers>

using namespace lumavex;

namespace {

// A UDP endpoint read by polling, so no slot or running event loop is needed to collect packets.
class Receiver {
public:
    // Binds one specific address rather than any address, which lets two receivers hold the same
    // port at once.
    bool bind(const QHostAddress& at) { return socket.bind(at, AudioSyncSender::port); }

    // Returns at the expected count or at the deadline. The result can be shorter on timeout, or
    // longer, because the inner loop empties the whole queue. Asking for one more than should
    // arrive therefore exposes a surplus packet, at the price of the full wait.
    QList<QByteArray> take(int expected, int waitMs = 1000)
    {
        QList<QByteArray> out;
        QElapsedTimer t;
        t.start();
        while (out.size() < expected && t.elapsed() < waitMs) {
            // Waiting in slices of 20 ms gets the deadline checked again; a slice without data is
            // normal.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(20))
                continue;
            while (socket.hasPendingDatagrams()) {
                // Sized from the waiting datagram, since readDatagram drops whatever does not fit.
                QByteArray d(socket.pendingDatagramSize(), '\0');
                socket.readDatagram(d.data(), d.size());
                out.append(d);
            }
        }
        return out;
    }

    void drain()
    {
        // Reading zero bytes still removes the whole datagram from the queue.
        while (socket.hasPendingDatagrams())
            socket.readDatagram(nullptr, 0);
    }

    QUdpSocket socket;
};

// Assembles a little-endian float whatever the host's byte order: 00 00 FF 42 becomes 0x42FF0000,
// which is 127.5. The cast to unsigned char matters where char is signed, as FF would otherwise
// spread ones into the higher bits.
float f32At(const QByteArray& p, int at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(static_cast<unsigned char>(p[at + i])) << (8 * i);
    return std::bit_cast<float>(bits);
}

int u8At(const QByteArray& p, int at)
{
    return static_cast<unsigned char>(p[at]);
}

// An analyser whose outputs are set by hand.
MusicAnalyser analysis(double level, bool beat, double peakMag, double peakHz)
{
    MusicAnalyser a;
    a.level = level;
    a.beat = beat;
    a.peakMag = peakMag;
    a.peakHz = peakHz;
    // Each band gets its own value, so swapped bands show up: scaled to a byte, band i becomes 17
    // * i, from 0 to 255.
    for (int i = 0; i < MusicAnalyser::bandCount; ++i)
        a.bandsFloor[i] = i / 15.0;
    return a;
}

// Turns a SocketError into its text; a null string means the send went through. Other exceptions
// pass on and fail the test.
QString sendError(AudioSyncSender& s, const MusicAnalyser& a)
{
    try {
        s.send(a);
    } catch (const SocketError& e) {
        return e.text();
    }
    return {};
}

} // namespace

class TestAudioSync : public QObject {
    Q_OBJECT
private:
    Receiver rx1;
    Receiver rx2;

private slots:
    void initTestCase()
    {
        // A skip here, in initTestCase, skips every test of the class.
        if (!rx1.bind(QHostAddress("127.0.0.1")) || !rx2.bind(QHostAddress("127.0.0.2")))
            QSKIP("port 11988 on 127.0.0.1 or 127.0.0.2 is taken by another program on this machine");
    }

    void init()
    {
        rx1.drain();
        rx2.drain();
    }

    void packetLayoutFieldByField()
    {
        // 12.5 and 990.52734375 are exact in a 32-bit float, so narrowing from double loses
        // nothing.
        MusicAnalyser a = analysis(0.5, true, 12.5, 990.52734375);
        a.bandsFloor[0] = -0.2; // clamped to 0
        a.bandsFloor[1] = 1.7; // clamped to 1
        a.bandsFloor[2] = 0.5 / 255; // half a step rounds away from zero
        const QByteArray p = AudioSyncSender::packet(a, 300, 0.25);
        QCOMPARE(p.size(), 44);
        // The explicit length is needed because the text contains NUL bytes; without it the array
        // would end after "00002".
        QCOMPARE(p.left(8), QByteArray("00002\0\0\0", 8));
        QCOMPARE(f32At(p, 8), 127.5f);
        QCOMPARE(f32At(p, 12), 63.75f);
        QCOMPARE(u8At(p, 16), 1);
        // Only the low byte of the frame number is sent: 300 becomes 44.
        QCOMPARE(u8At(p, 17), 300 & 0xFF);
        QCOMPARE(u8At(p, 18), 0);
        QCOMPARE(u8At(p, 19), 255);
        QCOMPARE(u8At(p, 20), 1);
        for (int i = 3; i < 16; ++i)
            QCOMPARE(u8At(p, 18 + i), int(std::round(i / 15.0 * 255)));
        QCOMPARE(u8At(p, 34), 0);
        QCOMPARE(u8At(p, 35), 0);
        QCOMPARE(f32At(p, 36), 12.5f);
        QCOMPARE(f32At(p, 40), 990.52734375f);
    }

    // Cross-checks the layout with a reader outside this program, so a mistake shared by the
    // packet builder and the helpers above cannot hide. Packets go in as hex, one per line, and
    // come back as one JSON object per line in the same order.
    void pythonStructReadsTheSameFields()
    {
        const QString python = qEnvironmentVariable("LUMAVEX_PYTHON", "python3");
        const QString script = qEnvironmentVariable("LUMAVEX_SOURCE_DIR") + "/tests/sync/audio_sync_decode.py";
        QList<QByteArray> packets;
        // Covers middling values, all zeros with the highest frame byte, and full level with a
        // frame number that wraps to 0.
        packets << AudioSyncSender::packet(analysis(0.5, true, 12.5, 990.52734375), 7, 0.25)
                << AudioSyncSender::packet(analysis(0, false, 0, 0), 255, 0.0)
                << AudioSyncSender::packet(analysis(1, false, 301.75, 43.06640625), 256, 0.725375);
        QByteArray input;
        for (const QByteArray& p : packets)
            input += p.toHex() + '\n';

        QProcess py;
        py.start(python, {script});
        if (!py.waitForStarted(5000))
            QSKIP("no Python 3 interpreter to run the independent reader");
        py.write(input);
        // Signals end of input; a reader that reads until then would otherwise hang until the
        // timeout.
        py.closeWriteChannel();
        QVERIFY(py.waitForFinished(20000));
        QCOMPARE(py.exitCode(), 0);
        // Trimming removes the last newline, which would add an empty entry to the split.
        const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), packets.size());

        for (int n = 0; n < packets.size(); ++n) {
            const QByteArray& p = packets[n];
            const QJsonObject o = QJsonDocument::fromJson(lines[n]).object();
            QCOMPARE(o["header"].toString(), QString("303030303200"));
            QCOMPARE(o["reserved"].toString(), QString("0000"));
            // JSON carries doubles, so the value is narrowed back to float before comparing.
            QCOMPARE(float(o["raw"].toDouble()), f32At(p, 8));
            QCOMPARE(float(o["smooth"].toDouble()), f32At(p, 12));
            QCOMPARE(o["peak"].toInt(), u8At(p, 16));
            QCOMPARE(o["frame"].toInt(), u8At(p, 17));
            const QJsonArray bins = o["bins"].toArray();
            QCOMPARE(bins.size(), 16);
            for (int i = 0; i < 16; ++i)
                QCOMPARE(bins[i].toInt(), u8At(p, 18 + i));
            QCOMPARE(o["zero_crossings"].toInt(), 0);
            QCOMPARE(float(o["magnitude"].toDouble()), f32At(p, 36));
            QCOMPARE(float(o["frequency"].toDouble()), f32At(p, 40));
        }
        // The values themselves, as Python read them.
        const QJsonObject third = QJsonDocument::fromJson(lines[2]).object();
        QCOMPARE(third["raw"].toDouble(), 255.0);
        QCOMPARE(third["frame"].toInt(), 0);
        QCOMPARE(third["magnitude"].toDouble(), 301.75);
    }

    void smoothedVolumeRisesTowardTheLevel()
    {
        AudioSyncSender s({"127.0.0.1"});
        QCoro::waitFor(s.open());
        const MusicAnalyser loud = analysis(1, false, 0, 0);
        for (int i = 0; i < 3; ++i)
            s.send(loud);
        const QList<QByteArray> got = rx1.take(3);
        QCOMPARE(got.size(), 3);
        // Each step keeps 0.65 of the old value and adds 0.35 of the level, starting from 0: 0.35,
        // 0.5775, 0.725375, each times 255.
        const float expected[] = {89.25f, 147.2625f, 184.970625f};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(got[i].size(), 44);
            QCOMPARE(f32At(got[i], 8), 255.0f);
            QCOMPARE(f32At(got[i], 12), expected[i]);
            QCOMPARE(u8At(got[i], 17), i);
        }
    }

    void silentChunk()
    {
        AudioSyncSender s({"127.0.0.1"});
        QCoro::waitFor(s.open());
        // A clock fixed at zero keeps the result independent of how fast the machine runs.
        MusicAnalyser a([] { return std::chrono::nanoseconds(0); });
        QByteArray tone(2048, '\0');
        // Exactly 23 periods fit the 1024 samples, so the tone has no break at the block's edge.
        // Samples are stored low byte first: 12000 (0x2EE0) becomes E0 2E.
        for (int i = 0; i < 1024; ++i) {
            const auto v =
                static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * 23 * i / 1024)));
            tone[2 * i] = static_cast<char>(v & 0xFF);
            tone[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
        }
        a.feed(tone);
        s.send(a);
        // Must be read between the two sends, since each send moves the smoothed value.
        const double before = s.smooth;
        a.feed(QByteArray(2048, '\0'));
        s.send(a);
        QCOMPARE(s.smooth, before * 0.65);

        const QList<QByteArray> got = rx1.take(2);
        QCOMPARE(got.size(), 2);
        QVERIFY(f32At(got[0], 8) > 0);
        QVERIFY(f32At(got[0], 36) > 0);
        const QByteArray& p = got[1];
        QCOMPARE(f32At(p, 8), 0.0f);
        QCOMPARE(f32At(p, 12), float(before * 0.65 * 255));
        QCOMPARE(u8At(p, 16), 0);
        QCOMPARE(u8At(p, 17), 1); // the counter still advances
        QCOMPARE(p.mid(18, 16), QByteArray(16, '\0'));
        QCOMPARE(f32At(p, 36), 0.0f);
        QCOMPARE(f32At(p, 40), 0.0f);
    }

    void frameCounterWrapsAt256()
    {
        AudioSyncSender s({"127.0.0.1"});
        QCoro::waitFor(s.open());
        const MusicAnalyser a = analysis(0.3, false, 1, 100);
        // Read as they come, as a controller would: a burst of 257 can
        // overflow the receive buffer.
        QList<QByteArray> got;
        for (int i = 0; i < 257; ++i) {
            s.send(a);
            got += rx1.take(1);
        }
        QCOMPARE(got.size(), 257);
        for (int i = 0; i < 257; ++i)
            QCOMPARE(u8At(got[i], 17), i & 0xFF);
        QCOMPARE(u8At(got[255], 17), 255);
        QCOMPARE(u8At(got[256], 17), 0);
    }

    void oneBeatFlagPerBeatChunk()
    {
        AudioSyncSender s({"127.0.0.1"});
        QCoro::waitFor(s.open());
        s.send(analysis(0.8, true, 1, 100));
        // The flag must follow the chunk being sent and not linger from the one before.
        s.send(analysis(0.8, false, 1, 100));
        const QList<QByteArray> got = rx1.take(2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(u8At(got[0], 16), 1);
        QCOMPARE(u8At(got[1], 16), 0);
    }

    void eachControllerOncePerChunk()
    {
        // Two lights of one controller, and a second controller.
        AudioSyncSender s({"127.0.0.1", "127.0.0.2", "127.0.0.1"});
        QCOMPARE(s.hosts, QStringList({"127.0.0.1", "127.0.0.2"}));
        QCoro::waitFor(s.open());
        s.send(analysis(0.5, false, 1, 100));
        s.send(analysis(0.5, false, 1, 100));
        // Three are requested where two are due, so a duplicate for the repeated host would be
        // caught.
        const QList<QByteArray> first = rx1.take(3, 300);
        const QList<QByteArray> second = rx2.take(3, 300);
        QCOMPARE(first.size(), 2);
        QCOMPARE(second.size(), 2);
        // Equal bytes mean that smoothing and the frame number advance once per chunk, not once
        // per host.
        QCOMPARE(first, second);

        // A controller added with its web port is the same controller.
        AudioSyncSender ported({"127.0.0.1:8080", "127.0.0.1", "127.0.0.2:80"});
        QCoro::waitFor(ported.open());
        ported.send(analysis(0.5, false, 1, 100));
        QCOMPARE(rx1.take(2, 300).size(), 1);
        QCOMPARE(rx2.take(2, 300).size(), 1);
    }

    void failures()
    {
        const MusicAnalyser a = analysis(0.5, false, 1, 100);
        {
            AudioSyncSender s({"127.0.0.1"});
            QCOMPARE(sendError(s, a), QString("no socket"));
            QCoro::waitFor(s.open());
            s.close();
            QCOMPARE(sendError(s, a), QString("no socket"));
        }
        {
            // One host that is a name: nobody gets the packet, on every chunk.
            AudioSyncSender s({"127.0.0.1", "wled-kitchen.local"});
            // Opening succeeds even with a host name in the list; the error comes from each send.
            QCoro::waitFor(s.open());
            const QString first = sendError(s, a);
            QVERIFY(first.contains("wled-kitchen.local"));
            QCOMPARE(sendError(s, a), first);
        }
        {
            AudioSyncSender s({});
            QCoro::waitFor(s.open());
            QCOMPARE(sendError(s, a), QString("send returned 0"));
        }
        QCOMPARE(rx1.take(1, 200).size(), 0);
    }
};

// Provides an event loop without a GUI, which waitFor needs to run the coroutines.
QTEST_GUILESS_MAIN(TestAudioSync)
#include "tst_music_audio_sync.moc"
