/*
 * Keeps a column of rows that the user reorders by dragging a handle or pressing Up and Down on
 * it. The list filters the events of its handles, and place() changes m_rows and the layout
 * together so that their indices agree. During a drag m_from holds the starting index and m_at the
 * present one; both are -1 otherwise. Rows move live under the pointer, but moved() is emitted
 * once, when the drag ends.
 */
#include "app/ui/reorder_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

DragHandle::DragHandle(const QString& accessibleName, QWidget* parent) : QWidget(parent)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::SizeVerCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

QSize DragHandle::sizeHint() const
{
    return {metrics::iconButtonSize, metrics::iconButtonSize};
}

void DragHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor content = Theme::color(Role::onSurfaceVariant);
    // The handle does not track presses itself, so only the focus and hover layers can show.
    const double layer = stateLayerOpacity(this, false);
    if (layer > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(content, layer));
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    Icons::draw(p, rect(), QStringLiteral("drag_indicator"),
                isEnabled() ? content : withAlpha(content, metrics::disabledContent));
}

ReorderList::ReorderList(QWidget* parent) : QWidget(parent), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(metrics::gapSmall);
}

void ReorderList::addItem(QWidget* row, QWidget* handle)
{
    m_column->addWidget(row);
    // Shown now rather than on the next turn of the event loop, so that the
    // list is whole as soon as its owner has filled it.
    if (isVisible())
        row->show();
    m_rows.push_back({row, handle});
    // The filter is how a handle's mouse and key events reach eventFilter(); a row without a
    // handle cannot be moved by the user.
    if (handle)
        handle->installEventFilter(this);
}

void ReorderList::clear()
{
    // Drops a drag in progress without emitting moved(), as its indices are about to lose their
    // meaning.
    m_from = m_at = -1;
    for (const Row& r : m_rows) {
        if (r.row) {
            m_column->removeWidget(r.row);
            r.row->hide();
            // Deferred deletion lets this be called from a handler of one of the rows; hiding
            // makes them vanish at once.
            r.row->deleteLater();
        }
    }
    m_rows.clear();
}

QWidget* ReorderList::takeItem(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // A drag in progress ends without a move: the rows are changing under it.
    if (m_from >= 0) {
        if (QWidget* dragged = item(m_at))
            dragged->setProperty("dragging", false);
        m_from = m_at = -1;
    }
    const Row r = m_rows.takeAt(index);
    // The handle may live on with its row elsewhere, so its events must no longer come here.
    if (r.handle)
        r.handle->removeEventFilter(this);
    if (r.row) {
        m_column->removeWidget(r.row);
        r.row->hide();
    }
    // Hidden and out of the layout, the row stays a child of this list until the caller gives it
    // another parent or deletes it.
    return r.row;
}

void ReorderList::setSpacing(int spacing)
{
    m_column->setSpacing(spacing);
}

QWidget* ReorderList::item(int index) const
{
    return index >= 0 && index < count() ? m_rows[index].row.data() : nullptr;
}

QWidget* ReorderList::handle(int index) const
{
    return index >= 0 && index < count() ? m_rows[index].handle.data() : nullptr;
}

int ReorderList::indexOfHandle(const QWidget* handle) const
{
    for (int i = 0; i < count(); ++i)
        if (m_rows[i].handle == handle)
            return i;
    return -1;
}

void ReorderList::place(int from, int to)
{
    if (from == to)
        return;
    // The target index counts in the list without the moved row: with A, B, C, place(0, 2) first
    // leaves B, C and then gives B, C, A.
    const Row r = m_rows.takeAt(from);
    m_rows.insert(to, r);
    m_column->removeWidget(r.row);
    m_column->insertWidget(to, r.row);
    // The rows' new places count for the next move of the same drag.
    m_column->activate();
}

void ReorderList::dragTo(int y)
{
    // The dragged row goes where its centre would be: before the first other
    // row whose centre lies below it.
    const int centre = y - m_grabOffset;
    // Counting the other rows above the centre gives the index place() expects. With centres at
    // 20, 60 and 100, row 0 dragged to 70 has one row above it and goes to index 1.
    int to = 0;
    for (int i = 0; i < count(); ++i) {
        if (i == m_at || !m_rows[i].row)
            continue;
        if (m_rows[i].row->geometry().center().y() < centre)
            ++to;
    }
    place(m_at, to);
    m_at = to;
}

void ReorderList::finish()
{
    const int from = m_from, to = m_at;
    if (QWidget* row = item(m_at))
        row->setProperty("dragging", false);
    // Reset before the signal, so a slot that calls clear() or takeItem() finds no drag in
    // progress.
    m_from = m_at = -1;
    // A row dropped back where it began emits nothing.
    if (from >= 0 && from != to)
        emit moved(from, to);
}

bool ReorderList::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWidget*>(watched);
    const int index = indexOfHandle(handle);
    if (index < 0)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_from = m_at = index;
        // Measured in the list's coordinates, because the handle itself moves along with its row
        // during the drag.
        const int y = mapFromGlobal(e->globalPosition().toPoint()).y();
        // Keeps the row from jumping to the pointer: a press at 65 on a row centred at 60 stores
        // 5, and a pointer at 105 then means a centre of 100.
        m_grabOffset = y - m_rows[index].row->geometry().center().y();
        m_rows[index].row->setProperty("dragging", true);
        // Puts the dragged row above its siblings where they overlap.
        m_rows[index].row->raise();
        return true;
    }
    case QEvent::MouseMove: {
        if (m_from < 0)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        dragTo(mapFromGlobal(e->globalPosition().toPoint()).y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_from < 0)
            return false;
        finish();
        return true;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        // Up on the first row gives -1, the same as any other key, and is left unhandled; Down on
        // the last row fails the count check. Keys are also refused while a drag is running.
        const int to = e->key() == Qt::Key_Up ? index - 1 : e->key() == Qt::Key_Down ? index + 1 : -1;
        if (to < 0 || to >= count() || m_from >= 0)
            return false;
        place(index, to);
        // Keeps the focus on the moved row's handle, so that further arrow presses carry the same
        // row on.
        handle->setFocus(Qt::OtherFocusReason);
        emit moved(index, to);
        return true;
    }
    default: return false;
    }
}

} // namespace lumavex::ui
