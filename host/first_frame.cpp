#include "host/first_frame.h"

#include "host/host_logging.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>

#ifdef Q_OS_LINUX
#include <ctime>
#include <unistd.h>
#endif

namespace lumavex {

namespace {

// Milliseconds since the process started. The kernel keeps the start time
// of a process in clock ticks (10 ms each here), too coarse for a start that
// takes about 100 ms: a parent that measures the start passes the boot clock
// it read just before it started the process in LUMAVEX_START_BOOTTIME_NS,
// which is then counted from. Otherwise the kernel's start time counts.
double sinceProcessStart()
{
#ifndef Q_OS_LINUX
    return -1;
#else
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    bool given = false;
    const qlonglong startNs = qgetenv("LUMAVEX_START_BOOTTIME_NS").toLongLong(&given);
    if (given && startNs > 0)
        return nowMs - double(startNs) / 1e6;
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Field 22 (starttime, in clock ticks since boot), counted after the
    // command name, which may hold blanks and ends with the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields[19].toDouble();
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
#endif
}

// The window's content covers it, so the window itself may never get a
// paint event of its own: the first paint of the window or of any widget in
// it counts.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* window) : QObject(window), m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_window || m_window->isAncestorOf(widget)) {
                m_painted = true;
                qApp->removeEventFilter(this);
                // The paint of the whole window and its flush end before a
                // queued call runs.
                QTimer::singleShot(0, this, [this] {
                    qCDebug(lcHost, "first frame painted %.1f ms after the process started", sinceProcessStart());
                    deleteLater();
                });
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_painted = false;
};

} // namespace

void noteFirstFrame(QWidget* window)
{
    if (window && lcHost().isDebugEnabled())
        new FirstFrame(window);
}

} // namespace lumavex
