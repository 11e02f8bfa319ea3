/*
 * Places items from left to right at their size hints and starts a new row when the next one would
 * not fit. Height queries and real placement share arrange(), so both break rows by the same rule.
 * The layout owns the items it is given and deletes those it still holds when destroyed.
 */
#include "app/ui/flow_layout.h"

#include <QWidget>

namespace lumavex::ui {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), m_h(hSpacing), m_v(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: the width it would like.
    int w = 0, h = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // The gap is added only after an earlier width: hints of 30 and 50 with a gap of 8 give
        // 88.
        w += (w ? m_h : 0) + item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect r = rect.marginsRemoved(contentsMargins());
    int x = r.x(), y = r.y(), rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The first item of a row is never wrapped, so one wider than the layout still gets a
        // place. QRect::right() is one less than x plus width, hence the + 1: in a width of 100,
        // an item ending at exactly 100 stays.
        if (x > r.x() && x + s.width() > r.right() + 1) {
            x = r.x();
            y += rowHeight + m_v;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), s));
        x += s.width() + m_h;
        rowHeight = std::max(rowHeight, s.height());
    }
    // The top margin is already in y. Two rows of 20 with a gap of 8 and no margins give 48.
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

} // namespace lumavex::ui
