#pragma once
// The places on the control page where the controller's own cards and the
// effect tab sit. Each card decides itself whether it shows anything: a
// null answer shows nothing. Until a card is built, its function answers
// null; the wall and group cards are those of the effects area, reached
// through these two functions so that the page does not change when they
// arrive.

#include "app/control/extras.h"
#include "app/core/api_device.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace lumavex {

class ControlPageState;

// What every card of a local page gets.
struct ControlCardInput {
    QWidget* context = nullptr; // the page
    DevicePtr device;
    QString host;
    Extras* extras = nullptr;
    std::function<void()> reload; // reads the state and the extras again
};

// The firmware update banner for the controller's update answer.
QWidget* updateBanner(QWidget* context, const QString& host, const JsonPtr& update);

QWidget* scenesCard(const ControlCardInput& in, std::optional<int> scene);
QWidget* sleepCard(const ControlCardInput& in);
QWidget* timeCard(const ControlCardInput& in);
QWidget* rulesCard(const ControlCardInput& in, bool stairs);
QWidget* zonesCard(const ControlCardInput& in);
QWidget* energyCard(const ControlCardInput& in);
// Binding the controller to the cloud, once its cloud status is known.
QWidget* remoteControlCard(const ControlCardInput& in, ControlPageState* page);

// The effects area's cards: an LED wall, a controller group.
QWidget* wallCard(const ControlCardInput& in);
QWidget* linkCard(const ControlCardInput& in);

// The effect tab's panel.
QWidget* effectTab(QWidget* context, ControlPageState* page);

} // namespace lumavex
