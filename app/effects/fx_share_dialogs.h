#pragma once
// The two share-code dialogs: the one that shows an effect's code with a
// copy button, and the one that reads a pasted code.

#include "app/effects/fx_engine_share.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

class QWidget;

namespace lumavex {

// Shows the effect's code (made once, as the dialog opens); finishes when the
// dialog closes. Copy puts the code on the clipboard, closes the dialog and
// says so on the opener, if that is still shown.
QCoro::Task<> fxShowShareCode(QWidget* context, FxRecipe recipe, std::string name);

// Asks for a share code, prefilled from the clipboard when it holds one, and
// answers the effect the user confirmed; nothing when the dialog was
// cancelled or the opener is gone.
QCoro::Task<std::optional<FxShared>> fxPasteCode(QWidget* context);

// The field's first text for a clipboard text: trimmed when it holds the
// code's prefix anywhere, else empty. A text too long to be a code is left out.
QString fxPastePrefill(const QString& clipboard);

} // namespace lumavex
