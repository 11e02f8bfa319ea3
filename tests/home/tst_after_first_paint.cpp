// The start's deferred work: it waits for the window's first paint on the
// screen, not for the picture the engine draws of the hidden window; with
// the real home screen in a window, its discovery and its first requests
// start on that frame.

#include "app/home/after_first_paint.h"
#include "app/home/led_app.h"
#include "tests/home/home_world.h"
#include "tests/support/fake_controller.h"

#include <QImage>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace lumavex;
using namespace std::chrono_literals;

class TestAfterFirstPaint : public QObject {
    Q_OBJECT
private slots:
    void waitsForThePaintOnTheScreen()
    {
        QWidget window;
        window.resize(200, 100);
        auto* later = new AfterFirstPaint;
        later->watch(&window);
        int runs = 0;
        later->add([&] { ++runs; });

        // What the engine does before the window is shown.
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        QTest::qWait(100);
        QCOMPARE(runs, 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        // Added later, it runs at once.
        later->add([&] { ++runs; });
        QCOMPARE(runs, 2);
        window.update();
        QTest::qWait(50);
        QCOMPARE(runs, 2);
    }

    void runsAnywayWhenTheWindowIsNotShown()
    {
        QWidget window;
        auto* later = new AfterFirstPaint;
        later->watch(&window);
        bool ran = false;
        later->add([&] { ran = true; });
        QImage frame(QSize(10, 10), QImage::Format_ARGB32_Premultiplied);
        window.render(&frame);
        QVERIFY(!ran);
        QTRY_VERIFY_WITH_TIMEOUT(ran, int(AfterFirstPaint::kAtLatest.count()) * 5);
    }

    // The program's way: the shell is made hidden, drawn once into a picture
    // of one pixel, then put into the program's window, which is shown. The
    // shell is covered whole by the home screen's page, so the frame is the
    // page's paint. The latest time is far off: only that frame can start
    // the work.
    void homeScreenStartsOnTheFirstShownFrame()
    {
        test::FakeController controller;
        test::FreshHomeWorld world;
        world.settings.setStringList(QStringLiteral("manual_hosts"), {controller.host()});
        auto* later = new AfterFirstPaint;
        HomeServices services = world.services();
        services.afterFirstFrame = [later = QPointer<AfterFirstPaint>(later)](std::function<void()> work) {
            if (later)
                later->add(std::move(work));
        };
        QWidget* shell = LedApp().build(std::move(services));
        later->watch(shell, 10min);
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        shell->render(&pixel, QPoint(), QRegion(0, 0, 1, 1));

        QWidget window;
        window.resize(800, 600);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(shell);
        QTest::qWait(100);
        QCOMPARE(world.find.calls(), 0);
        QCOMPARE(controller.infoRequests(), 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(world.find.calls(), 1);
        QTRY_VERIFY(controller.infoRequests() >= 1);
        QCOMPARE(world.listen.calls, 1);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
