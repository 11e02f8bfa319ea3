/*
 * Shows text in a theme style and role, with optional bold, a colour of its own and shortening to
 * one line. The setters store their choice, and setTextStyle() and applyColor() turn it into a
 * font and a palette; a theme change runs applyColor() again. Heights for given widths are cached
 * until one of the measured properties differs.
 */
#include "app/ui/label.h"

#include <QEvent>
#include <QMovie>
#include <QPainter>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

Label::Label(const QString& text, TextStyle style, Role role, QWidget* parent)
    : QLabel(text, parent),
      m_style(style),
      m_role(role)
{
    // Names from controllers, peers and the cloud pass through here: text
    // that looks like markup is shown as typed. A label that must show
    // markup asks for it with setTextFormat.
    setTextFormat(Qt::PlainText);
    setTextStyle(style);
    connect(&Theme::instance(), &Theme::changed, this, &Label::applyColor);
}

void Label::setTextStyle(TextStyle style)
{
    m_style = style;
    QFont f = ui::font(style);
    // Setting a style replaces the whole font, so the stored bold choice has to be put back each
    // time.
    if (m_bold)
        f.setWeight(QFont::Bold);
    setFont(f);
    applyColor();
}

void Label::setRole(Role role)
{
    m_role = role;
    // An invalid colour means none of its own, so the new role takes effect.
    m_color = QColor();
    applyColor();
}

void Label::setColor(const QColor& color)
{
    m_color = color;
    applyColor();
}

void Label::setBold(bool bold)
{
    m_bold = bold;
    setTextStyle(m_style);
}

void Label::setElided(bool elided)
{
    m_elided = elided;
    setWordWrap(false);
    // Ignored lets a layout make the label narrower than its text, which paintEvent() then
    // shortens.
    setSizePolicy(elided ? QSizePolicy::Ignored : QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    update();
}

QSize Label::minimumSizeHint() const
{
    if (!m_elided)
        return QLabel::minimumSizeHint();
    return {0, fontMetrics().height()};
}

// Gathers the properties that a cached height depends on; a new property that affects the height
// belongs here too.
Label::Measure Label::measure() const
{
    return {text(),       font(),     contentsMargins(), margin(),    indent(),
            frameWidth(), wordWrap(), textFormat(),      alignment(), devicePixelRatioF()};
}

int Label::heightForWidth(int width) const
{
    // A picture is not text: asked each time.
    if (!pixmap().isNull() || movie())
        return QLabel::heightForWidth(width);
    Measure now = measure();
    // Comparing at query time catches changes made through QLabel's own setters, which do not tell
    // this cache.
    if (!(now == m_measured)) {
        m_measured = std::move(now);
        m_heights.clear();
    }
    for (const auto& [w, h] : std::as_const(m_heights)) {
        if (w == width)
            return h;
    }
    const int height = QLabel::heightForWidth(width);
    constexpr qsizetype kKept = 4;
    // Keeps four widths and drops the oldest: after 100, 120, 140 and 160, asking for 180 removes
    // 100.
    if (m_heights.size() == kKept)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void Label::applyColor()
{
    QColor c = m_color.isValid() ? m_color : Theme::color(m_role);
    // Starts from the current palette so that only the text colours change.
    QPalette pal = palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, c);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, c);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(c, metrics::disabledContent));
    pal.setColor(QPalette::Active, QPalette::Text, c);
    pal.setColor(QPalette::Inactive, QPalette::Text, c);
    setPalette(pal);
}

void Label::changeEvent(QEvent* event)
{
    // A palette set on an ancestor (the theme's root) must not win over the role.
    if (event->type() == QEvent::ParentChange)
        applyColor();
    QLabel::changeEvent(event);
}

void Label::paintEvent(QPaintEvent* event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    // This path draws the text itself, so it must pick the faded colour for a disabled label.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect r = contentsRect();
    p.drawText(r, static_cast<int>(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

} // namespace lumavex::ui
