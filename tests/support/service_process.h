#pragma once
// A service a test starts for itself (Xvfb, PulseAudio, ...): one child
// process, waited for until it is ready, stopped by PID when the test is done.

#include <QProcess>
#include <QString>
#include <QThread>

#include <functional>

namespace lumavex::test {

class ServiceProcess {
public:
    ~ServiceProcess() { stop(); }

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // Starts `program` and polls `ready` every 50 ms for up to 5 s; false with
    // `why` set when it cannot start, ends early or does not come up.
    bool start(const QString& name, const QString& program, const QStringList& args, const std::function<bool()>& ready,
               QString& why)
    {
        stop();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        if (!m_process.waitForStarted(5000)) {
            why = name + QStringLiteral(" cannot be started");
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            if (m_process.state() != QProcess::Running) {
                why = name + QStringLiteral(" ended at once");
                return false;
            }
            if (ready())
                return true;
            QThread::msleep(50);
        }
        why = name + QStringLiteral(" did not come up");
        stop();
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

private:
    QProcess m_process;
};

} // namespace lumavex::test
