// The home screen's room sections: the shown lights grouped by the rooms of
// the shown place, each section's header with its switch and menu, the room
// actions and the name dialog that the place and room actions share.

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/dialog.h"
#include "app/ui/haptics.h"
#include "app/ui/screen_guard.h"

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// Waits until every task has ended; they already run side by side.
QCoro::Task<> roomsAllOf(std::vector<QCoro::Task<>> tasks)
{
    // QCoro tasks start running when they are called, so awaiting them in turn takes about as long
    // as the slowest one. An empty list ends at once. An exception leaves the loop before the
    // later tasks are awaited.
    for (auto& task : tasks)
        co_await std::move(task);
}

QCoro::Task<> roomsSwitchLan(DevicePtr device, bool on)
{
    // A failure shows nothing: the refresh afterwards shows the real state.
    auto setting = Api::setOn(std::move(device), on);
    // The answer is dropped here, unlike in _toggle, which reads it to decide on a refresh of that
    // one light.
    co_await std::move(setting);
}

// Errors end here, because one that escaped into roomsAllOf would cut short the wait for the other
// lights of the room.
QCoro::Task<> roomsSwitchCloud(Cloud* cloud, CloudLight light, bool on)
{
    // The cloud command carries the state as the number 1 or 0, not as a JSON boolean.
    Json command = Json::object();
    command["on"] = on ? 1 : 0;
    try {
        auto sending = cloud->commandTo(std::move(light), std::move(command));
        co_await std::move(sending);
    } catch (const std::exception&) {
    }
}

// The state a LAN light gives its section header's switch, when it is known.
std::optional<bool> roomsKnownState(const Device& light)
{
    // An offline light may still hold the state it last reported; that old value must not reach
    // the header's switch.
    return light.online ? light.on : std::nullopt;
}

} // namespace

// Sections follow the order of the shown place's rooms, with the lights in no room last. A room
// without lights gets no section, and inside a section LAN lights come before cloud lights. With
// no place shown, everything lands in the one section whose room is null.
std::vector<RoomSection> DeviceListPageState::_lightsByRoom(const std::vector<DevicePtr>& lan,
                                                            const std::vector<CloudLight>& cloud)
{
    const std::shared_ptr<Places>& places = m_lights->_pl;
    const PlacePtr shown = m_lights->_shownPlace();
    // Room id -> lights, and the lights in no room.
    QHash<QString, std::vector<SectionLight>> byRoom;
    std::vector<SectionLight> none;
    const auto add = [&](const QString& key, SectionLight light) {
        RoomPtr room;
        // Only a light of the shown place is asked for its room. One from another place would be
        // filed under a room id that the loop over the shown rooms may never look up, and would
        // then be missing from the screen; this way it goes to the lights in no room.
        if (shown && places->of(key) == shown)
            room = places->roomOf(key);
        if (room)
            byRoom[room->id].push_back(std::move(light));
        else
            none.push_back(std::move(light));
    };
    for (const DevicePtr& device : lan)
        add(HomeLights::_keyOf(*device), SectionLight{device, std::nullopt});
    for (const CloudLight& light : cloud)
        add(HomeLights::_keyOf(light), SectionLight{nullptr, light});

    std::vector<RoomSection> out;
    if (shown) {
        for (const RoomPtr& room : shown->rooms) {
            auto it = byRoom.find(room->id);
            if (it == byRoom.end())
                continue;
            out.push_back(RoomSection{room, std::move(*it)});
            // A room listed twice under one id takes its lights once.
            byRoom.erase(it);
        }
    }
    // The null room marks this section: roomHeaderLook gives it the "otherLights" title and no
    // menu, and roomHeaderActions gives it neither rename nor delete.
    if (!none.empty())
        out.push_back(RoomSection{nullptr, std::move(none)});
    return out;
}

RoomHeaderLook DeviceListPageState::roomHeaderLook(const RoomPtr& room, const std::vector<SectionLight>& lights) const
{
    RoomHeaderLook look;
    look.name = room ? room->name : lumavex::tr(m_page, QStringLiteral("otherLights"));
    // Offline lights are counted too, though they have no say in the switch below.
    look.count = int(lights.size());
    for (const SectionLight& light : lights) {
        std::optional<bool> known;
        if (light.device)
            known = roomsKnownState(*light.device);
        else if (light.cloud)
            known = roomsKnownState(cloudFacts(*light.cloud).device);
        // The switch has three states: empty while no light's state is known, on as soon as one
        // known light is on, off when the known ones are all off. Lights reading unknown, off, on
        // take it from empty to false to true.
        if (known)
            look.on = look.on.value_or(false) || *known;
    }
    const PlacePtr shown = m_lights->_shownPlace();
    // Rename and delete are offered only for a real room, and only to an admin of the shown place.
    look.menu = room && shown && shown->admin();
    return look;
}

