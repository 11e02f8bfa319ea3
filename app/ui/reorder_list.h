#pragma once
// A vertical list whose rows the user reorders by dragging each row's handle
// (or, with the handle focused, by Up and Down). The rows change places while
// the drag goes on; at the release the list reports moved(old index, final
// index) once, when they differ. The owner keeps its own order: it applies
// the move to its model and may rebuild the rows from it.
//
//     auto* list = new ReorderList;
//     for (...) {
//         auto* handle = new DragHandle(tr("reorder"));
//         row->layout()->addWidget(handle);
//         list->addItem(row, handle);
//     }
//     connect(list, &ReorderList::moved, this, [this](int from, int to) { ... });

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lumavex::ui {

// The grip a row is dragged by: a 40 x 40 "drag_indicator" icon with a
// move cursor; a focusable control named for assistive technology.
class DragHandle : public QWidget {
    Q_OBJECT
public:
    explicit DragHandle(const QString& accessibleName = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ReorderList : public QWidget {
    Q_OBJECT
public:
    explicit ReorderList(QWidget* parent = nullptr);

    // Appends a row (takes ownership); `handle` is a widget inside it.
    void addItem(QWidget* row, QWidget* handle);
    // Removes and deletes every row.
    void clear();
    // Removes a row without deleting it and hands it back (still a child of
    // the list, hidden), so that an owner can put its rows back in a new
    // order with their controls as they were; null for no such row.
    QWidget* takeItem(int index);
    void setSpacing(int spacing);

    int count() const { return int(m_rows.size()); }
    // The rows in their shown order.
    QWidget* item(int index) const;
    QWidget* handle(int index) const;
    int indexOfHandle(const QWidget* handle) const;
    bool isDragging() const { return m_from >= 0; }

signals:
    void moved(int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QPointer<QWidget> row;
        QPointer<QWidget> handle;
    };
    void dragTo(int y);
    void place(int from, int to);
    void finish();

    QVBoxLayout* m_column;
    QList<Row> m_rows;
    int m_from = -1; // the dragged row's index when the drag began
    int m_at = -1; // where it is shown now
    int m_grabOffset = 0; // pointer's distance below the row's centre
};

} // namespace lumavex::ui
