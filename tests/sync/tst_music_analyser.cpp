/*
 * Feeds made-up sound to the music analyser in blocks of 1024 samples at 44100 Hz and checks the
 * level, bands, peak and beats it holds afterwards. Samples are built as plain ints, packed into
 * bytes by pcm and passed to feed, which updates public fields in place. Peaks and the bass
 * average carry over between blocks, so the order of blocks matters and separate cases use
 * separate analysers. Time comes from a clock given at construction, and the beat tests set it
 * before they feed a block. The last test compares the results with a numpy script run as another
 * process.
 */
#include "app/sync/music_analyser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace lumavex;
using namespace std::chrono_literals;

namespace {

constexpr double kPi = std::numbers::pi;

// Samples as a PCM block: signed 16-bit little-endian.
QByteArray pcm(const std::vector<int>& samples)
{
    QByteArray out(2 * qsizetype(samples.size()), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        // Clamping comes first, since mixed tones can exceed 16 bits: 40000 becomes 32767 instead
        // of wrapping to −25536. The unsigned copy then splits cleanly into bytes: −451 is 0xFE3D,
        // stored as 3D FE.
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(samples[i], -32768, 32767)));
        out[2 * i] = static_cast<char>(u & 0xFF);
        out[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return out;
}

// A sine of `amplitude` (full scale 1) at `hz`, from sample `from` on.
std::vector<int> sine(double hz, double amplitude, int n = 1024, long from = 0)
{
    // Scaling by 32767 keeps a full-scale sine within 16 bits on both sides. Passing 1024 × block
    // as `from` lets consecutive blocks join without a jump in phase.
    std::vector<int> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = static_cast<int>(std::lround(amplitude * 32767 * std::sin(2 * kPi * hz * double(from + i) / 44100)));
    return s;
}

// The second list has to be at least as long as the first. Sums may leave the 16-bit range here;
// pcm clamps them later.
std::vector<int> mix(std::vector<int> a, const std::vector<int>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// The block's time: a clock that the test moves by hand.
struct ManualClock {
    std::chrono::nanoseconds now{0};
    // The function reads `now` through this object at each call, so a test can move the time after
    // the analyser is built. The clock has to stay in place and outlive the analyser, hence it is
    // declared first in the tests.
    MusicAnalyser::Clock fn()
    {
        return [this] { return now; };
    }
};

// A clock that never moves, for checks without beats.
MusicAnalyser::Clock stillClock()
{
    return [] { return std::chrono::nanoseconds(0); };
}

// Counts from block 0 instead of adding up durations, so the rounding does not build up.
// Multiplying before dividing keeps the nanoseconds: block 1 starts at 23219954 ns.
std::chrono::nanoseconds blockTime(long block)
{
    return std::chrono::nanoseconds(block * 1024LL * 1'000'000'000LL / 44100);
}

// Relative for numbers above 1 and absolute below: at 200 the default allows 2e-7, near 0 it
// allows 1e-9. Without the 1.0 two values that are almost zero could hardly ever agree.
bool close(double a, double b, double rel = 1e-9)
{
    return std::abs(a - b) <= rel * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

// A kick drum: a 60 Hz thump of 50 ms that dies away fast, on a quiet
// 2 kHz tone that keeps every block from reading as silence. Long enough that
// some block sees it away from the window's faded edges, wherever it falls.
class KickTrack {
public:
    explicit KickTrack(std::vector<double> kicksMs) : m_kicks(std::move(kicksMs)) {}
    // Depends on the block number alone, because the samples are computed from their position in
    // the whole track. A kick that crosses a block border therefore carries on in the next block.
    QByteArray block(long b) const
    {
        std::vector<int> s(1024);
        for (int i = 0; i < 1024; ++i) {
            const long n = b * 1024 + i;
            const double t = n / 44100.0;
            double v = 0.03 * std::sin(2 * kPi * 2000 * t);
            for (double k : m_kicks) {
                const double dt = t - k / 1000;
                // 50 ms hold exactly three periods of 60 Hz, so the thump begins and ends at a
                // zero of the sine and adds no click. By then the envelope has fallen to
                // exp(−2.5), about 0.08.
                if (dt >= 0 && dt < 0.05)
                    v += 0.9 * std::exp(-dt / 0.02) * std::sin(2 * kPi * 60 * dt);
            }
            s[i] = static_cast<int>(std::lround(v * 32767));
        }
        return pcm(s);
    }
    // The block that contains this moment: 100 ms is sample 4410, which lies in block 4.
    long blockOf(double ms) const { return static_cast<long>(std::floor(ms / 1000 * 44100 / 1024)); }

private:
    std::vector<double> m_kicks;
};

} // namespace

class TestMusicAnalyser : public QObject {
    Q_OBJECT
private slots:
    void bandEdges()
    {
        // 17 edges border 16 bands, counted in bins of 44100 / 1024 ≈ 43.07 Hz, so they run from
        // about 43 Hz to 9991 Hz. The lowest edges are one bin apart, the finest step there is.
        const std::array<int, 17> expected{1, 2, 3, 4, 5, 6, 7, 10, 15, 21, 29, 41, 58, 82, 116, 164, 232};
        QCOMPARE(MusicAnalyser::edges(), expected);
    }

    void silence()
    {
        ManualClock clock;
        MusicAnalyser a(clock.fn());
        a.feed(pcm(sine(1000, 0.5)));
        // Saved before the silent block because feed overwrites the fields. The tone fed first
        // lifts the running state, so that there is something to decay.
        const double levelPeak = a.levelPeak, bandPeak = a.bandPeaks[10], bassAvg = a.bassAvg;
        a.feed(QByteArray(2048, '\0'));
        QCOMPARE(a.level, 0.0);
        QCOMPARE(a.bass, 0.0);
        QCOMPARE(a.mid, 0.0);
        QCOMPARE(a.treble, 0.0);
        QCOMPARE(a.peakHz, 0.0);
        QCOMPARE(a.peakMag, 0.0);
        QVERIFY(!a.beat);
        for (int m = 0; m < 16; ++m) {
            QCOMPARE(a.bandsSelf[m], 0.0);
            QCOMPARE(a.bandsFloor[m], 0.0);
        }
        // The running state still moves: peaks and the bass average decay.
        QCOMPARE(a.levelPeak, levelPeak * 0.997);
        // The factors apply once per block: a silent block takes 0.5 % off a band peak, 0.3 % off
        // the level peak and 7 % off the bass average.
        QCOMPARE(a.bandPeaks[10], bandPeak * 0.995);
        QCOMPARE(a.bassAvg, bassAvg * 0.93);

        MusicAnalyser fresh(clock.fn());
        // An empty block counts as silence, not as no block: the peaks, which start at 0.001,
        // still decay once.
        fresh.feed(QByteArray());
        QCOMPARE(fresh.level, 0.0);
        QCOMPARE(fresh.levelPeak, 0.001 * 0.997);
        QCOMPARE(fresh.bandPeaks[0], 0.001 * 0.995);
        QCOMPARE(fresh.allPeak, 0.001 * 0.997);
    }

    void silenceThreshold_data()
    {
        // Sums of squared samples around 0.002^2 * 1024 * 32768^2 = 4398046.5:
        // the threshold sits between these two.
        QTest::addColumn<std::vector<int>>("samples");
        QTest::addColumn<bool>("silent");
        // 4194304 + 203401 + 324 + 16 + 1 = 4398046, half a unit below the threshold. The sixth
        // sample of the next row adds 1 and crosses it. The samples not given count as zeros.
        QTest::newRow("just below 0.002") << std::vector<int>{2048, -451, 18, 4, 1} << true;
        QTest::newRow("just above 0.002") << std::vector<int>{2048, -451, 18, 4, 1, 1} << false;
    }
    void silenceThreshold()
    {
        QFETCH(std::vector<int>, samples);
        QFETCH(bool, silent);
        MusicAnalyser a(stillClock());
        a.feed(pcm(samples));
        QCOMPARE(a.level == 0, silent);
        QCOMPARE(a.peakMag == 0, silent);
    }

    void blockLength_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QByteArray>("same");
        const QByteArray tone = pcm(sine(700, 0.4));
        // 512 samples are 1024 bytes, so another 1024 zero bytes fill the block.
        const QByteArray half = pcm(sine(700, 0.4, 512));
        QTest::newRow("short: the rest is silence") << half << (half + QByteArray(1024, '\0'));
        QTest::newRow("long: only 1024 samples count") << (tone + pcm(sine(3000, 0.9))) << tone;
        QTest::newRow("odd: the last byte is ignored") << (half + '\x7f') << half;
    }
    void blockLength()
    {
        QFETCH(QByteArray, block);
        QFETCH(QByteArray, same);
        // Two new analysers, so that they start from the same peaks and averages and can differ
        // only through the block.
        MusicAnalyser a(stillClock()), b(stillClock());
        a.feed(block);
        b.feed(same);
        QCOMPARE(a.level, b.level);
        QCOMPARE(a.bass, b.bass);
        QCOMPARE(a.treble, b.treble);
        QCOMPARE(a.peakHz, b.peakHz);
        QCOMPARE(a.peakMag, b.peakMag);
        QCOMPARE(a.bandsFloor, b.bandsFloor);
        QCOMPARE(a.levelPeak, b.levelPeak);
    }

    void shortBlockRmsCountsAWholeBlock()
    {
        // 256 samples of a square wave at 0.5: rms over 1024 samples is 0.25.
        MusicAnalyser a(stillClock());
        // 16384 / 32768 = 0.5, and sqrt(256 × 0.25 / 1024) = 0.25. Dividing by the 256 samples
        // present would give 0.5. The peak starts at 0.001, so the first loud block replaces it at
        // once.
        a.feed(pcm(std::vector<int>(256, 16384)));
        QCOMPARE(a.levelPeak, 0.25);
    }

    void steadyToneLevelSettlesAtGain_data()
    {
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("level");
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("two, clamped") << 2.0 << 1.0;
    }
    void steadyToneLevelSettlesAtGain()
    {
        QFETCH(double, gain);
        QFETCH(double, level);
        MusicAnalyser a(stillClock());
        a.gain = gain;
        const QByteArray block = pcm(sine(441, 0.3)); // exactly 10.24 periods, the same each time
        // The level is measured against the running peak. With the same block each time the peak
        // decays a little and is lifted back to the same rms, so the ratio stays 1 and the gain
        // alone sets the level, from the first block on.
        for (int i = 0; i < 50; ++i) {
            a.feed(block);
            QCOMPARE(a.level, level);
        }
    }

    void binCentredSine_data()
    {
        QTest::addColumn<int>("bin");
        QTest::addColumn<double>("amplitude");
        QTest::newRow("lowest bin searched") << 2 << 0.5;
        QTest::newRow("bin 23, about 990.5 Hz") << 23 << 0.8;
        QTest::newRow("bin 100") << 100 << 0.25;
        // The last band edge, 232, is exclusive, so 231 is the last bin that can win.
        QTest::newRow("highest bin searched") << 231 << 0.6;
    }
    void binCentredSine()
    {
        QFETCH(int, bin);
        QFETCH(double, amplitude);
        // A multiple of the bin spacing fits a whole number of periods into the block, which puts
        // the peak on this bin and not between two.
        const std::vector<int> s = sine(bin * 44100.0 / 1024, amplitude);
        MusicAnalyser a(stillClock());
        a.feed(pcm(s));
        QCOMPARE(a.peakHz, bin * 44100.0 / 1024);

        // The bin's magnitude by a direct DFT of the same windowed samples.
        std::complex<long double> sum = 0;
        // The window divides by 1023, so it reaches zero at both the first and the last sample,
        // while the transform's phase divides by 1024. Mixing up the two would move the magnitude
        // by far more than `close` allows.
        for (int n = 0; n < 1024; ++n) {
            const long double w = 0.5L - 0.5L * std::cos(2 * std::numbers::pi_v<long double> * n / 1023);
            sum += std::polar<long double>(s[n] / 32768.0L * w, -2 * std::numbers::pi_v<long double> * bin * n / 1024);
        }
        QVERIFY2(close(a.peakMag, double(std::abs(sum))), qPrintable(QString::number(a.peakMag, 'g', 17)));
        // A Hann-windowed sine puts about a quarter of N times its amplitude in its bin.
        QVERIFY(std::abs(a.peakMag / (amplitude * 256) - 1) < 0.01);
    }

    void lowestOfEqualPeaksWins()
    {
        // Nothing above bin 1: every searched bin is equally (nearly) 0, and
        // a DC block leaves them exactly 0, so bin 2 stands.
        MusicAnalyser a(stillClock());
        a.feed(pcm(std::vector<int>(1024, 3000)));
        QCOMPARE(a.peakHz, 2 * 44100.0 / 1024);
    }

    void beatHoldOff_data()
    {
        QTest::addColumn<qint64>("gapNs");
        QTest::addColumn<bool>("beat");
        QTest::newRow("200 ms") << qint64(200'000'000) << false;
        QTest::newRow("230 ms") << qint64(230'000'000) << false;
        // The time since the last beat is cut to whole milliseconds and has to exceed 230, so
        // 230.9 ms still counts as 230.
        QTest::newRow("230.9 ms is 230 whole ms") << qint64(230'900'000) << false;
        QTest::newRow("231 ms") << qint64(231'000'000) << true;
        QTest::newRow("500 ms") << qint64(500'000'000) << true;
    }
    void beatHoldOff()
    {
        QFETCH(qint64, gapNs);
        QFETCH(bool, beat);
        ManualClock clock;
        clock.now = 5s; // any start: the first beat is never held back
        MusicAnalyser a(clock.fn());
        const QByteArray kick = pcm(sine(60, 0.8));
        const QByteArray quiet = pcm(sine(2000, 0.03));
        a.feed(kick);
        QVERIFY(a.beat);
        const auto start = clock.now;
        // Quiet blocks let the bass average sink, so the second kick stands out and the clock
        // alone decides. They end at 5/7 of the gap, which keeps the time moving forwards; in the
        // 500 ms row some come after the hold-off and still must not beat.
        for (int i = 1; i <= 5; ++i) {
            clock.now = start + std::chrono::nanoseconds(gapNs * i / 7);
            a.feed(quiet);
            QVERIFY(!a.beat);
        }
        clock.now = start + std::chrono::nanoseconds(gapNs);
        a.feed(kick);
        QCOMPARE(a.beat, beat);
    }

    void beatNeedsMoreBassThanTheAverage_data()
    {
        // The factor over the slow bass average: 1.625 at gain 0.5, 1.25 at 2.
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("rise");
        QTest::addColumn<bool>("beat");
        // The rows lie on both sides of the factor for their gain. A rise of 1.55 beats at gain 1
        // but not at 0.5, so a higher gain makes the detector more sensitive.
        QTest::newRow("gain 1, 1.45 times") << 1.0 << 1.45 << false;
        QTest::newRow("gain 1, 1.55 times") << 1.0 << 1.55 << true;
        QTest::newRow("gain 0.5, 1.55 times") << 0.5 << 1.55 << false;
        QTest::newRow("gain 0.5, 1.7 times") << 0.5 << 1.7 << true;
        QTest::newRow("gain 2, 1.3 times") << 2.0 << 1.3 << true;
        QTest::newRow("gain 2, 1.2 times") << 2.0 << 1.2 << false;
    }
    void beatNeedsMoreBassThanTheAverage()
    {
        QFETCH(double, gain);
        QFETCH(double, rise);
        QFETCH(bool, beat);
        ManualClock clock;
        MusicAnalyser a(clock.fn());
        a.gain = gain;
        // A long steady bass brings the average to the bass itself.
        const double base = 0.2;
        // The average keeps 0.93 of itself per block, so after 200 blocks less than a millionth of
        // its starting value is left.
        for (int i = 0; i < 200; ++i) {
            clock.now = blockTime(i);
            // 86.1328125 Hz is exactly bin 2, two whole periods a block, so successive blocks
            // carry the same bass and the average settles on it without ripple.
            a.feed(pcm(sine(86.1328125, base, 1024, 1024L * i)));
        }
        // Leaves the hold-off of any earlier beat behind, so that only the rise in bass counts.
        clock.now += 1s;
        a.feed(pcm(sine(86.1328125, base * rise, 1024, 1024L * 200)));
        QCOMPARE(a.beat, beat);
    }

    void kickBursts_data()
    {
        QTest::addColumn<double>("spacingMs");
        QTest::addColumn<int>("every"); // every n-th kick is a beat
        QTest::newRow("500 ms apart: every kick") << 500.0 << 1;
        // The kick after a beat comes 200 ms later, inside the 230 ms hold-off; the next one, at
        // 400 ms, is free again.
        QTest::newRow("200 ms apart: every other kick") << 200.0 << 2;
    }
    void kickBursts()
    {
        QFETCH(double, spacingMs);
        QFETCH(int, every);
        std::vector<double> kicks;
        for (double t = 100; t < 6000; t += spacingMs)
            kicks.push_back(t);
        const KickTrack track(kicks);
        ManualClock clock;
        MusicAnalyser a(clock.fn());
        // Which kick each beat belongs to: the last one that began by the end
        // of the beat's block.
        std::vector<int> beatKicks;
        // The last kicks start at 5600 or 5900 ms, so running to 6100 ms takes in their whole 50
        // ms.
        const long blocks = track.blockOf(6100);
        for (long b = 0; b < blocks; ++b) {
            clock.now = blockTime(b);
            a.feed(track.block(b));
            if (!a.beat)
                continue;
            // The end of the block, not its start, because a kick that begins in the middle of a
            // block can already raise the beat there.
            const double endMs = (b + 1) * 1024 * 1000.0 / 44100;
            int k = -1;
            while (k + 1 < int(kicks.size()) && kicks[k + 1] < endMs)
                ++k;
            // The last block that touches a kick ends at most one block length, 23.22 ms, after
            // the kick's 50 ms. A later beat has no kick to belong to.
            QVERIFY2(k >= 0 && endMs - kicks[k] < 50 + 23.3, qPrintable(QString("beat in block %1 is no kick").arg(b)));
            beatKicks.push_back(k);
        }
        std::vector<int> expected;
        for (size_t k = 0; k < kicks.size(); k += every)
            expected.push_back(int(k));
        // Comparing the whole list also catches a kick that beats twice, as its index would then
        // appear twice.
        QCOMPARE(beatKicks, expected);
    }

    void agreesWithNumpy_data()
    {
        QTest::addColumn<double>("gain");
        QTest::newRow("gain 1") << 1.0;
        QTest::newRow("gain 1.7") << 1.7;
        QTest::newRow("gain 0.5") << 0.5;
    }
    void agreesWithNumpy()
    {
        QFETCH(double, gain);
        const QString python = qEnvironmentVariable("LUMAVEX_NUMPY_PYTHON", "python3");
        // The path depends on LUMAVEX_SOURCE_DIR being set by whoever starts the test; otherwise
        // it would begin at the file system's root.
        const QString script = qEnvironmentVariable("LUMAVEX_SOURCE_DIR") + "/tests/sync/music_reference.py";

        // Tones, a sweep, silence, kicks and noise, in whole blocks.
        std::mt19937 rng(20240611);
        auto noise = [&rng](double amplitude) {
            std::vector<int> s(1024);
            for (int& v : s)
                v = static_cast<int>(std::lround(amplitude * 32767 * (double(rng()) / 4294967295.0 * 2 - 1)));
            return s;
        };
        QByteArray stream;
        long n = 0;
        // Expects exactly 1024 samples. The running count n gives later tones their phase and, at
        // the end, the number of blocks.
        auto add = [&](const std::vector<int>& s) {
            stream += pcm(s);
            n += 1024;
        };
        for (int b = 0; b < 12; ++b) {
            std::vector<int> s(1024);
            for (int i = 0; i < 1024; ++i) {
                const double t = double(n + i) / 44100;
                // The phase 50t + 2500t² has the frequency 50 + 5000t, so the sweep climbs from 50
                // Hz to about 1440 Hz over its 12 blocks.
                s[i] = static_cast<int>(std::lround(0.6 * 32767 * std::sin(2 * kPi * (50 * t + 2500 * t * t))));
            }
            add(mix(s, noise(0.01)));
        }
        for (int b = 0; b < 10; ++b)
            add(mix(mix(sine(80, 0.3 + 0.05 * b, 1024, n), sine(700, 0.2, 1024, n)),
                    sine(5000, 0.1 * (b % 3), 1024, n)));
        for (int b = 0; b < 4; ++b)
            add(std::vector<int>(1024, 0));
        // The second kick follows after 150 ms, inside the hold-off; the later gaps of 250 and 400
        // ms are longer than it. Times count from the start of this section, not of the stream.
        const KickTrack kicks({0, 150, 400, 800});
        for (int b = 0; b < 40; ++b)
            add(mix(noise(0.02), [&] {
                // Turns the packed bytes back into samples so that noise can be added. Both bytes
                // pass through unsigned char, or a low byte of 0x80 or more would set all the bits
                // above it; the cast to 16 bits then restores the sign.
                const QByteArray k = kicks.block(b);
                std::vector<int> s(1024);
                for (int i = 0; i < 1024; ++i)
                    s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(k[2 * i])
                                                     | (static_cast<unsigned char>(k[2 * i + 1]) << 8));
                return s;
            }()));
        for (int b = 0; b < 20; ++b)
            add(noise(0.05 + 0.04 * (b % 5)));
        const long blocks = n / 1024;

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("blocks.pcm");
        {
            // The inner scope closes the file, and so flushes it, before Python opens it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stream);
        }
        QProcess py;
        // 17 significant digits carry a double through text unchanged, so both sides use the same
        // gain.
        py.start(python, {script, file, QString::number(gain, 'g', 17)});
        if (!py.waitForStarted(5000))
            QSKIP("no Python 3 interpreter for the numpy cross-check");
        QVERIFY(py.waitForFinished(60000));
        // The script reports a missing numpy with exit code 3, which skips the check; another
        // nonzero code is a failure.
        if (py.exitCode() == 3)
            QSKIP(qPrintable("numpy (Debian's python3-numpy) is missing: "
                             + QString::fromUtf8(py.readAllStandardError()).trimmed()));
        QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
        // The script prints one line of JSON per block. Without the trim, the final newline would
        // add an empty entry and break the count below.
        const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), qsizetype(blocks));

