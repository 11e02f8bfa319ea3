// The X11 display capture against a private Xvfb: exact colours of a
// block-painted screen, nothing published for a still screen or a pointer
// move, the monitor list, and a display that dies and comes back.

#include "host/os/linux/screen_source_x11.h"
#include "host/os/screen_source.h"
#include "host/screen_capture.h"
#include "tests/support/xvfb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTest>

#include <mutex>
#include <thread>

using namespace lumavex;
using lumavex::test::X11Painter;
using lumavex::test::XvfbServer;

namespace {

// The colour of the 64 × 64 block (bx, by).
std::uint32_t blockColour(int bx, int by)
{
    const std::uint32_t r = (bx * 17 + 3) & 0xff;
    const std::uint32_t g = (by * 29 + 5) & 0xff;
    const std::uint32_t b = ((bx + by) * 7 + 11) & 0xff;
    return r << 16 | g << 8 | b;
}

void paintBlocks(X11Painter& painter)
{
    for (int by = 0; by * 64 < painter.height(); ++by)
        for (int bx = 0; bx * 64 < painter.width(); ++bx)
            painter.fill(bx * 64, by * 64, 64, 64, blockColour(bx, by));
    painter.sync();
}

// A capture sink that records what the loop reports, for a loop run on a
// thread of the test's own.
struct RecordingSink final : os::CaptureSink {
    std::atomic<bool> go{true};
    std::mutex mutex;
    QList<QString> errors;
    QList<qint64> errorTimes;
    int frames = 0;
    QElapsedTimer clock;

    RecordingSink() { clock.start(); }
    bool running() const override { return go.load(); }
    int fps() const override { return 30; }
    void publish(QByteArray&, int, int, int) override
    {
        std::lock_guard lock(mutex);
        ++frames;
    }
    void setError(const QString& code) override
    {
        std::lock_guard lock(mutex);
        errors << code;
        errorTimes << clock.elapsed();
    }
    int frameCount()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    QList<QString> errorList()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
    QString lastError()
    {
        std::lock_guard lock(mutex);
        return errors.isEmpty() ? QStringLiteral("(none)") : errors.last();
    }
};

} // namespace

class TestScreenX11 : public QObject {
    Q_OBJECT

    XvfbServer m_server;

private slots:
    void initTestCase()
    {
        if (!m_server.start(1920, 1080))
            QSKIP(qPrintable(QStringLiteral("no X display for this test: ") + m_server.why()));
        qputenv("DISPLAY", m_server.display().toLatin1());
    }

