// Page navigation with awaited answers: push answers what the page was
// closed with, back and Escape answer nothing, a page may refuse to leave,
// closed pages stop their timers and fail their screen guards.

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/ui/app_bar.h"
#include "app/ui/icon_button.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"
#include "tests/support/task.h"

using namespace lumavex;
using namespace lumavex::ui;

namespace {

// A page that asks before it leaves, as an editor with unsaved changes does.
class GuardedPage : public Page {
public:
    bool allow = false;
    int asked = 0;
    int disposedCalls = 0;

protected:
    QCoro::Task<bool> mayLeave() override
    {
        ++asked;
        co_return allow;
    }
    void onDispose() override { ++disposedCalls; }
};

// A page that owns a running timer and a state object with its own timer.
class TimedPage : public Page {
public:
    QTimer* poll = new QTimer(this);
    QObject* state = new QObject(this);
    QTimer* stateTimer = new QTimer(state);
    TimedPage()
    {
        poll->start(3000);
        stateTimer->start(80);
    }
};

// A state object that is disposed on its own, as a screen's state is.
class DisposableState : public QObject, public Disposable {
public:
    using QObject::QObject;
    bool disposed = false;
    bool isDisposed() const override { return disposed; }
};

struct Fixture {
    Navigator nav;
    Page* root = new Page;
    Fixture()
    {
        nav.resize(480, 360);
        root->setTitle(QStringLiteral("root"));
        nav.setRoot(root);
        nav.show();
    }
};

} // namespace

class TestNavigator : public QObject {
    Q_OBJECT

private slots:
    void answersValue()
    {
        Fixture f;
        auto* page = new Page;
        auto task = f.nav.push<int>(page);
        QCOMPARE(f.nav.depth(), 2);
        QCOMPARE(f.nav.top(), page);
        QVERIFY(page->appBar()->backButton()->isVisibleTo(page));
        QVERIFY(!f.root->appBar()->backButton()->isVisibleTo(f.root));
        page->pop(42);
        QVERIFY(page->isDisposed());
        QCOMPARE(f.nav.depth(), 1);
        QCOMPARE(f.nav.top(), f.root);
        QCOMPARE(test::run(std::move(task)), std::optional<int>(42));
    }

