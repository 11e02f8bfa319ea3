/*
 * Runs two command-line tools as separate processes on small generated files and checks their exit
 * codes and output. For most valid input the expected figures come from calling the library on the
 * same data, so these tests cover file reading, options and printing more than the arithmetic. The
 * tool paths come from environment variables, and initTestCase must find both tools before the
 * other tests run. The input files share one temporary directory that lives as long as the test
 * object.
 */
#include "app/shared/json.h"
#include "app/sync/music_analyser.h"
#include "app/sync/screen_sync_zones.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <numbers>

using namespace lumavex;

namespace {

// Writes the lowest byte first: 44100 is 0xAC44 and at width 4 becomes 44 AC 00 00. The width must
// not exceed 4, as shifting a 32-bit value by 32 or more is undefined.
void putLe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The bits argument changes the header only; samples are written as 16-bit whatever it says. For
// stereo, left and right alternate in the input.
QByteArray wav(const std::vector<std::int16_t>& interleaved, int channels, int rate = 44100, int bits = 16)
{
    QByteArray data;
    for (std::int16_t s : interleaved)
        putLe(data, static_cast<std::uint16_t>(s), 2);
    QByteArray fmt;
    // Format 1 is uncompressed PCM. The byte rate and frame size follow from the other fields:
    // 16-bit stereo at 44100 gives 176400 bytes per second and 4 bytes per frame.
    putLe(fmt, 1, 2);
    putLe(fmt, channels, 2);
    putLe(fmt, rate, 4);
    putLe(fmt, rate * channels * bits / 8, 4);
    putLe(fmt, channels * bits / 8, 2);
    putLe(fmt, bits, 2);
    QByteArray out = "RIFF";
    // Counts everything after this field: the WAVE tag and three chunks with 8 header bytes each.
    // For 5000 mono samples that is 4 + 24 + 12 + 8 + 10000 = 10048.
    putLe(out, 4 + 8 + fmt.size() + 8 + 4 + 8 + data.size(), 4);
    out += "WAVE";
    out += "fmt ";
    putLe(out, fmt.size(), 4);
    out += fmt;
    out += "LIST"; // a chunk the reader must step over
    putLe(out, 4, 4);
    out += "INFO";
    out += "data";
    putLe(out, data.size(), 4);
    out += data;
    return out;
}

QByteArray pcm(const std::vector<std::int16_t>& mono)
{
    QByteArray out;
    for (std::int16_t s : mono)
        putLe(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

// Amplitude 1 is full scale, so the amplitudes of tones that are added must not total more than 1,
// or the sum leaves the 16-bit range.
std::int16_t tone(long n, double hz, double amplitude)
{
    return static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * n / 44100)));
}

