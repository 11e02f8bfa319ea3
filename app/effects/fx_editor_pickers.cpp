/*
 * Keeps the program's colour pickers and supplies a text dialog for choosing a colour when none is
 * installed. setFxPickers replaces the stored set as a whole, and fxPickers hands out a copy with
 * the gap filled, so a copy taken earlier does not see later changes.
 */
#include "app/effects/fx_editor_pickers.h"

#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/shared/json.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/text_field.h"

#include <QRegularExpression>

namespace lumavex {

namespace {

// A local static is created on first use, so the order in which other files' globals start does
// not matter.
FxPickers& installed()
{
    static FxPickers pickers;
    return pickers;
}

} // namespace

void setFxPickers(FxPickers pickers)
{
    installed() = std::move(pickers);
}

FxPickers fxPickers()
{
    FxPickers p = installed();
    if (!p.pickColor)
        p.pickColor = [](QWidget* context, QColor initial) { return fxPlainColorDialog(context, initial); };
    return p;
}

QCoro::Task<std::optional<QColor>> fxPlainColorDialog(QWidget* context, QColor initial)
{
    static const QRegularExpression sixDigits(QStringLiteral("^#?[0-9A-Fa-f]{6}$"));
    auto* d = new ui::Dialog(lumavex::tr(context, QStringLiteral("color")));
    d->setObjectName(QStringLiteral("fxPlainColorDialog"));
    auto* field = new ui::TextField;
    field->setLabel(QStringLiteral("#rrggbb"));
    field->setMaxLength(7);
    field->setText(qstr(colorHex(initial)));
    d->setContent(field);
    d->addAction(lumavex::tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text);
    // The answer is read from the field when the button is pressed, not when the dialog is built.
    auto* ok = d->addAction(lumavex::tr(context, QStringLiteral("ok")), ui::Button::Kind::Text,
                            [field] { return QVariant(field->text().trimmed()); });
    d->setDefaultAction(ok);
    QObject::connect(field, &ui::TextField::textChanged, ok,
                     [ok](const QString& text) { ok->setEnabled(sixDigits.match(text.trimmed()).hasMatch()); });
    QObject::connect(field, &ui::TextField::submitted, ok, [ok] {
        if (ok->isEnabled())
            ok->click();
    });
    auto opening = d->open<QString>(context);
    const auto text = co_await std::move(opening);
    // The pattern is tested again on the answer. The "#" is optional, so "ff9800" and "#ff9800"
    // both pass.
    if (!text || !sixDigits.match(*text).hasMatch())
        co_return std::nullopt;
    co_return hexColor(*text);
}

} // namespace lumavex
