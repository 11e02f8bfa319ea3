// The two dragged controls: the range slider (two handles that never cross,
// a move per drag step, the value read by assistive technology) and the
// reorderable list (a drag by the handle reports one move from the old index
// to the final one; keys on a handle move a row by one).

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/label.h"
#include "app/ui/range_slider.h"
#include "app/ui/reorder_list.h"
#include "app/ui/slider.h"

using namespace lumavex::ui;

namespace {

// A list of n rows 48 high, each with a label and a handle.
struct Rows {
    ReorderList list;
    explicit Rows(int n)
    {
        for (int i = 0; i < n; ++i) {
            auto* row = new QWidget;
            row->setObjectName(QString::number(i));
            row->setFixedHeight(48);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new Label(QString::number(i)), 1);
            auto* handle = new DragHandle(QStringLiteral("Move"));
            line->addWidget(handle);
            list.addItem(row, handle);
        }
        list.resize(300, n * 56);
        list.show();
    }
    QString order() const
    {
        QString s;
        for (int i = 0; i < list.count(); ++i)
            s += list.item(i)->objectName();
        return s;
    }
    // Drags row `from` by its handle so that its centre lands at y.
    void drag(int from, int y)
    {
        QWidget* handle = list.handle(from);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        const int startY = handle->mapTo(&list, grip).y();
        // In small steps, as a hand would.
        for (int step = 1; step <= 8; ++step) {
            const int at = startY + (y - startY) * step / 8;
            QTest::mouseMove(handle, handle->mapFrom(&list, QPoint(handle->mapTo(&list, grip).x(), at)));
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFrom(&list, QPoint(handle->mapTo(&list, grip).x(), y)));
    }
};

} // namespace

