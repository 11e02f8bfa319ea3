#pragma once
// A light as the cloud lists it: a controller bound to the account, or one
// further light of a multi-light controller (made by `expand`, never read
// from an answer). Values are made fresh from each answer and never change.

#include "app/shared/json.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumavex {

class CloudLight {
public:
    // Reads one device object of the service; throws json::TypeError when it
    // is not an object, lacks a text "id" or holds a member of the wrong kind.
    explicit CloudLight(const Json& device);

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
    // The length of the state's "lights" list, 1 without one; throws
    // json::TypeError when "lights" is not a list.
    int lightCount() const;
    // `own`'s "name", or "".
    QString lightName() const;

    // Each controller followed by its further lights.
    static std::vector<CloudLight> expand(const std::vector<CloudLight>& controllers);

private:
    CloudLight() = default;
    static CloudLight _part(const std::shared_ptr<const CloudLight>& controller, int index);
};

} // namespace lumavex
