#pragma once
// The time card of a controller's control page: its three time-based
// features (circadian white, away mode, night light) as switches, and its
// schedules with a switch and a delete button each and three templates for
// a new one. Built from the page's extras on every change of the features,
// the schedules or the scene list (and on a new day, for the location hint);
// it keeps no state of its own. Each change is a POST through
// `Extras::post` followed by the page's reload.
//
// The routines below give the texts of a schedule's row.

#include "app/control/control_page_cards.h"
#include "app/shared/json.h"

#include <QString>

class QWidget;

namespace lumavex {

// Minutes as a time of day, brought into one day ("07:05"; -20 is 23:40).
QString _hm(long long minutes);
// "06:40", or "Sunset −15 (19:42)".
QString _when(const QWidget* context, const Json& schedule);
// "Every day", "Mon–Fri", "Weekends", or the days' names ("Sun Mon").
QString _days(const QWidget* context, long long mask);
// "On at 80% · 20 min fade", naming its scene from `scenes` (a list, or null).
QString _action(const QWidget* context, const Json& schedule, const Json* scenes);
// Whether the row tells that the controller lacks its location: a sun event
// due today (weekday 0 = Sunday … 6 = Saturday) without today's time.
bool _needsLocation(const Json& schedule, int weekday);
// Circadian white's temperature now, in kelvin to the nearest 100; none for
// no mireds.
std::optional<int> _circadianKelvin(const Json& features);
// Today's weekday on the local clock, 0 = Sunday.
int localWeekday();

// The card as of a given weekday (the program's `timeCard` uses today's).
QWidget* timeCard(const ControlCardInput& in, int weekday);

} // namespace lumavex
