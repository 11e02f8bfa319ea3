// A real V4L2 stream without a kernel module: a private PipeWire session
// plays a live 640 × 480 YUYV test picture, and the capture probe, run under
// pw-v4l2, captures "cap:/dev/video0" through the program's own capture
// thread and V4L2 backend. (That node answers S_FMT with bytesperline 0 and
// cannot tell its frame intervals.)

#include "tests/support/pipewire_session.h"

#include <QProcess>
#include <QTest>

using namespace lumavex;

class TestCapturePipewire : public QObject {
    Q_OBJECT

    test::PipewireSession m_session;

    QStringList probe(const QStringList& args, int timeoutMs)
    {
        QProcess p;
        QProcessEnvironment env = m_session.environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(test::PipewireSession::kPreload));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(qEnvironmentVariable("LUMAVEX_CAPTURE_PROBE"), args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return {QStringLiteral("timed out")};
        }
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
#ifdef __SANITIZE_ADDRESS__
        // The preload and the sanitizer runtime both wrap open and mmap; the
        // probe then hangs before its first line.
        QSKIP("pw-v4l2's library does not run beneath AddressSanitizer");
#endif
        if (qEnvironmentVariableIsEmpty("LUMAVEX_CAPTURE_PROBE"))
            QSKIP("run through CTest, which names the capture probe");
        if (!m_session.start())
            QSKIP(qPrintable(m_session.why()));
    }

    // About 30 frames a second of 213 × 160 (k = 3), no error; the test
    // picture's first pixel is white.
    void streams()
    {
        const QStringList lines = probe({QStringLiteral("cap:/dev/video0"), QStringLiteral("2.5")}, 20000);
        QVERIFY2(!lines.isEmpty() && lines.last().startsWith(QLatin1String("done ")), qPrintable(lines.join('\n')));
        QList<qint64> times;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char(' '));
            if (f[0] == QLatin1String("error"))
                QVERIFY2(f[1] == QLatin1String("-"), qPrintable(line));
            if (f[0] != QLatin1String("frame"))
                continue;
            QCOMPARE(f[2], QStringLiteral("213"));
            QCOMPARE(f[3], QStringLiteral("160"));
            QVERIFY2(f[5].toInt() > 200 && f[6].toInt() > 200 && f[7].toInt() > 200, qPrintable(line));
            times << f[4].toLongLong();
        }
        QVERIFY2(times.size() >= 10, qPrintable(lines.join('\n')));
        // The rate over the last second of frames, once the stream runs. A
        // picture that comes a little before its time is dropped, so a busy
        // machine sees fewer than 30; more than 30 would be a pacing fault.
        const qint64 last = times.last();
        const auto inLastSecond = std::count_if(times.begin(), times.end(), [&](qint64 t) { return t > last - 1000; });
        QVERIFY2(inLastSecond >= 15 && inLastSecond <= 32, qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // pw-v4l2 plays every /dev/videoN; a stable link that names no device is
    // opened for real and gives "no_capture". No node is listed: the session
    // makes none under /dev.
    void missingDevice()
    {
        const QStringList lines =
            probe({QStringLiteral("cap:/dev/v4l/by-id/usb-none-video-index0"), QStringLiteral("0.5")}, 20000);
        QVERIFY2(lines.contains(QStringLiteral("error no_capture")), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(lines.last(), QStringLiteral("done 0"));
        QCOMPARE(probe({}, 20000), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCapturePipewire)
#include "tst_capture_pipewire.moc"
