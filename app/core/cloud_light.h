#pragma once
// A light as the cloud lists it: a controller bound to the account, or one
// further light of a multi-light controller (made by `expand`, never read
// from an answer). Values are made fresh from each answer and never change.

#include "app/shared/json.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace lumavex {

class CloudLight {
public:
    // Reads one device object of the service; throws json::TypeError when it
    // is not an object, lacks a text "id" or holds a member of the wrong kind.
    explicit CloudLight(const Json& device);
    // Reads one device object for a screen that draws it, whatever the
    // controller relayed: a member of the wrong kind reads as missing, and a
    // state that a controller on the LAN would not be read with either (its
    // "lights" not a list of objects, Api::lightEntries) reads as not known;
    // the "lights" lists are cut to the first Api::kMaxLights. None for a
    // device that is no object or has no text "id". What is left out is
    // logged.
    static std::optional<CloudLight> lenient(const Json& device);

    QString id;
    int index = 0;
    // For a further light, the controller it belongs to.
    std::shared_ptr<const CloudLight> parent;
    std::optional<QString> name;
    bool online = false;
    bool blocked = false;
    std::optional<QString> fw;
    std::optional<std::int64_t> homeId;
    // The controller's last state and information as the cloud relays them;
    // a further light shares its controller's objects.
    std::shared_ptr<const Json> state;
    std::shared_ptr<const Json> info;

    // `info` and `state` merged, `state` winning, their "lights" lists merged
    // element by element as long as the state's list.
    Json full() const;
    // `full` with this light's own entry of "lights" laid over it.
    Json own() const;
    // One member of `own`, found where `own` takes it from, without merging
    // anything (a light's facts cost the same however long the controller's
    // lists are); nullptr when `own` has no such member. Not for "lights".
    const Json* ownValue(std::string_view key) const;
    // One member of this light's own entry of `full`'s "lights" list alone;
    // nullptr when there is no entry or it lacks the member.
    const Json* entryValue(std::string_view key) const;
    // The length of the state's "lights" list, 1 without one; throws
    // json::TypeError when "lights" is not a list.
    int lightCount() const;
    // `own`'s "name", or "".
    QString lightName() const;

    // Each controller followed by its further lights, at most
    // Api::kMaxLights lights of a controller.
    static std::vector<CloudLight> expand(const std::vector<CloudLight>& controllers);

private:
    CloudLight() = default;
    static CloudLight _part(const std::shared_ptr<const CloudLight>& controller, int index);
};

} // namespace lumavex
