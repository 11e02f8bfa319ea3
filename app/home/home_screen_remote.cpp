// The home screen's lights that it does not reach as its own on the LAN: the
// account's lights that only the cloud reaches (switched and opened through
// the cloud), the WLED controllers an own controller lists as its peers, and
// the ESPHome sensor and display nodes found by DNS-SD.

#include "app/control/control_page.h"
#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/paint.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/theme.h"
#include "app/ui/web_page.h"

#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>

namespace lumavex {

namespace {

// The colour of a WLED light that reports no usable one; opaque, as the first byte is the alpha.
const QColor kRemoteAmber = QColor::fromRgba(0xFFFFB300);

// An ended task for the sheet's callbacks, whose command is already on its way when they return.
QCoro::Task<> remoteNothing()
{
    co_return;
}

// The cloud id of the light's controller.
QString remoteControllerId(const CloudLight& light)
{
    // A light of a controller with several lights points to it as its parent; a light without a
    // parent stands for the controller itself.
    return light.parent ? light.parent->id : light.id;
}

// The number of lights of a controller; one when the cloud's list is not a list.
int remoteLightCount(const CloudLight& controller)
{
    // The count is only needed for the title, and broken data from the cloud must not stop the
    // home screen from being drawn. Taken as one light, the controller is shown by its name alone.
    try {
        return controller.lightCount();
    } catch (const std::exception&) {
        return 1;
    }
}

// The name in the light's own entry of the controller's "lights" list; the
// controller's name is not taken for it.
QString remoteEntryName(const CloudLight& light)
{
    const Json* name = light.entryValue("name");
    // A missing name and one that is not a string both come out empty, and _cloudTitle then
    // numbers the light instead.
    return name && name->is_string() ? qstr(name->get<std::string>()) : QString();
}

// A value of the light's own view, of the Device field's kind, else none.
std::optional<bool> remoteBool(const CloudLight& light, std::string_view key)
{
    const Json* v = light.ownValue(key);
    // No value is different from false: a key that is missing or of another kind leaves the field
    // unset, so the light is not claimed to be off.
    return v ? json::asBool(*v) : std::nullopt;
}
std::optional<int> remoteInt32(const CloudLight& light, std::string_view key)
{
    const Json* v = light.ownValue(key);
    const std::optional<std::int64_t> n = v ? json::asInt(*v) : std::nullopt;
    // The number is read with 64 bits and checked before it is narrowed. A value such as
    // 3000000000 gives none instead of wrapping to a negative number.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}
std::optional<QString> remoteText(const CloudLight& light, std::string_view key)
{
    const Json* v = light.ownValue(key);
    // A number or a list under the key is not turned into text, so callers see it as missing.
    return v && v->is_string() ? std::optional<QString>(qstr(v->get<std::string>())) : std::nullopt;
}

QString remotePercentText(int percent)
{
    return QString::number(percent) + QLatin1Char('%');
}

QString remoteBrightness(const QWidget* context, int percent)
{
    return lumavex::tr(context, QStringLiteral("brightness")) + QLatin1Char(' ') + remotePercentText(percent);
}

QColor remoteDisabled()
{
    // Asked from the theme at each call rather than kept in a constant, so it goes with the
    // colours in use.
    return ui::withAlpha(ui::Theme::color(ui::Role::onSurface), ui::metrics::disabledContent);
}

// The address of a peer's or a node's web page; none for an address that is
// not a plain host.
std::optional<QString> remoteWebAddress(const QString& host)
{
    // The host is put into the address unescaped, so text with a path or other extra parts must be
    // stopped before. With no address openPeerPage opens nothing.
    if (!Api::isHost(host))
        return std::nullopt;
    return QStringLiteral("http://") + host + QLatin1Char('/');
}

// A section with a heading, a grid of cards and a column of tiles.
QWidget* remoteSection(const QString& name, const QString& heading, CardGrid*& grid, TileColumn*& column)
{
    // Grid and column are handed back through the reference parameters, as the caller fills them
    // later. Both hang below the section, so showing or hiding the section is enough for all of
    // it.
    auto* section = new QWidget;
    section->setObjectName(name);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, ui::metrics::gapMedium, 0, 0);
    layout->setSpacing(0);
    auto* label = new ui::SectionLabel(heading);
    // The heading's object name is derived from the section's: "sensors" gives "sensorsHeading".
    label->setObjectName(name + QStringLiteral("Heading"));
    label->setContentsMargins(ui::metrics::pagePadding, 0, ui::metrics::pagePadding, 0);
    layout->addWidget(label);
    grid = new CardGrid;
    grid->setObjectName(QStringLiteral("grid"));
    layout->addWidget(grid);
    column = new TileColumn;
    layout->addWidget(column);
    // Starts hidden, so no empty heading appears before the first list has come in;
    // remoteShowSection shows it.
    section->hide();
    return section;
}

// Fills grid and column alike, of which the one not in use gets an empty list, and then sets what
// is visible. The two element types let cards and sensor cards share this code.
template<typename C, typename T>
void remoteShowSection(QWidget* section, CardGrid* grid, TileColumn* column, const std::vector<C*>& cards,
                       const std::vector<T*>& tiles, bool shown, bool inGrid)
{
    // A vector of card pointers does not convert to a vector of QWidget pointers, so the pointers
    // are copied over one by one.
    grid->setViews(std::vector<QWidget*>(cards.begin(), cards.end()));
    column->setTiles(std::vector<QWidget*>(tiles.begin(), tiles.end()));
    // isVisibleTo asks whether the grid would be seen if the section were, so the answer is right
    // while the section itself is still hidden. Visibility is set only on a change, which spares
    // the layout needless work at each redraw.
    if (grid->isVisibleTo(section) != inGrid)
        grid->setVisible(inGrid);
    if (column->isVisibleTo(section) != !inGrid)
        column->setVisible(!inGrid);
    if (section->isVisibleTo(section->parentWidget()) != shown)
        section->setVisible(shown);
}

} // namespace

// ------------------------------------------------------------ which

std::vector<CloudLight> DeviceListPageState::_remoteOnly() const
{
    // Only controllers that are online on the LAN count. One that is known but offline there stays
    // out of the set, so its cloud lights are listed and can still be reached.
    QSet<QString> lan;
    for (const DevicePtr& d : m_lights->_devices.values()) {
        if (d->online && d->id)
            lan.insert(*d->id);
    }
    std::vector<CloudLight> out;
    for (const CloudLight& light : m_lights->_cloudLights) {
        // The controller's id is compared, not the light's, so the lights of one controller are
        // all kept or all left out together.
        if (!lan.contains(remoteControllerId(light)))
            out.push_back(light);
    }
    return out;
}

std::vector<CloudLight> DeviceListPageState::_remoteShown() const
{
    std::vector<CloudLight> out = _remoteOnly();
    // With a single place or none there is nothing to tell apart, and all the lights are shown.
    if (m_lights->_pl->places.size() < 2)
        return out;
    const PlacePtr shown = m_lights->_shownPlace();
    std::erase_if(out, [&](const CloudLight& light) {
        const PlacePtr place = m_lights->_pl->of(HomeLights::_keyOf(light));
        // Only lights that belong to another place are dropped. A light in no place is kept under
        // each place, as it would otherwise be found nowhere.
        return place && place != shown;
    });
    return out;
}

// ------------------------------------------------------------ cloud lights

QString DeviceListPageState::_cloudTitle(const CloudLight& light) const
{
    // The title begins with the controller, so a light with a parent takes the parent's name. The
    // steps below go from the cloud's name to the one in the controller's info and then to a
    // made-up one.
    const CloudLight& base = light.parent ? *light.parent : light;
    QString name = base.name.value_or(QString());
    if (name.isEmpty() && base.info)
        name = json::getText(*base.info, "name").value_or(QString());
    // The last resort uses the end of the id to tell nameless controllers apart: an id ending in
    // 7f3c is shown with 7F3C.
    if (name.isEmpty())
        name = lumavex::tr(m_page, QStringLiteral("controller"), {{QStringLiteral("id"), base.id.right(4).toUpper()}});
    if (remoteLightCount(base) <= 1)
        return name;
    QString part = remoteEntryName(light);
    // The index counts from 0 and the text from 1, so the light with index 0 and no name of its
    // own becomes number 1.
    if (part.isEmpty())
        part = lumavex::tr(m_page, QStringLiteral("lightN"), {{QStringLiteral("n"), QString::number(light.index + 1)}});
    return name + QStringLiteral(" · ") + part;
}

// Gives a cloud light the shape of a LAN device, so that the code for colours, types and details
// serves both. The host is empty, so the result is for reading only and cannot be used to send
// anything on the LAN.
Device DeviceListPageState::_cloudDevice(const CloudLight& light)
{
    Device d{QString(), 0};
    d.count = 1;
    d.online = light.online;
    // Read member by member where the own view takes them from: no copy of
    // the controller's lists for each of its lights.
    d.on = remoteBool(light, "on");
    d.level = remoteInt32(light, "level");
    d.type = remoteText(light, "type");
    d.mode = remoteText(light, "mode");
    d.hue = remoteInt32(light, "hue");
    d.sat = remoteInt32(light, "sat");
    d.mireds = remoteInt32(light, "mireds");
    d.fx = remoteText(light, "fx");
    return d;
}

DeviceListPageState::CloudFacts DeviceListPageState::cloudFacts(const CloudLight& light) const
{
    // Outside a build the facts are worked out afresh and not stored, so a single question cannot
    // be answered with old values.
    if (!m_building)
        return CloudFacts{_cloudDevice(light), _cloudTitle(light)};
    // During a build the facts are kept by the light's id, so asking again for the same light
    // costs no second reading of its JSON.
    auto it = m_cloudFacts.constFind(light.id);
    if (it == m_cloudFacts.constEnd())
        it = m_cloudFacts.insert(light.id, CloudFacts{_cloudDevice(light), _cloudTitle(light)});
    return *it;
}

// Makes the look of a list tile. The subtitle always starts with the remote mark; an offline light
// adds that word, a lit one with a known level its brightness, and one that is off nothing.
LightTileLook DeviceListPageState::remoteTileLook(const CloudLight& light) const
{
    const CloudFacts facts = cloudFacts(light);
    const Device& d = facts.device;
    QStringList parts{lumavex::tr(m_page, QStringLiteral("remote"))};
    if (!d.online)
        parts << lumavex::tr(m_page, QStringLiteral("offline"));
    else if (d.on.value_or(false) && d.level)
        parts << remoteBrightness(m_page, scales::levelPercent(*d.level));
    LightTileLook look;
    look.title = facts.title;
    look.subtitle = parts.join(QStringLiteral(" · "));
    look.online = d.online;
    // An offline light is never drawn as lit, even if the cloud still holds an on state from
    // before.
    look.lit = d.online && d.on.value_or(false);
    if (d.online)
        look.on = d.on;
    // No optimistic change: the refresh after the command moves it.
    look.switchWaits = true;
    // Taps and holds are allowed under the same condition as in remoteActions, which gives no
    // handlers for an offline light. The two must change together, or a tile would react to a
    // touch without doing anything.
    look.taps = d.online;
    look.holds = d.online;
    look.icon = QStringLiteral("cloud");
    return look;
}

// The grid's counterpart of remoteTileLook, from the same facts. The type goes into the lower line
// and the state has a line of its own.
LightCardLook DeviceListPageState::remoteCardLook(const CloudLight& light) const
{
    const CloudFacts facts = cloudFacts(light);
    const Device& d = facts.device;
    LightCardLook look;
    look.color = _lightColor(d);
    QStringList parts{lumavex::tr(m_page, QStringLiteral("remote"))};
    // A type without a display name is left out, so no separator is left standing at the end.
    if (const QString type = _typeName(d.type); !type.isEmpty())
        parts << type;
    look.sub = parts.join(QStringLiteral(" · "));
    // Offline is tested first, since the last known level of a light that cannot be reached would
    // be misleading.
    if (!d.online) {
        look.status = lumavex::tr(m_page, QStringLiteral("offline"));
    } else if (d.on.value_or(false) && d.level) {
        look.status = remotePercentText(scales::levelPercent(*d.level));
        if (const auto detail = _detail(d))
            look.status += QStringLiteral(" · ") + *detail;
    } else {
        look.status = lumavex::tr(m_page, QStringLiteral("lightOff"));
    }
    // An unset state rather than false for an offline light: it is not known to be off.
    look.on = d.online ? d.on : std::nullopt;
    look.title = facts.title;
    // The effects drawn as a rainbow instead of in the light's one colour. The list is static, so
    // it is built once and not for each card.
    static const QStringList sweeping = {"rainbow", "jump", "custom"};
    look.rainbow = d.fx && sweeping.contains(*d.fx);
    look.taps = d.online;
    look.toggles = d.online;
    look.holds = d.online;
    return look;
}

// Each handler keeps its own copy of the light, as the list it came from is replaced by the next
// refresh. The copy is as old as the last call of setLook, which hands over new ones.
LightActions DeviceListPageState::remoteActions(const CloudLight& light)
{
    LightActions actions;
    // Empty handlers mean that a touch does nothing; the looks turn off taps, switch and holds in
    // the same case.
    if (!light.online)
        return actions;
    const QPointer<DeviceListPageState> self(this);
    actions.onTap = [self, light] {
        if (self)
            self->_openRemote(light);
    };
    actions.onToggle = [self, light](bool on) {
        if (self)
            self->_toggleRemote(light, on);
    };
    actions.onLongPress = [self, light] {
        if (self)
            self->_quickRemote(light);
    };
    return actions;
}

LightTile* DeviceListPageState::_remoteTile(const CloudLight& light)
{
    auto* tile = new LightTile;
    tile->setLook(remoteTileLook(light), remoteActions(light));
    return tile;
}

LightCard* DeviceListPageState::_remoteCard(const CloudLight& light)
{
    auto* card = new LightCard;
    card->setLook(remoteCardLook(light), remoteActions(light));
    return card;
}

// Brings the views for the account's lights in line with the list. Only the layout in use gets the
// keys; the other gets none and so lets go of its views when the user changes between grid and
// list.
void DeviceListPageState::syncCloudViews(const std::vector<CloudLight>& cloud)
{
    QStringList keys;
    for (const CloudLight& light : cloud)
        keys << light.id;
    const std::vector<LightCard*> cards =
        m_cloudCards.sync(_grid ? keys : QStringList(), [](const QString&) { return new LightCard; });
    const std::vector<LightTile*> tiles =
        m_cloudTiles.sync(_grid ? QStringList() : keys, [](const QString&) { return new LightTile; });
    // View i is matched with light i by position alone, so the views must come back in the order
    // of the keys. For the layout not in use the loop has nothing to do.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        cards[i]->setLook(remoteCardLook(cloud[i]), remoteActions(cloud[i]));
        cards[i]->setProperty("kind", QStringLiteral("cloud"));
        cards[i]->setProperty("online", cloud[i].online);
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i]->setLook(remoteTileLook(cloud[i]), remoteActions(cloud[i]));
        tiles[i]->setProperty("kind", QStringLiteral("cloud"));
    }
}