    void listsTheMonitor()
    {
        ScreenCapture capture(os::createScreenSource());
        const QList<os::DisplayEntry> list = capture.ListMonitors();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].name, QStringLiteral("screen"));
        QCOMPARE(list[0].width, 1920);
        QCOMPARE(list[0].height, 1080);
        // Xvfb marks no monitor primary: the first one counts as primary.
        QVERIFY(list[0].primary);
    }

    // 8 × 8-aligned blocks reduce to exact colours; a still screen and a
    // pointer move publish nothing; a repaint does.
    void capturesChanges()
    {
        X11Painter painter(m_server.display());
        QVERIFY(painter.ok());
        paintBlocks(painter);

        ScreenCapture capture(os::createScreenSource());
        capture.Start(30, QStringLiteral("screen"));
        std::optional<ScreenCapture::Frame> frame;
        QTRY_VERIFY((frame = capture.TakeFrame(0)).has_value());
        QCOMPARE(capture.LastError(), QString());
        QCOMPARE(frame->width, 240);
        QCOMPARE(frame->height, 135);
        QCOMPARE(frame->rotation, 0);
        QCOMPARE(frame->rgb.size(), 240 * 135 * 3);
        for (int y = 0; y < 135; ++y) {
            for (int x = 0; x < 240; ++x) {
                const std::uint32_t want = blockColour(x / 8, y / 8);
                const auto* p = reinterpret_cast<const std::uint8_t*>(frame->rgb.constData()) + (y * 240 + x) * 3;
                const std::uint32_t got = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 6, 16, QLatin1Char('0'))
                                         .arg(want, 6, 16, QLatin1Char('0'))));
            }
        }
        const std::uint64_t seq = frame->seq;

        QTest::qWait(400);
        QVERIFY(!capture.TakeFrame(seq));
        for (int i = 0; i < 10; ++i) {
            painter.movePointer(100 + i * 50, 200 + i * 20);
            painter.sync();
            QTest::qWait(20);
        }
        QTest::qWait(300);
        QVERIFY(!capture.TakeFrame(seq));

        painter.fill(0, 0, 64, 64, 0xff0000);
        painter.sync();
        QTRY_VERIFY((frame = capture.TakeFrame(seq)).has_value());
        QCOMPARE(frame->rgb.left(3), QByteArray("\xff\x00\x00", 3));
        capture.Stop();
        QCOMPARE(capture.LastError(), QString());
    }

    // A server without MIT-SHM or DAMAGE cannot be duplicated; the failed
    // openings, one a second, leave no connection behind.
    void missingExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("no DAMAGE") << QStringLiteral("DAMAGE");
        QTest::newRow("no MIT-SHM") << QStringLiteral("MIT-SHM");
    }
    void missingExtension()
    {
        QFETCH(QString, extension);
        XvfbServer own;
        QVERIFY2(own.start(320, 200, -1, QStringLiteral("-extension ") + extension), qPrintable(own.why()));
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", own.display().toLatin1());
        std::unique_ptr<os::ScreenSource> source = os::createScreenSource();
        const qsizetype fds = QDir(QStringLiteral("/proc/self/fd")).count();
        RecordingSink sink;
        std::thread loop([&] { source->runDisplay(QString(), sink); });
        QTRY_COMPARE(sink.lastError(), QStringLiteral("no_duplication"));
        QTRY_VERIFY_WITH_TIMEOUT(sink.errorList().size() >= 3, 4000);
        QVERIFY(QDir(QStringLiteral("/proc/self/fd")).count() <= fds + 1);
        sink.go.store(false);
        loop.join();
        QCOMPARE(sink.frameCount(), 0);
        QCOMPARE(QDir(QStringLiteral("/proc/self/fd")).count(), fds);
        qputenv("DISPLAY", before);
    }

    // A screen of another depth than 24/32-bit B, G, R, X cannot be read:
    // said at once, retried after the pause, nothing published.
    void otherDepthIsRefused()
    {
        XvfbServer own;
        own.setDepth(16);
        QVERIFY2(own.start(320, 200), qPrintable(own.why()));
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", own.display().toLatin1());
        std::unique_ptr<os::ScreenSource> source = os::createScreenSource();
        RecordingSink sink;
        std::thread loop([&] { source->runDisplay(QString(), sink); });
        QTRY_COMPARE(sink.lastError(), QStringLiteral("no_duplication"));
        QTRY_VERIFY_WITH_TIMEOUT(sink.errorList().size() >= 2, 3000);
        sink.go.store(false);
        loop.join();
        QCOMPARE(sink.frameCount(), 0);
        qputenv("DISPLAY", before);
    }

    // What the session's environment says decides before any connection: a
    // Wayland session shows X11 capture only its own windows.
    void sessionBlocker_data()
    {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QString>("code");
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << "";
        QTest::newRow("display only") << QStringList{"DISPLAY=:1"} << "";
        QTest::newRow("Wayland session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=wayland"} << "no_duplication";
        QTest::newRow("Wayland display") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"} << "no_duplication";
        QTest::newRow("Wayland, upper case")
            << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=Wayland"} << "no_duplication";
        QTest::newRow("empty Wayland display") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY="} << "";
        QTest::newRow("no display") << QStringList{"XDG_SESSION_TYPE=tty"} << "no_graphics";
        QTest::newRow("empty display") << QStringList{"DISPLAY="} << "no_graphics";
    }
    void sessionBlocker()
    {
        QFETCH(QStringList, vars);
        QFETCH(QString, code);
        QProcessEnvironment env;
        for (const QString& v : vars)
            env.insert(v.section(QLatin1Char('='), 0, 0), v.section(QLatin1Char('='), 1));
        QCOMPARE(os::x11::sessionBlocker(env), code);
    }

    // A Wayland session is refused at the opening, about once a second.
    void waylandSessionIsRefused()
    {
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        std::unique_ptr<os::ScreenSource> source = os::createScreenSource();
        RecordingSink sink;
        std::thread loop([&] { source->runDisplay(QString(), sink); });
        QTRY_COMPARE(sink.lastError(), QStringLiteral("no_duplication"));
        sink.go.store(false);
        loop.join();
        qunsetenv("WAYLAND_DISPLAY");
        QCOMPARE(sink.frameCount(), 0);
    }

    // A display that dies is reported as "no_graphics" about once a second
    // and captured again when it comes back.
    void deadDisplayRecovers()
    {
        // A fixed number of its own, so that the same display can come back.
        const int number = XvfbServer::freeHighNumber();
        QVERIFY(number > 0);
        XvfbServer own;
        QVERIFY2(own.start(320, 200, number), qPrintable(own.why()));
        const QByteArray before = qgetenv("DISPLAY");
        qputenv("DISPLAY", own.display().toLatin1());
        std::unique_ptr<os::ScreenSource> source = os::createScreenSource();
        QVERIFY(source);
        RecordingSink sink;
        std::thread loop([&] { source->runDisplay(QString(), sink); });
        QTRY_VERIFY(sink.frameCount() >= 1);

        own.stop();
        QTRY_COMPARE(sink.lastError(), QStringLiteral("no_graphics"));
        QTest::qWait(2600);
        {
            std::lock_guard lock(sink.mutex);
            const qsizetype first = sink.errors.indexOf(QStringLiteral("no_graphics"));
            const qsizetype count = sink.errors.size() - first;
            QVERIFY2(count >= 2 && count <= 4, qPrintable(QString::number(count)));
            for (qsizetype i = first + 1; i < sink.errors.size(); ++i) {
                QCOMPARE(sink.errors[i], QStringLiteral("no_graphics"));
                const qint64 gap = sink.errorTimes[i] - sink.errorTimes[i - 1];
                QVERIFY2(gap >= 950 && gap < 1600, qPrintable(QString::number(gap)));
            }
        }

        const int framesBefore = sink.frameCount();
        QVERIFY2(own.start(320, 200, number), qPrintable(own.why()));
        QTRY_COMPARE_WITH_TIMEOUT(sink.lastError(), QString(), 5000);
        QTRY_VERIFY(sink.frameCount() > framesBefore);
        sink.go.store(false);
        loop.join();
        qputenv("DISPLAY", before);
    }
};

QTEST_GUILESS_MAIN(TestScreenX11)
#include "tst_screen_x11.moc"
