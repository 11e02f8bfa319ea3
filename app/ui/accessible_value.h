#pragma once
// What assistive technology reads of a control that holds a value (a slider,
// the time picker): the control's own text for the value, and the value
// interface through which a screen reader reads and sets the number.

#include <QAccessible>
#include <QAccessibleWidget>

namespace lumavex::ui {

class AccessibleValue : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AccessibleValue(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return valueText();
        return QAccessibleWidget::text(t);
    }

protected:
    // The value as the control shows it ("50%", "07:05").
    virtual QString valueText() const = 0;
};

} // namespace lumavex::ui
