#pragma once
// A section heading: a title-small text in the primary colour with an
// optional hint after it (cut with an ellipsis) and an optional trailing
// widget ("Add layer").

#include <QWidget>

namespace lumavex::ui {

class Label;

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setHint(const QString& hint);
    void setTrailing(QWidget* widget);
    Label* label() const { return m_label; }
    Label* hintLabel() const { return m_hint; }

private:
    Label* m_label;
    Label* m_hint;
    QWidget* m_trailing = nullptr;
};

// A thin horizontal line in the outline-variant colour.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumavex::ui
