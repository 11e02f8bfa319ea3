// The portable sound session on a scripted loopback stream and a driven
// clock: sample conversion and clamping, the downmix, splitting the input
// anywhere giving the same bytes, silence for gaps (capped after a stall),
// silent packets, the device check and a session that cannot start.

#include "host/sound_session.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <deque>

using namespace lumavex;
using os::MixFormat;
using os::MixKind;

namespace {

struct Collect final : os::SoundSink {
    bool go = true;
    QByteArray bytes; // every block, joined
    int blocks = 0;
    bool running() const override { return go; }
    void deliver(QByteArray block) override
    {
        QCOMPARE(block.size(), kPcmBlockBytes);
        bytes += block;
        ++blocks;
    }
    std::int16_t sample(int i) const
    {
        return static_cast<std::int16_t>(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    }
};

// Each wait lets 10 ms pass on the driven clock (or what `advance` says),
// then hands out what the script holds for that poll.
struct ScriptedStream final : os::LoopbackStream {
    MixFormat format{MixKind::Float32, 2, 48000};
    bool opens = true;
    std::int64_t clock = 0;
    std::deque<std::int64_t> advances; // nanoseconds per wait, 10 ms once empty
    std::deque<std::vector<std::uint8_t>> packets; // one per poll; empty: none
    std::deque<std::size_t> silent; // silent frames per poll
    QString device = QStringLiteral("sink-a");
    int waits = 0;
    int stopAfter = -1;
    Collect* sink = nullptr;
    std::vector<std::uint8_t> current;
    bool closed = false;
    int pendingSilent = 0;
    bool pendingData = false;

    bool open(MixFormat& f, QString& id, const os::SoundSink&) override
    {
        f = format;
        id = device;
        return opens;
    }
    void close() override { closed = true; }
    void wait(std::chrono::milliseconds) override
    {
        ++waits;
        if (waits == stopAfter)
            sink->go = false;
        std::int64_t step = 10'000'000;
        if (!advances.empty()) {
            step = advances.front();
            advances.pop_front();
        }
        clock += step;
        pendingData = false;
        if (!packets.empty()) {
            current = std::move(packets.front());
            packets.pop_front();
            pendingData = !current.empty();
        }
        pendingSilent = 0;
        if (!silent.empty()) {
            pendingSilent = static_cast<int>(silent.front());
            silent.pop_front();
        }
    }
    Read next(Packet& p) override
    {
        if (pendingData) {
            pendingData = false;
            const std::size_t frameBytes = std::size_t(4) * format.channels;
            p = {current.data(), current.size() / frameBytes};
            return Read::Packet;
        }
        if (pendingSilent > 0) {
            p = {nullptr, static_cast<std::size_t>(pendingSilent)};
            pendingSilent = 0;
            return Read::Packet;
        }
        return Read::Empty;
    }
    void release() override {}
    std::optional<QString> defaultDeviceId() override { return device; }
};

std::vector<std::uint8_t> floatFrames(const std::vector<float>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

} // namespace

class TestSoundSession : public QObject {
    Q_OBJECT

private slots:
    // One sample through the whole road at 44100 Hz (the resampler passes it
    // on one sample late).
    void conversion_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<int>("pcm");
        auto f = [](float v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        QTest::newRow("float +1") << int(MixKind::Float32) << f(1.0f) << 32767;
        QTest::newRow("float -1") << int(MixKind::Float32) << f(-1.0f) << -32767;
        QTest::newRow("float 0.5") << int(MixKind::Float32) << f(0.5f) << 16384;
        QTest::newRow("float 3 clamped") << int(MixKind::Float32) << f(3.0f) << 32767;
        QTest::newRow("float -3 clamped") << int(MixKind::Float32) << f(-3.0f) << -32767;
        QTest::newRow("int16 -32768") << int(MixKind::Int16) << QByteArray("\x00\x80", 2) << -32767;
        QTest::newRow("int16 16384") << int(MixKind::Int16) << QByteArray("\x00\x40", 2) << 16384;
        QTest::newRow("int24 00 00 80") << int(MixKind::Int24) << QByteArray("\x00\x00\x80", 3) << -32767;
        QTest::newRow("int24 00 00 40") << int(MixKind::Int24) << QByteArray("\x00\x00\x40", 3) << 16384;
        QTest::newRow("int32 min") << int(MixKind::Int32) << QByteArray("\x00\x00\x00\x80", 4) << -32767;
        QTest::newRow("int32 max") << int(MixKind::Int32) << QByteArray("\xff\xff\xff\x7f", 4) << 32767;
    }
    void conversion()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, sample);
        QFETCH(int, pcm);
        const MixFormat format{MixKind(kind), 1, kPcmRate};
        std::vector<float> mono;
        downmix(reinterpret_cast<const std::uint8_t*>(sample.constData()), 1, format, mono);
        if (QByteArray(QTest::currentDataTag()) == "int24 00 00 80")
            QCOMPARE(mono[0], -1.0f);
        Collect sink;
        PcmResampler r(kPcmRate, sink);
        std::vector<float> one(1024, mono[0]);
        r.Resample(one.data(), one.size());
        r.Resample(one.data(), 1);
        QCOMPARE(sink.blocks, 1);
        QCOMPARE(int(sink.sample(0)), pcm);
        QCOMPARE(int(sink.sample(1023)), pcm);
    }

