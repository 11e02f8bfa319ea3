#pragma once
// An outlined text field, 56 high: the label sits inside while the field is
// empty and unfocused and moves onto the border otherwise; the hint shows
// while the label is up; an error text below turns the outline to the error
// colour. Optionally a leading icon, a supporting line below (which an error
// replaces) and a character counter at its end. submitted() reports Enter.

#include <QWidget>

class QLineEdit;

namespace lumavex::ui {

class IconButton;

class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // Also the field's accessible name while it has no label.
    void setHint(const QString& hint);
    void setText(const QString& text);
    QString text() const;
    void setMaxLength(int length);
    void setPassword(bool hidden);
    // "" removes the error.
    void setErrorText(const QString& error);
    QString errorText() const { return m_error; }
    // A line under the field while there is no error ("" for none).
    void setSupportingText(const QString& text);
    QString supportingText() const { return m_supporting; }
    // A unit at the end inside the field ("mm"): what is typed stops short of
    // it, and the field reads it as part of its description.
    void setSuffix(const QString& text);
    // "length/maximum" at the end of the line under the field.
    void setShowCounter(bool show);
    QString counterText() const;
    // A Material icon at the start inside the field ("" for none).
    void setLeadingIcon(const QString& iconName);
    QString leadingIcon() const { return m_leading; }
    // An icon button at the right end inside the field (an eye for passwords).
    IconButton* addTrailingAction(const QString& iconName, const QString& tooltip);
    QLineEdit* edit() const { return m_edit; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool labelUp() const;
    bool hasLineBelow() const;
    int textLeft() const;
    void layoutParts();
    void applyColors();
    void updateHint();
    void updateDescription();

    QLineEdit* m_edit;
    IconButton* m_trailing = nullptr;
    QString m_label;
    QString m_hint;
    QString m_error;
    QString m_supporting;
    QString m_suffix;
    QString m_leading;
    bool m_counter = false;
};

} // namespace lumavex::ui
