#pragma once
// The zones card of a controller with a pixel strip divided into zones
// (stretches with a colour, a switch and a brightness of their own, laid out
// on the controller's own web page): switches zoning on and off and sets each
// zone's colour, switch and brightness.
//
// The card edits its own copy of the page's zones answer in place and sends
// the whole list back, every key the app does not know included. Before each
// write it reads the zones again and writes only when the controller still
// has the layout the card shows (as many zones, each with the same start and
// length), so a layout changed meanwhile is never overwritten; it then always
// reloads the page, which makes the card again from the answer it then holds:
// an edit that was not sent or not taken is dropped.
//
// The card itself is `zonesCard` (control_page_cards.h).

#include "app/shared/json.h"

#include <QColor>
#include <QString>

namespace lumavex {

// Whether a fresh zone list (null: the answer had none) has the layout of the
// held one (null: empty): as many zones, and at every index the same "start"
// and the same "len".
bool sameZoneLayout(const Json* fresh, const Json* held);

// What a zone row shows, read from one zone map.
struct ZoneLook {
    QString name; // "name", or "Zone n" in the view's language when it has none
    bool follows = false; // "mode" is "follow": the zone follows the main light
    QColor color; // "c1"; white when it is missing or does not read
    bool on = true; // false only for "on" false
    int bri = 255; // "bri" within 1..255; 255 when missing
};
ZoneLook zoneLook(const Json& zone, const QString& numberedName);

} // namespace lumavex