// The light comes by value because the coroutine outlasts the tile's handler. Nothing is changed
// on the screen beforehand; the refresh at the end moves the switch.
QCoro::Task<> DeviceListPageState::_toggleRemote(CloudLight light, bool on)
{
    const ui::ScreenGuard alive(this);
    Json command = Json::object();
    // The state is sent as the number 1 or 0, not as a JSON boolean.
    command["on"] = on ? 1 : 0;
    try {
        // The light can be moved into the command, as nothing below reads it again.
        auto sending = m_services.cloud->commandTo(std::move(light), std::move(command));
        co_await std::move(sending);
    } catch (const std::exception&) {
        // The refresh shows the real state.
    }
    if (!alive)
        co_return;
    co_await m_lights->_refreshAll();
}

// Opens the control page for a cloud light and reads the lights again once the page is closed,
// since they may have been changed there.
QCoro::Task<> DeviceListPageState::_openRemote(CloudLight light)
{
    const ui::ScreenGuard alive(this);
    ui::Navigator* nav = ui::Navigator::of(m_page);
    if (!nav)
        co_return;
    // The device has no host, only the index of the light. The page reaches it through the cloud
    // service and the controller's id passed below.
    auto device = std::make_shared<Device>(QString(), light.index);
    device->count = 1;
    ControlServices services;
    services.cloud = m_services.cloud;
    services.clock = m_services.clock;
    services.memory = m_services.memory;
    auto* page = new ControlPage(device, {}, _cloudTitle(light), remoteControllerId(light), std::nullopt, services);
    auto pushing = nav->push(page);
    co_await std::move(pushing);
    if (!alive)
        co_return;
    // Not awaited: the task is done when the page has closed, and the refresh goes on by itself.
    m_lights->_refreshAll();
}

