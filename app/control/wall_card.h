#pragma once
// The wall card of a controller's control page: whether the strip is laid
// out as a wall and how, the choice of how the controller lays strip effects
// over the wall, and the way into the wall setup page.
//
// Built afresh from the page's extras whenever the layout answer changes;
// after a new mapping has been sent and after the setup page closes it calls
// the page's reload, which does nothing once the page is closed.

#include "app/control/control_page_cards.h"
#include "app/shared/clock.h"

class QWidget;

namespace lumavex {

// The card, or null when the controller has no wall feature (no answer, or
// an empty one), does not say it supports walls, or answered something that
// does not read as a wall. `clock` times the setup page's press (null: the
// system clock).
QWidget* wallCard(const ControlCardInput& in, Clock* clock);

} // namespace lumavex
