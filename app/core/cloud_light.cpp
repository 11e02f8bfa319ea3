#include "app/core/cloud_light.h"

namespace lumavex {

namespace {

// An object member that must be an object when present.
std::shared_ptr<const Json> readObject(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    if (!v || v->is_null())
        return nullptr;
    if (!v->is_object())
        throw json::TypeError("cloud device: \"" + std::string(key) + "\" is not an object");
    return std::make_shared<const Json>(*v);
}

// Lays the members of `over` (when it is an object) onto `into`.
void layOver(Json& into, const Json& over)
{
    if (!over.is_object())
        return;
    for (auto it = over.begin(); it != over.end(); ++it)
        into[it.key()] = it.value();
}

} // namespace

CloudLight::CloudLight(const Json& device)
{
    if (!device.is_object())
        throw json::TypeError("cloud device is not an object");
    const auto idText = json::readString(device, "id");
    if (!idText)
        throw json::TypeError("cloud device without a text \"id\"");
    id = qstr(*idText);
    if (auto n = json::readString(device, "name"))
        name = qstr(*n);
    online = device.value("online", Json()) == Json(true);
    blocked = device.value("blocked", Json()) == Json(true);
    if (auto f = json::readString(device, "fw"))
        fw = qstr(*f);
    homeId = json::readInt(device, "home_id");
    state = readObject(device, "state");
    info = readObject(device, "info");
}

Json CloudLight::full() const
{
    Json out = Json::object();
    if (info)
        layOver(out, *info);
    if (state)
        layOver(out, *state);
    const Json* infoLights = info ? json::getArray(*info, "lights") : nullptr;
    const Json* stateLights = state ? json::getArray(*state, "lights") : nullptr;
    if (infoLights && stateLights) {
        Json merged = Json::array();
        for (std::size_t i = 0; i < stateLights->size(); ++i) {
            Json element = Json::object();
            if (i < infoLights->size())
                layOver(element, (*infoLights)[i]);
            layOver(element, (*stateLights)[i]);
            merged.push_back(std::move(element));
        }
        out["lights"] = std::move(merged);
    }
    return out;
}

Json CloudLight::own() const
{
    Json f = full();
    const Json* lights = json::getArray(f, "lights");
    if (!lights || index < 0 || static_cast<std::size_t>(index) >= lights->size())
        return f;
    const Json entry = (*lights)[static_cast<std::size_t>(index)];
    layOver(f, entry);
    return f;
}

int CloudLight::lightCount() const
{
    if (!state)
        return 1;
    const Json* lights = json::find(*state, "lights");
    if (!lights || lights->is_null())
        return 1;
    if (!lights->is_array())
        throw json::TypeError("cloud device: state \"lights\" is not a list");
    return static_cast<int>(lights->size());
}

QString CloudLight::lightName() const
{
    const auto n = json::getString(own(), "name");
    return n ? qstr(*n) : QString();
}

CloudLight CloudLight::_part(const std::shared_ptr<const CloudLight>& controller, int index)
{
    CloudLight part;
    part.id = controller->id + '.' + QString::number(index + 1);
    part.index = index;
    part.parent = controller;
    part.online = controller->online;
    part.blocked = controller->blocked;
    part.fw = controller->fw;
    part.homeId = controller->homeId;
    part.state = controller->state;
    part.info = controller->info;
    return part;
}

std::vector<CloudLight> CloudLight::expand(const std::vector<CloudLight>& controllers)
{
    std::vector<CloudLight> out;
    for (const CloudLight& c : controllers) {
        out.push_back(c);
        const int count = c.lightCount();
        if (count <= 1)
            continue;
        auto parent = std::make_shared<const CloudLight>(c);
        for (int i = 1; i < count; ++i)
            out.push_back(_part(parent, i));
    }
    return out;
}

} // namespace lumavex