// The quick sheet for a cloud light. It differs from _quickLan in that commands go to the cloud,
// the cloud icon is shown and nothing can be removed.
QCoro::Task<> DeviceListPageState::_quickRemote(CloudLight light)
{
    const QPointer<DeviceListPageState> self(this);
    const Device d = _cloudDevice(light);
    Cloud* cloud = m_services.cloud;
    // Sent without waiting for the answer; a failure shows nothing.
    const auto send = [cloud, light](Json command) {
        // The inner lambda captures nothing and gets all it needs as parameters. Those are copied
        // into the coroutine's frame and stay valid after send itself is gone, which captures
        // would not.
        [](Cloud* c, CloudLight l, Json cmd) -> QCoro::Task<> {
            // Nobody awaits this task, so an exception has to end here.
            try {
                co_await c->commandTo(std::move(l), std::move(cmd));
            } catch (const std::exception&) {
            }
        }(cloud, light, std::move(command));
    };
    QuickOptions options;
    options.remote = true;
    auto quick = _quick(
        d.level.value_or(128), d.on.value_or(false),
        [self, light] {
            if (self)
                self->_openRemote(light);
        },
        HomeLights::_keyOf(light),
        [send](int level) {
            // Level and on state go together, as for a light on the LAN: level 80 is sent as level
            // 80 with on 1, so a light that was off comes on.
            Json command = Json::object();
            command["level"] = level;
            command["on"] = 1;
            send(std::move(command));
            return remoteNothing();
        },
        [send](bool on) {
            // Only the on state is sent, so the light keeps its level.
            Json command = Json::object();
            command["on"] = on ? 1 : 0;
            send(std::move(command));
            return remoteNothing();
        },
        _cloudTitle(light), std::move(options));
    // _quick reads all lights again after the sheet has closed, so the home screen shows the real
    // state whether or not the commands arrived.
    co_await std::move(quick);
}

