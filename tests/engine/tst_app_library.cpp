/*
 * Runs application libraries through the loader and checks what reaches the program: the root
 * view, the messenger, the first-frame signal or an error text. Most tests load small test modules
 * whose paths come from TEST_MODULE_ macros, and two use the application library found under
 * LUMAVEX_BINARY_DIR. A test first starts an Engine, or an AppLibrary on a bare MessengerHub, and
 * only then uses the view or calls the module over a channel. The refused cases share one body,
 * which takes a path and a piece of the expected error.
 */
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "tests/support/engine_values.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace lumavex::engine;

namespace {

QString realAppLibrary()
{
    // With the variable unset this yields "/bin/data/app.so", a path outside the build tree, so
    // realApplicationLibrary checks the variable before using it.
    return qEnvironmentVariable("LUMAVEX_BINARY_DIR") + QStringLiteral("/bin/data/app.so");
}

} // namespace

class TestAppLibrary : public QObject {
    Q_OBJECT
private slots:
    void startsWithMessengerAndArguments()
    {
        Engine engine(QStringLiteral(TEST_MODULE_GOOD));
        // A plain option, a text beyond ASCII and a null string: the module decodes argv as UTF-8,
        // so a wrong encoding or a dropped empty argument would show in the echo.
        const QStringList arguments{QStringLiteral("--tray"), QStringLiteral("naïve ☃"), QString()};
        QVERIFY2(engine.start(arguments), qPrintable(engine.errorString()));
        QVERIFY(engine.rootView());
        QCOMPARE(engine.rootView()->objectName(), QStringLiteral("testRoot"));
        QCOMPARE(engine.registrar().view(), engine.rootView());
        QCOMPARE(&engine.registrar().messenger(), &engine.messenger());

        // The channel name must match the one the module registers in its start, or the call finds
        // no handler.
        MethodChannel echo(engine.messenger(), QStringLiteral("test/echo"));
        const MethodResult result = QCoro::waitFor(echo.call(QStringLiteral("echo"), Value::int64(5)));
        QVERIFY2(result.isSuccess(), qPrintable(result.toDebugString()));
        QCOMPARE(result.value()["argument"], Value::int64(5));
        // The list holds just the three arguments passed to start, with no program name in front,
        // and the null QString comes back as an empty string.
        QCOMPARE(result.value()["argv"], Value(ValueList{"--tray", QStringLiteral("naïve ☃"), ""}));
    }

    // A view that is not on screen still draws its first frame when asked,
    // and the signal comes once.
    void firstFrameOffscreen()
    {
        Engine engine(QStringLiteral(TEST_MODULE_GOOD));
        QVERIFY(engine.start({}));
        engine.rootView()->resize(320, 180);
        QSignalSpy spy(&engine, &Engine::firstFrame);
        QVERIFY(!engine.rootView()->isVisible());
        QVERIFY(!engine.hasDrawnFirstFrame());
        engine.requestFrame();
        QVERIFY(spy.wait(5000));
        QVERIFY(engine.hasDrawnFirstFrame());
        engine.rootView()->show();
        engine.requestFrame();
        // Leaves time for a second signal after the show and the repeated request; counting at
        // once could miss a late one.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
    }

    void firstFrameOnScreen()
    {
        Engine engine(QStringLiteral(TEST_MODULE_GOOD));
        QVERIFY(engine.start({}));
        QSignalSpy spy(&engine, &Engine::firstFrame);
        // No requestFrame here: showing the view must be enough to bring the signal.
        engine.rootView()->resize(320, 180);
        engine.rootView()->show();
        QVERIFY(spy.wait(5000));
    }

