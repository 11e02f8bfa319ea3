#pragma once
// The heading row of the controller's extra cards (energy, zones, sleep
// timer, scenes): a small icon in the primary colour, the title taking the
// remaining width, and an optional view at the end (a switch, a button).

#include <QString>

class QWidget;

namespace lumavex {

// The row is made as a child of the context (null for none) until a layout
// takes it; it takes ownership of the trailing view. The title is shown as
// plain text.
QWidget* _head(QWidget* context, const QString& icon, const QString& title, QWidget* trailing = nullptr);

} // namespace lumavex
