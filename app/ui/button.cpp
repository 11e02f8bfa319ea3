/*
 * Sizes and paints a push button by hand on top of QAbstractButton, which supplies the text, the
 * down state and the clicks. The setters store a kind, an icon name or a colour role, and
 * paintEvent turns that state into colours and draws from back to front: container, border, state
 * layer, then icon and text. While busy, a child spinner stands in for the content, and its
 * pointer doubles as the busy flag. sizeHint and paintEvent both count the icon and its gap of 8,
 * so the two have to change together.
 */
#include "app/ui/button.h"

#include <QPainter>

#include "app/ui/accessible.h"
#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/progress.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

Button::Button(const QString& text, Kind kind, QWidget* parent) : Button(QString(), text, kind, parent) {}

Button::Button(const QString& iconName, const QString& text, Kind kind, QWidget* parent)
    : QAbstractButton(parent),
      m_kind(kind),
      m_icon(iconName)
{
    setText(text);
    setFont(ui::font(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
    installAccessible();
}

void Button::setKind(Kind kind)
{
    m_kind = kind;
    update();
}

void Button::setIconName(const QString& name)
{
    m_icon = name;
    // The icon takes part in sizeHint, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

// Filled and tonal buttons keep the role but paint without it; it shows only in the outlined and
// text kinds.
void Button::setContentRole(std::optional<Role> role)
{
    m_contentRole = role;
    update();
}

void Button::setBusy(bool busy)
{
    // A repeated true would create a second spinner and lose the pointer to the first.
    if (busy == isBusy())
        return;
    if (busy) {
        auto* spinner = new Spinner(metrics::smallIconSize, this);
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner = spinner;
        placeSpinner();
        // A child created under a visible parent stays hidden until it is shown.
        spinner->show();
    } else {
        delete m_spinner;
        m_spinner = nullptr;
    }
    setEnabled(!busy);
    update();
}

void Button::placeSpinner()
{
    if (m_spinner)
        m_spinner->setGeometry((width() - metrics::smallIconSize) / 2, (height() - metrics::smallIconSize) / 2,
                               metrics::smallIconSize, metrics::smallIconSize);
}

void Button::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    placeSpinner();
}

QSize Button::sizeHint() const
{
    const int textW = fontMetrics().horizontalAdvance(text());
    // The text button keeps less air on its sides, as in Material.
    const int side = m_kind == Kind::Text ? 12 : metrics::buttonPadding;
    int w = textW + 2 * side;
    if (!m_icon.isEmpty())
        w = textW + metrics::smallIconSize + 8 + metrics::buttonPaddingWithIcon + side;
    // Short labels are widened to 48: a text button whose text is 10 wide needs 10 + 2 * 12 = 34
    // and gets 48.
    return {std::max(w, 48), metrics::buttonHeight};
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centres the button in a taller widget: at a height of 48 and a button height of 40, 4 are
    // left free above and below.
    const QRectF r = QRectF(rect()).adjusted(0, (height() - metrics::buttonHeight) / 2.0, 0,
                                             -(height() - metrics::buttonHeight) / 2.0);
    const qreal radius = r.height() / 2;

    QColor container = Qt::transparent;
    QColor content = Theme::color(Role::primary);
    switch (m_kind) {
    case Kind::Filled:
        container = Theme::color(Role::primary);
        content = Theme::color(Role::onPrimary);
        break;
    case Kind::Tonal:
        container = Theme::color(Role::secondaryContainer);
        content = Theme::color(Role::onSecondaryContainer);
        break;
    case Kind::Outlined:
    case Kind::Text:
        if (m_contentRole)
            content = Theme::color(*m_contentRole);
        break;
    }
    const bool enabled = isEnabled();
    if (!enabled) {
        const QColor on = Theme::color(Role::onSurface);
        // Outlined and text buttons have a container with alpha 0, so they stay without a fill
        // when disabled.
        if (container.alpha())
            container = withAlpha(on, metrics::disabledContainer);
        content = withAlpha(on, metrics::disabledContent);
    }
    fillRounded(p, r, radius, container);
    if (m_kind == Kind::Outlined)
        strokeRounded(p, r, radius,
                      enabled ? Theme::color(Role::outline)
                              : withAlpha(Theme::color(Role::onSurface), metrics::disabledContainer));
    const double layer = stateLayerOpacity(this, isDown());
    if (layer > 0)
        fillRounded(p, r, radius, withAlpha(content, layer));
    // Leaves after the container and border, so a busy button keeps its shape and only the icon
    // and text give way to the spinner.
    if (m_spinner)
        return;

    const int textW = fontMetrics().horizontalAdvance(text());
    const int iconW = m_icon.isEmpty() ? 0 : metrics::smallIconSize + 8;
    // Icon, gap and text are centred as one group: a text 60 wide with an iconW of 26 starts 43
    // left of the centre.
    qreal x = r.center().x() - (textW + iconW) / 2.0;
    if (!m_icon.isEmpty()) {
        Icons::draw(
            p, QRectF(x, r.center().y() - metrics::smallIconSize / 2.0, metrics::smallIconSize, metrics::smallIconSize),
            m_icon, content, metrics::smallIconSize);
        x += iconW;
    }
    p.setPen(content);
    p.setFont(font());
    p.drawText(QRectF(x, r.top(), textW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace lumavex::ui
