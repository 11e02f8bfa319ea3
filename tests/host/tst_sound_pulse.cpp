// The PulseAudio sound capture against a private daemon with null sinks:
// blocks at the real-time rate, a 1 kHz tone coming back at 1 kHz (also
// from a 48 kHz float sink), a new default sink followed, a killed server
// retried, and Stop not held up by a server that does not answer.

#include "host/audio_capture.h"
#include "tests/support/pulse_server.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <mutex>

using namespace lumavex;
using lumavex::test::PulseServer;

namespace {

struct Blocks {
    std::mutex mutex;
    QList<QByteArray> list;
    int wrongSize = 0;

    AudioCapture::ChunkCallback callback()
    {
        return [this](QByteArray block) {
            std::lock_guard lock(mutex);
            if (block.size() != 2048)
                ++wrongSize;
            list << std::move(block);
        };
    }
    int count()
    {
        std::lock_guard lock(mutex);
        return list.size();
    }
    // The frequency of the newest loud stretch of 8192 samples, 0 when the
    // newest blocks are quiet.
    double frequency()
    {
        std::lock_guard lock(mutex);
        if (list.size() < 9)
            return 0;
        QByteArray joined;
        for (qsizetype i = list.size() - 9; i < list.size() - 1; ++i)
            joined += list[i];
        const auto* s = reinterpret_cast<const std::int16_t*>(joined.constData());
        const int n = int(joined.size() / 2);
        int crossings = 0, first = -1, last = -1;
        bool high = false;
        for (int i = 0; i < n; ++i) {
            if (std::abs(s[i]) < 2000 && i > 0)
                continue;
            const bool up = s[i] > 0;
            if (up && !high) {
                if (first < 0)
                    first = i;
                else
                    ++crossings;
                last = i;
            }
            high = up;
        }
        if (crossings < 50)
            return 0;
        return crossings * 44100.0 / (last - first);
    }
};

bool hasTone(Blocks& blocks)
{
    const double f = blocks.frequency();
    return f > 985 && f < 1015;
}

} // namespace

class TestSoundPulse : public QObject {
    Q_OBJECT

    std::unique_ptr<PulseServer> m_server;

private slots:
    void initTestCase()
    {
        PulseServer probe;
        if (!probe.start())
            QSKIP(qPrintable(QStringLiteral("no sound server for this test: ") + probe.why()));
        if (probe.sine(1).isEmpty())
            QSKIP("sox cannot write a test tone (package sox)");
    }

    void init()
    {
        m_server = std::make_unique<PulseServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->why()));
        m_server->exportToClients();
    }
    void cleanup() { m_server.reset(); }

    // Nothing plays: blocks of silence at about 43 a second.
    void blocksKeepComing()
    {
        Blocks blocks;
        AudioCapture capture(os::createSoundSource());
        capture.Start(blocks.callback());
        QTRY_VERIFY(blocks.count() > 5);
        const int before = blocks.count();
        QTest::qWait(2000);
        const int during = blocks.count() - before;
        QVERIFY2(during >= 70 && during <= 100, qPrintable(QString::number(during)));
        capture.Stop();
        std::lock_guard lock(blocks.mutex);
        QCOMPARE(blocks.wrongSize, 0);
        for (const QByteArray& b : blocks.list)
            QCOMPARE(b, QByteArray(2048, '\0'));
    }

    void toneComesBack()
    {
        Blocks blocks;
        AudioCapture capture(os::createSoundSource());
        capture.Start(blocks.callback());
        QTRY_VERIFY(blocks.count() > 2);
        QProcess player;
        m_server->play(player, m_server->sine(3), QStringLiteral("test_sink"));
        QTRY_VERIFY_WITH_TIMEOUT(hasTone(blocks), 3000);
        capture.Stop();
        player.waitForFinished(5000);
    }

    // A new default sink (48 kHz float) is followed within about 2 s, and
    // its tone comes back at 1 kHz.
    void followsNewDefaultSink()
    {
        Blocks blocks;
        AudioCapture capture(os::createSoundSource());
        capture.Start(blocks.callback());
        QTRY_VERIFY(blocks.count() > 2);
        QVERIFY(m_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                 QStringLiteral("sink_name=float_sink"), QStringLiteral("rate=48000"),
                                 QStringLiteral("format=float32le"), QStringLiteral("channels=2")}));
        QVERIFY(m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("float_sink")}));
        QElapsedTimer since;
        since.start();
        QProcess player;
        m_server->play(player, m_server->sine(6), QStringLiteral("float_sink"));
        QTRY_VERIFY_WITH_TIMEOUT(hasTone(blocks), 5000);
        QVERIFY2(since.elapsed() < 4000, qPrintable(QString::number(since.elapsed())));
        capture.Stop();
        player.kill();
        player.waitForFinished(5000);
    }

    // A killed server is tried again until it is back.
    void killedServerRetried()
    {
        Blocks blocks;
        AudioCapture capture(os::createSoundSource());
        capture.Start(blocks.callback());
        QTRY_VERIFY(blocks.count() > 2);
        m_server->stop();
        QTest::qWait(1500);
        QVERIFY2(m_server->start(), qPrintable(m_server->why()));
        QProcess player;
        m_server->play(player, m_server->sine(6), QStringLiteral("test_sink"));
        QTRY_VERIFY_WITH_TIMEOUT(hasTone(blocks), 5000);
        capture.Stop();
        player.kill();
        player.waitForFinished(5000);
    }

    // A server that takes connections but never answers: Stop returns at once.
    void stopWhileServerHangs()
    {
        const qint64 pid = m_server->pid();
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGSTOP);
        Blocks blocks;
        AudioCapture capture(os::createSoundSource());
        capture.Start(blocks.callback());
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        capture.Stop();
        const qint64 took = t.elapsed();
        ::kill(pid_t(pid), SIGCONT);
        QVERIFY2(took < 300, qPrintable(QString::number(took)));
        QCOMPARE(blocks.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSoundPulse)
#include "tst_sound_pulse.moc"