        ManualClock clock;
        MusicAnalyser a(clock.fn());
        a.gain = gain;
        int beatCount = 0, silentBlocks = 0;
        for (long b = 0; b < blocks; ++b) {
            clock.now = blockTime(b);
            // A view of this block's 2048 bytes, without a copy.
            a.feed(QByteArrayView(stream).sliced(b * 2048, 2048));
            const QJsonObject ref = QJsonDocument::fromJson(lines[b]).object();
            const QString at = QString("block %1: ").arg(b);
            if (b == 0) {
                const QJsonArray edges = ref["edges"].toArray();
                for (int i = 0; i < 17; ++i)
                    QCOMPARE(edges[i].toInt(), MusicAnalyser::edges()[i]);
            }
            // QVERIFY2 returns from the lambda only, so after a mismatch the checks below still
            // run and report theirs.
            auto check = [&](const char* name, double ours) {
                const double theirs = ref[name].toDouble();
                QVERIFY2(close(ours, theirs),
                         qPrintable(at + name + " " + QString::number(ours, 'g', 17) + " vs "
                                    + QString::number(theirs, 'g', 17)));
            };
            check("level", a.level);
            check("bass", a.bass);
            check("mid", a.mid);
            check("treble", a.treble);
            check("peak_mag", a.peakMag);
            QCOMPARE(a.peakHz, ref["peak_hz"].toDouble());
            QVERIFY2(a.beat == ref["beat"].toBool(), qPrintable(at + "beat"));
            const QJsonArray self = ref["bands_self"].toArray();
            const QJsonArray floor = ref["bands_floor"].toArray();
            for (int m = 0; m < 16; ++m) {
                QVERIFY2(close(a.bandsSelf[m], self[m].toDouble()),
                         qPrintable(at + "bands_self " + QString::number(m)));
                QVERIFY2(close(a.bandsFloor[m], floor[m].toDouble()),
                         qPrintable(at + "bands_floor " + QString::number(m)));
            }
            beatCount += a.beat;
            silentBlocks += a.level == 0;
        }
        // The material did reach every branch.
        QVERIFY(beatCount > 0);
        // The four blocks of zeros, and no other: even the faintest noise in the stream lies above
        // the silence threshold.
        QCOMPARE(silentBlocks, 4);
    }
};

QTEST_GUILESS_MAIN(TestMusicAnalyser)
#include "tst_music_analyser.moc"
