/*
 * Wraps a frameless, transparent QLineEdit and paints the outline, label, leading icon and the
 * line below around it. The line edit owns the text, focus and length limit; the setters keep the
 * decorations and pass the rest on. Focus and text changes decide through labelUp() whether the
 * label is raised, and that decides the placeholder and the gap in the outline. Setters that can
 * add or remove the line below also announce a new size hint, and layoutParts() places the line
 * edit and the trailing button by hand.
 */
#include "app/ui/text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {
constexpr int kSide = 16;
constexpr int kErrorHeight = 20;
constexpr int kTop = 8; // room above the outline for the raised label
constexpr int kLeadingInset = 12; // a leading icon from the field's start
constexpr int kTextAfterIcon = 52; // the text's start beside a leading icon
} // namespace

TextField::TextField(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this))
{
    m_edit->setFrame(false);
    m_edit->setFont(ui::font(TextStyle::bodyLarge));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Focus lands on the line edit, not on this widget, so the filter is how the field learns of
    // it.
    m_edit->installEventFilter(this);
    // Giving the field focus puts the cursor in the line edit.
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& t) {
        updateHint();
        update();
        // Emitted last, so listeners find the hint already matching the new text. It fires for
        // setText() as well as for typing.
        emit textChanged(t);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &TextField::submitted);
    connect(&Theme::instance(), &Theme::changed, this, &TextField::applyColors);
    applyColors();
}

void TextField::setLabel(const QString& label)
{
    m_label = label;
    // A field with a hint only is named by its hint.
    m_edit->setAccessibleName(label.isEmpty() ? m_hint : label);
    // Adding or removing the label changes labelUp(), and with it whether the hint may show.
    updateHint();
    update();
}

void TextField::setHint(const QString& hint)
{
    m_hint = hint;
    if (m_label.isEmpty())
        m_edit->setAccessibleName(hint);
    updateHint();
}

void TextField::setText(const QString& text)
{
    m_edit->setText(text);
}

QString TextField::text() const
{
    return m_edit->text();
}

void TextField::setMaxLength(int length)
{
    m_edit->setMaxLength(length);
}