    void answersNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("pop without answer") << "pop";
        QTest::newRow("back button") << "back";
        QTest::newRow("escape") << "escape";
        QTest::newRow("answer of another type") << "wrongType";
    }

    void answersNothing()
    {
        QFETCH(QString, how);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto* page = new Page;
        QSignalSpy popped(&f.nav, &Navigator::popped);
        auto task = f.nav.push<int>(page);
        if (how == "pop")
            page->pop();
        else if (how == "back")
            page->appBar()->backButton()->click();
        else if (how == "escape")
            QTest::keyClick(page, Qt::Key_Escape);
        else
            page->pop(QStringLiteral("not a number"));
        const auto answer = test::run(std::move(task));
        QVERIFY(!answer.has_value());
        QCOMPARE(popped.count(), 1);
        QCOMPARE(f.nav.depth(), 1);
    }

    // Escape and back on the root page do nothing.
    void rootStays()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        QTest::keyClick(f.root, Qt::Key_Escape);
        f.nav.maybePop();
        f.nav.pop(f.root, 1);
        QCOMPARE(f.nav.depth(), 1);
        QVERIFY(!f.root->isDisposed());
    }

    // A page that refuses keeps its place; once it agrees, back closes it.
    void mayLeave()
    {
        Fixture f;
        auto* page = new GuardedPage;
        auto task = f.nav.push<bool>(page);
        page->appBar()->backButton()->click();
        QTRY_COMPARE(page->asked, 1);
        QCoreApplication::processEvents();
        QCOMPARE(f.nav.top(), page);
        QVERIFY(!page->isDisposed());
        page->allow = true;
        f.nav.maybePop();
        QTRY_VERIFY(page->isDisposed()); // the page is deleted only later
        QCOMPARE(page->asked, 2);
        QCOMPARE(page->disposedCalls, 1);
        QVERIFY(!test::run(std::move(task)).has_value());
    }

    // Popping a page below the top closes the ones above it with nothing.
    void popBelowTop()
    {
        Fixture f;
        auto* a = new Page;
        auto* b = new Page;
        auto ta = f.nav.push<QString>(a);
        auto tb = f.nav.push<QString>(b);
        QCOMPARE(f.nav.depth(), 3);
        a->pop(QStringLiteral("done"));
        QCOMPARE(f.nav.depth(), 1);
        QVERIFY(b->isDisposed());
        QCOMPARE(test::run(std::move(ta)), std::optional<QString>(QStringLiteral("done")));
        QVERIFY(!test::run(std::move(tb)).has_value());
    }

    // A page pushed from a page that pushes again: answers arrive in order
    // and each one only after its own page closed.
    void nested()
    {
        Fixture f;
        auto* outer = new Page;
        auto t1 = f.nav.push<int>(outer);
        auto* inner = new Page;
        auto t2 = f.nav.push<int>(inner);
        inner->pop(2);
        QCOMPARE(test::run(std::move(t2)), std::optional<int>(2));
        QCOMPARE(f.nav.top(), outer);
        outer->pop(1);
        QCOMPARE(test::run(std::move(t1)), std::optional<int>(1));
    }

    // A closed page stops every timer it owns, its state's too, and the
    // screen guard reads false before Qt has deleted the page.
    void disposeStopsTimers()
    {
        Fixture f;
        auto* page = new TimedPage;
        QPointer<TimedPage> alive(page);
        auto task = f.nav.push(page);
        const ScreenGuard shownPage(page);
        const ScreenGuard shownState(page->state);
        QVERIFY(shownPage);
        QVERIFY(shownState);
        QSignalSpy disposed(page, &Page::disposed);
        page->pop();
        QCOMPARE(disposed.count(), 1);
        QVERIFY(alive); // deleted later, not yet
        QVERIFY(!page->poll->isActive());
        QVERIFY(!page->stateTimer->isActive());
        QVERIFY(!shownPage);
        QVERIFY(!shownState);
        test::run(std::move(task));
        QTRY_VERIFY(!alive);
        QVERIFY(!shownPage);
    }

    // A state disposed before its page fails its guards and those of what
    // it holds; the page's own guard and a sibling's still hold.
    void disposedStateFailsGuard()
    {
        Fixture f;
        auto* page = new Page;
        auto task = f.nav.push(page);
        auto* state = new DisposableState(page);
        auto* part = new QObject(state);
        const ScreenGuard shownState(state);
        const ScreenGuard shownPart(part);
        const ScreenGuard shownPage(page);
        const ScreenGuard shownSibling(new QObject(page));
        QVERIFY(shownState && shownPart);
        state->disposed = true;
        QVERIFY(!shownState);
        QVERIFY(!shownPart);
        QVERIFY(shownPage && shownSibling);
        delete state;
        QVERIFY(!shownState && !shownPart);
        page->pop();
        QVERIFY(!shownPage && !shownSibling);
        test::run(std::move(task));
    }

    // A coroutine of a screen that awaits a page checks its guard afterwards.
    void guardAfterAwait()
    {
        Fixture f;
        auto* screen = new Page;
        auto outer = f.nav.push(screen);
        bool touched = false;
        auto flow = [](Page* self, bool& touchedView) -> QCoro::Task<> {
            const ScreenGuard shown(self);
            auto* picker = new Page;
            auto answer = co_await self->navigator()->push<int>(picker);
            if (!shown)
                co_return;
            touchedView = answer.has_value();
        };
        auto task = flow(screen, touched);
        QCOMPARE(f.nav.depth(), 3);
        // The screen itself is closed while its picker is open.
        screen->pop();
        test::run(std::move(task));
        QVERIFY(!touched);
        test::run(std::move(outer));
    }

    // Whoever waits for a page learns "nothing" when the navigator goes.
    void navigatorDestroyed()
    {
        auto* f = new Fixture;
        auto task = f->nav.push<int>(new Page);
        delete f;
        QVERIFY(!test::run(std::move(task)).has_value());
    }

    void backTooltip()
    {
        Fixture f;
        f.nav.setBackTooltip(QStringLiteral("Zurück"));
        auto* page = new Page;
        auto task = f.nav.push(page);
        QCOMPARE(page->appBar()->backButton()->toolTip(), QStringLiteral("Zurück"));
        page->pop();
        test::run(std::move(task));
    }

    // A pushed page holds the focus and scrolls its body by its keys; the
    // body is no focus stop of its own, and a button in it hands the keys
    // it does not use to the page.
    void pageScrollsByItsKeys()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto* page = new Page;
        page->setTitle(QStringLiteral("Long"));
        auto* body = new QWidget;
        body->setMinimumHeight(3000);
        auto* button = new IconButton(QStringLiteral("add"), QStringLiteral("Add"), IconButton::Kind::Standard, body);
        page->setBody(body);
        auto task = f.nav.push(page);
        QCOMPARE(QApplication::focusWidget(), page);
        QCOMPARE(page->scrollArea()->focusPolicy(), Qt::NoFocus);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QTest::keyClick(page, Qt::Key_PageDown);
        const int down = bar->value();
        QVERIFY(down > 0);
        QTest::keyClick(page, Qt::Key_End);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(page, Qt::Key_Home);
        QCOMPARE(bar->value(), 0);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_PageDown);
        QCOMPARE(bar->value(), down);
        page->pop();
        test::run(std::move(task));
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
