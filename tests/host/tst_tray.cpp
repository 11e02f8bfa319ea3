// The window on a real X server with a tray host (trayer): the tray icon, its
// tip and menu, double-click, the title bar hint, DPI scaling, and a
// screenshot. Runs through tests/support/run_under_xvfb.sh --trayer.

#include "host/window_base.h"
#include "tests/host/host_fixture.h"
#include "tests/host/x11_tree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace lumavex;
using namespace lumavex::engine;
using lumavex::test::HostFixture;

namespace {

QString binaryDir()
{
    return qEnvironmentVariable("LUMAVEX_BINARY_DIR");
}

QWidget* trayWidget()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible())
            return w;
    return nullptr;
}

QString run(const QString& program, const QStringList& arguments, int waitMs = 10000)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(waitMs))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The _GTK_THEME_VARIANT of a window, "" when it has none.
QString themeVariant(WId window)
{
    const QString out = run(QStringLiteral("xprop"),
                            {QStringLiteral("-id"), QString::number(window), QStringLiteral("_GTK_THEME_VARIANT")});
    const qsizetype at = out.indexOf(QLatin1String(" = \""));
    return at < 0 ? QString() : out.mid(at + 4).section(QLatin1Char('"'), 0, 0);
}

// Where the desktop's last answer is kept.
QString keptAnswerFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/title-bar");
}

