// The start's deferred work: it waits for the window's first paint on the
// screen, not for the picture the engine draws of the hidden window.

#include "app/home/after_first_paint.h"

#include <QImage>
#include <QTest>
#include <QWidget>

using namespace lumavex;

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
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
