// The portable display capture loop on a scripted duplication session: the
// size rule, the box filter, BGRA to RGB, the error codes with their pause,
// a lost session reopened at once, and what is not published.

#include "host/screen_capture.h"
#include "host/screen_session.h"

#include <QElapsedTimer>
#include <QTest>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumavex;
using Next = os::DisplayDuplication::Next;

namespace {

// Plays a display session from a script. The test thread queues steps with add() while the loop's
// thread takes them in acquire(), so the queues and the record of calls are guarded by the mutex.
struct ScriptedDuplication final : os::DisplayDuplication {
    struct Step {
        Next next = Next::TimedOut;
        int width = 0;
        int height = 0;
        bool texturesOk = true;
        bool readOk = true;
        int viewWidth = -1; // -1: the size asked for
    };

    std::mutex mutex;
    std::deque<QString> openResults; // "" once empty
    std::deque<Step> steps; // TimedOut once empty
    QList<qint64> openTimes;
    int closes = 0;
    QList<QList<int>> textures; // width, height, level of each ensureTextures
    std::vector<std::uint8_t> pixels;
    bool open_ = false;
    int level = 0;
    // The step acquire() took last. It decides how the ensureTextures() and readReduced() calls
    // that follow it turn out, so one Step describes a whole pass over a picture.
    Step current;
    // Taken from the same clock as openTimes, so the delay between losing the session and
    // reopening it is a plain difference of the two.
    qint64 lostAt = -1;
    QElapsedTimer clock;

    ScriptedDuplication() { clock.start(); }

    // Takes the next scripted result and records when the attempt came. An empty string means
    // success, so an exhausted script opens without error.
    QString open(const QString&) override
    {
        std::lock_guard lock(mutex);
        openTimes << clock.elapsed();
        QString r;
        if (!openResults.empty()) {
            r = openResults.front();
            openResults.pop_front();
        }
        open_ = r.isEmpty();
        return r;
    }
    void close() override
    {
        std::lock_guard lock(mutex);
        ++closes;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    // A fixed value other than zero, so that a published frame shows whether the rotation was
    // passed on.
    int rotation() const override { return 90; }
    Next acquire(std::chrono::milliseconds, int& w, int& h) override
    {
        {
            // The lock ends with this inner block, before the sleep below. Otherwise an idle loop
            // would hold the mutex for most of the time and keep add() and the test's checks
            // waiting.
            std::lock_guard lock(mutex);
            if (!steps.empty()) {
                current = steps.front();
                steps.pop_front();
                w = current.width;
                h = current.height;
                if (current.next == Next::Lost)
                    lostAt = clock.elapsed();
                return current.next;
            }
        }
        // With no step queued, a short sleep stands in for waiting on the display and keeps the
        // loop from spinning at full speed. The width and height are left as they were.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Next::TimedOut;
    }
    bool ensureTextures(int w, int h, int k) override
    {
        std::lock_guard lock(mutex);
        // The request is recorded even when the step makes it fail, so a test can check the size
        // and level asked for in either case.
        textures << QList<int>{w, h, k};
        level = k;
        return current.texturesOk;
    }
    bool readReduced(os::BgraView& view) override
    {
        if (!current.readOk)
            return false;
        // The reduced size follows from the step and the level last asked for: 1920 × 1080 at
        // level 3 gives 240 × 135. A viewWidth of 0 or more overrides the width, to hand back a
        // picture that does not match the request.
        const int w = current.viewWidth >= 0 ? current.viewWidth : current.width >> level;
        const int h = current.height >> level;
        pixels.assign(static_cast<std::size_t>(w) * h * 4, 0);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 1; // B
            pixels[i + 1] = 2; // G
            pixels[i + 2] = 3; // R
            pixels[i + 3] = 4;
        }
        // The view points into `pixels`, which this object owns, so it holds until the next
        // readReduced() refills that buffer.
        view = {pixels.data(), w, h, w * 4};
        return true;
    }
    void add(Step s)
    {
        std::lock_guard lock(mutex);
        steps.push_back(s);
    }
    // True once the last step has been taken, which is not yet handled: the loop may still be
    // working on it. Wait for a visible effect of that step before checking results.
    bool idle()
    {
        std::lock_guard lock(mutex);
        return steps.empty();
    }
};

// Records what the loop reports. `go` and `rate` are atomic because the loop's thread reads them
// without the mutex; the lists are read and written from two threads and need it.
struct Sink final : os::CaptureSink {
    std::atomic<bool> go{true};
    std::atomic<int> rate{60};
    std::mutex mutex;
    QList<QString> errors;
    struct Published {
        QByteArray rgb;
        int w, h, rot;
    };
    QList<Published> frames;