// ------------------------------------------------------------ WLED lights

QColor DeviceListPageState::_wledColor(const WledLight& light)
{
    if (light.rgb) {
        // A non-negative remainder: -1 is 255.
        const auto channel = [](int v) { return ((v % 256) + 256) % 256; };
        const int r = channel((*light.rgb)[0]);
        const int g = channel((*light.rgb)[1]);
        const int b = channel((*light.rgb)[2]);
        // Black counts as no colour and falls through to the amber, since a card in black would
        // not show that the light is on.
        if (r > 0 || g > 0 || b > 0)
            return QColor(r, g, b);
    }
    return kRemoteAmber;
}

// A WLED light without an on state is taken as offline. That one optional decides the subtitle,
// the online mark and whether the tile can be tapped.
LightTileLook DeviceListPageState::wledTileLook(const WledLight& light) const
{
    QStringList parts{QStringLiteral("WLED"), light.ip};
    if (!light.on)
        parts << lumavex::tr(m_page, QStringLiteral("offline"));
    else if (*light.on && light.bri)
        parts << remoteBrightness(m_page, scales::wledBriPercent(*light.bri));
    LightTileLook look;
    look.title = light.name;
    look.subtitle = parts.join(QStringLiteral(" · "));
    look.host = light.ip;
    look.online = light.on.has_value();
    look.lit = light.on.value_or(false);
    look.on = light.on;
    // Holds are not enabled: wledActions has no long press, so these lights have no quick sheet.
    look.taps = light.on.has_value();
    return look;
}

