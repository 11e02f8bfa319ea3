// The home screen's lights: what the list tile and the card of a LAN light
// show and do, the light card that cloud and WLED lights share, the grid the
// cards sit in, the colours and texts a card is made of, and the switch.

#include "app/home/home_screen.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/ui/screen_guard.h"

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

// Stands in when a light gives neither a usable hue nor a colour temperature. The values are read
// as alpha, red, green, blue, so the leading FF makes them opaque.
const QColor kWarmWhite = QColor::fromRgba(0xFFFFD9A0);
// The cool and warm ends between which _white mixes.
const QColor kCool = QColor::fromRgba(0xFFCFE2FF);
const QColor kWarm = QColor::fromRgba(0xFFFFB84D);

// A missing type counts as no colour. Several types are in this list and in the white one below,
// so callers also look at the mode to choose between hue and temperature.
bool isColorType(const std::optional<QString>& type)
{
    static const QStringList kinds = {"rgb", "rgbw", "rgbcct", "ws2812", "sk6812"};
    return type && kinds.contains(*type);
}

// Not LightState::hasWhite: on this screen the strips with a white channel
// count as white lights too.
bool isWhiteType(const std::optional<QString>& type)
{
    static const QStringList kinds = {"cct", "rgbcct", "ws2812", "sk6812"};
    return type && kinds.contains(*type);
}

} // namespace

// ------------------------------------------------------------ texts, colours

QColor DeviceListPageState::_white(int mireds)
{
    // Maps 153 mireds to 0 and 370 to 1, and clamps what lies outside, so the mix never leaves the
    // two end colours. For example, 261 mireds gives t of about 0.498 and the colour 231, 205,
    // 166.
    const double t = std::clamp((mireds - 153) / 217.0, 0.0, 1.0);
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(kCool.red(), kWarm.red()), mix(kCool.green(), kWarm.green()), mix(kCool.blue(), kWarm.blue()));
}

// Hue and saturation come first, then the white temperature, then the fixed warm white. A colour
// light in "temp" mode skips its hue, and one of plain "rgb" type then ends at the warm white.
QColor DeviceListPageState::_lightColor(const Device& device)
{
    // The double fmod brings any angle into 0 up to but not including 360, negative ones too: -30
    // becomes 330 and 360 becomes 0. Dividing by 360 gives the 0 to 1 range that fromHsvF
    // requires. The value is fixed at 1.0, so a dimmed light keeps its full colour.
    if (isColorType(device.type) && device.mode != QStringLiteral("temp") && device.hue && device.sat)
        return QColor::fromHsvF(std::fmod(std::fmod(scales::hueDegrees(*device.hue), 360.0) + 360.0, 360.0) / 360.0,
                                scales::satFraction(*device.sat), 1.0);
    if (isWhiteType(device.type) && device.mireds)
        return _white(*device.mireds);
    return kWarmWhite;
}

QString DeviceListPageState::_typeName(const std::optional<QString>& type)
{
    if (!type)
        return {};
    static const QHash<QString, QString> names = {
        {"rgbcct", "RGB+CCT"}, {"rgbw", "RGBW"},     {"rgb", "RGB"},   {"cct", "CCT"},
        {"ws2812", "WS2812"},  {"sk6812", "SK6812"}, {"mono", "Mono"},
    };
    // A type missing from the table is shown in capitals. No type at all gives an empty text,
    // which cardLook leaves out of its line.
    return names.value(*type, type->toUpper());
}

// The text after the brightness on a card. A running effect wins over the colour temperature, and
// an empty result makes cardLook leave out the separator as well.
std::optional<QString> DeviceListPageState::_detail(const Device& device) const
{
    // The user's own effects share one general text, so they must be caught before the lookup by
    // effect name below.
    if (device.fx && LightState::isUserFx(*device.fx))
        return lumavex::tr(m_page, QStringLiteral("myFx"));
    if (device.fx && !device.fx->isEmpty() && *device.fx != QStringLiteral("none")) {
        QString name = lumavex::tr(m_page, QStringLiteral("fx.") + *device.fx);
        // An effect the table does not know comes back as its key.
        if (name.startsWith(QStringLiteral("fx.")))
            name.remove(0, 3);
        return name;
    }
    // A controller reporting 0 or fewer mireds names no temperature.
    if (isWhiteType(device.type) && (device.mode == QStringLiteral("temp") || !isColorType(device.type))
        && device.mireds && *device.mireds > 0) {
        // Kelvin is a million divided by mireds, rounded to the nearest hundred: 370 mireds is
        // 2702.7 and shows as 2700 K, 153 is 6535.9 and shows as 6500 K.
        const int k = int(std::lround(1'000'000.0 / *device.mireds / 100.0)) * 100;
        return QString::number(k) + QStringLiteral(" K");
    }
    return std::nullopt;
}

// ------------------------------------------------------------ tile and card

std::function<void()> DeviceListPageState::longPressOf(const DevicePtr& device)
{
    // Online lights open the quick controls, whether or not the user added them. An empty function
    // means there is nothing to hold for; the holds flags in tileLook and cardLook repeat these
    // conditions and must change together with them.
    if (device->online)
        return [this, device] { _quickLan(device); };
    // An offline controller the user added can be taken off the list.
    if (device->manual)
        return [this, device] { _confirmRemove(device); };
    return {};
}

