#pragma once
// Common buttons: filled, tonal, outlined and text, 40 high with full
// corners and a label-large text, optionally with a leading icon.

#include <QAbstractButton>

namespace lumavex::ui {

class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Filled, Tonal, Outlined, Text };

    explicit Button(const QString& text = {}, Kind kind = Kind::Filled, QWidget* parent = nullptr);
    Button(const QString& iconName, const QString& text, Kind kind, QWidget* parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    // A Material icon name shown before the text ("" for none).
    void setIconName(const QString& name);
    QString iconName() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QString m_icon;
};

} // namespace lumavex::ui
