// The camera pane over a scripted camera (no camera can run here) and an
// engine on a played program and a manual clock: opening and its failures,
// the stored quad, frames feeding the engine and the thumbnail, frames that
// are dropped, the corners by mouse and keyboard, the turn, the reset, the
// lock, closing, and pictures of the pane (under the build folder, gallery/).

#include "app/platform/settings_store.h"
#include "app/sync/camera_pane.h"
#include "app/sync/camera_pane_view.h"
#include "app/ui/button.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_camera.h"
#include "tests/sync/screen_sync_rig.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(lumavex::CamQuad)
Q_DECLARE_METATYPE(lumavex::test::ScriptedFrame)

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const CamQuad kWhole{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

bool near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

bool sameQuad(const CamQuad& a, const CamQuad& b)
{
    for (int i = 0; i < 4; ++i)
        if (!near(a[std::size_t(i)], b[std::size_t(i)]))
            return false;
    return true;
}

// A picture to recognise the turn by: a blue-to-red sweep across, green
// growing downwards, a white square at the camera picture's top left.
std::uint32_t sweep(int x, int y)
{
    if (x < 80 && y < 80)
        return 0xffffff;
    return (std::uint32_t(x * 255 / 639) << 16) | (std::uint32_t(y * 255 / 479) << 8)
        | std::uint32_t(255 - x * 255 / 639);
}

// A pane in a window of its own, over a scripted camera.
struct PaneRig {
    EngineRig rig;
    ScriptedCameraBackend cameras;
    QWidget window;
    QPointer<CameraPane> pane;

    PaneRig()
    {
        ui::Theme::instance().apply(&window);
        window.resize(440, 720);
        new QVBoxLayout(&window);
    }
    ~PaneRig() { delete pane; }

    void open(bool settle = true)
    {
        pane = new CameraPane(kHost, rig.engine, &cameras, &window);
        window.layout()->addWidget(pane);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (settle)
            EngineRig::settle();
    }
    CameraPaneState& s() const { return pane->state(); }
    ScriptedOpenCamera& camera() const { return *cameras.camera; }
    // Hands a frame to the stream and lets its thumbnail arrive.
    void frame(const ScriptedFrame& f)
    {
        QVERIFY(camera().deliver(f));
        EngineRig::settle();
    }
    void storeQuad(const QString& text) { rig.settings.setString(QStringLiteral("cam_quad_") + kHost, text); }
    QString stored() const { return rig.settings.getString(QStringLiteral("cam_quad_") + kHost).value_or(QString()); }
    // Starts the engine for `host` in external mode or capturing.
    void startEngine(const QString& host, bool external)
    {
        rig.loadWith(host, 60, edges(20, 10, 20, 10));
        QVERIFY(run(rig.engine.start(external)));
    }
};

} // namespace

