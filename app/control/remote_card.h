#pragma once
// The remote control card of a light's local control page: whether the
// controller is bound to the signed-in cloud account, turning that on (a bind
// code from the cloud, a press of the controller's button, the code handed
// to the controller, then its report of the registration) and off, and a
// controller that was reset and forgot its cloud credentials while the
// account still lists it. Its state lives on the page's state
// (`ControlPageState::_cloud` and the fields beside it); the card is made
// again whenever any of it changes.

#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace lumavex {

class Cloud;

// True when the account lists the controller (`bound`) while its cloud
// status says it holds no credentials ("credentials": "none"); false
// otherwise, also without a status.
bool remoteStale(const std::optional<Json>& status, bool bound);

// An unlock token goes into a header: only printable ASCII is taken.
bool plainToken(const QString& token);

// How the card's "Sign in" opens the account screen, which belongs to the
// home screen's area: the app installs it at start; until then the button
// opens nothing. Completes when the screen is closed.
using AccountScreen = std::function<QCoro::Task<>(QWidget* context, Cloud* cloud)>;
void setAccountScreen(AccountScreen open);

} // namespace lumavex
