/*
 * Feeds MusicRenderer analyser values set by hand and compares the frames it returns, byte by
 * byte, with colours worked out beforehand. Each case builds an Analysis, passes it to frame()
 * with a mode and reads LEDs back through led(). The renderer keeps hue and flash from one frame
 * to the next, so the number and order of frame() calls decide the expected values. Channels are
 * squared before scaling to 255, which is why half brightness appears as 64 and not 128.
 */
#include "app/sync/music_analyser.h"
#include "app/sync/music_renderer.h"

#include <QTest>

#include <cmath>

using namespace lumavex;

namespace {

using Rgb = std::array<int, 3>;

// The casts matter where char is signed: a full channel, 255, would otherwise widen to -1 in the
// int array.
Rgb led(const QByteArray& frame, int i)
{
    return {static_cast<unsigned char>(frame[3 * i]), static_cast<unsigned char>(frame[3 * i + 1]),
            static_cast<unsigned char>(frame[3 * i + 2])};
}

// An analyser whose outputs are set by hand; nothing is fed.
struct Analysis : MusicAnalyser {
    // The clock handed to the base stands still at zero, so no result depends on when the test
    // runs.
    Analysis(double m_level = 0, bool m_beat = false) : MusicAnalyser([] { return std::chrono::nanoseconds(0); })
    {
        level = m_level;
        beat = m_beat;
    }
    // Returns the object itself so that several bands can be set in one expression.
    Analysis& band(int m, double v)
    {
        bandsSelf[m] = v;
        return *this;
    }
};

} // namespace

class TestMusicRenderer : public QObject {
    Q_OBJECT
private slots:
    void hsv_data()
    {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("s");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("g");
        QTest::addColumn<double>("b");
        // The hue is a fraction of a turn and six times it gives the sector: 0.25 is 1.5, so
        // sector 1, halfway through, with red down to 0.5. 2.75 wraps to 0.75, which is 4.5: red
        // rises to half of v = 0.5, hence 0.25.
        QTest::newRow("red") << 0.0 << 1.0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("orange-yellow, sector 1") << 0.25 << 1.0 << 1.0 << 0.5 << 1.0 << 0.0;
        QTest::newRow("cyan, sector 3") << 0.5 << 1.0 << 1.0 << 0.0 << 1.0 << 1.0;
        QTest::newRow("sector 4") << 0.75 << 1.0 << 1.0 << 0.5 << 0.0 << 1.0;
        QTest::newRow("sector 5") << 0.875 << 1.0 << 1.0 << 1.0 << 0.0 << 0.75;
        QTest::newRow("a negative hue wraps") << -0.25 << 1.0 << 1.0 << 0.5 << 0.0 << 1.0;
        QTest::newRow("a whole turn is red") << 1.0 << 1.0 << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("past a turn") << 2.75 << 1.0 << 0.5 << 0.25 << 0.0 << 0.5;
        QTest::newRow("no saturation is grey") << 0.4 << 0.0 << 0.4 << 0.4 << 0.4 << 0.4;
    }
    void hsv()
    {
        QFETCH(double, h);
        QFETCH(double, s);
        QFETCH(double, v);
        QFETCH(double, r);
        QFETCH(double, g);
        QFETCH(double, b);
        const auto c = MusicRenderer::_hsv(h, s, v);
        QCOMPARE(c[0], r);
        QCOMPARE(c[1], g);
        QCOMPARE(c[2], b);
    }

    void spectrumOnOneLed()
    {
        // A single LED mixes bass, mid and treble into red, green and blue instead of showing one
        // band.
        MusicRenderer r(1, 0, 0, 1);
        Analysis a;
        a.bass = 1;
        a.mid = 1;
        a.treble = 0;
        QCOMPARE(led(r.frame(a, MusicMode::spectrum), 0), (Rgb{255, 163, 0})); // 0.8^2 * 255 = 163.2
        r.brightness = 0.1;
        QCOMPARE(led(r.frame(a, MusicMode::spectrum), 0)[0], 26); // round(25.5)
    }

    void matrixIsAWallOnlyWhenItFits()
    {
        Analysis a;
        for (int m = 0; m < 16; ++m)
            a.band(m, 0.5);
        // 16 x 16 needs 256 LEDs. With 200 the renderer must fall back to the same frame as a
        // strip with no matrix size.
        MusicRenderer small(200, 16, 16, 1), strip(200, 0, 0, 1);
        QVERIFY(!small.wall());
        QCOMPARE(small.frame(a, MusicMode::spectrum), strip.frame(a, MusicMode::spectrum));

        MusicRenderer big(300, 16, 16, 1);
        QVERIFY(big.wall());
        const QByteArray f = big.frame(a, MusicMode::spectrum);
        QCOMPARE(f.size(), 900);
        QVERIFY(f.left(768) != QByteArray(768, '\0'));
        // The wall takes 256 * 3 = 768 bytes; the 44 LEDs beyond it still belong to the frame and
        // stay dark, 132 bytes.
        QCOMPARE(f.mid(768), QByteArray(132, '\0'));
    }

