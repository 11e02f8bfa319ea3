// A tray host that comes up after the program, and one that starts again:
// the icon is added to it. Runs on a private Xvfb display without a tray host
// (tests/support/run_under_xvfb.sh); the test starts and stops trayer itself.

#include "tests/host/host_fixture.h"
#include "tests/host/x11_tree.h"

#include <QApplication>
#include <QStandardPaths>
#include <QSystemTrayIcon>

using namespace lumavex;
using lumavex::test::HostFixture;

namespace {

// Long enough for the program's poll and the host's own start.
constexpr int kAppearMs = 15000;

class TrayHost {
public:
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("32")});
        return m_process.waitForStarted(5000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ~TrayHost() { stop(); }

private:
    QProcess m_process;
};

} // namespace

class TestTrayLate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("LUMAVEX_TEST_NO_DISPLAY"))
            QSKIP(qPrintable(QStringLiteral("no X display for this test: ")
                             + qEnvironmentVariable("LUMAVEX_TEST_NO_DISPLAY")));
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("no X display for this test: trayer is not installed (package trayer)");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "this display must start without a tray host");
        qApp->setQuitOnLastWindowClosed(false);
    }

    void trayHostAppearsLater()
    {
        HostFixture f;
        QVERIFY(f.create());
        QTRY_VERIFY(f.window->isVisible());
        QVERIFY(!f.window->trayShown());
        // The tip given meanwhile is the one the icon shows once it is added.
        QVERIFY(f.callScreen("tray", engine::ValueMap{{"tip", "LUMAVEX · 2 lights"}}).isSuccess());

        TrayHost first;
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(f.window->trayShown(), kAppearMs);
        QTRY_VERIFY_WITH_TIMEOUT(test::trayHoldsOurIcon(), kAppearMs);
        auto* icon = f.window->findChild<QSystemTrayIcon*>();
        QVERIFY(icon);
        QCOMPARE(icon->toolTip(), QStringLiteral("LUMAVEX · 2 lights"));

        // The host goes and comes back: the icon is added to the new one.
        first.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), kAppearMs);
        QVERIFY(!test::trayHoldsOurIcon());
        TrayHost second;
        QVERIFY(second.start());
        QTRY_VERIFY_WITH_TIMEOUT(test::trayHoldsOurIcon(), kAppearMs);
        QVERIFY(f.window->trayShown());
        QCOMPARE(icon->toolTip(), QStringLiteral("LUMAVEX · 2 lights"));
    }
};

QTEST_MAIN(TestTrayLate)
#include "tst_tray_late.moc"
