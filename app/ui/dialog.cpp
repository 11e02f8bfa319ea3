/*
 * Builds a modal question from a title, a text, an optional widget and a row of buttons, and
 * closes it with the answer of the button pressed. The addAction overloads all end in the one that
 * takes a function, which connects the click to done(); whoever awaits open() receives that value
 * or nothing. place() fits the panel to its content and runs again when an open dialog's content
 * is replaced or refit. confirm and askText are coroutines that build such a dialog, await it and
 * reduce the result to a bool or an optional text.
 */
#include "app/ui/dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/text_field.h"

namespace lumavex::ui {

Dialog::Dialog(const QString& title, QWidget* parent)
    : Modal(Role::surfaceContainerHigh, metrics::cornerExtraLarge, false, parent),
      m_column(new QVBoxLayout(panel())),
      m_actions(new QHBoxLayout),
      m_title(new Label(title, TextStyle::headlineSmall, Role::onSurface, panel())),
      m_text(new Label(QString(), TextStyle::bodyMedium, Role::onSurfaceVariant, panel()))
{
    const int pad = metrics::dialogPadding;
    m_column->setContentsMargins(pad, pad, pad, pad);
    m_column->setSpacing(metrics::gapLarge);
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    m_text->setWordWrap(true);
    // A hidden label takes no room in the layout; setText shows it once there is a text.
    m_text->hide();
    m_column->addWidget(m_title);
    m_column->addWidget(m_text);
    m_actions->setSpacing(metrics::gapSmall);
    // The stretch comes before the buttons and pushes them to the right.
    m_actions->addStretch(1);
    m_column->addSpacing(metrics::gapSmall);
    m_column->addLayout(m_actions);
}

void Dialog::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void Dialog::setText(const QString& text)
{
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
}

void Dialog::setContent(QWidget* content)
{
    // The previous content is destroyed here, so a pointer to it, such as one captured by an
    // action, is no longer valid. Null just removes the content.
    delete m_content;
    m_content = content;
    if (content)
        m_column->insertWidget(m_column->indexOf(m_text) + 1, content);
    if (isOpen())
        place(rect());
}

void Dialog::refit()
{
    if (isOpen())
        place(rect());
}

Button* Dialog::addAction(const QString& text, Button::Kind kind)
{
    return addAction(text, kind, QVariant());
}

Button* Dialog::addAction(const QString& text, Button::Kind kind, const QVariant& answer)
{
    return addAction(text, kind, std::function<QVariant()>([answer] { return answer; }));
}

Button* Dialog::addButton(const QString& text, Button::Kind kind)
{
    auto* b = new Button(text, kind, panel());
    m_actions->addWidget(b);
    return b;
}

Button* Dialog::addAction(const QString& text, Button::Kind kind, std::function<QVariant()> answer)
{
    auto* b = addButton(text, kind);
    // The function runs at the click, so it sees the content as it is then. An empty function is
    // tested for because calling one throws; it closes the dialog with an invalid QVariant.
    connect(b, &Button::clicked, this, [this, answer = std::move(answer)] { done(answer ? answer() : QVariant()); });
    return b;
}

void Dialog::place(const QRect& area)
{
    // Keeps one padding free on each side, and never goes below zero in a tiny window.
    const int room = std::max(0, area.width() - 2 * metrics::dialogPadding);
    // Wrapped texts ask for little width: let the body's one-line width
    // widen the dialog up to its maximum before it wraps.
    const int pad = 2 * metrics::dialogPadding;
    const int natural =
        std::max({panel()->sizeHint().width(),
                  m_text->isVisible() ? m_text->fontMetrics().horizontalAdvance(m_text->text()) + pad : 0,
                  m_title->isVisible() ? m_title->fontMetrics().horizontalAdvance(m_title->text()) + pad : 0});
    const int want = std::clamp(natural, metrics::dialogMinWidth, metrics::dialogMaxWidth);
    // The room wins over the minimum width: in a window 200 wide with a padding of 24, the panel
    // gets at most 152.
    const int w = std::min(want, room);
    // The height is asked for only now because wrapped labels grow taller as the width shrinks.
    int h = panel()->hasHeightForWidth() ? panel()->heightForWidth(w) : panel()->sizeHint().height();
    h = std::min(h, std::max(0, area.height() - 2 * metrics::dialogPadding));
    panel()->setGeometry(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    // With no default action, or a disabled one, Enter goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_default && m_default->isEnabled()) {
        m_default->click();
        return;
    }
    Modal::keyPressEvent(event);
}

QCoro::Task<bool> confirm(QWidget* context, ConfirmTexts texts)
{
    auto* d = new Dialog(texts.title);
    d->setText(texts.body);
    d->addAction(texts.cancel, Button::Kind::Text, false);
    Button* yes = d->addAction(texts.confirm, Button::Kind::Filled, true);
    if (texts.enterConfirms)
        d->setDefaultAction(yes);
    const auto answer = co_await d->open<bool>(context);
    // Cancel answers false and a dismissal answers nothing; both come out as false.
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<QString>> askText(QWidget* context, TextQuestion question)
{
    auto* d = new Dialog(question.title);
    d->setText(question.body);
    auto* field = new TextField;
    field->setLabel(question.label);
    field->setHint(question.hint);
    field->setMaxLength(question.maxLength);
    field->setPassword(question.password);
    field->setText(question.initial);
    d->setContent(field);
    d->addAction(question.cancel, Button::Kind::Text);
    auto* ok = d->addAction(question.ok, Button::Kind::Filled, [field] { return QVariant(field->text()); });
    d->setDefaultAction(ok);
    // Submitting the field goes through the button's click, so it gives the same answer and does
    // nothing while the button is disabled.
    QObject::connect(field, &TextField::submitted, ok, &Button::click);
    const auto text = co_await d->open<QString>(context);
    if (!text)
        co_return std::nullopt;
    const QString trimmed = text->trimmed();
    // White space alone counts as no answer: "  a " gives "a", while "   " gives nothing, just
    // like a cancelled dialog.
    if (trimmed.isEmpty())
        co_return std::nullopt;
    co_return trimmed;
}

} // namespace lumavex::ui