    void wallDrawsBarsFromTheBottom()
    {
        // Column 0 shows band 0 at 2.5 rows: two full rows and a half-lit
        // third, blue at the bottom turning toward red higher up.
        MusicRenderer r(256, 16, 16, 1);
        Analysis a;
        a.band(0, 2.5 / 16).band(15, 1.0);
        const QByteArray f = r.frame(a, MusicMode::spectrum);
        // Row 0 is the top, so the bottom LED of column x is x + 16 * 15. The greens fit a hue of
        // 0.66 * (1 - row / 15), rows counted from the bottom: row 1 gives 0.616, green 0.304, and
        // 0.304^2 * 255 = 23.6, rounded to 24. The half-lit row has blue 0.5^2 * 255 = 63.75,
        // rounded to 64.
        QCOMPARE(led(f, 0 + 16 * 15), (Rgb{0, 0, 255}));
        QCOMPARE(led(f, 0 + 16 * 14), (Rgb{0, 24, 255}));
        QCOMPARE(led(f, 0 + 16 * 13), (Rgb{0, 21, 64}));
        for (int y = 0; y < 13; ++y)
            QCOMPARE(led(f, 16 * y), (Rgb{0, 0, 0}));
        // The last column is band 15, full height: its top row is red.
        QCOMPARE(led(f, 15), (Rgb{255, 0, 0}));
        QCOMPARE(led(f, 15 + 16 * 15), (Rgb{0, 0, 255}));
        for (int x = 1; x < 15; ++x)
            QCOMPARE(led(f, x + 16 * 15), (Rgb{0, 0, 0}));
    }

    void oneColumnMatrixShowsBandZero()
    {
        // The narrowest wall: its first column is also its last, so this settles that band 0 wins
        // and bands 1 to 15 leave no trace.
        MusicRenderer r(4, 1, 4, 1);
        QVERIFY(r.wall());
        Analysis low;
        low.band(0, 1.0);
        const QByteArray lit = r.frame(low, MusicMode::spectrum);
        for (int i = 0; i < 4; ++i)
            QVERIFY(led(lit, i) != (Rgb{0, 0, 0}));
        Analysis high;
        for (int m = 1; m < 16; ++m)
            high.band(m, 1.0);
        QCOMPARE(r.frame(high, MusicMode::spectrum), QByteArray(12, '\0'));
    }

    void stripShowsBandsFromTheMiddleOut()
    {
        Analysis a;
        a.band(8, 1.0);
        MusicRenderer two(2, 0, 0, 1);
        const QByteArray f2 = two.frame(a, MusicMode::spectrum);
        // Both LEDs lie equally far from the middle and so share a band. Hue 0.375 is 2.25
        // sectors, which leaves blue at 0.25, and 0.25^2 * 255 = 15.9 is sent as 16.
        QCOMPARE(led(f2, 0), (Rgb{0, 255, 16})); // hue 0.375
        QCOMPARE(led(f2, 1), (Rgb{0, 255, 16}));

        Analysis bass;
        bass.band(0, 1.0);
        MusicRenderer eleven(11, 0, 0, 1);
        const QByteArray f11 = eleven.frame(bass, MusicMode::spectrum);
        // An odd count has one exact middle LED, and it alone shows band 0.
        QCOMPARE(led(f11, 5), (Rgb{255, 0, 0}));
        for (int i = 0; i < 11; ++i) {
            if (i != 5)
                QCOMPARE(led(f11, i), (Rgb{0, 0, 0}));
        }
    }

    void beatFadesDownToHalfTheLevel()
    {
        MusicRenderer r(3, 0, 0, 42);
        r.frame(Analysis(0.4, true), MusicMode::beat);
        QVERIFY(r.hue >= 0.15 && r.hue < 0.65);
        // The beat sets the flash to 1 and the same frame already fades it by 0.9.
        QCOMPARE(r.flash, 0.9);
        double flash = 0.9;
        // Forty frames take the fade past its floor: the flash is 0.9^15 = 0.206 on the fourteenth
        // quiet frame and 0.185 on the next, where half the level, 0.2, takes over and the channel
        // stays at 10.
        for (int n = 0; n < 40; ++n) {
            const QByteArray f = r.frame(Analysis(0.4, false), MusicMode::beat);
            flash *= 0.9;
            QCOMPARE(r.flash, flash);
            // Full saturation: the strongest channel is the value itself.
            const double v = std::max(flash, 0.2);
            const Rgb c = led(f, 2);
            QCOMPARE(std::max({c[0], c[1], c[2]}), int(std::round(v * v * 255)));
            QCOMPARE(led(f, 0), c);
        }
    }

