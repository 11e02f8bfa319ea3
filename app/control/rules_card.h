#pragma once
// The rules card of a controller's control page: the kind of sensor wired to
// the controller and its live state, the input rules with a switch and a
// delete button each, the rule editor for a new or a tapped rule, and
// ready-made rules. Built from the page's extras on every change of the
// rules answer, the scene list or the stairs flag; it keeps no state of its
// own. Every change is a POST to "/api/rules" whose map answer replaces the
// extras' rules; each attempt ends in the page's reload.
//
// The routines below give the card's texts and the values it derives; the
// rule editor uses `_trig` and `_rgb` too.

#include "app/control/control_page_cards.h"
#include "app/shared/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

class QWidget;

namespace lumavex {

// The input types the app knows, in its order.
const QStringList& ruleInputTypes();

// The name of an input event for the type (wall switches have one event,
// push buttons no "inactive"), in the context's language.
QString _trig(const QWidget* context, const QString& type, const QString& event);
// A rule's `color` as a colour: three numbers cut to their low eight bits;
// red (255, 0, 0) when missing; a fixed red (244, 67, 54) for anything else.
QColor _rgb(const Json* value);
// The input types the controller offers, in its order; the first four known
// when it names none.
QStringList _typesOf(const Json& rules);
// The controller can flash alerts.
bool _hasAlerts(const Json& rules);
// The type the card works with: the input's own when offered, else "motion".
QString _currentType(const Json& rules);
// A rule in one line ("Motion → On 50% · off after 2 min quiet · When dark"),
// naming its scene from `scenes` (a list, or null).
QString _ruleText(const QWidget* context, const Json& rule, const QString& type, const Json* scenes);

} // namespace lumavex