RoomHeaderActions DeviceListPageState::roomHeaderActions(const RoomPtr& room, const std::vector<SectionLight>& lights)
{
    RoomHeaderActions actions;
    // The callbacks live in the header, so they hold the page through a QPointer, which turns null
    // when the page is destroyed; a late click then does nothing.
    const QPointer<DeviceListPageState> self(this);
    // The lights are copied in, so the switch acts on the section as it was when these actions
    // were built.
    actions.onSwitch = [self, lights](bool on) {
        if (self)
            self->_roomOnOff(lights, on);
    };
    if (room) {
        // The place is taken now, not at the click, so that the room stays paired with the place
        // it was listed under even if another place is shown later.
        const PlacePtr place = m_lights->_shownPlace();
        actions.onRename = [self, place, room] {
            if (self)
                self->_renameRoom(place, room);
        };
        actions.onDelete = [self, place, room] {
            if (self)
                self->_deleteRoom(place, room);
        };
    }
    return actions;
}

RoomHeader* DeviceListPageState::_roomHeader(const RoomPtr& room, const std::vector<SectionLight>& lights)
{
    auto* header = new RoomHeader;
    header->setLook(roomHeaderLook(room, lights), roomHeaderActions(room, lights));
    return header;
}

// The lights come by value because the coroutine goes on after its caller has returned.
QCoro::Task<> DeviceListPageState::_roomOnOff(std::vector<SectionLight> lights, bool on)
{
    const ui::ScreenGuard alive(this);
    ui::haptics::mediumImpact();
    // Shown at once; what the controllers answer comes with the refresh.
    for (const SectionLight& light : lights) {
        if (light.device && light.device->online)
            m_lights->_patch(light.device, {{QStringLiteral("on"), on}});
    }
    // Sending starts only after the loop above has patched the online LAN lights, so they change
    // on screen together. Cloud lights are not patched and show their new state with the refresh.
    // Offline lights are left out of both loops.
    std::vector<QCoro::Task<>> sends;
    for (const SectionLight& light : lights) {
        if (light.device && light.device->online)
            sends.push_back(roomsSwitchLan(light.device, on));
        else if (light.cloud && light.cloud->online)
            sends.push_back(roomsSwitchCloud(m_services.cloud, *light.cloud, on));
    }
    auto sending = roomsAllOf(std::move(sends));
    co_await std::move(sending);
    // The page may have been closed during the wait, so m_lights must not be touched before this
    // check.
    if (!alive)
        co_return;
    co_await m_lights->_refreshAll();
}

// Shows the name dialog and hands back its answer unchanged. The page is used only before the
// wait, so no guard is needed here; callers must check for themselves that the page is still
// there.
QCoro::Task<std::optional<QString>> DeviceListPageState::_askName(QString hintKey, QString labelKey, QString titleKey,
                                                                  QString body, QString initial)
{
    ui::TextQuestion question;
    // An empty initial name means something new is being named and shows titleKey; otherwise the
    // title is "rename". This has to be read before initial is moved into the question below.
    question.title = lumavex::tr(m_page, initial.isEmpty() ? titleKey : QStringLiteral("rename"));
    question.body = std::move(body);
    question.label = lumavex::tr(m_page, labelKey);
    question.hint = lumavex::tr(m_page, hintKey);
    question.initial = std::move(initial);
    question.ok = lumavex::tr(m_page, QStringLiteral("ok"));
    question.cancel = lumavex::tr(m_page, QStringLiteral("cancel"));
    question.maxLength = 64;
    auto asking = ui::askText(m_page, std::move(question));
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> DeviceListPageState::_askRoomName(QString initial)
{
    auto asking = _askName(QStringLiteral("roomHint"), QStringLiteral("roomName"), QStringLiteral("newRoom"), {},
                           std::move(initial));
    co_return co_await std::move(asking);
}

// Ends without a message when no name comes back, when the name is unchanged or when another room
// has it. The comparison is exact, so "Kitchen" and "kitchen" count as different names.
QCoro::Task<> DeviceListPageState::_renameRoom(PlacePtr place, RoomPtr room)
{
    const ui::ScreenGuard alive(this);
    if (!place || !room)
        co_return;
    auto asking = _askRoomName(room->name);
    const std::optional<QString> name = co_await std::move(asking);
    if (!alive || !name || *name == room->name)
        co_return;
    // Two rooms of one place never share a name.
    if (std::any_of(place->rooms.begin(), place->rooms.end(), [&](const RoomPtr& r) { return r->name == *name; }))
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    // The action holds its own references to the places and the room and a copy of the name, so it
    // does not depend on the page or on this coroutine's locals.
    auto trying = _try([places, room, name = *name]() { return places->renameRoom(room, name); });
    co_await std::move(trying);
}

QCoro::Task<> DeviceListPageState::_deleteRoom(PlacePtr place, RoomPtr room)
{
    const ui::ScreenGuard alive(this);
    if (!place || !room)
        co_return;
    // The question names the room, and nothing is deleted until it has been answered with yes.
    auto asking =
        _confirm(lumavex::tr(m_page, QStringLiteral("deleteRoomQ"), {{QStringLiteral("name"), room->name}}),
                 lumavex::tr(m_page, QStringLiteral("deleteRoomBody")), lumavex::tr(m_page, QStringLiteral("remove")));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    auto trying = _try([places, place, room]() { return places->deleteRoom(place, room); });
    co_await std::move(trying);
}

} // namespace lumavex