    // Shutting down lets the application drop its channels: the program's
    // calls then find no handler.
    void shutdownDropsTheApplicationsChannels()
    {
        MessengerHub hub;
        AppLibrary library(QStringLiteral(TEST_MODULE_GOOD));
        QWidget* view = library.start(hub.appEnd(), {});
        QVERIFY(view);
        // The module's channel is not owned by the view, so the echo below still answers after the
        // view is gone.
        delete view;
        MethodChannel echo(hub.hostEnd(), QStringLiteral("test/echo"));
        QVERIFY(QCoro::waitFor(echo.call(QStringLiteral("echo"))).isSuccess());
        library.shutdown();
        QVERIFY(QCoro::waitFor(echo.call(QStringLiteral("echo"))).isNotImplemented());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/data/app.so")
                                      << "/nonexistent/data/app.so does not exist";
        // This file exists, so it gets past the missing-file error and fails at loading instead.
        QTest::newRow("not a library") << qEnvironmentVariable("LUMAVEX_SOURCE_DIR") + "/CMakeLists.txt"
                                       << "cannot load the application library";
        QTest::newRow("other ABI version") << QStringLiteral(TEST_MODULE_WRONG_ABI)
                                           << QStringLiteral("has ABI version %1; this program needs version %2")
                                                  .arg(LUMAVEX_APP_ABI_VERSION + 1)
                                                  .arg(LUMAVEX_APP_ABI_VERSION);
        QTest::newRow("no entry point") << QStringLiteral(TEST_MODULE_NO_ENTRY)
                                        << "has no entry point lumavex_app_entry";
        QTest::newRow("no view") << QStringLiteral(TEST_MODULE_NO_VIEW) << "did not start";
        // An exception out of the start is a start that failed, not the end
        // of the process.
        QTest::newRow("start throws") << QStringLiteral(TEST_MODULE_THROWS)
                                      << "did not start: the settings cannot be read";
        // The module throws an int, which carries no message, so only the general part of the
        // error is expected.
        QTest::newRow("start throws a non-exception") << QStringLiteral(TEST_MODULE_THROWS_OTHER) << "did not start";
    }
    void refused()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        Engine engine(path);
        QVERIFY(!engine.start({}));
        QVERIFY(!engine.rootView());
        // Compares by substring, so the table can leave out the module's path, which differs
        // between builds.
        QVERIFY2(engine.errorString().contains(error), qPrintable(engine.errorString()));
    }

    void realApplicationLibrary()
    {
        QVERIFY2(qEnvironmentVariableIsSet("LUMAVEX_BINARY_DIR"), "run through CTest");
        Engine engine(realAppLibrary());
        QVERIFY2(engine.start({}), qPrintable(engine.errorString()));
        QVERIFY(engine.rootView());
        QVERIFY(engine.rootView()->isWindow());
        engine.rootView()->resize(640, 360);
        QSignalSpy spy(&engine, &Engine::firstFrame);
        engine.requestFrame();
        QVERIFY(spy.wait(5000));
    }

    // Everything linked into the library stays inside it: only the entry
    // leaves, so none of its engine copy binds to the program's.
    void realLibraryExportsOnlyItsEntry()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("nm")).isEmpty())
            QSKIP("nm (binutils) is not installed");
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), realAppLibrary()});
        QVERIFY(nm.waitForFinished(30000));
        QCOMPARE(nm.exitCode(), 0);
        QStringList exported;
        for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
            // A defined symbol prints as address, type and name, as in "1139 T lumavex_app_entry",
            // which gives three fields; the empty piece after the last newline gives one and is
            // skipped.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Code and data symbols; the linker's own markers aside.
            if (fields.size() == 3 && QByteArray("TtDdBbRrWwVvui").contains(fields[1]) && !fields[2].startsWith('_'))
                exported << QString::fromLatin1(fields[2]);
        }
        // An empty list fails too, so a run of nm that prints nothing cannot pass.
        QCOMPARE(exported, QStringList{QStringLiteral(LUMAVEX_APP_ENTRY_SYMBOL)});
    }
};

// The modules create a QWidget, which needs the QApplication this macro sets up; a main without a
// GUI would not do.
QTEST_MAIN(TestAppLibrary)
#include "tst_app_library.moc"
