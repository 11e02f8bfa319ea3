/*
 * Turns the cloud's device objects into lights and answers what a light's merged data holds. The
 * constructor reads strictly and throws; `lenient` builds a cleaned copy first and hands that to
 * the constructor. `expand` then adds the further lights, which share their controller's state and
 * information and differ by index. `full` and `own` build merged copies, while `entryValue` and
 * `ownValue` look up single members in the same order of precedence without copying. A change to
 * the merge rule therefore has to be made in both pairs.
 */
#include "app/core/cloud_light.h"

#include "app/core/api.h"
#include "app/core/core_logging.h"

#include <QSet>

#include <algorithm>

namespace lumavex {

namespace {

// An object member that must be an object when present.
std::shared_ptr<const Json> readObject(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    // Null counts as missing, so users of the result need only test the pointer.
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
    // The merge is one level deep: a nested object or list is replaced whole, and a null in `over`
    // wins too. That is why `full` has to merge the "lights" lists on its own.
    for (auto it = over.begin(); it != over.end(); ++it)
        into[it.key()] = it.value();
}

// The first kMaxLights entries of a "lights" list.
void cutLights(Json& list)
{
    if (list.is_array() && list.size() > std::size_t(Api::kMaxLights))
        list.erase(list.begin() + Api::kMaxLights, list.end());
}

// Tells what a device lost in its lenient reading, once a run for each
// device and thing: the list is read again at every refresh.
void tellLeftOut(const std::string& device, const std::string& what)
{
    // The set lasts for the whole run and has no lock, so calls are to come from one thread.
    static QSet<QString> told;
    // The separator keeps the two parts apart: device "a" with "bc" and device "ab" with "c" give
    // different keys.
    const QString key = qstr(device) + QChar(0x1F) + qstr(what);
    if (told.contains(key))
        return;
    told.insert(key);
    if (device.empty())
        qCWarning(lcCloud, "%s", what.c_str());
    else
        qCWarning(lcCloud, "cloud device %s: %s", device.c_str(), what.c_str());
}

// The member of an object entry of a "lights" list, when the entry is an
// object that has it.
const Json* memberOf(const Json* entry, std::string_view key)
{
    return entry ? json::find(*entry, key) : nullptr;
}

} // namespace

std::optional<CloudLight> CloudLight::lenient(const Json& device)
{
    const Json* id = json::find(device, "id");
    if (!id || !id->is_string()) {
        tellLeftOut({}, "a cloud device without a text \"id\" is left out");
        return std::nullopt;
    }
    Json clean = Json::object();
    for (auto it = device.begin(); it != device.end(); ++it) {
        const std::string& key = it.key();
        const Json& value = it.value();
        // Members not named below pass unchanged, "online" and "blocked" among them, since the
        // constructor takes anything but true as false.
        bool fits = true;
        if (key == "name" || key == "fw")
            fits = value.is_string() || value.is_null();
        else if (key == "home_id")
            fits = json::isInteger(value) || value.is_null();
        else if (key == "state" || key == "info")
            fits = value.is_object() || value.is_null();
        if (fits) {
            clean[key] = value;
            continue;
        }
        tellLeftOut(id->get<std::string>(), "\"" + key + "\" of another kind is left out");
    }
    if (Json* state = clean.contains("state") ? &clean["state"] : nullptr; state && state->is_object()) {
        try {
            // Called for its throw alone; the entries it returns are not used. The cut comes
            // afterwards, so a bad entry beyond the limit still counts against the state.
            Api::lightEntries(*state);
            if (Json* lights = state->contains("lights") ? &(*state)["lights"] : nullptr)
                cutLights(*lights);
        } catch (const json::TypeError& e) {
            // As a controller on the LAN: a state it cannot be read with is
            // not known.
            tellLeftOut(id->get<std::string>(), std::string("its state is left out (") + e.what() + ")");
            // The whole state goes, so `lightCount` gives 1 for this device. The pointer `state`
            // is invalid after the erase and must not be used again.
            clean.erase("state");
        }
    }
    if (Json* info = clean.contains("info") ? &clean["info"] : nullptr; info && info->is_object()) {
        if (info->contains("lights")) {
            Json& lights = (*info)["lights"];
            if (lights.is_array())
                cutLights(lights);
            else if (!lights.is_null())
                info->erase("lights");
        }
    }
    return CloudLight(clean);
}

CloudLight::CloudLight(const Json& device)
{
    if (!device.is_object())
        throw json::TypeError("cloud device is not an object");
    const auto idText = json::readString(device, "id");
    if (!idText)
        throw json::TypeError("cloud device without a text \"id\"");
    id = qstr(*idText);
    if (auto n = json::readName(device, "name"))
        name = *n;
    // Only a JSON true counts; a missing member, null or the text "true" reads as false.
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
    // Up to here `out` holds the state's list alone, because `layOver` replaced the other one.
    // With two state entries and three of the information, the result has two; with three and two,
    // the third comes from the state alone.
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
    // Without an entry for this index the light reads just the controller's merged values.
    if (!lights || index < 0 || static_cast<std::size_t>(index) >= lights->size())
        return f;
    // A copy, because the entry lies inside `f`, which `layOver` changes: an entry with a "lights"
    // member would replace the very list being read.
    const Json entry = (*lights)[static_cast<std::size_t>(index)];
    layOver(f, entry);
    return f;
}

const Json* CloudLight::entryValue(std::string_view key) const
{
    if (index < 0)
        return nullptr;
    const std::size_t i = std::size_t(index);
    const Json* stateLights = state ? json::find(*state, "lights") : nullptr;
    const Json* infoLights = info ? json::find(*info, "lights") : nullptr;
    if (stateLights && stateLights->is_array() && infoLights && infoLights->is_array()) {
        // Merged element by element, as long as the state's list, the
        // state's entry winning.
        if (i >= stateLights->size())
            return nullptr;
        // A member that the state's entry holds as null is found as well and wins, just as it does
        // in the merge of `full`.
        if (const Json* v = memberOf(&(*stateLights)[i], key))
            return v;
        return i < infoLights->size() ? memberOf(&(*infoLights)[i], key) : nullptr;
    }
    // Otherwise `full` holds the state's "lights" when the state has one,
    // else the information's.
    const Json* lights = stateLights ? stateLights : infoLights;
    if (!lights || !lights->is_array() || i >= lights->size())
        return nullptr;
    return memberOf(&(*lights)[i], key);
}

const Json* CloudLight::ownValue(std::string_view key) const
{
    if (key != "lights") {
        if (const Json* v = entryValue(key))
            return v;
    }
    if (const Json* v = state ? json::find(*state, key) : nullptr)
        return v;
    return info ? json::find(*info, key) : nullptr;
}

// Only the state decides; a list in the information is not counted. An empty list gives 0, which
// `expand` treats like 1.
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
    // This is the name inside the relayed data, not the field `name`.
    const auto n = json::getString(own(), "name");
    return n ? qstr(*n) : QString();
}

CloudLight CloudLight::_part(const std::shared_ptr<const CloudLight>& controller, int index)
{
    CloudLight part;
    // The suffix counts from one: index 1 of controller "abc" becomes "abc.2". `name` is not
    // copied and stays empty in a further light.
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
        // The controller itself stands for index 0, so the loop below starts at 1: a count of 3
        // adds indexes 1 and 2.
        const int count = std::min(c.lightCount(), Api::kMaxLights);
        if (count <= 1)
            continue;
        // One copy serves as the parent of all further lights of this controller and lives as long
        // as one of them holds it.
        auto parent = std::make_shared<const CloudLight>(c);
        for (int i = 1; i < count; ++i)
            out.push_back(_part(parent, i));
    }
    return out;
}

} // namespace lumavex
