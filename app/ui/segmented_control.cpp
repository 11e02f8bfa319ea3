/*
 * Draws a row of equal segments and keeps the selection as a key rather than an index. Painting
 * and hit testing both take their geometry from segmentRect(), so what is drawn and what is
 * clicked agree. A mouse release, an arrow key and the public choose() all end in the private
 * choose(), which stores the key and emits chosen(). setSelected() stores a key without that
 * signal. The hovered and pressed indices are kept apart from the selection.
 */
#include "app/ui/segmented_control.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {
constexpr int kSegmentPadding = 12;
constexpr int kIconGap = 8;
} // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent)
{
    setFont(ui::font(TextStyle::labelLarge));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

void SegmentedControl::addSegment(const QString& key, const QString& text, const QString& iconName)
{
    m_segments.push_back({key, text, iconName});
    updateGeometry();
    update();
}

void SegmentedControl::clear()
{
    m_segments.clear();
    m_selected.clear();
    updateGeometry();
    update();
}

// The key is not checked against the segments. An unknown or empty one leaves no segment marked
// and nothing announced, and a segment added later under the stored key shows as selected at once.
void SegmentedControl::setSelected(const QString& key)
{
    if (key == m_selected)
        return;
    m_selected = key;
    update();
    announceSelection();
}

void SegmentedControl::choose(const QString& key)
{
    choose(indexOf(key));
}

// The selection is reported as a child index, so nothing is sent when the key matches no segment.
void SegmentedControl::announceSelection()
{
    const int at = indexOf(m_selected);
    if (!QAccessible::isActive() || at < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Selection);
    event.setChild(at);
    QAccessible::updateAccessibility(&event);
}

void SegmentedControl::setShowCheck(bool show)
{
    m_showCheck = show;
    update();
}

// With duplicate keys the first segment wins here, while painting marks each segment that has the
// key.
int SegmentedControl::indexOf(const QString& key) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments[i].key == key)
            return i;
    return -1;
}

// Both edges are rounded from the same fractional width, so neighbours share an edge without gap
// or overlap. Three segments in a width of 100 get the edges 0, 33, 67 and 100, so they are 33, 34
// and 33 wide. A bad index gives an empty rectangle.
QRect SegmentedControl::segmentRect(int index) const
{
    if (index < 0 || index >= m_segments.size())
        return {};
    const int top = (height() - metrics::segmentedHeight) / 2;
    const qreal w = width() / qreal(m_segments.size());
    const int x0 = qRound(index * w), x1 = qRound((index + 1) * w);
    return QRect(x0, top, x1 - x0, metrics::segmentedHeight);
}

QSize SegmentedControl::sizeHint() const
{
    int widest = 0;
    for (const auto& s : m_segments) {
        int w = fontMetrics().horizontalAdvance(s.text);
        // Room for an icon is counted for each segment while the check mark is on, as any of them
        // may become the selected one.
        if (!s.iconName.isEmpty() || m_showCheck)
            w += metrics::smallIconSize + (s.text.isEmpty() ? 0 : kIconGap);
        widest = std::max(widest, w);
    }
    // Segments share one width, so the widest sets it for all. An empty control still asks for one
    // segment's padding, 24 wide.
    return {std::max(1, int(m_segments.size())) * (widest + 2 * kSegmentPadding), metrics::segmentedHeight};
}

QSize SegmentedControl::minimumSizeHint() const
{
    return {int(m_segments.size()) * 48, metrics::segmentedHeight};
}

int SegmentedControl::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

