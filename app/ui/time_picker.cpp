/*
 * Shows and edits an hour and a minute as two boxes, and offers the same widget in a dialog as a
 * question to await. Digits, stepping keys and the wheel end in set(), which goes through
 * setTime() and emits changed() only when the value differs; setTime() alone is silent. The chosen
 * box and a pending first digit are shared by the input handlers: stepping or choosing a box
 * through setPart() drops the digit, so the next one starts a new number. Painting and hit testing
 * use the same box geometry.
 */
#include "app/ui/time_picker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/ui/accessible_value.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

namespace lumavex::ui {

namespace {

constexpr int kPickerBoxWidth = 96;
constexpr int kPickerBoxHeight = 72;
constexpr int kPickerColonWidth = 24;

// One spin box to assistive technology: the minute of the day as its value,
// "07:05" as its text.
class TimePickerAccessible : public AccessibleValue {
public:
    explicit TimePickerAccessible(QWidget* w) : AccessibleValue(w, QAccessible::SpinBox) {}

    QVariant currentValue() const override
    {
        const QTime time = picker()->time();
        return time.hour() * 60 + time.minute();
    }
    void setCurrentValue(const QVariant& value) override
    {
        // Clamping to 0..1439 keeps the split valid: 425 becomes 7 and 5, so 07:05, and 2000
        // becomes 23:59.
        const int m = std::clamp(value.toInt(), 0, 24 * 60 - 1);
        picker()->setTime(QTime(m / 60, m % 60));
    }
    QVariant maximumValue() const override { return 24 * 60 - 1; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

protected:
    QString valueText() const override { return picker()->text(); }

private:
    TimePicker* picker() const { return static_cast<TimePicker*>(widget()); }
};

QAccessibleInterface* timePickerAccessible(const QString&, QObject* object)
{
    // Qt offers a factory objects of other types too; null leaves them to other factories.
    if (!object || !object->isWidgetType() || !qobject_cast<TimePicker*>(object))
        return nullptr;
    return new TimePickerAccessible(static_cast<QWidget*>(object));
}

QString timePickerDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

TimePicker::TimePicker(QWidget* parent) : QWidget(parent)
{
    // The static initialiser runs once, with the first picker, so later ones do not register the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(timePickerAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("timePicker"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followTheme(this);
}

void TimePicker::setTime(const QTime& time)
{
    if (!time.isValid())
        return;
    // Cleared before the comparison, so setting the time already shown still ends a half-typed
    // number.
    m_typed = -1;
    if (time.hour() == m_hour && time.minute() == m_minute)
        return;
    m_hour = time.hour();
    m_minute = time.minute();
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, text());
        QAccessible::updateAccessibility(&event);
    }
}

void TimePicker::setPart(Part part)
{
    m_typed = -1;
    m_part = part;
    update();
}

QString TimePicker::text() const
{
    return timePickerDigits(m_hour) + QLatin1Char(':') + timePickerDigits(m_minute);
}

QSize TimePicker::sizeHint() const
{
    return {2 * kPickerBoxWidth + kPickerColonWidth, kPickerBoxHeight};
}

// Centres the pair in the widget. At the hinted width of 216 the hours span 0 to 96 and the
// minutes 120 to 216.
QRectF TimePicker::box(Part part) const
{
    const double x =
        (width() - sizeHint().width()) / 2.0 + (part == Part::Hour ? 0 : kPickerBoxWidth + kPickerColonWidth);
    return QRectF(x, (height() - kPickerBoxHeight) / 2.0, kPickerBoxWidth, kPickerBoxHeight);
}

// The early return leaves m_typed alone, so callers that must end typing clear it themselves.
void TimePicker::set(int hour, int minute)
{
    if (hour == m_hour && minute == m_minute)
        return;
    setTime(QTime(hour, minute));
    emit changed(time());
}

// Wraps within the chosen box without carrying into the other. The added 24 or 60 is for C++'s
// negative remainders: hour 0 stepped by -1 gives -1, then 23; minute 55 stepped by 10 gives 5.
void TimePicker::step(int by)
{
    m_typed = -1;
    if (m_part == Part::Hour)
        set(((m_hour + by) % 24 + 24) % 24, m_minute);
    else
        set(m_hour, ((m_minute + by) % 60 + 60) % 60);
}

// Applies each digit at once and waits for a second only if one could fit. For hours, 1 shows 01
// and waits, then 9 makes 19; 3 is complete alone, since 30 exceeds 23. After 2, a 7 cannot make
// 27, so it replaces the hour with 07.
void TimePicker::typeDigit(int digit)
{
    const int limit = m_part == Part::Hour ? 23 : 59;
    int value = digit;
    bool complete = false;
    if (m_typed >= 0 && m_typed * 10 + digit <= limit) {
        value = m_typed * 10 + digit;
        complete = true;
    } else {
        // A digit that no second digit could follow within the limit stands alone.
        complete = digit * 10 > limit;
    }
    if (m_part == Part::Hour)
        set(value, m_minute);
    else
        set(m_hour, value);
    // Must follow set(), because setTime() resets m_typed and would lose the pending digit.
    m_typed = complete ? -1 : digit;
    if (complete && m_part == Part::Hour) {
        m_part = Part::Minute;
        update();
    }
}

void TimePicker::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        typeDigit(key - Qt::Key_0);
        return;
    }
    switch (key) {
    case Qt::Key_Left: setPart(Part::Hour); return;
    case Qt::Key_Right:
    case Qt::Key_Colon: setPart(Part::Minute); return;
    case Qt::Key_Up: step(1); return;
    case Qt::Key_Down: step(-1); return;
    case Qt::Key_PageUp: step(10); return;
    case Qt::Key_PageDown: step(-10); return;
    case Qt::Key_Home:
        // Needed when the value is already at that end and set() does nothing: in the minutes, 0,
        // Home, 5 must leave 5 waiting for a second digit, not complete 05.
        m_typed = -1;
        m_part == Part::Hour ? set(0, m_minute) : set(m_hour, 0);
        return;
    case Qt::Key_End:
        m_typed = -1;
        m_part == Part::Hour ? set(23, m_minute) : set(m_hour, 59);
        return;
    // The base class ignores keys it has no use for, so they travel on to the parent.
    default: QWidget::keyPressEvent(event);
    }
}

