#pragma once
// The two pickers the effect editor asks for colours: one colour, and a
// palette taken from a photo. Both live with the light's pages, which this
// layer cannot reach, so the program installs them at start; until it does
// (and in tests) the editor uses plain stand-ins of its own.

#include <qcoro/qcorotask.h>

#include <QColor>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace lumavex {

struct FxPickers {
    // (context, starting colour) -> the picked colour, or nothing on cancel.
    std::function<QCoro::Task<std::optional<QColor>>(QWidget*, QColor)> pickColor;
    // (context, most colours) -> colours taken from a photo, or nothing.
    std::function<QCoro::Task<std::optional<std::vector<QColor>>>(QWidget*, int)> pickPhotoPalette;
};

// The program's pickers; a member left empty keeps the stand-in.
void setFxPickers(FxPickers pickers);
// The installed pickers with every empty member filled: the colour stand-in
// is a dialog that takes a "#rrggbb" text; without a photo picker the photo
// member stays empty and the editor offers no photo button.
FxPickers fxPickers();

// The colour stand-in: a dialog with the colour's text, Cancel and OK.
QCoro::Task<std::optional<QColor>> fxPlainColorDialog(QWidget* context, QColor initial);

} // namespace lumavex
