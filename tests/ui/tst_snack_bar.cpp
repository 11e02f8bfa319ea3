// Snack bars: the plain kind closes by itself, the kind with a lasting
// action stays until acted on or closed, and a new one replaces the old.

#include <QSignalSpy>
#include <QTest>

#include "app/ui/button.h"
#include "app/ui/icon_button.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/snack_bar.h"

using namespace lumavex::ui;

// Opens snack bars with showSnackBar on a page inside a shown Navigator and checks how long each
// one stays and why it goes. A QPointer tells when the bar has been deleted, and a spy on its
// closed signal records the SnackBar::Closed reason, read back from the first argument. The shown
// time is shortened once for the whole class, so the waits in the tests are sized against 150 ms.
Q_DECLARE_METATYPE(lumavex::ui::SnackBar::Closed)

namespace {

// The navigator has to be shown, since a widget inside a hidden window never counts as visible and
// the isVisible checks on the bars would fail.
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

class TestSnackBar : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariant, so the enum has to be a known meta type
        // before any spy watches closed.
        qRegisterMetaType<SnackBar::Closed>();
        // Never set back, so it holds for every test here. A wait of 50 ms falls well inside it
        // and one of 400 ms well past it.
        timing::snackBarShown = std::chrono::milliseconds(150);
    }

    void closesByItself()
    {
        Fixture f;
        // Started before the bar is shown, so the time read after closing cannot come out shorter
        // than the bar's own time.
        QElapsedTimer clock;
        clock.start();
        QPointer<SnackBar> bar = showSnackBar(f.page, QStringLiteral("Not saved"));
        QVERIFY(bar);
        QCOMPARE(SnackBar::current(f.page), bar.data());
        QCOMPARE(bar->text(), QStringLiteral("Not saved"));
        QVERIFY(!bar->hasAction());
        QVERIFY(bar->isVisible());
        // At the bottom centre, inside the margins.
        const QRect g = bar->geometry();
        QVERIFY(g.height() >= 48);
        // QRect::bottom() is the last row inside the rectangle, hence the 1: in a window 480 high
        // a bar ending on row 463 leaves 480 - 1 - 463 = 16.
        QCOMPARE(f.nav.height() - 1 - g.bottom(), 16);
        // One pixel of slack, because an integer centre is rounded when the width is even.
        QVERIFY(qAbs(g.center().x() - f.nav.width() / 2) <= 1);
        QSignalSpy closed(bar.data(), &SnackBar::closed);
        QTest::qWait(50);
        QVERIFY(bar && bar->isVisible());
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(clock.elapsed() >= 150);
        QCOMPARE(closed.first().first().value<SnackBar::Closed>(), SnackBar::Closed::Timeout);
        QCOMPARE(SnackBar::current(f.page), nullptr);
        // The object may outlive the closed signal for a while, so its deletion is polled, whereas
        // current() must already be null.
        QTRY_VERIFY(!bar);
    }

    void actionStays()
    {
        Fixture f;
        int undone = 0;
        QPointer<SnackBar> bar =
            showSnackBar(f.page, QStringLiteral("Removed from my colors"),
                         SnackAction{QStringLiteral("Undo"), [&undone] { ++undone; }, true, QStringLiteral("Close")});
        QVERIFY(bar->hasAction());
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Undo"));
        QCOMPARE(bar->closeButton()->toolTip(), QStringLiteral("Close"));
        QSignalSpy closed(bar.data(), &SnackBar::closed);
        QTest::qWait(400); // well past the shortened time
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(closed.count(), 0);
        bar->actionButton()->click();
        // Read without waiting: the handler and the closed signal must both have run by the time
        // click() returns.
        QCOMPARE(undone, 1);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<SnackBar::Closed>(), SnackBar::Closed::Action);
    }

    void closeButton()
    {
        Fixture f;
        int undone = 0;
        QPointer<SnackBar> bar = showSnackBar(f.page, QStringLiteral("Removed"),
                                              SnackAction{QStringLiteral("Undo"), [&undone] { ++undone; }});
        QSignalSpy closed(bar.data(), &SnackBar::closed);
        bar->closeButton()->click();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<SnackBar::Closed>(), SnackBar::Closed::Dismissed);
        // Closing is not acting, so the handler must not have run.
        QCOMPARE(undone, 0);
    }

    // An action that need not last closes by itself as well.
    void actionThatDoesNotLast()
    {
        Fixture f;
        QPointer<SnackBar> bar =
            showSnackBar(f.page, QStringLiteral("Saved"), SnackAction{QStringLiteral("Show"), [] {}, false});
        QSignalSpy closed(bar.data(), &SnackBar::closed);
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<SnackBar::Closed>(), SnackBar::Closed::Timeout);
    }

    void newOneReplaces()
    {
        Fixture f;
        QPointer<SnackBar> first =
            showSnackBar(f.page, QStringLiteral("one"), SnackAction{QStringLiteral("Undo"), [] {}});
        QSignalSpy closed(first.data(), &SnackBar::closed);
        QPointer<SnackBar> second = showSnackBar(f.page, QStringLiteral("two"));
        // No event loop runs in between, so showing the second bar must itself close the first.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first().value<SnackBar::Closed>(), SnackBar::Closed::Replaced);
        QCOMPARE(SnackBar::current(f.page), second.data());
        QTRY_VERIFY(!first);
        int shown = 0;
        // Looks at the widgets themselves, which would reveal an old bar still on screen although
        // current() already names the new one.
        for (auto* b : f.nav.findChildren<SnackBar*>())
            shown += b->isVisible();
        QCOMPARE(shown, 1);
        // The replacement keeps its own full time.
        QTRY_VERIFY(!second);
    }

    // Snack bars stay with the navigator while pages come and go.
    void outlivesPage()
    {
        Fixture f;
        auto* page = new Page;
        auto task = f.nav.push(page);
        QPointer<SnackBar> bar =
            showSnackBar(page, QStringLiteral("Saved"), SnackAction{QStringLiteral("Undo"), [] {}});
        page->pop();
        QCoreApplication::processEvents();
        QVERIFY(bar && bar->isVisible());
        // Asked through the root page, though the bar was shown through the pushed one: both lead
        // to the same bar.
        QCOMPARE(SnackBar::current(f.page), bar.data());
    }
};

QTEST_MAIN(TestSnackBar)
#include "tst_snack_bar.moc"