void TextField::setPassword(bool hidden)
{
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setErrorText(const QString& error)
{
    m_error = error;
    // The first line below raises the height hint by kErrorHeight. The parent layout has to be
    // told, or it would keep the old height.
    updateGeometry();
    layoutParts();
    update();
}

void TextField::setSuffix(const QString& text)
{
    m_suffix = text;
    // The suffix label is kept as a named child of the line edit instead of a member. It is made
    // on first use and reused afterwards, so the layout is set up once.
    auto* suffix = m_edit->findChild<Label*>(QStringLiteral("suffix"), Qt::FindDirectChildrenOnly);
    if (!suffix) {
        suffix = new Label(QString(), TextStyle::bodyLarge, Role::onSurfaceVariant, m_edit);
        suffix->setObjectName(QStringLiteral("suffix"));
        auto* inside = new QHBoxLayout(m_edit);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addStretch(1);
        inside->addWidget(suffix, 0, Qt::AlignVCenter);
    }
    suffix->setText(text);
    suffix->setVisible(!text.isEmpty());
    // The right text margin makes typed text scroll before it reaches the suffix: a suffix 24 wide
    // reserves 24 plus the small gap. An empty suffix gives the space back.
    m_edit->setTextMargins(0, 0, text.isEmpty() ? 0 : suffix->sizeHint().width() + metrics::gapSmall, 0);
    updateDescription();
}

void TextField::setSupportingText(const QString& text)
{
    m_supporting = text;
    updateDescription();
    updateGeometry();
    layoutParts();
    update();
}

void TextField::setShowCounter(bool show)
{
    m_counter = show;
    updateGeometry();
    layoutParts();
    update();
}

QString TextField::counterText() const
{
    if (!m_counter)
        return {};
    // Both numbers count UTF-16 units, so a character outside the basic plane, such as many emoji,
    // counts as two. Without setMaxLength() the maximum is Qt's default of 32767.
    return QStringLiteral("%1/%2").arg(m_edit->text().size()).arg(m_edit->maxLength());
}

void TextField::setLeadingIcon(const QString& iconName)
{
    m_leading = iconName;
    layoutParts();
    update();
}

bool TextField::hasLineBelow() const
{
    return !m_error.isEmpty() || !m_supporting.isEmpty() || m_counter;
}

int TextField::textLeft() const
{
    // Shared by the line edit and the resting label, so typed text starts where the label stood.
    return m_leading.isEmpty() ? kSide : kTextAfterIcon;
}

IconButton* TextField::addTrailingAction(const QString& iconName, const QString& tooltip)
{
    // The previous button is destroyed at once, so a pointer returned by an earlier call must not
    // be used after a second one.
    delete m_trailing;
    m_trailing = new IconButton(iconName, tooltip, IconButton::Kind::Standard, this);
    // The button would otherwise inherit the text cursor set on the field.
    m_trailing->setCursor(Qt::PointingHandCursor);
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_trailing->show();
    layoutParts();
    return m_trailing;
}

QSize TextField::sizeHint() const
{
    // With a field 56 high this is 8 + 56 = 64, or 84 with a line below.
    return {280, kTop + metrics::textFieldHeight + (hasLineBelow() ? kErrorHeight : 0)};
}

QSize TextField::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

bool TextField::labelUp() const
{
    // A field without a label counts as raised, which lets its hint show even when it is empty and
    // unfocused.
    return m_edit->hasFocus() || !m_edit->text().isEmpty() || m_label.isEmpty();
}

void TextField::updateHint()
{
    // The hint would collide with a label that sits inside the field.
    m_edit->setPlaceholderText(labelUp() ? m_hint : QString());
    updateDescription();
}

void TextField::updateDescription()
{
    // A field named by its label reads its hint ("At least 10 characters")
    // and its supporting text as its description, whether or not they show.
    QStringList parts;
    // Without a label the hint is already the accessible name, and adding it here would have it
    // read twice.
    if (!m_label.isEmpty() && !m_hint.isEmpty())
        parts << m_hint;
    if (!m_suffix.isEmpty())
        parts << m_suffix;
    if (!m_supporting.isEmpty())
        parts << m_supporting;
    m_edit->setAccessibleDescription(parts.join(QStringLiteral(". ")));
}

void TextField::applyColors()
{
    QPalette pal = m_edit->palette();
    // A transparent base lets what lies behind the line edit show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, Theme::color(Role::onSurface));
    pal.setColor(QPalette::PlaceholderText, Theme::color(Role::onSurfaceVariant));
    pal.setColor(QPalette::Highlight, Theme::color(Role::primary));
    pal.setColor(QPalette::HighlightedText, Theme::color(Role::onPrimary));
    // setColor() without a group writes all groups, so the disabled text colour has to come after
    // the general one.
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 withAlpha(Theme::color(Role::onSurface), metrics::disabledContent));
    m_edit->setPalette(pal);
    update();
}

void TextField::layoutParts()
{
    // The trailing button sits 8 from the right edge, and the text stops 16 + 4 before the
    // button's width, which leaves 12 between them.
    const int trailing = m_trailing ? metrics::iconButtonSize + 4 : 0;
    const int h = m_edit->sizeHint().height();
    const int left = textLeft();
    // At a width of 280 with no icons the text gets 280 - 16 - 16 = 248; with a leading icon, 280
    // - 52 - 16 = 212. A very narrow field is held at 0 instead of going negative.
    m_edit->setGeometry(left, kTop + (metrics::textFieldHeight - h) / 2, std::max(0, width() - left - kSide - trailing),
                        h);
    if (m_trailing)
        m_trailing->setGeometry(width() - metrics::iconButtonSize - 8,
                                kTop + (metrics::textFieldHeight - metrics::iconButtonSize) / 2,
                                metrics::iconButtonSize, metrics::iconButtonSize);
}

void TextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    // hasFocus() already gives the new answer when these events arrive, so labelUp() can be asked
    // right away.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        updateHint();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TextField::mousePressEvent(QMouseEvent* event)
{
    // Presses on the border, label, leading icon or line below reach this widget and still start
    // editing.
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TextField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool focused = m_edit->hasFocus();
    const bool error = !m_error.isEmpty();
    const bool enabled = isEnabled();
    const QColor onSurface = Theme::color(Role::onSurface);
    QColor accent = error ? Theme::color(Role::error) : Theme::color(Role::primary);
    // An error outranks focus in the colour; focus then shows in the thicker outline alone. Being
    // disabled overrides both just below.
    QColor border = focused || error ? accent : Theme::color(Role::outline);
    QColor labelColor = error ? accent : focused ? accent : Theme::color(Role::onSurfaceVariant);
    if (!enabled) {
        border = withAlpha(onSurface, metrics::disabledContainer);
        labelColor = withAlpha(onSurface, metrics::disabledContent);
    }
    const qreal width = focused ? 2.0 : 1.0;
    // The local width is the pen's, so the widget's own width needs this->.
    const QRectF box(0, kTop, this->width(), metrics::textFieldHeight);

    const QFont small = ui::font(TextStyle::bodySmall);
    const QFont large = ui::font(TextStyle::bodyLarge);
    // labelUp() is also true without a label, and then no gap may be cut.
    const bool up = labelUp() && !m_label.isEmpty();
    QRectF gap;
    if (up) {
        const qreal w = QFontMetricsF(small).horizontalAdvance(m_label);
        // The gap leaves 4 on either side of the label: one 40 wide opens the outline from 12 to
        // 60.
        gap = QRectF(kSide - 4, kTop - 1, w + 8, width + 2);
    }
    // The outline, broken where the raised label sits on it.
    p.save();
    if (!gap.isNull()) {
        // The label's place is clipped out instead of painted over, so the field needs no
        // knowledge of the background behind it. The save and restore keep the clip off everything
        // drawn later.
        QRegion clip(rect());
        clip -= QRegion(gap.toAlignedRect());
        p.setClipRegion(clip);
    }
    strokeRounded(p, box, metrics::cornerExtraSmall, border, width);
    p.restore();

    if (!m_label.isEmpty()) {
        p.setPen(labelColor);
        if (up) {
            p.setFont(small);
            // The 16 high box from kTop - 8 is centred on the outline's top edge.
            p.drawText(QRectF(kSide, kTop - 8, gap.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        } else {
            p.setFont(large);
            p.drawText(QRectF(textLeft(), box.top(), box.width() - textLeft() - kSide, box.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, m_label);
        }
    }
    if (!m_leading.isEmpty()) {
        const QColor iconColor =
            enabled ? Theme::color(Role::onSurfaceVariant) : withAlpha(onSurface, metrics::disabledContent);
        Icons::draw(p,
                    QRectF(kLeadingInset, box.top() + (box.height() - metrics::iconSize) / 2, metrics::iconSize,
                           metrics::iconSize),
                    m_leading, iconColor);
    }
    // QRectF::bottom() is the true edge, here 8 + 56 = 64, so the line runs from 66 to 82 inside
    // the 84 that sizeHint() asks for.
    const QRectF below(kSide, box.bottom() + 2, box.width() - 2 * kSide, kErrorHeight - 4);
    p.setFont(small);
    if (error) {
        p.setPen(enabled ? accent : labelColor);
        p.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, m_error);
    } else if (!m_supporting.isEmpty()) {
        p.setPen(enabled ? Theme::color(Role::onSurfaceVariant) : labelColor);
        p.drawText(below, Qt::AlignLeft | Qt::AlignVCenter, m_supporting);
    }
    // The counter shares its line with the error or supporting text, from the opposite end.
    if (m_counter) {
        p.setPen(enabled ? Theme::color(Role::onSurfaceVariant) : labelColor);
        p.drawText(below, Qt::AlignRight | Qt::AlignVCenter, counterText());
    }
}

} // namespace lumavex::ui
