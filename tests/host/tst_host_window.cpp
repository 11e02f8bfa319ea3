// The main window: appearing after the first frame, hide on close and the
// quit sequence with its fallback.

#include "tests/host/host_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

using namespace lumavex;
using namespace lumavex::engine;
using lumavex::test::HostFixture;

namespace {

QString binaryDir()
{
    return qEnvironmentVariable("LUMAVEX_BINARY_DIR");
}

QString realAppLibrary()
{
    return binaryDir() + QStringLiteral("/bin/data/app.so");
}

// The application's answer to "quitting".
enum class QuitAnswer { After100ms, Never, Error, NotImplemented, NoHandler };

} // namespace

Q_DECLARE_METATYPE(QuitAnswer)

class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!binaryDir().isEmpty(), "run through CTest");
        qApp->setQuitOnLastWindowClosed(false);
    }

    // Hidden until the application's view has drawn, then shown at its place
    // with the view filling it and focused.
    void showsAfterFirstFrame()
    {
        HostWindow window(EngineProject{realAppLibrary(), {}, false});
        QSignalSpy appeared(&window, &HostWindow::appeared);
        QVERIFY2(window.create(), qPrintable(window.errorString()));
        QVERIFY(!window.isVisible());
        QVERIFY(appeared.wait(5000));
        QVERIFY(window.isVisible());
        QVERIFY(window.engine()->hasDrawnFirstFrame());
        QCOMPARE(window.windowTitle(), QStringLiteral("LUMAVEX"));
        // The size asked for is the outer size, frame included.
        QCOMPARE(window.frameGeometry(), QRect(10, 10, 1280, 720));
        QVERIFY(!window.windowIcon().isNull());

        QWidget* view = window.engine()->rootView();
        QVERIFY(view);
        QCOMPARE(view->parentWidget(), &window);
        QVERIFY(view->isVisible());
        QCOMPARE(view->geometry(), window.rect());
        window.resize(900, 500);
        QCOMPARE(view->geometry(), QRect(0, 0, 900, 500));
        QTRY_VERIFY(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    }

    void launchedHiddenStaysHidden()
    {
        HostFixture f;
        QVERIFY(f.create({QStringLiteral("--tray")}));
        QTRY_VERIFY(f.window->engine()->hasDrawnFirstFrame());
        QTest::qWait(100);
        QVERIFY(!f.window->isVisible());
    }

    void refusesMissingLibrary()
    {
        HostWindow window(EngineProject{QStringLiteral("/nonexistent/app.so"), {}, false});
        QVERIFY(!window.create());
        QVERIFY(window.errorString().contains(QStringLiteral("/nonexistent/app.so")));
        QVERIFY(!window.engine());
        QTest::qWait(50);
        QVERIFY(!window.isVisible());
    }

    // Closing with no hide-on-close flag: the window hides at once, asks the
    // application, and goes at its answer, whatever it is, or after 1.5 s.
    void quitSequence_data()
    {
        QTest::addColumn<QuitAnswer>("answer");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        const int fallback = int(HostWindow::kQuitFallback.count());
        QTest::newRow("null after 100 ms") << QuitAnswer::After100ms << 90 << fallback - 200;
        QTest::newRow("never") << QuitAnswer::Never << fallback - 50 << fallback + 1000;
        QTest::newRow("error") << QuitAnswer::Error << 0 << fallback - 200;
        QTest::newRow("not implemented") << QuitAnswer::NotImplemented << 0 << fallback - 200;
        QTest::newRow("no handler") << QuitAnswer::NoHandler << 0 << fallback - 200;
    }
    void quitSequence()
    {
        QFETCH(QuitAnswer, answer);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        HostFixture f;
        QVERIFY(f.create());
        QTRY_VERIFY(f.window->isVisible());

        int quittings = 0;
        Value quittingArgs = "unset";
        std::optional<MethodResponder> held;
        if (answer != QuitAnswer::NoHandler) {
            f.screen->setMethodCallHandler([&](const MethodCall& call, MethodResponder r) {
                if (call.method != QLatin1String("quitting"))
                    return r.success();
                ++quittings;
                quittingArgs = call.arguments;
                switch (answer) {
                case QuitAnswer::After100ms: QTimer::singleShot(100, [r] { r.success(); }); break;
                case QuitAnswer::Never:
                    held = r; // kept: a dropped responder answers by itself
                    break;
                case QuitAnswer::Error: r.error(QStringLiteral("boom"), QStringLiteral("no")); break;
                default: r.notImplemented();
                }
            });
        }
        QSignalSpy destroyed(f.window.get(), &Win32Window::windowDestroyed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!f.window->close());
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.window->quitStarted());
        QVERIFY(f.window->WindowHandle());
        QVERIFY(destroyed.wait(HostWindow::kQuitFallback.count() + 2000));
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
        QVERIFY(!f.window->WindowHandle());
        QVERIFY(!f.window->engine());
        QVERIFY(!f.window->isVisible());
        if (answer != QuitAnswer::NoHandler) {
            QCOMPARE(quittings, 1);
            QCOMPARE(quittingArgs, Value());
        }
        // The later of reply and timer finds the window gone.
        QTest::qWait(200);
        QCOMPARE(destroyed.count(), 1);
    }

    // The end of the session: the quit sequence runs to its end (the
    // application asked and shut down) before the call returns, and never
    // longer than the fallback and the teardown's allowance; also when a quit
    // was already under way.
    void quitRunToEnd_data()
    {
        QTest::addColumn<QuitAnswer>("answer");
        QTest::addColumn<bool>("alreadyQuitting");
        QTest::newRow("answered") << QuitAnswer::After100ms << false;
        QTest::newRow("never answered") << QuitAnswer::Never << false;
        QTest::newRow("joins a quit under way") << QuitAnswer::Never << true;
    }
    void quitRunToEnd()
    {
        QFETCH(QuitAnswer, answer);
        QFETCH(bool, alreadyQuitting);
        HostFixture f;
        QVERIFY(f.create());
        int quittings = 0;
        std::optional<MethodResponder> held;
        f.screen->setMethodCallHandler([&](const MethodCall& call, MethodResponder r) {
            if (call.method != QLatin1String("quitting"))
                return r.success();
            ++quittings;
            if (answer == QuitAnswer::After100ms)
                QTimer::singleShot(100, [r] { r.success(); });
            else
                held = r;
        });
        QSignalSpy destroyed(f.window.get(), &Win32Window::windowDestroyed);
        if (alreadyQuitting)
            f.window->BeginQuit(f.window->WindowHandle());
        QElapsedTimer clock;
        clock.start();
        f.window->RunQuitToEnd();
        const qint64 took = clock.elapsed();
        QCOMPARE(destroyed.count(), 1);
        QVERIFY(!f.window->engine());
        QCOMPARE(quittings, 1);
        const qint64 bound = (HostWindow::kQuitFallback + HostWindow::kQuitTeardownAllowance).count();
        QVERIFY2(took <= bound, qPrintable(QString::number(took)));
        // Once the window is gone there is nothing to wait for.
        clock.restart();
        f.window->RunQuitToEnd();
        QVERIFY(clock.elapsed() < 100);
    }

    // A second Quit does nothing; a close after Quit destroys at once.
    void quitTwiceThenClose()
    {
        HostFixture f;
        QVERIFY(f.create());
        int quittings = 0;
        std::optional<MethodResponder> held;
        f.screen->setMethodCallHandler([&](const MethodCall& call, MethodResponder r) {
            quittings += call.method == QLatin1String("quitting");
            held = r;
        });
        QSignalSpy destroyed(f.window.get(), &Win32Window::windowDestroyed);
        f.window->BeginQuit(f.window->WindowHandle());
        f.window->BeginQuit(f.window->WindowHandle());
        QTRY_COMPARE(quittings, 1);
        QTest::qWait(100);
        QCOMPARE(quittings, 1);
        QVERIFY(destroyed.isEmpty());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.window->close());
        QCOMPARE(destroyed.count(), 1);
        QVERIFY(clock.elapsed() < 500);
    }

    // While a flag is set the close button hides the window; the window comes
    // back on show-and-raise and the tray's quit still quits.
    void hideOnCloseThenQuitFromTray()
    {
        HostFixture f;
        QVERIFY(f.create());
        QTRY_VERIFY(f.window->isVisible());
        int quittings = 0;
        f.screen->setMethodCallHandler([&](const MethodCall& call, MethodResponder r) {
            quittings += call.method == QLatin1String("quitting");
            r.success();
        });
        QVERIFY(f.callScreen("hideOnClose", ValueMap{{"on", true}, {"who", "screen"}}).isSuccess());
        QVERIFY(f.callScreen("hideOnClose", ValueMap{{"on", false}, {"who", "music"}}).isSuccess());
        QSignalSpy destroyed(f.window.get(), &Win32Window::windowDestroyed);
        QVERIFY(!f.window->close());
        QVERIFY(!f.window->isVisible());
        QTest::qWait(200);
        QVERIFY(destroyed.isEmpty());
        QCOMPARE(quittings, 0);
        QVERIFY(!f.window->quitStarted());

        f.window->ShowAndRaise(f.window->WindowHandle());
        QVERIFY(f.window->isVisible());

        f.window->BeginQuit(f.window->WindowHandle());
        QVERIFY(!f.window->isVisible());
        QVERIFY(destroyed.wait(1000));
        QCOMPARE(quittings, 1);
    }

    void showAndRaiseRestoresMinimised()
    {
        HostFixture f;
        QVERIFY(f.create());
        QTRY_VERIFY(f.window->isVisible());
        f.window->showMaximized();
        f.window->showMinimized();
        QVERIFY(f.window->isMinimized());
        f.window->ShowAndRaise(f.window->WindowHandle());
        QVERIFY(!f.window->isMinimized());
        QVERIFY(f.window->isVisible());
        // Restored to what it was before, not just shown.
        QVERIFY(f.window->windowState() & Qt::WindowMaximized);
    }

    // The program ends its event loop when its window goes.
    void closeQuitsTheEventLoop()
    {
        HostFixture f;
        QVERIFY(f.create());
        f.window->SetCloseQuits(true);
        bool timedOut = false;
        QTimer::singleShot(0, f.window.get(), &QWidget::close);
        QTimer::singleShot(10000, qApp, [&] {
            timedOut = true;
            qApp->exit(2);
        });
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!f.window->WindowHandle());
    }

    // The program beside no data folder says why on stderr and exits with 1.
    void programWithoutLibraryExitsWithOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("LUMAVEX"));
        QVERIFY(QFile::copy(binaryDir() + QStringLiteral("/bin/LUMAVEX"), program));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        process.setProcessEnvironment(env);
        process.start(program, {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("data/app.so does not exist")), qPrintable(err));
    }
};

QTEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
