#pragma once
// A dialog: extra-large corners (28), surface container high, 24 padding, a
// headline-small title, a body text and/or a content widget, and actions as
// buttons at the bottom right. An action closes it with its answer; a
// dismissed dialog answers nothing. Enter presses the default action, when
// the dialog has one.
//
//     auto* d = new Dialog(tr("addByIp"));
//     auto* field = new TextField;
//     d->setContent(field);
//     d->addAction(tr("cancel"), Button::Kind::Text);
//     d->setDefaultAction(d->addAction(tr("add"), Button::Kind::Filled,
//                                      [field] { return QVariant(field->text().trimmed()); }));
//     auto host = co_await d->open<QString>(this);

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

#include "app/ui/button.h"
#include "app/ui/modal.h"

class QHBoxLayout;
class QVBoxLayout;

namespace lumavex::ui {

class Label;

class Dialog : public Modal {
    Q_OBJECT
public:
    explicit Dialog(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setText(const QString& text);
    // A content widget under the text (takes ownership).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Fits the open dialog to its content again (rows shown or hidden).
    void refit();

    // A button that closes the dialog with nothing.
    Button* addAction(const QString& text, Button::Kind kind);
    // A button that closes the dialog with this answer.
    Button* addAction(const QString& text, Button::Kind kind, const QVariant& answer);
    // A button that closes the dialog with what the function gives then.
    Button* addAction(const QString& text, Button::Kind kind, std::function<QVariant()> answer);
    // A button in the action row that leaves closing to its own handler
    // (an answer that must be checked first).
    Button* addButton(const QString& text, Button::Kind kind);
    // The button Enter presses (when it is enabled); none: Enter presses
    // nothing but the focused button.
    void setDefaultAction(Button* button) { m_default = button; }
    Button* defaultAction() const { return m_default; }

    Label* titleLabel() const { return m_title; }
    Label* textLabel() const { return m_text; }

protected:
    void place(const QRect& area) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* m_column;
    QHBoxLayout* m_actions;
    Label* m_title;
    Label* m_text;
    QWidget* m_content = nullptr;
    Button* m_default = nullptr;
};

// The texts of a yes/no question; the screens pass them from the text table.
struct ConfirmTexts {
    QString title;
    QString body;
    QString confirm = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    // Whether Enter answers yes. A question whose yes removes, leaves or
    // ends something keeps this off, so that a stray Enter destroys
    // nothing; Escape and the cancel button answer no either way.
    bool enterConfirms = false;
};

// Answers true only when the confirm button closed the dialog.
QCoro::Task<bool> confirm(QWidget* context, ConfirmTexts texts);

// A one-line text question.
struct TextQuestion {
    QString title;
    QString body;
    QString label;
    QString hint;
    QString initial;
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    int maxLength = 64;
    bool password = false;
};

// Answers the text trimmed of white space at both ends; nothing when the
// dialog was cancelled or dismissed, or the trimmed text is empty.
QCoro::Task<std::optional<QString>> askText(QWidget* context, TextQuestion question);

} // namespace lumavex::ui