bool TimePicker::focusNextPrevChild(bool next)
{
    // Tab goes from the hours to the minutes before it leaves the picker.
    if (hasFocus() && next && m_part == Part::Hour) {
        setPart(Part::Minute);
        return true;
    }
    // Shift+Tab mirrors this. Returning true tells Qt the move was handled, so focus stays here.
    if (hasFocus() && !next && m_part == Part::Minute) {
        setPart(Part::Hour);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TimePicker::focusInEvent(QFocusEvent* event)
{
    // Entering from either side starts at the near box, so tabbing passes through both. Other
    // reasons, such as a click, keep the box already chosen.
    if (event->reason() == Qt::TabFocusReason)
        m_part = Part::Hour;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_part = Part::Minute;
    m_typed = -1;
    update();
    QWidget::focusInEvent(event);
}

void TimePicker::focusOutEvent(QFocusEvent* event)
{
    // Only the wait for a second digit ends; the first is already part of the time.
    m_typed = -1;
    update();
    QWidget::focusOutEvent(event);
}

void TimePicker::mousePressEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (box(Part::Hour).contains(at))
        setPart(Part::Hour);
    else if (box(Part::Minute).contains(at))
        setPart(Part::Minute);
    // A press on the colon chooses no box but still takes the focus.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TimePicker::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position();
    if (box(Part::Hour).contains(at))
        m_part = Part::Hour;
    else if (box(Part::Minute).contains(at))
        m_part = Part::Minute;
    // Only the sign counts, so a delta of 120 and one of 15 both step by one. Over the colon, the
    // box chosen before is stepped.
    const int dy = event->angleDelta().y();
    if (dy != 0)
        step(dy > 0 ? 1 : -1);
    event->accept();
}

void TimePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont digits = ui::font(TextStyle::displayMedium);
    for (Part part : {Part::Hour, Part::Minute}) {
        const QRectF r = box(part);
        const bool chosen = part == m_part;
        fillRounded(p, r, metrics::cornerSmall,
                    Theme::color(chosen ? Role::primaryContainer : Role::surfaceContainerHighest));
        // The outline needs focus, while the fill marks the chosen box even without it.
        if (chosen && hasFocus())
            strokeRounded(p, r.adjusted(1, 1, -1, -1), metrics::cornerSmall, Theme::color(Role::primary), 2);
        p.setPen(Theme::color(chosen ? Role::onPrimaryContainer : Role::onSurface));
        p.setFont(digits);
        p.drawText(r, Qt::AlignCenter, timePickerDigits(part == Part::Hour ? m_hour : m_minute));
    }
    p.setPen(Theme::color(Role::onSurface));
    p.setFont(ui::font(TextStyle::displayLarge));
    const QRectF hour = box(Part::Hour);
    p.drawText(QRectF(hour.right(), hour.top(), kPickerColonWidth, hour.height()), Qt::AlignCenter,
               QStringLiteral(":"));
}

QCoro::Task<std::optional<QTime>> askTime(QWidget* context, TimeQuestion question)
{
    auto* d = new Dialog(question.title);
    d->setObjectName(QStringLiteral("timeDialog"));
    auto* picker = new TimePicker;
    // An invalid initial time is ignored, leaving the picker at 00:00.
    picker->setTime(question.initial);
    picker->setAccessibleName(question.title);
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(picker);
    line->addStretch(1);
    d->setContent(holder);
    d->addAction(question.cancel, Button::Kind::Text)->setObjectName(QStringLiteral("cancel"));
    // The time is read when the callback runs, so it includes edits made after this line.
    Button* ok = d->addAction(question.ok, Button::Kind::Filled, [picker] { return QVariant(picker->time()); });
    ok->setObjectName(QStringLiteral("ok"));
    d->setDefaultAction(ok);
    // The task is kept rather than awaited at once, so the picker can be focused before this
    // coroutine suspends.
    auto opening = d->open<QTime>(context);
    if (d->isOpen())
        picker->setFocus(Qt::OtherFocusReason);
    const std::optional<QTime> time = co_await std::move(opening);
    // An invalid time counts as no answer, so callers never receive one.
    if (!time || !time->isValid())
        co_return std::nullopt;
    co_return time;
}

} // namespace lumavex::ui
