#include "host/host_window.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumavex;

namespace {

QString binaryDir()
{
    return qEnvironmentVariable("LUMAVEX_BINARY_DIR");
}

QString realAppLibrary()
{
    return binaryDir() + QStringLiteral("/bin/data/app.so");
}

} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(!binaryDir().isEmpty(), "run through CTest"); }

    // The window stays hidden until the application's view has drawn, then
    // shows itself with the view filling it; closing it ends the event loop.
    void showsAfterFirstFrameAndClosesCleanly()
    {
        HostWindow window({}, realAppLibrary());
        QSignalSpy appeared(&window, &HostWindow::appeared);
        QVERIFY2(window.start(), qPrintable(window.errorString()));
        QVERIFY(!window.isVisible());
        QVERIFY(appeared.wait(5000));
        QVERIFY(window.isVisible());
        QVERIFY(window.engine()->hasDrawnFirstFrame());
        QCOMPARE(window.windowTitle(), QStringLiteral("LUMAVEX"));
        QCOMPARE(window.size(), QSize(1280, 720));
        QCOMPARE(window.pos(), QPoint(10, 10));

        QWidget* view = window.engine()->rootView();
        QVERIFY(view);
        QCOMPARE(view->parentWidget(), &window);
        QVERIFY(view->isVisible());
        QTRY_COMPARE(view->geometry(), window.rect());

        bool timedOut = false;
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(10000, qApp, [&] {
            timedOut = true;
            qApp->exit(2);
        });
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!window.isVisible());
    }

    void refusesMissingLibrary()
    {
        HostWindow window({}, QStringLiteral("/nonexistent/app.so"));
        QVERIFY(!window.start());
        QVERIFY(window.errorString().contains(QStringLiteral("/nonexistent/app.so")));
        QVERIFY(!window.engine());
        QTest::qWait(50);
        QVERIFY(!window.isVisible());
    }

    // The program beside no data folder says why on stderr and exits with 1.
    void programWithoutLibraryExitsWithOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(QStringLiteral("LUMAVEX"));
        QVERIFY(QFile::copy(binaryDir() + QStringLiteral("/bin/LUMAVEX"), program));
        QProcess process;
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