// The key is stored before chosen() goes out, so a listener that reads selectedKey() gets the new
// one. Choosing the selected segment again still emits, but is not announced. An index out of
// range is ignored, which callers rely on when a key is unknown or there are no segments.
void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_segments.size())
        return;
    const bool moved = m_selected != m_segments[index].key;
    m_selected = m_segments[index].key;
    update();
    if (moved)
        announceSelection();
    emit chosen(m_selected);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    if (m_segments.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    const QColor border = enabled ? Theme::color(Role::outline) : withAlpha(onSurface, metrics::disabledContainer);
    // The bottom right of a QRect lies one pixel inside its true edge: a rectangle 100 wide from 0
    // has its right at 99. The added 1 restores the full extent.
    const QRectF whole =
        QRectF(segmentRect(0).topLeft(), segmentRect(m_segments.size() - 1).bottomRight()).adjusted(0, 0, 1, 1);
    const qreal radius = whole.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    p.save();
    // The fills below are plain rectangles; the clip gives the end segments their round corners.
    // It is dropped again before the dividers and the outline are drawn.
    p.setClipPath(shape);
    for (int i = 0; i < m_segments.size(); ++i) {
        const auto& seg = m_segments[i];
        const QRectF r = segmentRect(i);
        const bool selected = seg.key == m_selected;
        QColor content = selected ? Theme::color(Role::onSecondaryContainer) : onSurface;
        if (!enabled)
            content = withAlpha(onSurface, metrics::disabledContent);
        if (selected)
            p.fillRect(
                r, enabled ? Theme::color(Role::secondaryContainer) : withAlpha(onSurface, metrics::disabledContainer));
        double layer = 0;
        if (enabled && i == m_pressed)
            layer = metrics::pressOpacity;
        else if (enabled && i == m_hover)
            layer = metrics::hoverOpacity;
        if (layer > 0)
            p.fillRect(r, withAlpha(content, layer));

        const QString icon = selected && m_showCheck ? QStringLiteral("check") : seg.iconName;
        const int textW = fontMetrics().horizontalAdvance(seg.text);
        const int iconW = icon.isEmpty() ? 0 : metrics::smallIconSize + (seg.text.isEmpty() ? 0 : kIconGap);
        // Icon and text are centred as one block, limited to the space between the paddings. In a
        // segment 100 wide from 0, a bare text of 40 starts at 50 - 20 = 30; one of 120 is held to
        // 76, starts at 12 and is elided to the 76 left.
        const int inner = std::min<int>(textW + iconW, r.width() - 2 * kSegmentPadding);
        qreal x = r.center().x() - inner / 2.0;
        if (!icon.isEmpty()) {
            Icons::draw(p,
                        QRectF(x, r.center().y() - metrics::smallIconSize / 2.0, metrics::smallIconSize,
                               metrics::smallIconSize),
                        icon, content, metrics::smallIconSize);
            x += iconW;
        }
        if (!seg.text.isEmpty()) {
            p.setPen(content);
            const int room = std::max(0, int(r.right() - kSegmentPadding - x));
            p.drawText(QRectF(x, r.top(), room + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       fontMetrics().elidedText(seg.text, Qt::ElideRight, room));
        }
    }
    p.restore();

    // Dividers between segments, then the outline over everything.
    p.setPen(QPen(border, 1));
    for (int i = 1; i < m_segments.size(); ++i) {
        // Half a pixel puts the centre of the one-wide pen in the middle of a pixel column.
        const qreal x = segmentRect(i).left() + 0.5;
        p.drawLine(QPointF(x, whole.top()), QPointF(x, whole.bottom()));
    }
    strokeRounded(p, whole, radius, border);
    if (hasKeyboardFocus(this)) {
        // With nothing selected the focus ring goes to the first segment, which is also where
        // either arrow key would lead.
        const int i = std::max(0, indexOf(m_selected));
        strokeRounded(p, QRectF(segmentRect(i)).adjusted(2, 2, -2, -2), radius - 2,
                      withAlpha(Theme::color(Role::primary), 0.6), 2);
    }
}

// A press only remembers its segment; the choice waits for the release.
void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = indexAt(event->position().toPoint());
    update();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const int at = indexAt(event->position().toPoint());
    // The press is cleared before choose() runs, so a listener never meets a stale one. Releasing
    // over another segment, or outside them all, cancels the choice.
    const int pressed = std::exchange(m_pressed, -1);
    update();
    if (at >= 0 && at == pressed)
        choose(at);
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    const int at = indexAt(event->position().toPoint());
    if (at != m_hover) {
        m_hover = at;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::leaveEvent(QEvent* event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

// The arrows stop at the ends instead of wrapping: with three segments, Right at index 2 gives
// min(3, 2) = 2. chosen() is emitted there again with the same key.
void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int at = indexOf(m_selected);
    switch (event->key()) {
    case Qt::Key_Left: choose(at <= 0 ? 0 : at - 1); break;
    case Qt::Key_Right: choose(at < 0 ? 0 : std::min<int>(at + 1, m_segments.size() - 1)); break;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace lumavex::ui
