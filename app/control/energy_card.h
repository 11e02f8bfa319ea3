#pragma once
// The energy card of a controller that meters itself: its estimate of the
// power drawn now and of the energy used today, yesterday and this month,
// over a bar chart of the last days (today's bar last, in full colour).
//
// The card itself is `energyCard` (control_page_cards.h); these are the
// pieces its look is worked out with.

#include "app/shared/json.h"

#include <QDate>
#include <QString>

#include <vector>

namespace lumavex {

// An amount of energy as the card shows it: below 1000 Wh in whole Wh
// ("1000 Wh" for 999.6), below 10000 Wh in kWh with one decimal ("1.2 kWh"),
// from there in whole kWh ("12 kWh").
QString _wh(double wh);

// The bars' values, oldest first: the six most recent days of "days_wh"
// (entry 0 is yesterday), then "today_wh". An entry or a total that is not a
// number counts as 0.
std::vector<double> energyBars(const Json& energy);

// Whether the chart is drawn: at least two bars, and one of them above 0.
bool showsEnergyChart(const std::vector<double>& bars);

// The height in pixels of a bar of `value` in a chart whose largest value is
// `max` (above 0): from 4 to 56. A value below 0 is drawn as 0.
double energyBarHeight(double value, double max);

// The calendar day of bar `index` of `count`, today's being the last. Counted
// in calendar days, so that the hour after a 23-hour day still names the
// right one.
QDate energyBarDay(const QDate& today, int index, int count);

} // namespace lumavex
