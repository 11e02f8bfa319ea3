// Bottom sheets and dialogs answer a value or nothing: an action's answer,
// nothing when dismissed by Escape or a click on the scrim; the yes/no and
// text questions built on them.

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/list_row.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/text_field.h"
#include "tests/support/task.h"

using namespace lumavex;
using namespace lumavex::ui;

namespace {

// A shown navigator with one page for modals to open from. It does not wait for the window to
// become active, so tests that depend on focus or key presses do that themselves.
struct Fixture {
    Navigator nav;
    // setRoot() hands this page to the navigator; the fixture never deletes it.
    Page* page = new Page;
    Fixture()
    {
        nav.resize(640, 480);
        nav.setRoot(page);
        nav.show();
    }
};

QList<Button*> buttonsOf(Modal* m)
{
    return m->findChildren<Button*>();
}

// Matches the whole text, case included, and returns the first hit or nullptr. Callers that click
// the result at once need the label to exist.
Button* buttonNamed(Modal* m, const QString& text)
{
    for (auto* b : buttonsOf(m))
        if (b->text() == text)
            return b;
    return nullptr;
}

// Clicks the scrim far from the panel.
void clickScrim(Modal* m)
{
    // The point is in the modal's own coordinates. It works as long as the modal covers that
    // corner and its panel, in the middle or at the bottom, does not reach it.
    QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(5, 5));
}

} // namespace

