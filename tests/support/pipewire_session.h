#pragma once
// A private PipeWire session with one live test picture as a video source:
// a session bus, pipewire, wireplumber and a GStreamer test source, each in
// its own 0700 folder and stopped by PID. Programs run under pw-v4l2 then
// see the source as the V4L2 node /dev/video0 (there is no kernel node).

#include "tests/support/service_process.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace lumavex::test {

class PipewireSession {
public:
    // The library pw-v4l2 preloads.
    static constexpr const char* kPreload = "/usr/lib/x86_64-linux-gnu/pipewire-0.3/v4l2/libpw-v4l2.so";

    PipewireSession()
    {
        if (m_dir.isValid())
            QFile::setPermissions(m_dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~PipewireSession() { stop(); }

    QString why() const { return m_why; }

    // Starts the session with a live 640 × 480 YUYV picture; false with why()
    // set when a part is missing or does not come up.
    bool start()
    {
        for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "gst-launch-1.0", "pw-cli", "pw-v4l2"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
                m_why = QStringLiteral("%1 is not installed (packages dbus, pipewire, wireplumber, pipewire-v4l2, "
                                       "gstreamer1.0-pipewire, gstreamer1.0-plugins-base, gstreamer1.0-tools)")
                            .arg(QString::fromLatin1(program));
                return false;
            }
        }
        if (!QFile::exists(QString::fromLatin1(kPreload))) {
            m_why = QStringLiteral("pw-v4l2's library is missing (package pipewire-v4l2)");
            return false;
        }
        const QString bus = m_dir.filePath(QStringLiteral("bus"));
        const QProcessEnvironment env = environment();
        m_bus.process().setProcessEnvironment(env);
        if (!m_bus.start(
                QStringLiteral("dbus-daemon"), QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                 QStringLiteral("--address=unix:path=") + bus},
                [&] { return QFile::exists(bus); }, m_why))
            return false;
        m_pipewire.process().setProcessEnvironment(env);
        if (!m_pipewire.start(
                QStringLiteral("pipewire"), QStringLiteral("pipewire"), {},
                [&] { return QFile::exists(m_dir.filePath(QStringLiteral("pipewire-0"))); }, m_why))
            return false;
        m_wireplumber.process().setProcessEnvironment(env);
        if (!m_wireplumber.start(
                QStringLiteral("wireplumber"), QStringLiteral("wireplumber"), {},
                [&] { return nodes().toLower().contains(QByteArray("wireplumber")); }, m_why))
            return false;
        m_source.process().setProcessEnvironment(env);
        return m_source.start(
            QStringLiteral("the test picture"), QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"), QStringLiteral("!"),
             QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
             QStringLiteral("stream-properties=p,media.class=Video/Source")},
            [&] { return nodes().contains(QByteArray("Video/Source")); }, m_why);
    }

    void stop()
    {
        m_source.stop();
        m_wireplumber.stop();
        m_pipewire.stop();
        m_bus.stop();
    }

    // What a program run under pw-v4l2 in this session needs.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus")));
        env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        return env;
    }

private:
    // Everything pw-cli lists of the session's objects.
    QByteArray nodes() const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("pw-cli"), {QStringLiteral("ls")});
        if (!p.waitForFinished(5000))
            p.kill();
        return p.readAllStandardOutput();
    }

    QTemporaryDir m_dir;
    ServiceProcess m_bus;
    ServiceProcess m_pipewire;
    ServiceProcess m_wireplumber;
    ServiceProcess m_source;
    QString m_why;
};

} // namespace lumavex::test
