/*
 * Paints a closed choice box and changes the chosen key through the arrow keys or a popup menu.
 * Items stay in the order they were added and the choice is stored as a key, so the text shown is
 * looked up whenever it is needed. Arrow keys and menu actions both go through choose(), which
 * emits chosen(); setCurrent() changes the same key without that signal. Both store the key before
 * announcing it, because the announcement reads the text of the new choice.
 */
#include "app/ui/dropdown.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/menu.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {
constexpr int kHeight = 40;
constexpr int kSide = 12;
} // namespace

Dropdown::Dropdown(QWidget* parent) : QWidget(parent)
{
    setFont(ui::font(TextStyle::bodyLarge));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

void Dropdown::addItem(const QString& key, const QString& text)
{
    m_items.push_back({key, text});
    // Only the first item of an empty list becomes the choice by itself, and no signal goes out
    // for it. A key set earlier through setCurrent() is kept, even before its item exists.
    if (m_current.isEmpty() && m_items.size() == 1)
        m_current = key;
    updateGeometry();
    update();
}

void Dropdown::clear()
{
    m_items.clear();
    // With the key gone too, the next addItem() can pick its first item again.
    m_current.clear();
    update();
}

void Dropdown::setCurrent(const QString& key)
{
    if (key == m_current)
        return;
    m_current = key;
    update();
    announceValue();
}

void Dropdown::announceValue()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, currentText());
    QAccessible::updateAccessibility(&event);
}

// Returns an empty string when no item has the current key, so the box is then drawn without text.
QString Dropdown::currentText() const
{
    for (const auto& item : m_items)
        if (item.key == m_current)
            return item.text;
    return {};
}

void Dropdown::choose(const QString& key)
{
    // Compared before the key is overwritten: choosing the current item again still emits chosen()
    // but announces nothing.
    const bool moved = key != m_current;
    m_current = key;
    update();
    if (moved)
        announceValue();
    emit chosen(key);
}

QSize Dropdown::sizeHint() const
{
    int widest = 0;
    for (const auto& item : m_items)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item.text));
    // A widest text of 100 gives 12 + 100 + 8 + 8 = 128 plus the icon's width.
    return {kSide + widest + 8 + metrics::iconSize + 8, kHeight};
}

QSize Dropdown::minimumSizeHint() const
{
    return {kSide + 24 + metrics::iconSize + 8, kHeight};
}

void Dropdown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    // The box keeps its height and is centred in a taller widget: at height 60 it starts at y =
    // 10.
    const QRectF r(0, (height() - kHeight) / 2.0, width(), kHeight);
    const QColor border = !enabled ? withAlpha(onSurface, metrics::disabledContainer)
        : hasFocus()               ? Theme::color(Role::primary)
                                   : Theme::color(Role::outline);
    strokeRounded(p, r, metrics::cornerExtraSmall, border, hasFocus() ? 2 : 1);
    const double layer = stateLayerOpacity(this, false);
    if (layer > 0 && !hasFocus())
        fillRounded(p, r, metrics::cornerExtraSmall, withAlpha(onSurface, layer));
    const QColor content = enabled ? onSurface : withAlpha(onSurface, metrics::disabledContent);
    // Leaves 8 pixels on both sides of the icon. The clamp to 0 keeps a very narrow widget from
    // asking for text of negative width.
    const int room = std::max(0, int(r.width()) - kSide - metrics::iconSize - 16);
    p.setPen(content);
    p.setFont(font());
    p.drawText(QRectF(kSide, r.top(), room, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, room));
    Icons::draw(p,
                QRectF(r.right() - metrics::iconSize - 8, r.center().y() - metrics::iconSize / 2.0, metrics::iconSize,
                       metrics::iconSize),
                QStringLiteral("arrow_drop_down"), enabled ? Theme::color(Role::onSurfaceVariant) : content);
}

void Dropdown::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    openMenu();
}

void Dropdown::keyPressEvent(QKeyEvent* event)
{
    // Stays -1 when the key matches no item: Up then does nothing and Down picks item 0. Neither
    // key wraps round at the ends.
    int at = -1;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].key == m_current)
            at = i;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: openMenu(); return;
    case Qt::Key_Up:
        if (at > 0)
            choose(m_items[at - 1].key);
        return;
    case Qt::Key_Down:
        if (at + 1 < m_items.size())
            choose(m_items[at + 1].key);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void Dropdown::openMenu()
{
    if (!isEnabled() || m_items.isEmpty())
        return;
    auto* menu = new Menu(this);
    // The menu is built anew at each opening and deletes itself when closed, so it shows the items
    // and the choice of that moment.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(width());
    for (const auto& item : m_items) {
        // The key is copied into the action, since a reference into the item list could dangle if
        // the list changed while the menu was open.
        QAction* a = menu->addItem(QString(), item.text, [this, key = item.key] { choose(key); });
        a->setCheckable(true);
        a->setChecked(item.key == m_current);
    }
    menu->popupBelow(this);
}

} // namespace lumavex::ui
