// The camera pane over Qt Multimedia with a real video source: a private
// PipeWire publishes GStreamer's live colour bars (NV12, 640 × 480) as a
// camera (tests/support/pipewire_video.sh). The pane lists and opens it,
// shows its thumbnail and feeds the engine the bars through the quad.

#include "app/sync/camera_pane.h"
#include "tests/sync/screen_sync_rig.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace lumavex;
using namespace lumavex::test;

namespace {

int red(const QByteArray& rgb, int x, int y)
{
    return std::uint8_t(rgb[(y * 64 + x) * 3]);
}
int green(const QByteArray& rgb, int x, int y)
{
    return std::uint8_t(rgb[(y * 64 + x) * 3 + 1]);
}
int blue(const QByteArray& rgb, int x, int y)
{
    return std::uint8_t(rgb[(y * 64 + x) * 3 + 2]);
}

} // namespace

class TestCameraLive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString why = qEnvironmentVariable("LUMAVEX_TEST_NO_VIDEO"); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no video source for this test: ") + why));
        if (qEnvironmentVariableIsEmpty("LUMAVEX_PIPEWIRE_VIDEO"))
            QSKIP("no video source for this test: run it through tests/support/pipewire_video.sh");
    }

    void listsTheSource()
    {
        const std::vector<CameraDescription> cameras = run(CameraBackend::platform().cameras());
        QCOMPARE(int(cameras.size()), 1);
        QCOMPARE(cameras[0].sensorOrientation, 0);
        QCOMPARE(cameras[0].lens, CameraDescription::Lens::External);
    }

    void streamsThroughThePane()
    {
        EngineRig rig;
        const QString host = QStringLiteral("127.0.0.1");
        ScreenLayout layout;
        layout.t = 20;
        rig.loadWith(host, 20, layout);
        QVERIFY(run(rig.engine.start(true)));
        // The whole picture: the bars from left to right.
        rig.settings.setString(QStringLiteral("cam_quad_") + host,
                               QStringLiteral(R"({"rot":0,"q":[0,0,1,0,1,1,0,1]})"));
        QWidget window;
        new QVBoxLayout(&window);
        auto* pane = new CameraPane(host, rig.engine, nullptr, &window);
        window.layout()->addWidget(pane);
        window.resize(440, 700);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(!pane->state().thumb.isNull() || pane->state().failed, 10000);
        QVERIFY(!pane->state().failed);
        QCOMPARE(pane->state().thumb.size(), QSize(160, 120));
        // The top of the bars: grey-white at the left, blue at the right. The
        // source's first buffers can come before it filled their colour
        // (a green picture); the frames after them must show the bars.
        const int y = 4;
        QString last = QStringLiteral("no frame");
        const auto showsTheBars = [&] {
            if (!rig.engine.pendingFrame)
                return false;
            const QByteArray rgb = rig.engine.pendingFrame->rgb;
            if (rgb.size() != 6912) {
                last = QStringLiteral("%1 bytes").arg(rgb.size());
                return false;
            }
            last = QStringLiteral("left %1 %2 %3, right %4 %5 %6")
                       .arg(red(rgb, 2, y))
                       .arg(green(rgb, 2, y))
                       .arg(blue(rgb, 2, y))
                       .arg(red(rgb, 61, y))
                       .arg(green(rgb, 61, y))
                       .arg(blue(rgb, 61, y));
            return red(rgb, 2, y) > 150 && green(rgb, 2, y) > 150 && blue(rgb, 2, y) > 150 && blue(rgb, 61, y) > 150
                && red(rgb, 61, y) < 60 && green(rgb, 61, y) < 60;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(showsTheBars(), qPrintable(last), 5000);
        // This source cannot lock exposure or focus; the switch shows it anyway.
        run(pane->state()._setLock(true));
        QVERIFY(pane->state().locked);
        pane->dispose();
        QTest::qWait(50);
        QVERIFY(!pane->state().controller);
    }
};

QTEST_MAIN(TestCameraLive)
#include "tst_camera_live.moc"