// The grid's counterpart of wledTileLook. The address always stays in the lower line, as several
// controllers may carry the same name.
LightCardLook DeviceListPageState::wledCardLook(const WledLight& light) const
{
    LightCardLook look;
    look.color = _wledColor(light);
    look.sub = QStringLiteral("WLED · ") + light.ip;
    look.on = light.on;
    // The missing state is tested first, because the next branch reads the value behind the
    // optional.
    if (!light.on)
        look.status = lumavex::tr(m_page, QStringLiteral("offline"));
    else if (*light.on && light.bri)
        look.status = remotePercentText(scales::wledBriPercent(*light.bri));
    else
        look.status = lumavex::tr(m_page, QStringLiteral("lightOff"));
    look.title = light.name;
    look.taps = light.on.has_value();
    look.toggles = light.on.has_value();
    return look;
}

// Takes the shared pointer rather than a copy of the light: _switchWled writes the new state into
// this object, and the looks are then made from the same one.
LightActions DeviceListPageState::wledActions(const WledLightPtr& light)
{
    LightActions actions;
    // Without a known state there are no handlers, which agrees with the looks for an offline
    // light.
    if (!light->on)
        return actions;
    const QPointer<DeviceListPageState> self(this);
    actions.onTap = [self, light] {
        if (self)
            self->_openWled(light);
    };
    actions.onToggle = [self, light](bool on) {
        if (self)
            self->_switchWled(light, on);
    };
    return actions;
}