class TestCameraPane : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ui::timing::themeChange = 0ms; }

    // The first camera facing back, else the first; its frames stream, and
    // until the first thumbnail a progress box stands in for the picture.
    void opens_data()
    {
        QTest::addColumn<QList<int>>("lenses");
        QTest::addColumn<QString>("opened");
        using L = CameraDescription::Lens;
        QTest::newRow("back after front") << QList<int>{int(L::Front), int(L::Back)} << "1";
        QTest::newRow("first of two backs") << QList<int>{int(L::Back), int(L::Back)} << "0";
        QTest::newRow("no back: the first") << QList<int>{int(L::External), int(L::Front)} << "0";
    }
    void opens()
    {
        QFETCH(QList<int>, lenses);
        QFETCH(QString, opened);
        PaneRig p;
        p.cameras.list.clear();
        for (int i = 0; i < lenses.size(); ++i)
            p.cameras.list.push_back(
                {QString::number(i), QStringLiteral("cam"), CameraDescription::Lens(lenses[i]), 0});
        p.open();
        QCOMPARE(p.cameras.opened, QStringList{opened});
        QCOMPARE(p.camera().calls, QStringList{QStringLiteral("stream")});
        QVERIFY(p.s().controller);
        QVERIFY(!p.s().failed);
        QCOMPARE(p.s().rot, 0);
        QVERIFY(sameQuad(p.s().quad, defaultQuad(0)));
        QVERIFY(p.pane->view().waiting->isVisible());
        QCOMPARE(p.pane->view().waiting->height(), CameraPane::kWaitingHeight);
        QVERIFY(!p.pane->view().shown->isVisible());
        QVERIFY(!p.pane->view().noCamera->isVisible());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("no camera interface") << "list";
        QTest::newRow("no camera") << "empty";
        QTest::newRow("opening fails") << "open";
        QTest::newRow("the stream does not start") << "stream";
    }
    void failures()
    {
        QFETCH(QString, fault);
        PaneRig p;
        p.cameras.failList = fault == QLatin1String("list");
        if (fault == QLatin1String("empty"))
            p.cameras.list.clear();
        p.cameras.failOpen = fault == QLatin1String("open");
        p.camera().failStream = fault == QLatin1String("stream");
        p.open();
        QVERIFY(p.s().failed);
        const CameraPane::View& v = p.pane->view();
        QVERIFY(v.noCamera->isVisible());
        QVERIFY(!v.waiting->isVisible());
        QVERIFY(!v.shown->isVisible());
        QCOMPARE(v.noCamera->role(), ui::Role::error);
        QCOMPARE(v.noCamera->text(),
                 QStringLiteral("The camera cannot be opened. Allow the camera for this app in the phone’s settings."));
        if (fault == QLatin1String("list") || fault == QLatin1String("empty"))
            QVERIFY(p.cameras.opened.isEmpty());
        // An opened camera is still let go when the pane closes.
        p.pane->dispose();
        EngineRig::settle();
        if (fault == QLatin1String("stream"))
            QCOMPARE(p.camera().calls.last(), QStringLiteral("release"));
    }

    // The sensor's turn sets the default quad; a stored quad and turn win
    // when they read, and anything else falls back to that default.
    void storedQuad_data()
    {
        QTest::addColumn<int>("sensor");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("rot");
        QTest::addColumn<CamQuad>("quad");
        const QString q8 = QStringLiteral("[0.1,0.2,0.9,0.1,0.8,0.9,0.2,0.8]");
        const CamQuad mine{{{0.1, 0.2}, {0.9, 0.1}, {0.8, 0.9}, {0.2, 0.8}}};
        QTest::newRow("sensor -90") << -90 << QString() << 270 << defaultQuad(270);
        QTest::newRow("sensor 450") << 450 << QString() << 90 << defaultQuad(90);
        QTest::newRow("stored") << 90 << R"({"rot":180,"q":)" + q8 + "}" << 180 << mine;
        QTest::newRow("stored rot -90") << 0 << R"({"rot":-90,"q":)" + q8 + "}" << 270 << mine;
        QTest::newRow("stored rot 450") << 0 << R"({"q":)" + q8 + R"(,"rot":450})" << 90 << mine;
        QTest::newRow("integral q values") << 0 << R"({"rot":0,"q":[0,0,1,0,1,1,0,1]})" << 0 << kWhole;
        QTest::newRow("not JSON") << 90 << "{\"rot\":0,\"q\":[" << 90 << defaultQuad(90);
        QTest::newRow("not an object") << 90 << q8 << 90 << defaultQuad(90);
        QTest::newRow("seven values") << 90 << R"({"rot":0,"q":[0.1,0.2,0.9,0.1,0.8,0.9,0.2]})" << 90
                                      << defaultQuad(90);
        QTest::newRow("nine values") << 90 << R"({"rot":0,"q":[0.1,0.2,0.9,0.1,0.8,0.9,0.2,0.8,0.5]})" << 90
                                     << defaultQuad(90);
        QTest::newRow("a value is text") << 90 << R"({"rot":0,"q":[0.1,"0.2",0.9,0.1,0.8,0.9,0.2,0.8]})" << 90
                                         << defaultQuad(90);
        QTest::newRow("a value is null") << 90 << R"({"rot":0,"q":[0.1,null,0.9,0.1,0.8,0.9,0.2,0.8]})" << 90
                                         << defaultQuad(90);
        QTest::newRow("a value beyond a double")
            << 90 << R"({"rot":0,"q":[1e999,0.2,0.9,0.1,0.8,0.9,0.2,0.8]})" << 90 << defaultQuad(90);
        QTest::newRow("rot not integral") << 90 << R"({"rot":90.5,"q":)" + q8 + "}" << 90 << defaultQuad(90);
        QTest::newRow("rot written as a real") << 90 << R"({"rot":90.0,"q":)" + q8 + "}" << 90 << defaultQuad(90);
        QTest::newRow("rot is text") << 90 << R"({"rot":"90","q":)" + q8 + "}" << 90 << defaultQuad(90);
        QTest::newRow("rot missing") << 90 << R"({"q":)" + q8 + "}" << 90 << defaultQuad(90);
    }
    void storedQuad()
    {
        QFETCH(int, sensor);
        QFETCH(QString, stored);
        QFETCH(int, rot);
        QFETCH(CamQuad, quad);
        PaneRig p;
        for (CameraDescription& c : p.cameras.list)
            c.sensorOrientation = sensor;
        if (!stored.isEmpty())
            p.storeQuad(stored);
        p.open();
        QVERIFY(!p.s().failed);
        QCOMPARE(p.s().rot, rot);
        QVERIFY(sameQuad(p.s().quad, quad));
    }

    // Frames feed the engine only while it runs in external mode for this
    // pane's host; the thumbnail comes either way.
    void feedsEngine_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("not running") << "" << false;
        QTest::newRow("external, this host") << "external" << true;
        QTest::newRow("external, another host") << "other" << false;
        QTest::newRow("capturing the screen") << "capture" << false;
    }
    void feedsEngine()
    {
        QFETCH(QString, engine);
        QFETCH(bool, pushed);
        PaneRig p;
        if (!engine.isEmpty())
            p.startEngine(engine == QLatin1String("other") ? QStringLiteral("127.0.0.2") : kHost,
                          engine != QLatin1String("capture"));
        p.storeQuad(R"({"rot":0,"q":[0.1,0.2,0.9,0.1,0.8,0.9,0.2,0.8]})");
        p.open();
        const ScriptedFrame f = bgraFrame(640, 480, sweep);
        p.frame(f);
        QCOMPARE(p.rig.engine.pendingFrame.has_value(), pushed);
        if (pushed) {
            const auto picture = CameraPaneState::_picture(f.image());
            QCOMPARE(p.rig.engine.pendingFrame->rgb.size(), 6912);
            QCOMPARE(p.rig.engine.pendingFrame->rgb, rectify(std::get<BgraPicture>(*picture), p.s().quad));
        }
        QCOMPARE(p.s().thumb.size(), QSize(160, 120));
        QVERIFY(p.pane->view().shown->isVisible());
        QVERIFY(!p.pane->view().waiting->isVisible());
        QVERIFY(!p.s().busy);
    }

    // However fast the camera runs, the thumbnail changes at most five times a second.
    void thumbnailsAtMostFivePerSecond()
    {
        PaneRig p;
        p.open();
        const ScriptedFrame f = yuvFrame(320, 240, 90, 128, 128);
        QSet<qint64> thumbs;
        for (int i = 0; i < 30; ++i) {
            p.frame(f);
            if (!p.s().thumb.isNull())
                thumbs.insert(p.s().thumb.cacheKey());
            p.rig.clock.advance(40ms);
        }
        // 30 frames over 1.2 s: at 0, 200, … 1000 ms.
        QCOMPARE(thumbs.size(), 6);
        QCOMPARE(p.s().thumb.size(), QSize(160, 120));
        QCOMPARE(p.s().thumb.pixel(3, 3), qRgb(90, 90, 90));
    }

    // Frames whose planes do not hold what they claim are dropped before
    // anything reads them: nothing for the engine, no thumbnail.
    void hostileFramesDropped_data()
    {
        QTest::addColumn<ScriptedFrame>("frame");
        ScriptedFrame shortY = yuvFrame(64, 48, 90, 128, 128);
        shortY.planes[0].bytes.resize(64 * 47);
        QTest::newRow("short Y plane") << shortY;
        ScriptedFrame shortBgra = bgraFrame(64, 48, sweep);
        shortBgra.planes[0].bytes.resize(64 * 4 * 48 - 1);
        QTest::newRow("short BGRA plane") << shortBgra;
        ScriptedFrame narrowY = yuvFrame(64, 48, 90, 128, 128);
        narrowY.planes[0].bytesPerRow = 32;
        QTest::newRow("Y stride below the width") << narrowY;
        ScriptedFrame narrowBgra = bgraFrame(64, 48, sweep);
        narrowBgra.planes[0].bytesPerRow = 64 * 2;
        QTest::newRow("BGRA stride below the width") << narrowBgra;
        ScriptedFrame noU = yuvFrame(64, 48, 90, 128, 128);
        noU.planes[1].bytes.clear();
        QTest::newRow("empty U") << noU;
        ScriptedFrame noV = yuvFrame(64, 48, 90, 128, 128);
        noV.planes[2].bytes.clear();
        QTest::newRow("empty V") << noV;
        ScriptedFrame empty = yuvFrame(64, 48, 90, 128, 128);
        empty.width = 0;
        empty.height = 0;
        QTest::newRow("0 × 0") << empty;
    }
    void hostileFramesDropped()
    {
        QFETCH(ScriptedFrame, frame);
        PaneRig p;
        p.startEngine(kHost, true);
        p.open();
        p.frame(frame);
        QVERIFY(!p.rig.engine.pendingFrame);
        QVERIFY(p.s().thumb.isNull());
        QVERIFY(!p.s().busy);
        // The next good frame is taken.
        p.frame(yuvFrame(64, 48, 90, 128, 128));
        QVERIFY(p.rig.engine.pendingFrame);
        QVERIFY(!p.s().thumb.isNull());
    }

    // A frame only a few rows high has nothing to show yet.
    void flatFrameHasNoThumbnail()
    {
        PaneRig p;
        p.open();
        p.frame(bgraFrame(640, 3, sweep));
        QVERIFY(p.s().thumb.isNull());
        QVERIFY(p.pane->view().waiting->isVisible());
    }

    void closing_data()
    {
        QTest::addColumn<bool>("stopFails");
        QTest::newRow("stops, then lets go") << false;
        QTest::newRow("a failing stop still lets go") << true;
    }
    void closing()
    {
        QFETCH(bool, stopFails);
        PaneRig p;
        p.open();
        p.frame(yuvFrame(64, 48, 90, 128, 128));
        QVERIFY(!p.s().thumb.isNull());
        p.camera().failStop = stopFails;
        p.pane->dispose();
        EngineRig::settle();
        QCOMPARE(p.camera().calls,
                 (QStringList{QStringLiteral("stream"), QStringLiteral("stop"), QStringLiteral("release")}));
        QVERIFY(!p.s().controller);
        QVERIFY(p.s().thumb.isNull());
        // A second close changes nothing.
        p.pane->dispose();
        EngineRig::settle();
        QCOMPARE(p.camera().calls.size(), 3);
    }

    // Closing while the camera opens lets it go as soon as it is open, without streaming.
    void closedWhileOpening()
    {
        PaneRig p;
        p.cameras.holdOpen = true;
        p.open();
        QCOMPARE(p.cameras.opened.size(), 1);
        delete p.pane;
        p.cameras.holdOpen = false;
        QTRY_COMPARE(p.camera().calls, QStringList{QStringLiteral("release")});
        QVERIFY(!p.camera().streaming());
    }

    // A thumbnail decoded after the pane closed is dropped.
    void thumbnailAfterClosing()
    {
        PaneRig p;
        p.open();
        QVERIFY(p.camera().deliver(yuvFrame(64, 48, 90, 128, 128)));
        p.pane->dispose();
        EngineRig::settle();
        QVERIFY(p.s().thumb.isNull());
        // And one that arrives after the pane is gone does not touch it.
        PaneRig q;
        q.open();
        QVERIFY(q.camera().deliver(yuvFrame(64, 48, 90, 128, 128)));
        delete q.pane;
        EngineRig::settle();
        QVERIFY(!q.pane);
    }

    // A press takes the nearest corner closer than 56 pixels (the lower one
    // on a tie); moving puts it under the pointer, kept inside the picture;
    // letting go stores the quad.
    void dragging_data()
    {
        QTest::addColumn<int>("rot");
        QTest::addColumn<CamQuad>("quad");
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<int>("dragged");
        // Corners of the default quad on a 400 × 300 picture: (80, 75), (320, 75), (320, 225), (80, 225).
        QTest::newRow("on corner 0") << 0 << defaultQuad(0) << QPointF(80, 75) << 0;
        QTest::newRow("55 px from corner 2") << 0 << defaultQuad(0) << QPointF(320 - 33, 225 + 44) << 2;
        QTest::newRow("56 px from corner 2: none") << 0 << defaultQuad(0) << QPointF(320, 225 + 56) << -1;
        QTest::newRow("far from every corner") << 0 << defaultQuad(0) << QPointF(200, 150) << -1;
        const CamQuad close{{{0.5, 0.5}, {0.6, 0.5}, {0.9, 0.9}, {0.1, 0.9}}};
        QTest::newRow("a tie keeps the lower index") << 0 << close << QPointF(220, 150) << 0;
        QTest::newRow("nearer of two") << 0 << close << QPointF(221, 150) << 1;
        // Turned: the green corner shows at the view's (80, 75) again.
        QTest::newRow("turned 90: corner 0 where shown") << 90 << defaultQuad(90) << QPointF(82, 77) << 0;
    }
    void dragging()
    {
        QFETCH(int, rot);
        QFETCH(CamQuad, quad);
        QFETCH(QPointF, press);
        QFETCH(int, dragged);
        PaneRig p;
        p.open();
        p.s().rot = rot;
        p.s().quad = quad;
        const QSizeF size(400, 300);
        p.s().press(press, size);
        QCOMPARE(p.s().dragged, dragged);
        p.s().move({500, -20}, size);
        if (dragged >= 0)
            QVERIFY(near(p.s().quad[std::size_t(dragged)], toImage({1, 0}, rot)));
        else
            QVERIFY(sameQuad(p.s().quad, quad));
        p.s().release();
        QCOMPARE(p.s().dragged, -1);
        const auto stored = CameraPaneState::storedQuad(p.stored());
        QVERIFY(stored);
        QCOMPARE(stored->first, rot);
        QVERIFY(sameQuad(stored->second, p.s().quad));
    }

    // The mouse drags a corner on the picture as drawn.
    void mouseDrag()
    {
        PaneRig p;
        p.open();
        p.frame(bgraFrame(640, 480, sweep));
        CameraView* view = p.pane->view().camera;
        const QRectF r = view->pictureRect();
        QVERIFY(!r.isEmpty());
        QCOMPARE(r.width() / r.height(), 640.0 / 480.0);
        const QPoint corner3 = (r.topLeft() + QPointF(0.2 * r.width(), 0.75 * r.height())).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, corner3 + QPoint(3, -2));
        QCOMPARE(p.s().dragged, 3);
        QMouseEvent moving(QEvent::MouseMove, r.topLeft() + QPointF(0.1 * r.width(), 0.9 * r.height()),
                           view->mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &moving);
        QVERIFY(near(p.s().quad[3], QPointF(0.1, 0.9)));
        QTest::mouseRelease(view, Qt::LeftButton, {}, corner3);
        QCOMPARE(p.s().dragged, -1);
        QVERIFY(sameQuad(CameraPaneState::storedQuad(p.stored())->second, p.s().quad));
        // The dragged corner has the keyboard now.
        QVERIFY(view->corner(3)->hasFocus());
    }

    // Every corner can be reached and moved with the keyboard, across the
    // picture as shown, and says which corner it is and where.
    void keyboardCorners_data()
    {
        QTest::addColumn<int>("rot");
        QTest::newRow("upright") << 0;
        QTest::newRow("turned 90") << 90;
        QTest::newRow("turned 270") << 270;
    }
    void keyboardCorners()
    {
        QFETCH(int, rot);
        PaneRig p;
        p.storeQuad(QStringLiteral(R"({"rot":%1,"q":[%2]})").arg(rot).arg([&] {
            QStringList v;
            for (const QPointF& c : defaultQuad(rot))
                v << QString::number(c.x()) << QString::number(c.y());
            return v.join(',');
        }()));
        p.open();
        p.frame(bgraFrame(640, 480, sweep));
        CameraView* view = p.pane->view().camera;
        const QStringList names{QStringLiteral("Top left corner of the TV screen (green point)"),
                                QStringLiteral("Top right corner of the TV screen"),
                                QStringLiteral("Bottom right corner of the TV screen"),
                                QStringLiteral("Bottom left corner of the TV screen")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(view->corner(i)->accessibleName(), names[i]);
            QVERIFY(view->corner(i)->focusPolicy() & Qt::TabFocus);
            QVERIFY(view->corner(i)->isVisible());
        }
        QCOMPARE(view->corner(1)->accessibleDescription(), QStringLiteral("80 %, 25 %"));
        // Tab goes from one corner to the next.
        view->corner(0)->setFocus(Qt::TabFocusReason);
        QVERIFY(view->corner(0)->hasFocus());
        QTest::keyClick(view->corner(0), Qt::Key_Tab);
        QVERIFY(view->corner(1)->hasFocus());

        const QString before = p.stored();
        QTest::keyClick(view->corner(1), Qt::Key_Right);
        QTest::keyClick(view->corner(1), Qt::Key_Right);
        QTest::keyClick(view->corner(1), Qt::Key_Down, Qt::ShiftModifier);
        QVERIFY(near(toView(p.s().quad[1], p.s().rot), QPointF(0.82, 0.30)));
        QCOMPARE(view->corner(1)->accessibleDescription(), QStringLiteral("82 %, 30 %"));
        QVERIFY(p.stored() != before);
        QVERIFY(sameQuad(CameraPaneState::storedQuad(p.stored())->second, p.s().quad));
        // The handle follows its corner, centred on it to the nearest pixel
        // (QRect::center() would round an even-sized handle's centre down).
        const QRectF r = view->pictureRect();
        const QPointF at = r.topLeft() + QPointF(0.82 * r.width(), 0.30 * r.height());
        QVERIFY((QRectF(view->corner(1)->geometry()).center() - at).manhattanLength() <= 1);
        // Not beyond the picture's edge.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(view->corner(1), Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(near(toView(p.s().quad[1], p.s().rot), QPointF(0.82, 0)));
    }

    // Turning keeps the quad on the camera picture and stores the turn;
    // resetting puts the default quad of the turn back.
    void turnAndReset()
    {
        PaneRig p;
        p.open();
        p.frame(bgraFrame(640, 480, sweep));
        const CameraPane::View& v = p.pane->view();
        QCOMPARE(v.rotate->text(), QStringLiteral("Turn the picture"));
        QCOMPARE(v.rotate->iconName(), QStringLiteral("rotate_right"));
        QCOMPARE(v.reset->text(), QStringLiteral("Reset the corners"));
        QCOMPARE(v.reset->iconName(), QStringLiteral("crop_free"));
        QVERIFY(v.corners->text().startsWith(QStringLiteral("Drag the four points onto the corners")));
        p.s().quad[0] = {0.05, 0.1};
        const CamQuad moved = p.s().quad;
        v.rotate->click();
        QCOMPARE(p.s().rot, 90);
        QVERIFY(sameQuad(p.s().quad, moved));
        QCOMPARE(p.stored(), QStringLiteral(R"({"rot":90,"q":[0.05,0.1,0.8,0.25,0.8,0.75,0.2,0.75]})"));
        // Turned a quarter, the picture is shown standing.
        QCOMPARE(v.camera->aspect(), 480.0 / 640.0);
        v.reset->click();
        QVERIFY(sameQuad(p.s().quad, defaultQuad(90)));
        const auto reset = CameraPaneState::storedQuad(p.stored());
        QVERIFY(reset);
        QCOMPARE(reset->first, 90);
        QVERIFY(sameQuad(reset->second, CamQuad{{{0.25, 0.8}, {0.25, 0.2}, {0.75, 0.2}, {0.75, 0.8}}}));
        for (int i = 0; i < 3; ++i)
            v.rotate->click();
        QCOMPARE(p.s().rot, 0);
    }

    // The switch shows the new state at once; the camera then locks (or
    // frees) exposure and then focus, and a camera that cannot changes nothing.
    void lock_data()
    {
        QTest::addColumn<bool>("exposureFails");
        QTest::addColumn<bool>("focusFails");
        QTest::newRow("both lock") << false << false;
        QTest::newRow("exposure cannot") << true << false;
        QTest::newRow("focus cannot") << false << true;
    }
    void lock()
    {
        QFETCH(bool, exposureFails);
        QFETCH(bool, focusFails);
        PaneRig p;
        p.open();
        p.frame(bgraFrame(640, 480, sweep));
        p.camera().failExposure = exposureFails;
        p.camera().failFocus = focusFails;
        ui::Switch* lock = p.pane->view().lock;
        QCOMPARE(lock->accessibleName(), QStringLiteral("Lock exposure and focus"));
        lock->click();
        QVERIFY(p.s().locked);
        QVERIFY(lock->isChecked());
        EngineRig::settle();
        QCOMPARE(p.camera().calls.mid(1), (QStringList{QStringLiteral("exposure on"), QStringLiteral("focus on")}));
        lock->click();
        EngineRig::settle();
        QVERIFY(!p.s().locked);
        QCOMPARE(p.camera().calls.mid(3), (QStringList{QStringLiteral("exposure off"), QStringLiteral("focus off")}));
        QVERIFY(!p.s().failed);
    }

    // Without a camera the switch still shows the choice.
    void lockWithoutCamera()
    {
        PaneRig p;
        p.cameras.holdOpen = true;
        p.open();
        run(p.s()._setLock(true));
        QVERIFY(p.s().locked);
        QVERIFY(p.pane->view().lock->isChecked());
        QVERIFY(p.camera().calls.isEmpty());
        p.cameras.holdOpen = false;
        QTRY_VERIFY(p.s().controller);
    }

    void pictures_data()
    {
        QTest::addColumn<int>("rot");
        QTest::newRow("upright") << 0;
        QTest::newRow("turned 90") << 90;
        QTest::newRow("turned 180") << 180;
        QTest::newRow("turned 270") << 270;
    }
    void pictures()
    {
        QFETCH(int, rot);
        PaneRig p;
        p.open();
        for (int i = 0; i < rot / 90; ++i)
            p.s().turn();
        p.frame(bgraFrame(640, 480, sweep));
        p.s().quad[0] = toImage({0.1, 0.15}, rot);
        emit p.s().changed();
        EngineRig::settle();
        pictures::save(&p.window, QStringLiteral("camera-pane-rot-%1").arg(rot));
    }

    void noCameraPicture_data() { pictures::schemes(); }
    void noCameraPicture()
    {
        QFETCH(bool, dark);
        const QString scheme = pictures::useScheme(dark);
        PaneRig p;
        p.cameras.list.clear();
        p.open();
        QVERIFY(p.pane->view().noCamera->isVisible());
        p.window.resize(440, 120);
        EngineRig::settle();
        pictures::save(&p.window, QStringLiteral("camera-pane-no-camera-") + scheme);
        pictures::useScheme(false);
    }
};

QTEST_MAIN(TestCameraPane)
#include "tst_camera_pane.moc"
