/*
 * Runs a pulseaudio daemon as a child process and lets clients reach it through a unix socket in a
 * temporary folder. The daemon, pactl, paplay and sox all get the same environment, so they agree
 * on folder and socket; exportToClients sets the same three variables for the test process itself.
 * Playing needs a successful start first, while sine needs only the folder and sox.
 */
#pragma once
// A private PulseAudio daemon with a null sink for sound capture tests:
// its own 0700 folder as HOME and XDG_RUNTIME_DIR, started and stopped by
// PID, and pactl/paplay run against it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/service_process.h"

namespace lumavex::test {

class PulseServer {
public:
    PulseServer()
    {
        if (m_dir.isValid())
            QFile::setPermissions(m_dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~PulseServer() { stop(); }

    // The daemon is told to listen on this path and clients are sent to it through server(), so
    // both must keep using this one method.
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }
    QString server() const { return QStringLiteral("unix:") + socket(); }
    QString dir() const { return m_dir.path(); }
    QString why() const { return m_why; }
    qint64 pid() const { return m_service.pid(); }

    // Points this process's PulseAudio clients at the daemon.
    void exportToClients() const
    {
        // These settings hold for the whole process and outlast this object.
        qputenv("PULSE_SERVER", server().toLocal8Bit());
        qputenv("HOME", dir().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", dir().toLocal8Bit());
    }

    bool start(const QString& sinkArgs = QStringLiteral("sink_name=test_sink rate=44100 channels=2"))
    {
        // A second start replaces the running daemon, for instance to get another sink.
        stop();
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
            m_why = QStringLiteral("pulseaudio or pactl is not installed (packages pulseaudio, pulseaudio-utils)");
            return false;
        }
        m_service.process().setProcessEnvironment(environment());
        // With -n the default script is not loaded, so the modules come from the two -L options
        // alone. Without daemonizing, the daemon stays the child whose PID is known, and an idle
        // time of -1 keeps it up while no client is connected. The socket file can exist before
        // the daemon answers, so the check also asks pactl.
        return m_service.start(
            QStringLiteral("pulseaudio"), QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket()),
             QStringLiteral("-L"), QStringLiteral("module-null-sink ") + sinkArgs},
            [&] { return QFile::exists(socket()) && pactl({QStringLiteral("info")}); }, m_why);
    }

    void stop() { m_service.stop(); }

    bool pactl(const QStringList& args) const { return run(QStringLiteral("pactl"), args); }

    // Plays `file` on `sink` ("" = the default sink) in the background.
    void play(QProcess& player, const QString& file, const QString& sink = QString()) const
    {
        player.setProcessEnvironment(environment());
        QStringList args;
        if (!sink.isEmpty())
            args << QStringLiteral("-d") << sink;
        args << file;
        player.start(QStringLiteral("paplay"), args);
        // This waits for the player to start, not to finish. The caller owns the player and must
        // keep it alive while the sound is needed.
        player.waitForStarted(5000);
    }

    // A 1 kHz stereo sine of `seconds` at 44100 Hz, written with sox.
    QString sine(int seconds) const
    {
        // The length is part of the name, so sine(3) writes sine3.wav once and later calls reuse
        // it. The answer is empty when sox made no file.
        const QString file = m_dir.filePath(QStringLiteral("sine%1.wav").arg(seconds));
        if (!QFile::exists(file))
            run(QStringLiteral("sox"),
                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                 QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), file, QStringLiteral("synth"),
                 QString::number(seconds), QStringLiteral("sine"), QStringLiteral("1000"), QStringLiteral("vol"),
                 QStringLiteral("0.5")});
        return QFile::exists(file) ? file : QString();
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir());
        env.insert(QStringLiteral("PULSE_SERVER"), server());
        return env;
    }

    bool run(const QString& program, const QStringList& args) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        // False also when the program cannot start or takes over 10 s. The exit code means
        // something only after a normal exit, so that is checked first.
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Declared before m_service, so the folder is removed after the service object is gone.
    QTemporaryDir m_dir;
    ServiceProcess m_service;
    QString m_why;
};

} // namespace lumavex::test
