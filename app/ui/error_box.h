#pragma once
// An error in a box: a filled card in the error container colours with an
// error icon and the text beside it. The text is plain and selectable, since
// it often holds a service's own words.

#include "app/ui/card.h"

namespace lumavex::ui {

class Label;

class ErrorBox : public Card {
    Q_OBJECT
public:
    explicit ErrorBox(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    Label* textLabel() const { return m_text; }

private:
    Label* m_text;
};

} // namespace lumavex::ui
