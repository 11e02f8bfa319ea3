#pragma once
// What the X server shows of the tray, read with xwininfo (x11-utils):
// whether a window of this program sits inside a tray host's panel.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace lumavex::test {

// The lines of `xwininfo -root -tree`; empty when it cannot run.
inline QStringList windowTree()
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0)
        return {};
    return QString::fromUtf8(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'));
}

inline int indentOf(const QString& line)
{
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

// True when trayer's panel window holds a window whose class is this
// program's (the embedded tray icon). `panelId` receives the panel's id.
inline bool trayHoldsOurIcon(QString* panelId = nullptr)
{
    const QStringList lines = windowTree();
    const QString ours = QStringLiteral("\"%1\"").arg(QCoreApplication::applicationName());
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(QLatin1String("\"panel\": (\"panel\" \"trayer\")")))
            continue;
        const int depth = indentOf(lines[i]);
        for (int j = i + 1; j < lines.size(); ++j) {
            const QString& l = lines[j];
            if (l.trimmed().isEmpty() || indentOf(l) <= depth)
                break;
            if (l.contains(ours)) {
                if (panelId)
                    *panelId = lines[i].trimmed().section(QLatin1Char(' '), 0, 0);
                return true;
            }
        }
    }
    return false;
}

} // namespace lumavex::test
