// The desktop's pull-to-refresh: F5 and the app bar button run the awaited
// refresh once at a time, with the spinner in the button's place meanwhile.

#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include "app/ui/app_bar.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "tests/support/task.h"

using namespace lumavex;
using namespace lumavex::ui;

namespace {

// A refresh that waits until the test lets it finish.
struct Gate {
    int started = 0;
    int finished = 0;
    bool open = false;

    RefreshAction::Handler handler()
    {
        return [this]() -> QCoro::Task<> {
            ++started;
            while (!open) {
                QTimer t;
                t.setSingleShot(true);
                t.start(5);
                co_await t;
            }
            ++finished;
        };
    }
};

struct Fixture {
    Navigator nav;
    Page* page = new Page;
    Fixture()
    {
        nav.resize(640, 480);
        nav.setRoot(page);
        nav.show();
    }
};

} // namespace

class TestRefresh : public QObject {
    Q_OBJECT

private slots:
    void f5RunsOnceWhileBusy()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        Gate gate;
        auto* refresh = new RefreshAction(f.page, gate.handler(), QStringLiteral("Search again"));
        QCOMPARE(refresh->button()->toolTip(), QStringLiteral("Search again"));
        QVERIFY(f.page->appBar()->isAncestorOf(refresh->button()));
        QSignalSpy busy(refresh, &RefreshAction::busyChanged);

        QTest::keyClick(f.page, Qt::Key_F5);
        QCOMPARE(gate.started, 1);
        QVERIFY(refresh->isBusy());
        QVERIFY(refresh->spinner()->isVisible());
        QVERIFY(refresh->spinner()->isRunning());
        QVERIFY(!refresh->button()->isVisible());

        // More requests while it runs start nothing.
        QTest::keyClick(f.page, Qt::Key_F5);
        refresh->trigger();
        QTest::qWait(30);
        QCOMPARE(gate.started, 1);
        QVERIFY(refresh->isBusy());

        gate.open = true;
        QTRY_VERIFY(!refresh->isBusy());
        QCOMPARE(gate.finished, 1);
        QVERIFY(refresh->button()->isVisible());
        QVERIFY(!refresh->spinner()->isRunning());
        QCOMPARE(busy.count(), 2);

        // Once done, the next one runs.
        QTest::keyClick(f.page, Qt::Key_F5);
        QTRY_COMPARE(gate.finished, 2);
    }

    void buttonRuns()
    {
        Fixture f;
        Gate gate;
        gate.open = true;
        auto* refresh = new RefreshAction(f.page, gate.handler());
        QSignalSpy finished(refresh, &RefreshAction::finished);
        refresh->button()->click();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(gate.started, 1);
    }

    // F5 belongs to the page that is shown, and not to one under a dialog.
    void onlyTheShownPage()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        Gate below, above;
        below.open = above.open = true;
        new RefreshAction(f.page, below.handler());
        auto* top = new Page;
        new RefreshAction(top, above.handler());
        auto task = f.nav.push(top);
        QTest::keyClick(top, Qt::Key_F5);
        QTRY_COMPARE(above.finished, 1);
        QCOMPARE(below.started, 0);

        auto question = confirm(top, {QStringLiteral("Sure?"), QString()});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCoreApplication::processEvents();
        QCOMPARE(above.started, 1);
        f.nav.topModal()->dismiss();
        QVERIFY(!test::run(std::move(question)));

        top->pop();
        test::run(std::move(task));
        QTest::keyClick(f.page, Qt::Key_F5);
        QTRY_COMPARE(below.finished, 1);
    }

    // A failing refresh ends the busy state and is not passed on.
    void failingRefresh()
    {
        Fixture f;
        QTest::ignoreMessage(QtWarningMsg, "the refresh failed: offline");
        auto* refresh = new RefreshAction(f.page, []() -> QCoro::Task<> {
            throw std::runtime_error("offline");
            co_return;
        });
        refresh->trigger();
        QTRY_VERIFY(!refresh->isBusy());
    }

    // The page closes while its refresh runs: nothing touches it afterwards.
    void pageClosedMeanwhile()
    {
        Fixture f;
        Gate gate;
        auto* page = new Page;
        new RefreshAction(page, gate.handler());
        auto task = f.nav.push(page);
        page->findChild<RefreshAction*>()->trigger();
        page->pop();
        test::run(std::move(task));
        QTest::qWait(20);
        gate.open = true;
        QTRY_COMPARE(gate.finished, 1);
    }
};

QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
