#pragma once
// Common buttons: filled, tonal, outlined and text, 40 high with full
// corners and a label-large text, optionally with a leading icon. A busy
// button is disabled and shows a small spinner in place of its content; its
// text stays its accessible name.

#include <QAbstractButton>

#include <optional>

#include "app/ui/theme.h"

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
    // The content colour of an outlined or text button (the error colour of
    // a destructive action); none: primary.
    void setContentRole(std::optional<Role> role);
    void setBusy(bool busy);
    bool isBusy() const { return m_spinner != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSpinner();

    Kind m_kind;
    QString m_icon;
    std::optional<Role> m_contentRole;
    QWidget* m_spinner = nullptr;
};

} // namespace lumavex::ui