LightTile* DeviceListPageState::_wledTile(const WledLightPtr& light)
{
    auto* tile = new LightTile;
    tile->setLook(wledTileLook(*light), wledActions(light));
    return tile;
}

LightCard* DeviceListPageState::_wledCard(const WledLightPtr& light)
{
    auto* card = new LightCard;
    card->setLook(wledCardLook(*light), wledActions(light));
    return card;
}

QCoro::Task<> DeviceListPageState::_switchWled(WledLightPtr light, bool on)
{
    const ui::ScreenGuard alive(this);
    // The new state is shown at once, before the controller has answered, unlike for cloud lights,
    // whose switch waits.
    setState([&] { light->on = on; });
    auto switching = Api::win(light->ip, on ? QStringLiteral("T=1") : QStringLiteral("T=0"));
    const bool taken = co_await std::move(switching);
    // A refused or lost command leaves the assumed state wrong, so the light is read again. After
    // a success the assumed state already holds and the second request is saved.
    if (!taken) {
        auto reading = WledLight::refresh(light);
        co_await std::move(reading);
    }
    // Only the drawing depends on the page. The light is shared and has been brought up to date
    // even if the page was closed meanwhile.
    if (alive)
        redraw();
}

// The light's web page can change it, so its state is read again on return. The reader holds the
// shared pointer and keeps the light alive until then.
QCoro::Task<> DeviceListPageState::_openWled(WledLightPtr light)
{
    auto opening = openPeerPage(light->name, light->ip, [light] { return WledLight::refresh(light); });
    co_await std::move(opening);
}

// Shared by WLED lights and ESPHome nodes: opens the web page, waits for it to close, then reads
// the peer again and redraws. The parameters are values, since they are needed after the wait.
QCoro::Task<> DeviceListPageState::openPeerPage(QString title, QString host, std::function<QCoro::Task<>()> readAgain)
{
    const ui::ScreenGuard alive(this);
    ui::Navigator* nav = ui::Navigator::of(m_page);
    const std::optional<QString> address = remoteWebAddress(host);
    // Without a navigator or a valid address no page was shown, so there is nothing to read again
    // either.
    if (!nav || !address)
        co_return;
    auto pushing = nav->push(new ui::WebPage(title, *address));
    co_await std::move(pushing);
    // The function is a parameter and lives in this coroutine's frame, so what it captured lasts
    // until its task has ended.
    auto reading = readAgain();
    co_await std::move(reading);
    if (alive)
        redraw();
}

// ------------------------------------------------------------ sensors

