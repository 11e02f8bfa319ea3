#pragma once
// An icon button: 40 across with a 24 icon, plain, filled, tonal or
// outlined. A checkable one shows its toggled state as Material does.

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace lumavex::ui {

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Standard, Filled, Tonal, Outlined };

    explicit IconButton(const QString& iconName = {}, const QString& tooltip = {}, Kind kind = Kind::Standard,
                        QWidget* parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    void setIconName(const QString& name);
    QString iconName() const { return m_icon; }
    // An icon colour outside the scheme (a light's colour); invalid: by kind.
    void setIconColor(const QColor& color);
    // An on or off that the button shows but does not flip itself (a
    // light's power: the screen's state decides), read by assistive
    // technology as a checked state; nothing for a plain button.
    void setOnState(std::optional<bool> on);
    std::optional<bool> onState() const { return m_on; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_icon;
    QColor m_iconColor;
    std::optional<bool> m_on;
};

} // namespace lumavex::ui
