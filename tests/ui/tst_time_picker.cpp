// The time picker: typing and stepping it from the keyboard, what assistive
// technology reads of it, and the dialog that asks for a time.

#include "app/ui/dialog.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "app/ui/time_picker.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace lumavex;
using lumavex::ui::TimePicker;

// Sends key events to a TimePicker and checks the text, active part, change signal and focus that
// result. QtTest runs keys() and askTime() once per row of the matching _data() slot, while
// accessible() has no rows and runs once. keys() and accessible() put the picker straight into a
// plain window; askTime() finds it inside the dialog that ui::askTime() opens and follows the
// answer back through a coroutine. Each run builds its own widgets, so no state passes between
// rows.
class TestTimePicker : public QObject {
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QList<int>>("keys"); // a key, or a digit as '0'..'9'
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("onMinutes");

        using L = QList<int>;
        QTest::newRow("two digits each") << "07:00" << L{'0', '0', '1', '0'} << "00:10" << true;
        // No hour up to 23 starts with 9, so the 9 is complete as 09 and the 5 already lands in
        // the minutes.
        QTest::newRow("a digit no second can follow moves on") << "07:00" << L{'9', '5'} << "09:05" << true;
        // 27 is past 23, so the 7 replaces the 2; no digit can follow a 7 either, which is why the
        // row ends on the minutes.
        QTest::newRow("a second digit past the hours starts anew") << "05:00" << L{'2', '7'} << "07:00" << true;
        QTest::newRow("minutes past 59 start anew") << "07:00" << L{Qt::Key_Right, '6', '9'} << "07:09" << true;
        QTest::newRow("hours step round") << "23:30" << L{Qt::Key_Up} << "00:30" << false;
        QTest::newRow("minutes step round") << "07:00" << L{Qt::Key_Right, Qt::Key_Down} << "07:59" << true;
        // Ten back from minute 00 wraps to 50, and the hour stays 07: a wrap in the minutes does
        // not carry.
        QTest::newRow("page steps") << "07:00" << L{Qt::Key_Right, Qt::Key_PageDown} << "07:50" << true;
        QTest::newRow("ends") << "07:30" << L{Qt::Key_End, Qt::Key_Right, Qt::Key_Home} << "23:00" << true;
        QTest::newRow("tab to the minutes") << "07:00" << L{Qt::Key_Tab, Qt::Key_Up} << "07:01" << true;
        QTest::newRow("back to the hours") << "07:00" << L{Qt::Key_Right, Qt::Key_Left, '1', '8'} << "18:00" << true;
    }
    void keys()
    {
        QFETCH(QString, start);
        QFETCH(QList<int>, keys);
        QFETCH(QString, time);
        QFETCH(bool, onMinutes);
        QWidget window;
        auto* picker = new TimePicker(&window);
        // Gives Tab somewhere else to go, so the last check would notice a Tab that left the
        // picker instead of moving to its minutes.
        auto* after = new QWidget(&window);
        after->setFocusPolicy(Qt::StrongFocus);
        picker->setTime(QTime::fromString(start, QStringLiteral("hh:mm")));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        picker->setFocus();
        // Created after setTime(), so only changes made by the keys are counted.
        QSignalSpy changed(picker, &TimePicker::changed);
        for (int k : keys) {
            // Qt's codes for the arrow, page and Tab keys lie far above the character range, so
            // they cannot be mistaken for digits.
            if (k >= '0' && k <= '9')
                QTest::keyClick(picker, char(k));
            else
                QTest::keyClick(picker, Qt::Key(k));
        }
        QCOMPARE(picker->text(), time);
        QCOMPARE(picker->part() == TimePicker::Part::Minute, onMinutes);
        QCOMPARE(changed.isEmpty(), time == start);
        QVERIFY(picker->hasFocus());
    }

    void accessible()
    {
        QWidget window;
        auto* picker = new TimePicker(&window);
        picker->setAccessibleName(QStringLiteral("Wake-up time"));
        picker->setTime(QTime(7, 5));
        window.show();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(picker);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::SpinBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Wake-up time"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("07:05"));
        QAccessibleValueInterface* value = a->valueInterface();
        QVERIFY(value);
        // The value is minutes since midnight: 7 * 60 + 5 = 425, with 23 * 60 + 59 = 1439 as the
        // last one. Setting 1430 below therefore reads 23:50.
        QCOMPARE(value->currentValue().toInt(), 425);
        QCOMPARE(value->maximumValue().toInt(), 1439);
        value->setCurrentValue(1430);
        QCOMPARE(picker->text(), QStringLiteral("23:50"));
    }

    void askTime_data()
    {
        QTest::addColumn<QString>("how"); // ok, enter, cancel, outside
        QTest::addColumn<QString>("answer"); // "" for none
        QTest::newRow("OK") << "ok"
                            << "06:15";
        QTest::newRow("Enter") << "enter"
                               << "06:15";
        QTest::newRow("Cancel") << "cancel"
                                << "";
        QTest::newRow("outside") << "outside"
                                 << "";
    }
    void askTime()
    {
        QFETCH(QString, how);
        QFETCH(QString, answer);
        ui::Navigator nav;
        nav.resize(440, 700);
        nav.setRoot(new ui::Page);
        nav.show();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        // The outer optional stays empty until the coroutine has finished; the inner one is empty
        // when the dialog closed without a time.
        std::optional<std::optional<QTime>> got;
        // The coroutine uses the captures through this lambda object, so it has to be a named
        // local that outlives the wait, not a temporary.
        auto run = [&]() -> QCoro::Task<> {
            auto asking = ui::askTime(nav.top(), {QStringLiteral("Lights off at"), QTime(23, 0), "OK", "Cancel"});
            got = co_await std::move(asking);
        };
        run();
        // A QCoro task runs at once up to its first suspension, so the dialog is already open when
        // run() returns.
        auto* d = qobject_cast<ui::Dialog*>(nav.topModal());
        QVERIFY(d);
        auto* picker = d->findChild<TimePicker*>();
        QCOMPARE(picker->text(), QStringLiteral("23:00"));
        QVERIFY(picker->hasFocus());
        QTest::keyClicks(picker, QStringLiteral("0615"));
        if (how == QLatin1String("ok"))
            d->findChild<ui::Button*>(QStringLiteral("ok"))->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(picker, Qt::Key_Return);
        else if (how == QLatin1String("cancel"))
            d->findChild<ui::Button*>(QStringLiteral("cancel"))->click();
        else
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(2, 2));
        QTRY_VERIFY(got.has_value());
        QCOMPARE(got->has_value() ? (*got)->toString(QStringLiteral("hh:mm")) : QString(), answer);
        // Runs deletions queued with deleteLater() while the navigator still exists, as the test
        // returns without another turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestTimePicker)
#include "tst_time_picker.moc"