std::vector<EspHomeDevicePtr> DeviceListPageState::_espSorted() const
{
    // Sorted by title, so the nodes do not change places with the order in which they were found.
    // The sort is stable: nodes with the same title keep the order of the map.
    std::vector<EspHomeDevicePtr> out = m_lights->_esp.values();
    // Code unit by code unit: upper case before lower case.
    std::stable_sort(out.begin(), out.end(),
                     [](const EspHomeDevicePtr& a, const EspHomeDevicePtr& b) { return a->title < b->title; });
    return out;
}

QString DeviceListPageState::_espIcon(const EspHomeDevice& device)
{
    // Goes through the readings; callers that already have them use espIconOf directly and save
    // working them out twice.
    return espIconOf(device.listedReadings());
}

QString DeviceListPageState::espIconOf(const QList<TextMap::Entry>& readings)
{
    for (const TextMap::Entry& reading : readings) {
        // U+00B0 is the degree sign. A single reading such as "21.5 °C" is enough for the
        // thermostat; a node with humidity alone, or with no readings, gets the board.
        if (reading.second.contains(QChar(0x00B0)))
            return QStringLiteral("thermostat");
    }
    return QStringLiteral("developer_board");
}

// The readings come first in the subtitle, followed by the address. An offline node keeps its last
// readings, with the offline text in place of the address.
LightTileLook DeviceListPageState::espTileLook(const EspHomeDevice& device) const
{
    // Worked out once for the tile: the text and the icon both read them.
    const QList<TextMap::Entry> readings = device.listedReadings();
    QStringList parts;
    for (const TextMap::Entry& reading : readings)
        parts << reading.second;
    parts << (device.online ? QStringLiteral("ESPHome · ") + device.address
                            : lumavex::tr(m_page, QStringLiteral("offline")));
    LightTileLook look;
    look.title = device.title;
    look.subtitle = parts.join(QStringLiteral(" · "));
    look.host = device.address;
    look.online = device.online;
    look.taps = device.online;
    look.icon = espIconOf(readings);
    // The icon's colour is set here, as a sensor has no lit state that could show whether it is
    // reachable.
    look.iconColor = device.online ? ui::Theme::color(ui::Role::primary) : remoteDisabled();
    return look;
}

SensorCardLook DeviceListPageState::espCardLook(const EspHomeDevice& device) const
{
    const QList<TextMap::Entry> readings = device.listedReadings();
    QStringList firstTwo;
    // The card has room for two readings; the bound also covers a node with one or none, for which
    // the line is shorter or empty.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, readings.size()); ++i)
        firstTwo << readings[i].second;
    SensorCardLook look;
    look.icon = espIconOf(readings);
    look.online = device.online;
    look.readings = firstTwo.join(QStringLiteral("  "));
    look.title = device.title;
    look.sub =
        device.online ? QStringLiteral("ESPHome · ") + device.address : lumavex::tr(m_page, QStringLiteral("offline"));
    return look;
}

// The handler is shared by tile and card. An offline node gives an empty function, so neither
// tries to open a page that cannot load.
std::function<void()> DeviceListPageState::espTap(const EspHomeDevicePtr& device)
{
    if (!device->online)
        return {};
    const QPointer<DeviceListPageState> self(this);
    return [self, device] {
        if (self)
            self->_openEsp(device);
    };
}

LightTile* DeviceListPageState::_espTile(const EspHomeDevicePtr& device)
{
    auto* tile = new LightTile;
    // A sensor has nothing to switch or to hold, so only the first of the three actions is filled.
    tile->setLook(espTileLook(*device), {espTap(device), {}, {}});
    return tile;
}

SensorCard* DeviceListPageState::_espCard(const EspHomeDevicePtr& device)
{
    auto* card = new SensorCard;
    card->setLook(espCardLook(*device), espTap(device));
    return card;
}

// The node is read again after its page has closed, so the tile does not wait for the next scan to
// show new readings.
QCoro::Task<> DeviceListPageState::_openEsp(EspHomeDevicePtr device)
{
    auto opening = openPeerPage(device->title, device->address, [device] { return EspHomeDevice::refresh(device); });
    co_await std::move(opening);
}

