// The camera module as the camera pane's backend opens it: a module that
// cannot be loaded, lacks an entry, was built for another version or answers
// no backend lists no cameras and says why; it never crashes the program.

#include "app/sync/camera_backend.h"
#include "tests/support/task.h"

#include <QTest>

using namespace lumavex;

// Each case hands a path to CameraBackend::fromModule and runs the returned backend's calls
// through test::run. Even a refused module yields a backend object; the refusal comes as a
// CameraError from cameras() and open(), whose text must contain the row's words.
class TestCameraModule : public QObject {
    Q_OBJECT
private slots:
    void works()
    {
        CameraBackend& backend = CameraBackend::fromModule(QStringLiteral(TEST_CAMERA_GOOD));
        const std::vector<CameraDescription> cameras = test::run(backend.cameras());
        // A failed QCOMPARE returns from the test, so cameras[0] is not read from an empty list.
        QCOMPARE(cameras.size(), std::size_t(1));
        QCOMPARE(cameras[0].name, QStringLiteral("Stand-in"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/data/camera.so") << "cannot be loaded";
        QTest::newRow("no version (an older module)") << QStringLiteral(TEST_CAMERA_NO_VERSION) << "no entry point";
        // The version is one too high: if kCameraModuleVersion were 4, the text would be "has
        // version 5; this program needs version 4".
        QTest::newRow("other version") << QStringLiteral(TEST_CAMERA_OTHER_VERSION)
                                       << QStringLiteral("has version %1; this program needs version %2")
                                              .arg(kCameraModuleVersion + 1)
                                              .arg(kCameraModuleVersion);
        QTest::newRow("no backend") << QStringLiteral(TEST_CAMERA_NO_BACKEND) << "answers no cameras";
    }
    void refused()
    {
        QFETCH(QString, path);
        QFETCH(QString, why);
        CameraBackend& backend = CameraBackend::fromModule(path);
        // Stays empty if nothing is thrown, which then fails the check below.
        QString said;
        try {
            test::run(backend.cameras());
        } catch (const CameraError& e) {
            said = QString::fromUtf8(e.what());
        }
        QVERIFY2(said.contains(why), qPrintable(said));
        // Without this, the message from cameras() would pass the second check even if open()
        // threw nothing.
        said.clear();
        CameraDescription camera;
        camera.id = QStringLiteral("cam0");
        try {
            test::run(backend.open(camera));
        } catch (const CameraError& e) {
            said = QString::fromUtf8(e.what());
        }
        QVERIFY2(said.contains(why), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestCameraModule)
#include "tst_camera_module.moc"