    bool running() const override { return go.load(); }
    int fps() const override { return rate.load(); }
    void publish(QByteArray& rgb, int w, int h, int rot) override
    {
        std::lock_guard lock(mutex);
        // Copies the bytes instead of sharing the caller's array, so the recorded frame does not
        // depend on what happens to that buffer afterwards.
        frames << Published{QByteArray(rgb.constData(), rgb.size()), w, h, rot};
    }
    void setError(const QString& code) override
    {
        std::lock_guard lock(mutex);
        // Empty codes are recorded too, so the list also shows when an error was cleared.
        errors << code;
    }
    int frameCount()
    {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    QList<QString> errorList()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
};

// Owns the loop's thread together with the session and sink it works on. The thread holds
// references to both members, so the object has to stay in place while it runs.
struct LoopRun {
    ScriptedDuplication session;
    Sink sink;
    std::thread thread;
    void start(DuplicationTiming timing)
    {
        thread = std::thread([this, timing] { runDuplicationLoop(session, QString(), sink, timing); });
    }
    ~LoopRun()
    {
        // The flag must fall before the join, or the loop would have no reason to end. The join in
        // turn must come before the members are destroyed, as the thread still uses them. A run
        // that was never started has nothing to join.
        sink.go.store(false);
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// The size and filter tests call plain functions. The loop tests watch another thread, so they
// poll with QTRY macros and then check the details.
class TestScreenSession : public QObject {
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("outW");
        QTest::addColumn<int>("outH");
        // The rows fit halving while the width is above 240 and the height above 8: 1920 takes
        // three halvings to reach 240, while 2560 is still 320 after three and needs a fourth. The
        // rows around 240 wide and 8 high pin both limits, and 241 becomes 120 because the odd
        // column is dropped.
        QTest::newRow("1920x1080") << 1920 << 1080 << 3 << 240 << 135;
        QTest::newRow("2560x1440") << 2560 << 1440 << 4 << 160 << 90;
        QTest::newRow("3840x2160") << 3840 << 2160 << 4 << 240 << 135;
        QTest::newRow("1280x720") << 1280 << 720 << 3 << 160 << 90;
        QTest::newRow("240 wide") << 240 << 1000 << 0 << 240 << 1000;
        QTest::newRow("241 wide") << 241 << 1000 << 1 << 120 << 500;
        QTest::newRow("8 high") << 4000 << 8 << 0 << 4000 << 8;
        QTest::newRow("9 high") << 4000 << 9 << 1 << 2000 << 4;
        QTest::newRow("16 high") << 4000 << 16 << 1 << 2000 << 8;
    }
    void sizes()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        const ReducedSize s = reducedSize(w, h);
        QTEST(s.level, "level");
        QTEST(s.width, "outW");
        QTEST(s.height, "outH");
    }

    // Each 2 × 2 block is averaged with rounding; a fifth column that makes
    // no full block is left out; alpha does not leak into the colours.
    void boxFilter()
    {
        const std::uint8_t src[] = {
            0, 10, 100, 9, 1, 10, 101, 9, 200, 0, 0, 0, 255, 0, 0, 0, 77, 77, 77, 77, //
            1, 11, 100, 9, 1, 11, 102, 9, 255, 0, 0, 0, 255, 0, 0, 0, 77, 77, 77, 77, //
        };
        std::uint8_t out[8] = {};
        boxReduceBgra(src, 20, 5, 2, 1, out);
        // For the first block, blue is (0 + 1 + 1 + 1 + 2) / 4 = 1, green (42 + 2) / 4 = 11 and
        // red (403 + 2) / 4 = 101, the added 2 being half the divisor. Alpha comes out as 255
        // whatever the source held.
        const std::uint8_t want[] = {1, 11, 101, 255, 241, 0, 0, 255};
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 8), QByteArray(reinterpret_cast<const char*>(want), 8));