// ------------------------------------------------------------ sections

void DeviceListPageState::setUpRemoteView()
{
    // The sections go directly below m_sections, which must already be in the column: first the
    // WLED lights, then the sensors. Each index is fixed by the insertion before it.
    const int at = m_column->indexOf(m_sections) + 1;
    m_wledSection = remoteSection(QStringLiteral("wledLights"), lumavex::tr(m_page, QStringLiteral("wledLights")),
                                  m_wledGrid, m_wledColumn);
    m_column->insertWidget(at, m_wledSection);
    m_espSection = remoteSection(QStringLiteral("sensors"), lumavex::tr(m_page, QStringLiteral("sensors")), m_espGrid,
                                 m_espColumn);
    m_column->insertWidget(at + 1, m_espSection);
}

// Fills both sections from the current lists. It can be called at any redraw: views are kept by
// key, and each gets a new look and new handlers.
void DeviceListPageState::showRemote(bool lightsShown)
{
    // Peers and nodes are found on the network the phone is in, so they are listed only when the
    // shown place is the one the user is at. Otherwise both lists are empty, which also hides
    // their sections.
    const bool here = lightsShown && m_lights->_atShown();

    const std::vector<WledLightPtr> wled = here ? m_lights->_wled : std::vector<WledLightPtr>();
    QStringList wledKeys;
    // The address is the key, so a renamed light keeps its view while one with a new address gets
    // a new one.
    for (const WledLightPtr& light : wled)
        wledKeys << light->ip;
    // As for the cloud lights, only the layout in use gets the keys, and view i then belongs to
    // light i.
    const std::vector<LightCard*> wledCards =
        m_wledCards.sync(_grid ? wledKeys : QStringList(), [](const QString&) { return new LightCard; });
    const std::vector<LightTile*> wledTiles =
        m_wledTiles.sync(_grid ? QStringList() : wledKeys, [](const QString&) { return new LightTile; });
    for (std::size_t i = 0; i < wledCards.size(); ++i) {
        wledCards[i]->setLook(wledCardLook(*wled[i]), wledActions(wled[i]));
        // The kind tells WLED views from cloud views, as both are made of the same classes.
        wledCards[i]->setProperty("kind", QStringLiteral("wled"));
    }
    for (std::size_t i = 0; i < wledTiles.size(); ++i) {
        wledTiles[i]->setLook(wledTileLook(*wled[i]), wledActions(wled[i]));
        wledTiles[i]->setProperty("kind", QStringLiteral("wled"));
    }
    // An empty list hides the whole section with its heading.
    remoteShowSection(m_wledSection, m_wledGrid, m_wledColumn, wledCards, wledTiles, !wled.empty(), _grid);

    // The sorted copy is used for keys and looks alike, so the positions agree in the loops below.
    const std::vector<EspHomeDevicePtr> esp = here ? _espSorted() : std::vector<EspHomeDevicePtr>();
    QStringList espKeys;
    for (const EspHomeDevicePtr& device : esp)
        espKeys << device->address;
    // Sensors have a card class of their own in the grid but share LightTile in the list.
    const std::vector<SensorCard*> espCards =
        m_espCards.sync(_grid ? espKeys : QStringList(), [](const QString&) { return new SensorCard; });
    const std::vector<LightTile*> espTiles =
        m_espTiles.sync(_grid ? QStringList() : espKeys, [](const QString&) { return new LightTile; });
    for (std::size_t i = 0; i < espCards.size(); ++i)
        espCards[i]->setLook(espCardLook(*esp[i]), espTap(esp[i]));
    for (std::size_t i = 0; i < espTiles.size(); ++i) {
        espTiles[i]->setLook(espTileLook(*esp[i]), {espTap(esp[i]), {}, {}});
        espTiles[i]->setProperty("kind", QStringLiteral("esp"));
    }
    // Comes last, after the looks are set, so the section does not become visible with unfilled
    // cards.
    remoteShowSection(m_espSection, m_espGrid, m_espColumn, espCards, espTiles, !esp.empty(), _grid);
}

} // namespace lumavex