LightTileLook DeviceListPageState::tileLook(const Device& device) const
{
    QStringList parts{device.host};
    if (device.online) {
        // Brightness is named only for a light known to be on, since a level may still be set
        // while it is off.
        if (device.on.value_or(false) && device.level)
            parts << lumavex::tr(m_page, QStringLiteral("brightness")) + QLatin1Char(' ')
                    + QString::number(scales::levelPercent(*device.level)) + QLatin1Char('%');
        if (device.rssi)
            parts << QString::number(*device.rssi) + QStringLiteral(" dBm");
    } else {
        parts << lumavex::tr(m_page, QStringLiteral("offline"));
    }
    LightTileLook look;
    look.title = deviceTitle(m_page, device);
    look.subtitle = parts.join(QStringLiteral(" · "));
    look.host = device.host;
    look.online = device.online;
    // lit is a plain yes or no, so an unknown state counts as not lit, while on below keeps the
    // unknown apart from off. An offline light leaves on empty whatever it last reported.
    look.lit = device.online && device.on.value_or(false);
    if (device.online)
        look.on = device.on;
    look.taps = device.online;
    look.holds = device.online || device.manual;
    return look;
}

// Shared by the list tile and the card. An offline light gets no tap or toggle, which matches the
// taps and toggles flags in their looks. The callbacks hold this directly, so they must not run
// after the page state is gone.
LightActions DeviceListPageState::cardActions(const DevicePtr& device)
{
    LightActions actions;
    if (device->online) {
        actions.onTap = [this, device] { _open(device); };
        actions.onToggle = [this, device](bool on) { _toggle(device, on); };
    }
    actions.onLongPress = longPressOf(device);
    return actions;
}

LightTile* DeviceListPageState::_tile(const DevicePtr& device)
{
    auto* tile = new LightTile;
    tile->setLook(tileLook(*device), cardActions(device));
    return tile;
}

LightCardLook DeviceListPageState::cardLook(const Device& device) const
{
    const bool online = device.online;
    LightCardLook look;
    if (online) {
        // Joining a list keeps the separator away when the type or the signal strength is missing.
        QStringList parts;
        if (const QString type = _typeName(device.type); !type.isEmpty())
            parts << type;
        if (device.rssi)
            parts << QString::number(*device.rssi) + QStringLiteral(" dBm");
        look.sub = parts.join(QStringLiteral(" · "));
    } else {
        look.sub = device.host;
    }
    if (!online) {
        look.status = lumavex::tr(m_page, QStringLiteral("offline"));
    } else if (device.on.value_or(false) && device.level) {
        // A light at 80 percent with a white of 370 mireds reads "80% · 2700 K".
        look.status = QString::number(scales::levelPercent(*device.level)) + QLatin1Char('%');
        if (const auto detail = _detail(device))
            look.status += QStringLiteral(" · ") + *detail;
    } else {
        look.status = lumavex::tr(m_page, QStringLiteral("lightOff"));
    }
    static const QStringList sweeping = {"rainbow", "jump", "custom"};
    // Only these three effects draw the card as a rainbow; with other effects it keeps the single
    // colour from _lightColor.
    look.rainbow = device.fx && sweeping.contains(*device.fx);
    look.color = _lightColor(device);
    look.on = online ? device.on : std::nullopt;
    look.title = deviceTitle(m_page, device);
    look.taps = online;
    look.toggles = online;
    look.holds = online || device.manual;
    return look;
}

LightCard* DeviceListPageState::_card(const DevicePtr& device)
{
    auto* card = new LightCard;
    card->setLook(cardLook(*device), cardActions(device));
    return card;
}

// Builds a card from ready values instead of a Device, so lights without a LAN controller can use
// the same card.
LightCard* DeviceListPageState::_lightCard(const QColor& color, const QString& sub, std::optional<bool> on,
                                           std::function<void()> onTap, std::function<void(bool)> onToggle,
                                           const QString& status, const QString& title, LightCardOptions options)
{
    LightCardLook look;
    look.color = color;
    look.sub = sub;
    look.on = on;
    look.status = status;
    look.title = title;
    look.rainbow = options.rainbow;
    // The flags come from which callbacks were given, so a card never offers an action it lacks.
    // They must be read before the callbacks are moved into the card below.
    look.taps = bool(onTap);
    look.toggles = bool(onToggle);
    look.holds = bool(options.onLongPress);
    auto* card = new LightCard;
    card->setLook(look, {std::move(onTap), std::move(onToggle), std::move(options.onLongPress)});
    return card;
}

CardGrid* DeviceListPageState::_gridOf(std::vector<QWidget*> views)
{
    auto* grid = new CardGrid(std::move(views));
    // The object name is what findChild and style sheet selectors can address the grid by.
    grid->setObjectName(QStringLiteral("grid"));
    return grid;
}

// ------------------------------------------------------------ switch

QCoro::Task<> DeviceListPageState::_toggle(DevicePtr device, bool on)
{
    const ui::ScreenGuard alive(this);
    // The new state is shown before the controller has answered, so the switch does not lag behind
    // the finger. If no answer comes, the refresh below fetches the real state.
    m_lights->_patch(device, {{QStringLiteral("on"), on}});
    auto setting = Api::setOn(device, on);
    const bool answered = co_await std::move(setting);
    if (!alive)
        co_return;
    if (!answered) {
        // The list may hold a newer object for this host after the wait, so that one is refreshed.
        // If the host has left the list, value gives null and the device passed in is used.
        DevicePtr controller = m_lights->_devices.value(device->host);
        auto refreshing = Api::refresh(controller ? controller : device);
        co_await std::move(refreshing);
        if (!alive)
            co_return;
    }
    // Reached with or without an answer, but not once the page is gone.
    redraw();
}

} // namespace lumavex