// The kept answer's bytes; none when nothing is kept.
std::optional<QByteArray> keptAnswer()
{
    QFile f(keptAnswerFile());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

void setKeptAnswer(const std::optional<QByteArray>& bytes)
{
    QFile::remove(keptAnswerFile());
    if (!bytes)
        return;
    QDir().mkpath(QFileInfo(keptAnswerFile()).absolutePath());
    QFile f(keptAnswerFile());
    if (f.open(QIODevice::WriteOnly))
        f.write(*bytes);
}

// Sets PATH for one scope; the old one comes back however the scope ends.
struct PathOverride {
    explicit PathOverride(const QByteArray& path) : saved(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", saved); }
    const QByteArray saved;
};

} // namespace

class TestTray : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("LUMAVEX_TEST_NO_DISPLAY"))
            QSKIP(qPrintable(QStringLiteral("no X display for this test: ")
                             + qEnvironmentVariable("LUMAVEX_TEST_NO_DISPLAY")));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(m_dir.isValid());
        // The desktop's last answer is kept here, not in the user's cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("cache"))));
        qApp->setQuitOnLastWindowClosed(false);
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void trayIcon()
    {
        HostFixture f;
        QVERIFY(f.create({}, true, binaryDir() + QStringLiteral("/bin/data/app.so")));
        QTRY_VERIFY(f.window->isVisible());
        QVERIFY(f.window->trayShown());
        auto* icon = f.window->findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        QVERIFY(icon->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(test::trayHoldsOurIcon(), 5000);
        QCOMPARE(icon->toolTip(), QStringLiteral("LUMAVEX"));
        QMenu* menu = icon->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Open LUMAVEX"));
        QVERIFY(menu->actions()[1]->isSeparator());
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Quit"));

        // The screenshot: the window, and the tray at the top right.
        QTest::qWait(300);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString shots = binaryDir() + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(shots));
        QVERIFY(shot.save(shots + QStringLiteral("/host_window.png")));
        const QImage picture = shot.toImage();
        const QPoint inside = f.window->mapToGlobal(f.window->rect().center() + QPoint(0, 60));
        QVERIFY(picture.pixelColor(inside) != QColor(Qt::black));
        QCOMPARE(picture.pixelColor(QPoint(5, 5)), QColor(Qt::black)); // the bare root window

        // New texts: the tip cut at 127 units without splitting a character;
        // "&" shown as it is.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        const QString tip = QString(126, QLatin1Char('t')) + clef + QStringLiteral("tail");
        QVERIFY(f.callScreen("tray", ValueMap{{"open", QStringLiteral("Öffnen & zeigen")}, {"quit", ""}, {"tip", tip}})
                    .isSuccess());
        QCOMPARE(icon->toolTip(), QString(126, QLatin1Char('t')));
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Öffnen && zeigen"));
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Quit"));

        // Hidden on close, back with a double-click on the icon.
        QVERIFY(f.callScreen("hideOnClose", ValueMap{{"on", true}, {"who", "music"}}).isSuccess());
        QVERIFY(!f.window->close());
        QVERIFY(!f.window->isVisible());
        QVERIFY(icon->isVisible());
        QWidget* sys = trayWidget();
        QVERIFY(sys);
        QTest::mouseDClick(sys, Qt::LeftButton);
        QTRY_VERIFY(f.window->isVisible());

        // Right-click: the menu at the cursor; Escape leaves everything as it was.
        QTest::mouseClick(sys, Qt::RightButton, {}, QPoint(4, 4));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->geometry().contains(sys->mapToGlobal(QPoint(4, 4)))
                || (menu->geometry().topLeft() - sys->mapToGlobal(QPoint(4, 4))).manhattanLength() < 64);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTRY_VERIFY(!menu->isVisible());
        QVERIFY(f.window->isVisible());
        QVERIFY(!f.window->quitStarted());

        // Menu item 2 quits, even while hide-on-close is set; the icon goes.
        QSignalSpy destroyed(f.window.get(), &Win32Window::windowDestroyed);
        menu->actions()[2]->trigger();
        QVERIFY(!f.window->isVisible());
        QVERIFY(destroyed.wait(3000));
        QVERIFY(!icon->isVisible());
        QTRY_VERIFY(!test::trayHoldsOurIcon());
    }

    // Started with "--tray": the icon is there, the window is not.
    void startedInTray()
    {
        HostFixture f;
        QVERIFY(f.create({QStringLiteral("--tray")}));
        QTRY_VERIFY(f.window->engine()->hasDrawnFirstFrame());
        QVERIFY(f.window->trayShown());
        QTRY_VERIFY_WITH_TIMEOUT(test::trayHoldsOurIcon(), 5000);
        QTest::qWait(100);
        QVERIFY(!f.window->isVisible());
        QWidget* sys = trayWidget();
        QVERIFY(sys);
        QTest::mouseDClick(sys, Qt::LeftButton);
        QTRY_VERIFY(f.window->isVisible());
    }

    // The title bar follows the desktop's colour scheme; a desktop that says
    // nothing leaves it alone.
    void titleBarTheme_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("variant");
        QTest::newRow("prefer-dark") << QByteArray("echo \"'prefer-dark'\"") << "dark";
        QTest::newRow("prefer-light") << QByteArray("echo \"'prefer-light'\"") << "light";
        QTest::newRow("default") << QByteArray("echo \"'default'\"") << "light";
        QTest::newRow("no such key") << QByteArray("echo 'No such key' >&2; exit 1") << "";
        QTest::newRow("something else") << QByteArray("echo \"'sepia'\"") << "";
        QTest::newRow("no gsettings") << QByteArray() << "";
    }
    void titleBarTheme()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, variant);
        const QString bin = m_dir.filePath(QStringLiteral("bin-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(bin));
        if (!script.isEmpty()) {
            QFile fake(bin + QStringLiteral("/gsettings"));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            fake.write("#!/bin/sh\n" + script + "\n");
            fake.close();
            QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        setKeptAnswer(std::nullopt);
        Win32Window window;
        QSignalSpy read(&window, &Win32Window::titleBarThemeRead);
        bool created = false;
        {
            // Only the fake: without it, no gsettings at all.
            PathOverride only(QFile::encodeName(bin));
            created = window.CreateAt(QStringLiteral("theme"), {10, 10}, {320, 200});
        }
        QVERIFY(created);
        // The window is made without waiting for the answer; one that stays
        // hidden is asked all the same.
        QVERIFY(read.wait(5000));
        QCOMPARE(themeVariant(window.winId()), variant);
    }

    // The answer is kept for the next start, whose window has that look from
    // the moment it is made; the desktop is asked once the window is on the
    // screen, and what it says then counts.
    void titleBarKeptLook_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("kept");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("madeWith");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<std::optional<QByteArray>>("keptAfter");
        using Kept = std::optional<QByteArray>;
        const QByteArray dark("echo \"'prefer-dark'\"");
        const QByteArray light("echo \"'prefer-light'\"");
        const QByteArray silent("echo 'No such key' >&2; exit 1");
        QTest::newRow("dark kept, now light") << Kept("dark\n") << light << "dark"
                                              << "light" << Kept("light\n");
        QTest::newRow("light kept, now dark") << Kept("light\n") << dark << "light"
                                              << "dark" << Kept("dark\n");
        QTest::newRow("same again") << Kept("dark\n") << dark << "dark"
                                    << "dark" << Kept("dark\n");
        QTest::newRow("nothing kept") << Kept() << dark << ""
                                      << "dark" << Kept("dark\n");
        QTest::newRow("kept, now silent") << Kept("dark\n") << silent << "dark"
                                          << "dark" << Kept();
        QTest::newRow("not a look") << Kept("sepia\n") << light << ""
                                    << "light" << Kept("light\n");
        QTest::newRow("empty") << Kept("") << light << ""
                               << "light" << Kept("light\n");
        QTest::newRow("too long") << Kept(QByteArray(100000, 'k')) << dark << ""
                                  << "dark" << Kept("dark\n");
    }
    void titleBarKeptLook()
    {
        QFETCH(std::optional<QByteArray>, kept);
        QFETCH(QByteArray, script);
        QFETCH(QString, madeWith);
        QFETCH(QString, variant);
        QFETCH(std::optional<QByteArray>, keptAfter);
        const QString bin = m_dir.filePath(QStringLiteral("kept-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(bin));
        // The fake notes that it ran.
        const QString asked = bin + QStringLiteral("/asked");
        QFile fake(bin + QStringLiteral("/gsettings"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\n: > '" + QFile::encodeName(asked) + "'\n" + script + "\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        setKeptAnswer(kept);

        PathOverride first(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        Win32Window window;
        QSignalSpy read(&window, &Win32Window::titleBarThemeRead);
        QVERIFY(window.CreateAt(QStringLiteral("kept"), {10, 10}, {320, 200}));
        QCOMPARE(themeVariant(window.winId()), madeWith);
        // Not asked while the window has not been on the screen.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(asked));
        QCOMPARE(read.size(), 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(read.wait(5000));
        QVERIFY(QFile::exists(asked));
        QCOMPARE(themeVariant(window.winId()), variant);
        QCOMPARE(keptAnswer(), keptAfter);
    }

    // A desktop slow to answer (over a second) still corrects the look that
    // the last start kept.
    void titleBarSlowAnswer()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin-slow"));
        QVERIFY(QDir().mkpath(bin));
        QFile fake(bin + QStringLiteral("/gsettings"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\n/bin/sleep 1.3\necho \"'prefer-dark'\"\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        setKeptAnswer(QByteArray("light\n"));
        PathOverride first(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        Win32Window window;
        QSignalSpy read(&window, &Win32Window::titleBarThemeRead);
        QVERIFY(window.CreateAt(QStringLiteral("slow"), {10, 10}, {320, 200}));
        QCOMPARE(themeVariant(window.winId()), QStringLiteral("light"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(read.wait(5000));
        QCOMPARE(themeVariant(window.winId()), QStringLiteral("dark"));
        QCOMPARE(keptAnswer(), std::optional<QByteArray>("dark\n"));
    }

    // The look follows a change of the desktop's setting.
    void titleBarFollowsChange()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin-change"));
        QVERIFY(QDir().mkpath(bin));
        const QString answer = m_dir.filePath(QStringLiteral("answer"));
        auto setAnswer = [&](const QByteArray& value) {
            QFile f(answer);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(value);
        };
        // The fake takes the answer when it starts and gives it after the
        // delay (in seconds) written beside it.
        const QString delay = m_dir.filePath(QStringLiteral("delay"));
        auto setDelay = [&](const QByteArray& seconds) {
            QFile f(delay);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(seconds);
        };
        setAnswer("'prefer-light'");
        setDelay("0");
        QFile fake(bin + QStringLiteral("/gsettings"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\na=$(/bin/cat '" + QFile::encodeName(answer) + "')\n/bin/sleep $(/bin/cat '"
                   + QFile::encodeName(delay) + "')\necho \"$a\"\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        PathOverride first(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        setKeptAnswer(std::nullopt);
        Win32Window window;
        QSignalSpy read(&window, &Win32Window::titleBarThemeRead);
        QVERIFY(window.CreateAt(QStringLiteral("theme"), {10, 10}, {320, 200}));
        // A window on the screen is asked at once when the setting changes.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(read.wait(5000));
        QCOMPARE(themeVariant(window.winId()), QStringLiteral("light"));
        setAnswer("'prefer-dark'");
        QEvent change(QEvent::ThemeChange);
        QCoreApplication::sendEvent(&window, &change);
        QVERIFY(read.wait(5000));
        QCOMPARE(themeVariant(window.winId()), QStringLiteral("dark"));

        // Two changes in a row, the older answer arriving last: the answer to
        // the newest one counts.
        setAnswer("'prefer-light'");
        setDelay("0.6");
        QCoreApplication::sendEvent(&window, &change);
        QTest::qWait(100); // the first fake has read its answer and delay
        setAnswer("'prefer-dark'");
        setDelay("0");
        QCoreApplication::sendEvent(&window, &change);
        QVERIFY(read.wait(5000));
        QCOMPARE(read.size(), 3);
        QTest::qWait(1000);
        QCOMPARE(read.size(), 3);
        QCOMPARE(themeVariant(window.winId()), QStringLiteral("dark"));
    }

    // At 1.5 times 96 DPI the program's window is made at (15, 15) with
    // 1920 × 1080 device pixels, its window manager's frame included. Qt
    // keeps geometry in whole logical pixels, so the frame's edges, which
    // are whole device pixels, can land up to two device pixels off.
    void dpiScaledCreation()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path());
        // The program's settings go there too, not into the user's.
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(binaryDir() + QStringLiteral("/bin/LUMAVEX"), {});
        QVERIFY(program.waitForStarted());
        const QString pid = QString::number(program.processId());
        struct Stop {
            QProcess& p;
            ~Stop()
            {
                p.terminate();
                if (!p.waitForFinished(10000))
                    p.kill();
            }
        } stop{program};

        const QRect expected(15, 15, 1920, 1080);
        QRect outer;
        auto near = [&](const QRect& r) {
            return !r.isNull() && std::abs(r.x() - expected.x()) <= 2 && std::abs(r.y() - expected.y()) <= 2
                && std::abs(r.width() - expected.width()) <= 2 && std::abs(r.height() - expected.height()) <= 2;
        };
        // How often the window was looked for: a display that hangs looks few times.
        int looks = 0;
        QTRY_VERIFY2_WITH_TIMEOUT(
            near(outer = (++looks, programWindowOuter(pid))),
            qPrintable(QStringLiteral("the window's frame is %1x%2+%3+%4, looked for %5 times; %6")
                           .arg(outer.width())
                           .arg(outer.height())
                           .arg(outer.x())
                           .arg(outer.y())
                           .arg(looks)
                           .arg(describe(program))),
            20000);
    }

private:
    // What became of a program whose window did not come: how it ended, or
    // what each of its threads, and those of the processes it started, wait
    // in (with their stacks, where gdb is, on the standard error).
    static QString describe(const QProcess& program)
    {
        if (program.state() == QProcess::NotRunning)
            return program.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("the program crashed or was killed")
                : QStringLiteral("the program ended with %1").arg(program.exitCode());
        QString text = QStringLiteral("the program runs;");
        QStringList processes{QString::number(program.processId())};
        for (qsizetype i = 0; i < processes.size() && i < 8; ++i) {
            const QString pid = processes[i];
            if (i > 0)
                text += QStringLiteral(" it started %1 (%2);").arg(pid, readProc(pid, QStringLiteral("cmdline")));
            text += QStringLiteral(" the threads of %1 wait in:").arg(pid);
            const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
            for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString in = QStringLiteral("%1/task/%2").arg(pid, task);
                text += QStringLiteral(" %1 (%2) %3;")
                            .arg(task, readProc(in, QStringLiteral("comm")), readProc(in, QStringLiteral("wchan")));
                processes += readProc(in, QStringLiteral("children")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            }
            // The stacks are too long for a failure's message, which is cut.
            if (!QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
                const QString stacks = run(QStringLiteral("gdb"),
                                           {QStringLiteral("-p"), pid, QStringLiteral("-batch"), QStringLiteral("-ex"),
                                            QStringLiteral("thread apply all bt 40")},
                                           60000);
                std::fputs(stacks.toLocal8Bit().constData(), stderr);
                text += QStringLiteral(" (stacks above)");
            }
        }
        return text;
    }

    // A file of /proc/`path`, as one line of text.
    static QString readProc(const QString& path, const QString& name)
    {
        QFile f(QStringLiteral("/proc/%1/%2").arg(path, name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray data = f.read(4096).trimmed();
        data.replace('\0', ' ');
        return QString::fromUtf8(data);
    }

    // The outer rectangle, with the window manager's frame, of the mapped and
    // framed window titled LUMAVEX that process `pid` owns; null while there
    // is none. The whole tree is searched, since the window manager puts the
    // window inside a frame of its own; the tray icon, also titled LUMAVEX,
    // sits in the tray host and has no frame.
    static QRect programWindowOuter(const QString& pid)
    {
        const QStringList lines = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                      .split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (!line.contains(QLatin1String("\"LUMAVEX\"")))
                continue;
            const QString id = line.trimmed().section(QLatin1Char(' '), 0, 0);
            const QString props =
                run(QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID"), QStringLiteral("_NET_FRAME_EXTENTS")});
            if (!props.contains(QLatin1String("_NET_WM_PID(CARDINAL) = ") + pid + QLatin1Char('\n')))
                continue;
            const QLatin1String extentsField("_NET_FRAME_EXTENTS(CARDINAL) = ");
            const qsizetype at = props.indexOf(extentsField);
            if (at < 0)
                continue;
            const QStringList extents =
                props.mid(at + extentsField.size()).section(QLatin1Char('\n'), 0, 0).split(QLatin1String(", "));
            if (extents.size() != 4)
                continue;
            const int left = extents[0].toInt(), right = extents[1].toInt();
            const int top = extents[2].toInt(), bottom = extents[3].toInt();
            const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
            if (!info.contains(QLatin1String("Map State: IsViewable")))
                continue;
            // Not the -geometry line: xwininfo writes it in size-hint steps.
            auto field = [&](const char* name) {
                const qsizetype from = info.indexOf(QLatin1String(name));
                return from < 0
                    ? 0
                    : info.mid(from + qsizetype(qstrlen(name))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
            };
            return QRect(field("Absolute upper-left X:") - left, field("Absolute upper-left Y:") - top,
                         field("Width:") + left + right, field("Height:") + top + bottom);
        }
        return {};
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