class TestDragControls : public QObject {
    Q_OBJECT

private slots:
    void rangeDrag()
    {
        RangeSlider s;
        s.resize(248, 48);
        s.setRange(0, 100);
        s.setDivisions(100);
        s.setValues(20, 60);
        s.show();
        QSignalSpy changed(&s, &RangeSlider::changed);
        QSignalSpy ended(&s, &RangeSlider::changeEnded);
        const int y = 24;
        // The nearer handle is taken: here the end one.
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(55)), y));
        QCOMPARE(s.activeHandle(), RangeSlider::Handle::End);
        QTest::mouseMove(&s, QPoint(int(s.positionOf(70)), y));
        // Dragged past the start handle, it stops on it.
        QTest::mouseMove(&s, QPoint(int(s.positionOf(5)), y));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(5)), y));
        QVERIFY(changed.count() >= 3);
        QCOMPARE(changed.last().at(0).toDouble(), 20.0);
        QCOMPARE(changed.last().at(1).toDouble(), 20.0);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(s.start(), 20.0);
        QCOMPARE(s.end(), 20.0);
        // Together, the side of the press decides.
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(20)) + 3, y));
        QCOMPARE(s.activeHandle(), RangeSlider::Handle::End);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(20)) + 3, y));
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(20)) - 3, y));
        QCOMPARE(s.activeHandle(), RangeSlider::Handle::Start);
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(20)) - 3, y));
    }

    // Setting values reports nothing; values are shown in order and clamped.
    void rangeValues()
    {
        RangeSlider s;
        s.setRange(0, 100);
        QSignalSpy changed(&s, &RangeSlider::changed);
        s.setValues(90, 10);
        QCOMPARE(s.start(), 10.0);
        QCOMPARE(s.end(), 90.0);
        s.setValues(-5, 120);
        QCOMPARE(s.start(), 0.0);
        QCOMPARE(s.end(), 100.0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(s.valueText(), QStringLiteral("0 – 100"));
        s.setValueText(QStringLiteral("0–100%"));
        QCOMPARE(s.valueText(), QStringLiteral("0–100%"));
    }

    // Keys: the arrows move the active handle by a step, Space switches.
    void rangeKeys()
    {
        RangeSlider s;
        s.resize(248, 48);
        s.setRange(0, 100);
        s.setDivisions(100);
        s.setValues(20, 60);
        s.show();
        s.setFocus();
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(s.start(), 21.0);
        QTest::keyClick(&s, Qt::Key_Space);
        QTest::keyClick(&s, Qt::Key_Left);
        QCOMPARE(s.end(), 59.0);
        QTest::keyClick(&s, Qt::Key_Home);
        QCOMPARE(s.end(), 21.0); // stops on the start handle
    }

    // Both sliders read as sliders with their value text.
    void accessibleValues()
    {
        RangeSlider r;
        r.setAccessibleName(QStringLiteral("Range"));
        r.setRange(0, 100);
        r.setValues(10, 30);
        Slider s;
        s.setAccessibleName(QStringLiteral("Speed"));
        s.setRange(-100, 100);
        s.setValue(-3);
        s.setValueText(QStringLiteral("← 3"));
        QAccessibleInterface* ri = QAccessible::queryAccessibleInterface(&r);
        QAccessibleInterface* si = QAccessible::queryAccessibleInterface(&s);
        QVERIFY(ri && si);
        QCOMPARE(ri->role(), QAccessible::Slider);
        QCOMPARE(ri->text(QAccessible::Value), QStringLiteral("10 – 30"));
        QCOMPARE(ri->text(QAccessible::Name), QStringLiteral("Range"));
        QCOMPARE(si->role(), QAccessible::Slider);
        QCOMPARE(si->text(QAccessible::Value), QStringLiteral("← 3"));
        BigSlider big;
        big.setValue(0.5);
        QCOMPARE(QAccessible::queryAccessibleInterface(&big)->text(QAccessible::Value), QStringLiteral("0.5"));
    }

    // Either slider's value interface reads the handle its keys move and
    // sets it as the user would: one whole change, snapped and held in the
    // range (a range handle stops at the other one).
    void setThroughValueInterface_data()
    {
        QTest::addColumn<QString>("slider"); // "one", "start", "end" (the range's handle after Space)
        QTest::addColumn<double>("set");
        QTest::addColumn<double>("read"); // before
        QTest::addColumn<double>("now");
        QTest::newRow("one handle") << "one" << 42.4 << 20.0 << 42.0;
        QTest::newRow("one handle, past the end") << "one" << 180.0 << 20.0 << 100.0;
        QTest::newRow("range start") << "start" << 15.0 << 20.0 << 15.0;
        QTest::newRow("range start, past the end handle") << "start" << 90.0 << 20.0 << 60.0;
        QTest::newRow("range end") << "end" << 70.0 << 60.0 << 70.0;
    }
    void setThroughValueInterface()
    {
        QFETCH(QString, slider);
        QFETCH(double, set);
        QFETCH(double, read);
        QFETCH(double, now);
        Slider one;
        RangeSlider range;
        SliderBase* base = &one;
        if (slider == QLatin1String("one")) {
            one.setValue(20);
        } else {
            base = &range;
            range.setValues(20, 60);
            if (slider == QLatin1String("end"))
                QTest::keyClick(&range, Qt::Key_Space);
        }
        base->setRange(0, 100);
        base->setDivisions(100);
        QSignalSpy started(base,
                           slider == QLatin1String("one") ? SIGNAL(changeStarted(double))
                                                          : SIGNAL(changeStarted(double, double)));
        QSignalSpy ended(
            base, slider == QLatin1String("one") ? SIGNAL(changeEnded(double)) : SIGNAL(changeEnded(double, double)));
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(base)->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), read);
        QCOMPARE(value->minimumStepSize().toDouble(), 1.0);
        value->setCurrentValue(set);
        QCOMPARE(started.size(), 1);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(value->currentValue().toDouble(), now);
        QCOMPARE(base->activeValue(), now);
    }

    // (row dragged, where its centre is dropped in rows) -> the one move
    // reported and the order.
    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<double>("dropRow"); // in row heights from the top
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("first to last") << 0 << 3.8 << 3 << "1230";
        QTest::newRow("last to first") << 3 << -0.3 << 0 << "3012";
        QTest::newRow("down by one") << 1 << 2.7 << 2 << "0213";
        QTest::newRow("past the end") << 2 << 9.0 << 3 << "0132";
        QTest::newRow("back where it was") << 1 << 1.6 << -1 << "0123";
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(double, dropRow);
        QFETCH(int, to);
        QFETCH(QString, order);
        Rows rows(4);
        QVERIFY(QTest::qWaitForWindowExposed(&rows.list));
        QSignalSpy moved(&rows.list, &ReorderList::moved);
        rows.drag(from, int(dropRow * 56));
        QCOMPARE(rows.order(), order);
        if (to < 0) {
            QCOMPARE(moved.count(), 0);
            return;
        }
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved[0][0].toInt(), from);
        QCOMPARE(moved[0][1].toInt(), to);
        QVERIFY(!rows.list.isDragging());
    }

    void reorderKeys()
    {
        Rows rows(3);
        QSignalSpy moved(&rows.list, &ReorderList::moved);
        QTest::keyClick(rows.list.handle(0), Qt::Key_Up); // already first
        QCOMPARE(moved.count(), 0);
        QTest::keyClick(rows.list.handle(0), Qt::Key_Down);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved[0][0].toInt(), 0);
        QCOMPARE(moved[0][1].toInt(), 1);
        QCOMPARE(rows.order(), QStringLiteral("102"));
        QCOMPARE(rows.list.handle(1)->accessibleName(), QStringLiteral("Move"));
        QCOMPARE(rows.list.indexOfHandle(rows.list.handle(2)), 2);
        rows.list.clear();
        QCOMPARE(rows.list.count(), 0);
    }
};

QTEST_MAIN(TestDragControls)
#include "tst_drag_controls.moc"