struct Run {
    // Stays -1 if the tool does not start, overruns its time or crashes, which keeps those cases
    // apart from the refusal code 1.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    // Output is read only after the process has ended, so it is complete. On the early return it
    // stays empty, and the QProcess destructor kills a tool that is still running.
    if (!p.waitForStarted(5000) || !p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    // Leaving the function closes and flushes the file, so the tool finds all of it. WriteOnly
    // truncates, so rows can reuse a name such as bad.wav.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestSyncTools : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;
    QString analyse = qEnvironmentVariable("LUMAVEX_MUSIC_ANALYSE");
    QString zones = qEnvironmentVariable("LUMAVEX_ZONE_COLORS");

    // The tool's lines against the analyser fed the same mono stream at the
    // same block times.
    void compareWithAnalyser(const QByteArray& toolOut, const QByteArray& mono)
    {
        const QList<QByteArray> lines = toolOut.trimmed().split('\n');
        // Rounded up because a short last block gets a line too: 10000 bytes are four blocks of
        // 2048 and one of 1808, so five lines.
        QCOMPARE(lines.size(), (mono.size() + 2047) / 2048);
        long block = 0;
        // The clock holds block by reference, so time advances with the loop: block 1 is at 1024 /
        // 44100 s, about 23.2 ms. The LL constants keep the product in 64 bits.
        MusicAnalyser a([&block] { return std::chrono::nanoseconds(block * 1024LL * 1'000'000'000LL / 44100); });
        for (; block < lines.size(); ++block) {
            a.feed(QByteArrayView(mono).sliced(block * 2048, std::min<qsizetype>(2048, mono.size() - block * 2048)));
            const auto line = json::parse(lines[block]);
            QVERIFY(line);
            QCOMPARE(json::getInt(*line, "block").value_or(-1), block);
            QCOMPARE(json::getNumber(*line, "level").value_or(-1), a.level);
            QCOMPARE(json::getNumber(*line, "bass").value_or(-1), a.bass);
            QCOMPARE(json::getNumber(*line, "treble").value_or(-1), a.treble);
            QCOMPARE(json::getNumber(*line, "peak_hz").value_or(-1), a.peakHz);
            QCOMPARE(json::getNumber(*line, "peak_mag").value_or(-1), a.peakMag);
            // A missing key falls back to the opposite of the analyser's value, which is certain
            // to fail the comparison.
            QCOMPARE(json::getBool(*line, "beat").value_or(!a.beat), a.beat);
            const Json* floor = json::getArray(*line, "bands_floor");
            QVERIFY(floor && floor->size() == 16);
            for (int m = 0; m < 16; ++m)
                QCOMPARE(json::asNumber((*floor)[m]).value_or(-1), a.bandsFloor[m]);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A failure here makes Qt Test skip the remaining tests, so they do not each fail for the
        // same reason.
        QVERIFY2(QFile::exists(analyse) && QFile::exists(zones), "the tools are not built");
    }

    void analyseMono()
    {
        std::vector<std::int16_t> s;
        // The first tone makes exactly 23 cycles per block (990.52734375 * 1024 / 44100). The 60
        // Hz tone sounds for 800 of every 4410 samples, so the bass comes and goes. Together they
        // peak at 0.9 at most, within 16 bits.
        for (long n = 0; n < 5000; ++n) // the last block is short
            s.push_back(
                static_cast<std::int16_t>(tone(n, 990.52734375, 0.5) + (n % 4410 < 800 ? tone(n, 60, 0.4) : 0)));
        const Run r = run(analyse, {writeFile(dir, "mono.wav", wav(s, 1))});
        QCOMPARE(r.exitCode, 0);
        // A failed check inside the helper returns from the helper only, so this call comes last.
        compareWithAnalyser(r.out, pcm(s));
    }

    void analyseStereoAsTheMeanOfBothChannels()
    {
        std::vector<std::int16_t> lr, mono;
        for (long n = 0; n < 4096; ++n) {
            // With a different tone on each side, reading just one channel would lose one of them.
            const std::int16_t l = tone(n, 300, 0.6), r = tone(n, 4000, 0.3);
            lr.push_back(l);
            lr.push_back(r);
            const int sum = l + r;
            // Halves with ties away from zero, since integer division truncates: 3 becomes 4 / 2 =
            // 2 and -3 becomes -4 / 2 = -2, while an even 4 stays 5 / 2 = 2.
            mono.push_back(static_cast<std::int16_t>((sum + (sum > 0 ? 1 : -1)) / 2));
        }
        const Run r = run(analyse, {"--gain", "1.5", writeFile(dir, "stereo.wav", wav(lr, 2))});
        QCOMPARE(r.exitCode, 0);
        const auto first = json::parse(r.out.split('\n').first());
        QVERIFY(first);
        // At gain 1.5 a steady sound reads clamped to full level.
        QCOMPARE(json::getNumber(*first, "level").value_or(0), 1.0);
        // Same at gain 1.5 as the analyser fed the mono mix.
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        long block = 0;
        MusicAnalyser a([&block] { return std::chrono::nanoseconds(block * 1024LL * 1'000'000'000LL / 44100); });
        a.gain = 1.5;
        const QByteArray m = pcm(mono);
        for (; block < 4; ++block) {
            a.feed(QByteArrayView(m).sliced(block * 2048, 2048));
            const auto line = json::parse(lines[block]);
            QVERIFY(line);
            QCOMPARE(json::getNumber(*line, "treble").value_or(-1), a.treble);
            QCOMPARE(json::getNumber(*line, "peak_hz").value_or(-1), a.peakHz);
        }
    }

    void analyseRefusesOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        const std::vector<std::int16_t> s(100, 0);
        QTest::newRow("48 kHz") << wav(s, 1, 48000) << "44100";
        // 99 samples are 33 whole frames, so only the channel count is out of place.
        QTest::newRow("three channels") << wav(std::vector<std::int16_t>(99, 0), 3) << "mono or stereo";
        QTest::newRow("8-bit") << wav(s, 1, 44100, 8) << "16-bit";
        QTest::newRow("not a WAV file") << QByteArray("hello") << "RIFF";
    }
    void analyseRefusesOtherFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        const Run r = run(analyse, {writeFile(dir, "bad.wav", file)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        // A refused file must leave no partial results on standard output.
        QVERIFY(r.out.isEmpty());
    }

    void zoneColoursOfAPicture_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<int>("rotation");
        QTest::newRow("60/34/60/34") << R"({"t":60,"r":34,"b":60,"l":34,"o":0,"rev":false,"d":0.12})" << 1.8 << 0;
        QTest::newRow("anticlockwise, turned")
            << R"({"t":20,"r":10,"b":20,"l":10,"o":5,"rev":true,"d":0.3})" << 1.0 << 90;
        // On 240 columns each zone is 0.16 of a pixel wide, so neighbouring zones share pixels.
        QTest::newRow("1500 on one edge") << R"({"b":1500})" << 0.7 << 180;
    }
    void zoneColoursOfAPicture()
    {
        QFETCH(QString, layout);
        QFETCH(double, saturation);
        QFETCH(int, rotation);
        const int w = 240, h = 135;
        QByteArray rgb(w * h * 3, '\0');
        // 720 bytes make a row, so i / 720 is the row number; mixing it in varies the pattern
        // downwards as well as across.
        for (int i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<char>((i * 37) ^ (i / 720));
        const QString path = writeFile(dir, "frame.ppm", QByteArray("P6\n# a test frame\n240 135\n255\n") + rgb);

        const Run r = run(zones,
                          {"--layout", layout, "--saturation", QString::number(saturation), "--rotate",
                           QString::number(rotation), path});
        QCOMPARE(r.exitCode, 0);
        const auto doc = json::parse(layout.toUtf8());
        QVERIFY(doc);
        // A quarter turn makes the picture 135 x 240, so the zones below are measured with
        // turned.w and turned.h.
        const RgbPicture turned = rotateRgb(rgb, w, h, rotation);
        const std::vector<ZoneRect> list = ScreenLayout::fromJson(*doc).zones();
        const QByteArray expected = zoneColors(turned.rgb, turned.w, turned.h, list, saturation);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), qsizetype(list.size()));
        for (int k = 0; k < lines.size(); ++k) {
            // Read as unsigned so that 200 prints as 200 and not as -56.
            const auto* c = reinterpret_cast<const unsigned char*>(expected.constData()) + 3 * k;
            QCOMPARE(lines[k], QString("%1 %2 %3 %4").arg(k).arg(c[0]).arg(c[1]).arg(c[2]).toUtf8());
        }
    }

    void zoneColoursReadsPlainPpm()
    {
        const QString path = writeFile(dir, "plain.ppm", "P3\n2 1 255\n200 100 50\n10 20 30\n");
        const Run r = run(zones, {"--layout", R"({"t":2})", path});
        QCOMPARE(r.exitCode, 0);
        // Without the option the figures fit a saturation of 1.8. For (10, 20, 30) blue stays 30
        // and gives 4, green becomes 30 - 18 = 12 and gives 1, and red falls below 0 and is
        // clamped.
        QCOMPARE(r.out, QByteArray("0 157 2 0\n1 0 1 4\n"));
    }

    void zoneColoursRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("layout");
        // The header calls for 48 bytes of pixels and two follow.
        QTest::newRow("cut short") << QByteArray("P6\n4 4\n255\n\x01\x02") << R"({"t":2})";
        // The length is passed because the constructor would otherwise stop at the first zero
        // byte.
        QTest::newRow("16-bit levels") << QByteArray("P6\n1 1\n65535\n\0\0\0\0\0\0", 20) << R"({"t":2})";
        QTest::newRow("not a PPM") << QByteArray("GIF89a") << R"({"t":2})";
        // The picture is valid here, so the refusal has to come from the layout.
        QTest::newRow("layout of the wrong kind") << QByteArray("P3\n1 1 255\n1 2 3\n") << R"({"t":"two"})";
    }
    void zoneColoursRefusesBadInput()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, layout);
        const Run r = run(zones, {"--layout", layout, writeFile(dir, "bad.ppm", file)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.isEmpty());
    }
};

// Starts only a core application, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(TestSyncTools)
#include "tst_sync_tools.moc"
