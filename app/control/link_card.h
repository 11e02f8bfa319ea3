#pragma once
// The group card of a controller's control page: its place in a linked strip
// (leading one, a member of one, or able to lead one), from which the user
// dissolves or leaves the group, flashes a test along it, opens the group
// editor or the leader's own control page.
//
// Built afresh from the page's extras on every change of the group answer,
// except while a dissolve or a leave waits for the button press: the page
// keeps the card until the press is in. After a dissolve, a leave and the
// editor it calls the page's reload, which does nothing once the page is
// closed.

#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/shared/json.h"

#include <optional>

class QWidget;

namespace lumavex {

// The card, or null when the controller has no group feature (no answer) or
// is in no group and has no pixels of its own. `services` are those of the
// leader's control page it opens; their clock also times the press and the
// editor.
QWidget* linkCard(const ControlCardInput& in, ControlServices services);

// The group answer that the card on `context` (the page) was made from while
// its press is out, else none.
std::optional<Json> linkCardPressing(const QWidget* context);

} // namespace lumavex