    void downmixAverages()
    {
        const std::int16_t frames[] = {1000, 3000, -32768, 0};
        std::vector<float> mono;
        downmix(reinterpret_cast<const std::uint8_t*>(frames), 2, {MixKind::Int16, 2, 44100}, mono);
        QCOMPARE(mono.size(), std::size_t(2));
        QCOMPARE(mono[0], 2000.0f / 32768.0f);
        QCOMPARE(mono[1], -0.5f);
    }

    // The same input in pieces of any size gives the same bytes, at a rate
    // whose step is not a whole number.
    void splitDoesNotMatter()
    {
        std::vector<float> input(20000);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = float(std::sin(double(i) * 0.0123) * 0.9);
        Collect whole;
        PcmResampler a(48000, whole);
        a.Resample(input.data(), input.size());
        QVERIFY(whole.blocks >= 17);

        for (const std::size_t piece :
             {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(480), std::size_t(1023), std::size_t(4096)}) {
            Collect split;
            PcmResampler b(48000, split);
            for (std::size_t at = 0; at < input.size(); at += piece)
                b.Resample(input.data() + at, std::min(piece, input.size() - at));
            QCOMPARE(split.bytes, whole.bytes);
        }
        // About 441 output samples per 480 input frames.
        QCOMPARE(whole.blocks, int(std::floor(19999.0 * 44100 / 48000 + 1)) / 1024);
    }

    // Nothing arrives: after 40 ms the gap is filled, so blocks keep coming at
    // the real-time rate; a 10-minute stall adds no more than the queue holds.
    void gapFill()
    {
        Collect sink;
        ScriptedStream stream;
        stream.sink = &sink;
        stream.stopAfter = 100; // one second of polls
        QVERIFY(runLoopbackSession(stream, sink, [&] { return stream.clock; }));
        QVERIFY(stream.closed);
        // 0.99 s of silence at 44100 Hz: 42 full blocks.
        QVERIFY2(sink.blocks >= 41 && sink.blocks <= 43, qPrintable(QString::number(sink.blocks)));
        QCOMPARE(sink.bytes, QByteArray(sink.bytes.size(), '\0'));

        Collect stalled;
        ScriptedStream s2;
        s2.sink = &stalled;
        s2.advances = {10'000'000, 600'000'000'000};
        s2.stopAfter = 2;
        QVERIFY(runLoopbackSession(s2, stalled, [&] { return s2.clock; }));
        QVERIFY2(stalled.blocks >= 19 && stalled.blocks <= 21, qPrintable(QString::number(stalled.blocks)));
    }

    // Data and silent packets follow one another without a seam; while data
    // comes, no gap silence is added.
    void packetsAndSilence()
    {
        Collect sink;
        ScriptedStream stream;
        stream.format = {MixKind::Float32, 1, kPcmRate};
        stream.sink = &sink;
        for (int i = 0; i < 10; ++i)
            stream.packets.push_back(floatFrames(std::vector<float>(441, 0.5f)));
        stream.packets.push_back({});
        stream.silent = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 441};
        for (int i = 0; i < 5; ++i)
            stream.packets.push_back(floatFrames(std::vector<float>(441, 0.5f)));
        stream.stopAfter = 16;
        QVERIFY(runLoopbackSession(stream, sink, [&] { return stream.clock; }));
        QCOMPARE(sink.blocks, 6); // 16 × 441 = 7056 samples, one held back
        QCOMPARE(int(sink.sample(0)), 16384);
        QCOMPARE(int(sink.sample(4409)), 16384);
        QCOMPARE(int(sink.sample(4410)), 0);
        QCOMPARE(int(sink.sample(4850)), 0);
        QCOMPARE(int(sink.sample(4851)), 16384);
    }

    // Another default device ends the session at the next check (2 s).
    void followsTheDefaultDevice()
    {
        Collect sink;
        ScriptedStream stream;
        stream.sink = &sink;
        int polls = 0;
        // The default changes after the session has opened.
        auto clock = [&] {
            if (++polls == 5)
                stream.device = QStringLiteral("sink-b");
            return stream.clock;
        };
        QVERIFY(runLoopbackSession(stream, sink, clock));
        QVERIFY(sink.go);
        QVERIFY(stream.clock > 2'000'000'000);
        QVERIFY(stream.clock <= 2'020'000'000);
    }

    void cannotStart()
    {
        Collect sink;
        ScriptedStream stream;
        stream.sink = &sink;
        stream.opens = false;
        QVERIFY(!runLoopbackSession(stream, sink, [&] { return stream.clock; }));
        QVERIFY(stream.closed);
        ScriptedStream slow;
        slow.format = {MixKind::Int16, 2, 7999};
        slow.sink = &sink;
        QVERIFY(!runLoopbackSession(slow, sink, [&] { return slow.clock; }));
        ScriptedStream none;
        none.format = {MixKind::Int16, 0, 44100};
        none.sink = &sink;
        QVERIFY(!runLoopbackSession(none, sink, [&] { return none.clock; }));
    }
};

QTEST_GUILESS_MAIN(TestSoundSession)
#include "tst_sound_session.moc"
