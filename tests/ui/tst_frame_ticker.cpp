// The frame ticker on a driven clock: it calls only while its view can be
// seen, with the time since it started, and that time keeps running while
// the view is hidden.

#include <QCoreApplication>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/frame_ticker.h"

#include <vector>

using namespace lumavex::ui;

class TestFrameTicker : public QObject {
    Q_OBJECT

private slots:
    void ticksWhileSeen()
    {
        DrivenFrameClock clock;
        clock.frameAt(1'000'000); // the ticker's time starts at its start
        QWidget window;
        window.resize(200, 100);
        auto* view = new QWidget(&window);
        view->setGeometry(0, 0, 100, 20);
        std::vector<std::int64_t> ticks;
        auto* ticker = new FrameTicker(
            view, [&](std::int64_t us) { ticks.push_back(us); }, &clock);
        ticker->start();
        clock.frameAt(1'010'000); // the window is not shown yet
        QVERIFY(ticks.empty());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clock.frameAt(1'020'000);
        view->hide();
        clock.frameAt(1'030'000);
        view->show();
        clock.frameAt(5'000'000);
        QCOMPARE(ticks, (std::vector<std::int64_t>{20'000, 4'000'000}));

        // Starting again does not reset the time; stopping ends the calls.
        ticker->start();
        clock.frameAt(5'001'000);
        QCOMPARE(ticks.back(), std::int64_t(4'001'000));
        ticker->stop();
        clock.frameAt(6'000'000);
        QCOMPARE(ticks.size(), std::size_t(3));
    }

    void scrolledOut()
    {
        DrivenFrameClock clock;
        QScrollArea area;
        area.resize(200, 100);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* top = new QWidget;
        top->setFixedHeight(40);
        auto* bottom = new QWidget;
        bottom->setFixedHeight(40);
        column->addWidget(top);
        column->addSpacing(600);
        column->addWidget(bottom);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCoreApplication::processEvents();
        QVERIFY(!top->visibleRegion().isEmpty());
        int topTicks = 0, bottomTicks = 0;
        auto* t1 = new FrameTicker(
            top, [&](std::int64_t) { ++topTicks; }, &clock);
        auto* t2 = new FrameTicker(
            bottom, [&](std::int64_t) { ++bottomTicks; }, &clock);
        t1->start();
        t2->start();
        clock.frameAt(16'000);
        QCOMPARE(topTicks, 1);
        QCOMPARE(bottomTicks, 0);
        area.ensureWidgetVisible(bottom);
        clock.frameAt(32'000);
        QCOMPARE(topTicks, 1);
        QCOMPARE(bottomTicks, 1);
    }

    // The display clock runs its timer only while a ticker listens.
    void displayClockIdles()
    {
        DisplayFrameClock clock;
        QWidget view;
        view.resize(10, 10);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int ticks = 0;
        std::int64_t last = -1;
        bool monotonic = true;
        auto* ticker = new FrameTicker(
            &view,
            [&](std::int64_t us) {
                monotonic = monotonic && us > last;
                last = us;
                ++ticks;
            },
            &clock);
        ticker->start();
        QTRY_VERIFY(ticks >= 3);
        QVERIFY(monotonic);
        delete ticker;
        const int stopped = ticks;
        QTest::qWait(60);
        QCOMPARE(ticks, stopped);
    }
};

QTEST_MAIN(TestFrameTicker)
#include "tst_frame_ticker.moc"