// The tests open a modal, act on it while its task is pending, and only then call run() to fetch
// the answer; run() any earlier would wait for a modal that nobody closes. noNavigator() is the
// exception, as its modal never opens.
class TestModal : public QObject {
    Q_OBJECT

private slots:
    void dialogAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("want");
        QTest::newRow("action with an answer") << "remove" << QVariant(true);
        // An invalid QVariant stands for no answer, so a button without a value, Escape and the
        // scrim all expect the same result.
        QTest::newRow("action without one") << "cancel" << QVariant();
        QTest::newRow("escape") << "escape" << QVariant();
        QTest::newRow("scrim") << "scrim" << QVariant();
        QTest::newRow("enter presses the default") << "enter" << QVariant(true);
    }

    void dialogAnswers()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, want);
        Fixture f;
        // Focus and key presses need an active window, so this comes before the dialog is opened.
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto* d = new Dialog(QStringLiteral("Remove Desk?"));
        d->setText(QStringLiteral("This only removes it from this app’s list."));
        d->addAction(QStringLiteral("Cancel"), Button::Kind::Text);
        d->setDefaultAction(d->addAction(QStringLiteral("Remove"), Button::Kind::Filled, true));
        // Connected before the dialog opens, so an early or doubled signal would be counted too.
        QSignalSpy finished(d, &Modal::finished);
        auto task = d->open(f.page);
        QVERIFY(d->isOpen());
        QCOMPARE(f.nav.topModal(), d);
        QVERIFY(d->panel()->geometry().width() >= 280);
        // Comparing the two rectangles directly relies on the modal lying at the navigator's
        // origin, so that both use the same coordinates.
        QVERIFY(f.nav.rect().contains(d->panel()->geometry()));
        // Escape goes to the widget that has the focus, or to the panel when none has; a key that
        // is ignored climbs from there to the parents. The last branch is the "enter" row, which
        // needs a focused widget.
        if (how == "remove")
            buttonNamed(d, QStringLiteral("Remove"))->click();
        else if (how == "cancel")
            buttonNamed(d, QStringLiteral("Cancel"))->click();
        else if (how == "escape")
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d->panel(), Qt::Key_Escape);
        else if (how == "scrim")
            clickScrim(d);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Nothing waits between the click or key and these checks, so the dialog has to finish and
        // leave the navigator at once, and exactly once.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f.nav.topModal(), nullptr);
        const QVariant got = test::run(std::move(task));
        QCOMPARE(got, want);
        // Escape went to the dialog, not to the navigator behind it.
        QCOMPARE(f.nav.depth(), 1);
    }

    // A click inside the panel does not dismiss; a non-dismissible dialog
    // stays on Escape and scrim clicks.
    void staysOpen()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto* d = new Dialog(QStringLiteral("Updating"));
        d->addAction(QStringLiteral("OK"), Button::Kind::Filled, 1);
        auto task = d->open<int>(f.page);
        // The event is sent to the modal itself and not to the panel, so the modal must tell by
        // the position that the click is not on the scrim.
        QTest::mouseClick(d, Qt::LeftButton, {}, d->panel()->geometry().center());
        QVERIFY(d->isOpen());
        // Switched off only now, so that the click above was tried on a dialog that can still be
        // dismissed. The OK button must go on working afterwards.
        d->setDismissible(false);
        QTest::keyClick(d->panel(), Qt::Key_Escape);
        clickScrim(d);
        QVERIFY(d->isOpen());
        buttonNamed(d, QStringLiteral("OK"))->click();
        QCOMPARE(test::run(std::move(task)), std::optional<int>(1));
    }

    // Only the first answer counts.
    void firstAnswerWins()
    {
        Fixture f;
        auto* d = new Dialog;
        auto task = d->open<int>(f.page);
        // Settles the answer as 1. The two calls after it must change nothing, and they reach the
        // dialog after it has answered but before the task is run.
        d->done(1);
        d->done(2);
        d->dismiss();
        QCOMPARE(test::run(std::move(task)), std::optional<int>(1));
    }

    void confirmQuestion_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("want");
        QTest::newRow("confirm") << "Delete" << true;
        QTest::newRow("cancel") << "Keep" << false;
        // An empty text means dismiss() and not a button; the other rows name the button to click.
        // Cancelling and dismissing both give false.
        QTest::newRow("dismissed") << "" << false;
    }

    void confirmQuestion()
    {
        QFETCH(QString, how);
        QFETCH(bool, want);
        Fixture f;
        auto task = confirm(f.page,
                            {QStringLiteral("Delete the room Office?"), QStringLiteral("Its lights stay in the app."),
                             QStringLiteral("Delete"), QStringLiteral("Keep")});
        // confirm() does not hand out its dialog, so it is fetched from the navigator. This needs
        // the dialog to be up when confirm() returns, before anything waits for the task.
        Modal* d = f.nav.topModal();
        QVERIFY(d);
        QVERIFY(buttonNamed(d, QStringLiteral("Delete")));
        QVERIFY(buttonNamed(d, QStringLiteral("Keep")));
        if (how.isEmpty())
            d->dismiss();
        else
            buttonNamed(d, how)->click();
        QCOMPARE(test::run(std::move(task)), want);
    }

    void textQuestion_data()
    {
        // A text column cannot hold "no answer", so a dash marks it, and no row may expect a real
        // dash as the answer.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("want"); // "-" for nothing
        QTest::newRow("trimmed") << "  Living room  "
                                 << "ok"
                                 << "Living room";
        QTest::newRow("enter submits") << "Office"
                                       << "enter"
                                       << "Office";
        // Trimming leaves an empty text, and that counts as no answer even though OK was pressed.
        QTest::newRow("only spaces") << "   "
                                     << "ok"
                                     << "-";
        QTest::newRow("empty") << ""
                               << "ok"
                               << "-";
        QTest::newRow("cancel") << "Office"
                                << "cancel"
                                << "-";
        QTest::newRow("dismissed") << "Office"
                                   << "dismiss"
                                   << "-";
    }

    void textQuestion()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, want);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        TextQuestion q;
        q.title = QStringLiteral("New room");
        q.label = QStringLiteral("Room name");
        q.hint = QStringLiteral("e.g. Living room");
        q.ok = QStringLiteral("Fine");
        q.cancel = QStringLiteral("No");
        q.maxLength = 64;
        auto task = askText(f.page, q);
        Modal* d = f.nav.topModal();
        QVERIFY(d);
        auto* field = d->findChild<TextField*>();
        QVERIFY(field);
        // The field has the focus at once.
        QCOMPARE(QApplication::focusWidget(), field->edit());
        QCOMPARE(field->edit()->maxLength(), 64);
        QTest::keyClicks(field->edit(), typed);
        // The final branch is the "dismissed" row: Escape is pressed in the field, so it has to
        // pass through the line edit to reach the dialog.
        if (how == "ok")
            buttonNamed(d, QStringLiteral("Fine"))->click();
        else if (how == "enter")
            QTest::keyClick(field->edit(), Qt::Key_Return);
        else if (how == "cancel")
            buttonNamed(d, QStringLiteral("No"))->click();
        else
            QTest::keyClick(field->edit(), Qt::Key_Escape);
        const auto answer = test::run(std::move(task));
        // Checked through has_value(), so an empty text given as an answer would not pass for
        // none.
        if (want == "-")
            QVERIFY(!answer.has_value());
        else
            QCOMPARE(answer, std::optional<QString>(want));
    }

    void textQuestionInitial()
    {
        Fixture f;
        TextQuestion q;
        q.initial = QStringLiteral("Kitchen");
        auto task = askText(f.page, q);
        auto* field = f.nav.topModal()->findChild<TextField*>();
        QCOMPARE(field->text(), QStringLiteral("Kitchen"));
        // No button texts were set, so this also checks that the default is "OK". The initial text
        // comes back as it was.
        buttonNamed(f.nav.topModal(), QStringLiteral("OK"))->click();
        QCOMPARE(test::run(std::move(task)), std::optional<QString>(QStringLiteral("Kitchen")));
    }

    void sheetAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("want");
        QTest::newRow("row chosen") << "fire"
                                    << "fire";
        QTest::newRow("escape") << "escape"
                                << "-";
        QTest::newRow("scrim") << "scrim"
                               << "-";
    }

    void sheetAnswers()
    {
        QFETCH(QString, how);
        QFETCH(QString, want);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        auto* sheet = new BottomSheet;
        for (const char* type : {"fill", "rainbow", "fire"}) {
            auto* row = new ListRow(QString::fromLatin1(type));
            row->setObjectName(QString::fromLatin1(type));
            row->setClickable(true);
            // The text is captured as its own copy, since the loop variable is gone by the time
            // the row is clicked. With the sheet as context, the connection ends when the sheet
            // does.
            connect(row, &ListRow::clicked, sheet, [sheet, t = QString::fromLatin1(type)] { sheet->done(t); });
            sheet->column()->addWidget(row);
        }
        auto task = sheet->open<QString>(f.page);
        // At the bottom, centred, at most 640 wide.
        const QRect g = sheet->panel()->geometry();
        // QRect::bottom() is top + height - 1, on both sides alike: for a height of 480 it is 479.
        QCOMPARE(g.bottom(), f.nav.rect().bottom());
        QVERIFY(g.width() <= 640);
        // Three rows at 56 make 168, and the panel must be higher than its rows alone.
        QVERIFY(g.height() > 3 * 56);
        if (how == "escape") {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet->panel(), Qt::Key_Escape);
        } else if (how == "scrim") {
            clickScrim(sheet);
        } else {
            // The object name given in the loop doubles as the expected answer, so "fire" finds
            // the row and is also what it returns.
            auto* row = sheet->findChild<ListRow*>(how);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        }
        const auto answer = test::run(std::move(task));
        if (want == "-")
            QVERIFY(!answer.has_value());
        else
            QCOMPARE(answer, std::optional<QString>(want));
    }

    // A wide window keeps the sheet at 640, centred.
    void sheetOnWideWindow()
    {
        Fixture f;
        f.nav.resize(1280, 720);
        auto* sheet = new BottomSheet;
        sheet->column()->addWidget(new ListRow(QStringLiteral("one")));
        auto task = sheet->open(f.page);
        const QRect g = sheet->panel()->geometry();
        QCOMPARE(g.width(), 640);
        // The panel starts at (1280 - 640) / 2 = 320 and its last pixel is 959. QRect::center()
        // rounds (320 + 959) / 2 down to 639, hence the - 1.
        QCOMPARE(g.center().x(), 640 - 1);
        sheet->dismiss();
        QVERIFY(!test::run(std::move(task)).isValid());
    }

    // While a dialog is open the focus stays inside it.
    void focusStaysInside()
    {
        Fixture f;
        auto* outside = new QLineEdit(f.page);
        f.page->setBody(outside);
        QVERIFY(QTest::qWaitForWindowActive(&f.nav));
        TextQuestion q;
        auto task = askText(f.page, q);
        Modal* d = f.nav.topModal();
        outside->setFocus();
        // The line edit behind the dialog has just asked for the focus and must not keep it. With
        // no focused widget at all this fails too, since isAncestorOf() is false for null.
        QVERIFY(d->isAncestorOf(QApplication::focusWidget()));
        d->dismiss();
        test::run(std::move(task));
    }

    // A sheet or dialog opened outside any navigator answers nothing at once.
    void noNavigator()
    {
        QWidget lonely;
        // Must be registered before the message appears. The text has to match exactly, and the
        // test fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "no navigator to open the modal in");
        auto* d = new Dialog;
        // The task must finish without anyone closing the dialog; if open() waited here, run()
        // would have nothing to end it.
        QVERIFY(!test::run(d->open<int>(&lonely)).has_value());
    }
};

QTEST_MAIN(TestModal)
#include "tst_modal.moc"
