#pragma once
// The places on the control page where the controller's own cards, the
// firmware update banner and the effect tab sit. Each card decides itself
// whether it shows anything: a card function that answers null shows
// nothing (a controller without the feature, a light it is not for). The
// wall and group cards open pages of the effects area.
//
// How a card is kept: each place (`ControlCardSlot`) names the data its card
// is built from (`from`, a JSON value: copies of the extras' answers it
// reads, the flags of the state it reads). The page makes the card with the
// first state and makes it again when that value changed; a load whose
// answers are equal in value keeps the same widget, with whatever it holds
// (an open editor, a poll, focus, a drag). A card that reads more (another
// answer, a field of the page's state) adds it to its `from` below.
//
// After a write of its own, sent or refused, a card calls the reload it was
// given (`ControlCardInput::reload`): once the page has loaded, the card is
// made again from the answers the page then holds, even when they are equal
// to those it was made from, so that an edit the controller did not take
// leaves the screen. A card that edits works on a copy of the page's answer.
// Two keep their widget for as long as their work is out, whatever the
// answers bring: the update banner while it installs, the group card while
// its press is awaited.
//
// The effect tab's panel is made once, when the tab is first shown, and
// follows `ControlPageState::built`, which every build that shows a state
// emits with that state.

#include "app/control/extras.h"
#include "app/core/api_device.h"
#include "app/shared/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace lumavex {

class Clock;
class ControlPageState;

// What every card of a local page gets.
struct ControlCardInput {
    QWidget* context = nullptr; // the page
    DevicePtr device;
    QString host;
    Extras* extras = nullptr;
    // Reads the state and the extras again, then makes this card again: for
    // the card to call after a write of its own.
    std::function<void()> reload;
    ControlPageState* page = nullptr; // the page's state, for what it knows beyond the extras
    const LightState* state = nullptr; // the state shown
    bool pixelStrip = false; // the light is a pixel strip (wall, zones and group cards)
    Clock* clock = nullptr; // the page's clock; null: Clock::system()
};

// One place for a card: its name (the object name of the place), the data
// its card is built from, and how the card is made.
struct ControlCardSlot {
    QString name;
    std::function<Json(const ControlCardInput&)> from;
    std::function<QWidget*(const ControlCardInput&)> make;
};

// What the page builds its banner, cards and effect tab with.
struct ControlCards {
    ControlCardSlot banner; // the firmware update banner of a local page
    std::vector<ControlCardSlot> cards; // under the tabs, in their order
    std::function<QWidget*(QWidget* context, ControlPageState* page)> effectTab;
};

// The program's own: the functions below.
const ControlCards& controlCards();

// A copy of an answer, or null, for a slot's `from`.
Json valueOf(const JsonPtr& answer);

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

// The cards that open pages of the effects area: an LED wall, a controller group.
QWidget* wallCard(const ControlCardInput& in);
QWidget* linkCard(const ControlCardInput& in);

// The effect tab's panel.
QWidget* effectTab(QWidget* context, ControlPageState* page);

} // namespace lumavex