        const std::uint8_t bgra[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xee, 0xee, 0xee, 0xee, 9, 10, 11, 12, 13, 14, 15, 16};
        // Starts longer than the result, so the comparisons also prove that the array is cut to
        // the new size.
        QByteArray rgb("leftover bytes of an older picture");
        bgraToRgb({bgra + 0, 2, 1, 8}, rgb);
        QCOMPARE(rgb, QByteArray("\x03\x02\x01\x07\x06\x05", 6));
        // One pixel wide with rows 12 bytes apart: the second row starts at the 9, and the bytes
        // between must be skipped.
        bgraToRgb({bgra, 1, 2, 12}, rgb);
        QCOMPARE(rgb, QByteArray("\x03\x02\x01\x0b\x0a\x09", 6));
    }

    // Every level, at sizes with a remainder and rows wider than the
    // picture, gives the rounded mean of each whole block, as counted here
    // pixel by pixel.
    void boxFilterLevels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("padding"); // bytes at the end of each row
        QTest::newRow("level 0") << 7 << 3 << 0 << 0;
        QTest::newRow("level 1, odd size") << 9 << 5 << 1 << 4;
        QTest::newRow("level 2") << 34 << 13 << 2 << 0;
        QTest::newRow("level 3, 1080p rows") << 1920 << 24 << 3 << 0;
        QTest::newRow("level 3, remainder") << 83 << 19 << 3 << 12;
        QTest::newRow("level 4, all white") << 64 << 32 << 4 << 8;
        QTest::newRow("level 5") << 100 << 70 << 5 << 0;
    }
    void boxFilterLevels()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, level);
        QFETCH(int, padding);
        const int stride = width * 4 + padding;
        std::vector<std::uint8_t> src(static_cast<std::size_t>(stride) * height);
        // The row's name selects the data, so renaming "all white" would silently turn it into a
        // random picture. White gives the largest sums a block can have: 256 × 255 = 65280 per
        // channel at level 4.
        const bool white = QByteArray(QTest::currentDataTag()).contains("white");
        std::uint32_t seed = 12345;
        for (std::uint8_t& b : src) {
            // A fixed seed gives the same bytes on each run, so a failure can be repeated. The
            // byte is taken from the higher bits because the low bits of such a generator repeat
            // after short periods.
            seed = seed * 1103515245u + 12345u;
            b = white ? 255 : static_cast<std::uint8_t>(seed >> 16);
        }
        const int ow = width >> level, oh = height >> level, n = 1 << level;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(ow) * oh * 4, 0);
        boxReduceBgra(src.data(), stride, width, height, level, out.data());
        for (int oy = 0; oy < oh; ++oy) {
            for (int ox = 0; ox < ow; ++ox) {
                for (int c = 0; c < 3; ++c) {
                    std::uint32_t sum = 0;
                    for (int y = 0; y < n; ++y)
                        for (int x = 0; x < n; ++x)
                            sum += src[static_cast<std::size_t>((oy * n + y) * stride + (ox * n + x) * 4 + c)];
                    // Adding half the block's pixel count before dividing rounds to nearest. At
                    // level 0 the block is one pixel, the half is 0 and the value passes
                    // unchanged.
                    const std::uint32_t want = (sum + (std::uint32_t(n * n) >> 1)) / std::uint32_t(n * n);
                    const int got = out[static_cast<std::size_t>((oy * ow + ox) * 4 + c)];
                    if (got != int(want))
                        QFAIL(qPrintable(QStringLiteral("block %1,%2 channel %3: %4, not %5")
                                             .arg(ox)
                                             .arg(oy)
                                             .arg(c)
                                             .arg(got)
                                             .arg(want)));
                }
                QCOMPARE(int(out[static_cast<std::size_t>((oy * ow + ox) * 4 + 3)]), 255);
            }
        }
    }

    // Without a source (no display server) a capture says "no_graphics",
    // again after each pause, and stops at once when asked.
    void noSourceSaysNoGraphics()
    {
        ScreenCapture capture(nullptr);
        capture.Start(30, QString());
        QTRY_COMPARE(capture.LastError(), QStringLiteral("no_graphics"));
        QVERIFY(capture.isRunning());
        QVERIFY(!capture.TakeFrame(0));
        QElapsedTimer stopping;
        stopping.start();
        capture.Stop();
        QVERIFY2(stopping.elapsed() < 500, qPrintable(QString::number(stopping.elapsed())));
        // The last code stays readable after the capture has stopped.
        QCOMPARE(capture.LastError(), QStringLiteral("no_graphics"));
    }

    // A failed opening sets its code and pauses; a good one clears the code.
    // A lost session is reopened at once; a texture failure pauses and
    // reopens; an unchanged picture, a failed read and a picture of the wrong
    // size publish nothing.
    void loopSteps()
    {
        LoopRun run;
        // Set before the thread starts, so no lock is needed here.
        run.session.openResults = {QStringLiteral("no_screen"), QStringLiteral("no_duplication"), QString()};
        run.start({std::chrono::milliseconds(150), std::chrono::milliseconds(10)});
        QTRY_COMPARE(run.sink.errorList(), (QList<QString>{"no_screen", "no_duplication", ""}));
        {
            std::lock_guard lock(run.session.mutex);
            // The pause is set to 150 ms; the bound is a little lower to allow for the clock's
            // rounding to whole milliseconds.
            QVERIFY(run.session.openTimes[1] - run.session.openTimes[0] >= 140);
            QVERIFY(run.session.openTimes[2] - run.session.openTimes[1] >= 140);
        }

        run.session.add({Next::Changed, 1920, 1080});
        QTRY_COMPARE(run.sink.frameCount(), 1);
        {
            std::lock_guard lock(run.sink.mutex);
            const Sink::Published& f = run.sink.frames.first();
            QCOMPARE(f.w, 240);
            QCOMPARE(f.h, 135);
            QCOMPARE(f.rot, 90);
            QCOMPARE(f.rgb.size(), 240 * 135 * 3);
            QCOMPARE(f.rgb.left(6), QByteArray("\x03\x02\x01\x03\x02\x01"));
        }
        QCOMPARE(run.session.textures.last(), (QList<int>{1920, 1080, 3}));

        run.session.add({Next::Unchanged});
        run.session.add({Next::Changed, 1920, 1080, true, false});
        // Reads back 239 wide where 240 was asked for, which the loop has to reject.
        run.session.add({Next::Changed, 1920, 1080, true, true, 239});
        run.session.add({Next::Lost});
        QTRY_VERIFY(run.session.idle());
        // The fourth opening can come only after the lost step was handled, and so after the three
        // before it. That makes the frame count below conclusive.
        QTRY_COMPARE(run.session.openTimes.size(), 4);
        {
            std::lock_guard lock(run.session.mutex);
            // Well under the 150 ms pause, so the reopening cannot have waited for it.
            QVERIFY(run.session.openTimes[3] - run.session.lostAt < 100);
        }
        QCOMPARE(run.sink.frameCount(), 1);

        run.session.openResults = {QString()};
        run.session.add({Next::Changed, 2560, 1440, false});
        QTRY_COMPARE(run.sink.errorList().size(), 6);
        // The first three codes were checked above. The next empty one comes from reopening the
        // lost session, which reported no error of its own; then follow the texture failure and
        // the reopening that clears it.
        QCOMPARE(run.sink.errorList().mid(3), (QList<QString>{"", "no_texture", ""}));
        QCOMPARE(run.session.textures.last(), (QList<int>{2560, 1440, 4}));
        QCOMPARE(run.session.openTimes.size(), 5);
        QVERIFY(run.session.openTimes[4] - run.session.openTimes[3] >= 140);

        // Shows that the loop recovers after the texture failure: the same size now goes through,
        // 2560 >> 4 = 160 wide.
        run.session.add({Next::Changed, 2560, 1440});
        QTRY_COMPARE(run.sink.frameCount(), 2);
        QCOMPARE(run.sink.frames.last().w, 160);
    }

    // Stop is not kept waiting by the pause after a failed opening.
    void stopDuringPause()
    {
        auto run = std::make_unique<LoopRun>();
        run->session.openResults = {QStringLiteral("no_graphics")};
        run->start({});
        // The code arrives when the opening has failed, so from here on the loop is at or about to
        // enter its pause.
        QTRY_COMPARE(run->sink.errorList().size(), 1);
        QElapsedTimer t;
        t.start();
        // Destroying the run asks the loop to stop and joins its thread, so the time measured is
        // how long the loop took to notice.
        run.reset();
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestScreenSession)
#include "tst_screen_session.moc"