    void beatHueStepsComeFromTheSeed()
    {
        MusicRenderer a(1, 0, 0, 7), b(1, 0, 0, 7), c(1, 0, 0, 8);
        for (int i = 0; i < 5; ++i) {
            const double before = a.hue;
            a.frame(Analysis(0.5, true), MusicMode::beat);
            b.frame(Analysis(0.5, true), MusicMode::beat);
            c.frame(Analysis(0.5, true), MusicMode::beat);
            // This difference holds only while hue runs on past 1; wrapping it to one turn would
            // make a step negative.
            QVERIFY(a.hue - before >= 0.15 && a.hue - before < 0.65);
        }
        QCOMPARE(a.hue, b.hue);
        QVERIFY(a.hue != c.hue);
    }

    void pulse()
    {
        MusicRenderer one(1, 0, 0, 1);
        QCOMPARE(led(one.frame(Analysis(0), MusicMode::pulse), 0), (Rgb{2, 0, 0})); // dim red
        // A silent frame drifts the hue by 0.002 and a full level by 0.008.
        QCOMPARE(one.hue, 0.002);

        // Loud: a 0.3-turn rainbow along the strip, drifting 0.008 a frame.
        MusicRenderer strip(10, 0, 0, 1);
        const QByteArray f = strip.frame(Analysis(1), MusicMode::pulse);
        QCOMPARE(strip.hue, 0.008);
        // The hue moves before drawing: LED 0 is already at 0.008, green 0.048, squared and scaled
        // to 0.6, so 1. LED 5 adds 0.3 * 5 / 10, giving 0.158, green 0.948 and 229.
        QCOMPARE(led(f, 0), (Rgb{255, 1, 0}));
        QCOMPARE(led(f, 5), (Rgb{255, 229, 0}));
        strip.frame(Analysis(1), MusicMode::pulse);
        QCOMPARE(strip.hue, 0.016);
    }

    void flashOverADimColour()
    {
        MusicRenderer r(2, 0, 0, 1);
        const QByteArray f = r.frame(Analysis(0, true), MusicMode::flash);
        QCOMPARE(r.flash, 0.82);
        // The values fit white at 0.82 mixed over a colour of value 0.15: red is 0.82 + 0.18 *
        // 0.15 = 0.847, and 0.847^2 * 255 = 182.9. Green is one above blue because the hue has
        // already moved by 0.001.
        QCOMPARE(led(f, 0), (Rgb{183, 172, 171}));
        QCOMPARE(led(f, 1), (Rgb{183, 172, 171}));
        QCOMPARE(led(r.frame(Analysis(0, false), MusicMode::flash), 0), (Rgb{133, 115, 115}));
    }

    void modesShareHueAndFlash()
    {
        MusicRenderer r(1, 0, 0, 3);
        r.frame(Analysis(0.5, true), MusicMode::beat);
        const double hue = r.hue;
        r.frame(Analysis(0.5, false), MusicMode::flash);
        // The beat left 0.9 behind and the flash mode fades that same value by its own factor, to
        // 0.738.
        QCOMPARE(r.flash, 0.9 * 0.82);
        QCOMPARE(r.hue, hue + 0.001);
    }

    void frameSize_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mode");
        // Modes travel as plain ints, and frameSize() casts them back to MusicMode.
        for (int m = 0; m < 4; ++m) {
            QTest::addRow("one LED, mode %d", m) << 1 << m;
            QTest::addRow("1500 LEDs, mode %d", m) << 1500 << m;
            // Without LEDs the frame must come back empty in each mode, even with a beat and all
            // bands at full.
            QTest::addRow("no LEDs, mode %d", m) << 0 << m;
        }
    }
    void frameSize()
    {
        QFETCH(int, count);
        QFETCH(int, mode);
        MusicRenderer r(count, 0, 0, 1);
        Analysis a(1, true);
        for (int m = 0; m < 16; ++m)
            a.band(m, 1);
        QCOMPARE(r.frame(a, MusicMode(mode)).size(), 3 * count);
    }
};

QTEST_GUILESS_MAIN(TestMusicRenderer)
#include "tst_music_renderer.moc"
