// The home bar over the room sections: all lights of the shown place on or
// off at once and, at the place the user is at, the whole-home scenes the
// first online controller stores, each applied with one tap.

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/snack_bar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace lumavex {

namespace {

// What the bar shows; equal facts draw the same bar.
struct HomeBarFacts {
    // Stays false when fewer than two lights would be switched; key() and _homeBar then stop at it
    // and read none of the other fields.
    bool shown = false;
    // allOn and allOff are both false when the known lights are mixed or when no state is known,
    // and then neither button is highlighted.
    bool allOn = false;
    bool allOff = false;
    // Kept apart from sceneNames: true with no names draws the heading and a hint, while false
    // leaves the whole scene part out.
    bool scenes = false;
    QStringList sceneNames;

    // Turns the facts into one string that showHomeBar passes to remade. With everything on and
    // the scenes Evening and Night the key is "101|Evening", a unit separator, then "Night". A new
    // fact that changes the drawing has to go in here too, or the bar would not follow it.
    QString key() const
    {
        // An empty key stands for no bar. The key of a shown bar has at least the three digits and
        // the stroke, so the two cannot be confused.
        if (!shown)
            return {};
        return QStringLiteral("%1%2%3|").arg(int(allOn)).arg(int(allOff)).arg(int(scenes))
            + sceneNames.join(QChar(0x1F));
    }
};

// `cloudOn`: a cloud light's on state, when it is known.
HomeBarFacts homeBarFacts(HomeLights& lights, qsizetype targets, const std::vector<DevicePtr>& lan,
                          const std::vector<CloudLight>& cloud,
                          const std::function<std::optional<bool>(const CloudLight&)>& cloudOn)
{
    HomeBarFacts facts;
    const bool here = lights._atShown();
    // Targets are on the local network and count only at the shown place. With five targets and
    // one cloud light the sum is 6 at that place and the bar shows; for a place elsewhere it is 1
    // and the bar stays away.
    facts.shown = (here ? targets : 0) + qsizetype(cloud.size()) >= 2;
    if (!facts.shown)
        return facts;
    // Collects one entry for each light whose state is known. Lights that are offline or have no
    // state yet are left out, so they cannot keep a button from being highlighted.
    std::vector<bool> known;
    for (const DevicePtr& d : lan) {
        if (d->online && d->on)
            known.push_back(*d->on);
    }
    // These lights come from HomeLights itself and not from an argument the caller has chosen, so
    // the test for the place is made here.
    if (here) {
        for (const WledLightPtr& w : lights._wled) {
            if (w->on)
                known.push_back(*w->on);
        }
    }
    for (const CloudLight& light : cloud) {
        if (!light.online)
            continue;
        if (const std::optional<bool> on = cloudOn(light))
            known.push_back(*on);
    }
    // std::all_of is true for an empty range, so without the first test both buttons would be
    // highlighted while nothing is known. The states on, on, off give false for both values.
    const auto all = [&known](bool v) {
        return !known.empty() && std::all_of(known.begin(), known.end(), [v](bool k) { return k == v; });
    };
    facts.allOn = all(true);
    facts.allOff = all(false);
    facts.scenes = here;
    if (here) {
        for (const HomeScene& scene : lights._homeScenes)
            facts.sceneNames << scene.name;
    }
    return facts;
}

// The host comes by value because it has to live in the coroutine's frame; a reference could end
// while the request is under way. True means that a state came back, and a missing one counts as
// not switched.
QCoro::Task<bool> homeBarSet(QString host, bool on, int light)
{
    auto setting = Api::set(std::move(host), on ? QStringLiteral("on=1") : QStringLiteral("on=0"), light);
    const std::optional<LightState> state = co_await std::move(setting);
    co_return state.has_value();
}

// A failed command counts as not switched; nothing is thrown on.
QCoro::Task<bool> homeBarCloud(Cloud* cloud, CloudLight light, bool on)
{
    Json command = Json::object();
    command["on"] = on ? 1 : 0;
    // Caught here because homeBarSucceeded awaits the tasks without a try of its own: an exception
    // from one light would end the count and the code after it.
    try {
        auto sending = cloud->commandTo(std::move(light), std::move(command));
        co_await std::move(sending);
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

// Waits for every request, which already run side by side; how many said yes.
QCoro::Task<int> homeBarSucceeded(std::vector<QCoro::Task<bool>> requests)
{
    int n = 0;
    // Awaiting in list order costs no extra time, since a QCoro task starts when it is called and
    // not when it is awaited. Answers of yes, no, yes give 2.
    for (auto& request : requests) {
        if (co_await std::move(request))
            ++n;
    }
    co_return n;
}

} // namespace

// Maps the address of each light that can be commanded on this network to its name. _allOnOff uses
// the addresses, _applyScene looks up both, and the size decides whether the bar is worth showing.
OrderedMap<QString> DeviceListPageState::_targets() const
{
    OrderedMap<QString> out;
    for (const auto& [host, d] : m_lights->_devices) {
        if (!d->online)
            continue;
        // The name falls back from the custom name to the host name and then to the address. An
        // empty text counts as absent, so a target from the devices has an empty name only if its
        // address is empty.
        QString name = d->customName.value_or(QString());
        if (name.isEmpty())
            name = d->hostname.value_or(QString());
        if (name.isEmpty())
            name = host;
        out.insert(host, name);
    }
    // Peers come second and only fill gaps, so a device keeps its own name over the one a peer
    // entry gives it. A device skipped above as offline can still enter here when a peer has its
    // address.
    for (const Peer& peer : m_lights->_peers) {
        if (!peer.ip.isEmpty() && !out.contains(peer.ip))
            out.insert(peer.ip, peer.name);
    }
    return out;
}

// The key serves twice, as the translation key of the text and as the object name, so changing it
// changes both.
ui::Button* DeviceListPageState::_homeButton(const QString& mark, const QString& key, bool highlighted,
                                             std::function<void()> action)
{
    const QString text = lumavex::tr(m_page, key);
    auto* button = new ui::Button(mark, text, highlighted ? ui::Button::Kind::Filled : ui::Button::Kind::Outlined);
    button->setObjectName(key);
    button->setAccessibleName(text);
    button->setProperty("highlighted", highlighted);
    // The two share the row equally.
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    connect(button, &ui::Button::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

std::function<std::optional<bool>(const CloudLight&)> DeviceListPageState::homeBarCloudOn() const
{
    return [this](const CloudLight& light) { return cloudFacts(light).device.on; };
}

// Gives back a widget without a parent, or null when there is nothing to show; showHomeBar puts it
// into the column, whose layout then takes it over.
QWidget* DeviceListPageState::_homeBar(const std::vector<DevicePtr>& lan, const std::vector<CloudLight>& cloud)
{
    const HomeBarFacts facts = homeBarFacts(*m_lights, _targets().size(), lan, cloud, homeBarCloudOn());
    if (!facts.shown)
        return nullptr;
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("homeBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::pagePadding, 0);
    row->setSpacing(ui::metrics::gapMedium);
    // The pointer turns null when the page state is destroyed, which the taps below test before
    // they use it.
    const QPointer<DeviceListPageState> self(this);
    row->addWidget(_homeButton(QStringLiteral("lightbulb"), QStringLiteral("allOn"), facts.allOn,
                               [self] {
                                   if (self)
                                       self->_allOnOff(true);
                               }),
                   1);
    row->addWidget(_homeButton(QStringLiteral("lightbulb_outline"), QStringLiteral("allOff"), facts.allOff,
                               [self] {
                                   if (self)
                                       self->_allOnOff(false);
                               }),
                   1);
    column->addLayout(row);

    if (facts.scenes) {
        auto* heading = new ui::SectionLabel(lumavex::tr(m_page, QStringLiteral("homeScenes")));
        heading->setObjectName(QStringLiteral("homeScenes"));
        heading->setContentsMargins(ui::metrics::pagePadding, 0, ui::metrics::pagePadding, 0);
        column->addWidget(heading);
        if (facts.sceneNames.isEmpty()) {
            auto* hint = new ui::Label(lumavex::tr(m_page, QStringLiteral("hsHint")), ui::TextStyle::bodyMedium,
                                       ui::Role::onSurfaceVariant);
            hint->setObjectName(QStringLiteral("hsHint"));
            hint->setWordWrap(true);
            hint->setContentsMargins(ui::metrics::pagePadding, 0, ui::metrics::pagePadding, 0);
            column->addWidget(hint);
        } else {
            auto* chips = new QWidget;
            chips->setObjectName(QStringLiteral("sceneChips"));
            auto* flow = new ui::FlowLayout(chips);
            flow->setContentsMargins(ui::metrics::pagePadding, 0, ui::metrics::pagePadding, 0);
            for (qsizetype i = 0; i < facts.sceneNames.size(); ++i) {
                const QString name = facts.sceneNames[i];
                auto* chip = new ui::Chip(name, ui::Chip::Kind::Action);
                chip->setObjectName(QStringLiteral("sceneChip"));
                chip->setIconName(QStringLiteral("home"));
                chip->setAccessibleName(name);
                // The scene as the controller lists it when tapped.
                connect(chip, &ui::Chip::clicked, this, [self, i, name] {
                    if (!self)
                        return;
                    // Position and name must both still match. If the chip at index 2 was "Night"
                    // and the list now has two scenes, or another name at that index, the tap does
                    // nothing instead of applying a different scene.
                    const std::vector<HomeScene>& scenes = self->lights()._homeScenes;
                    if (i < qsizetype(scenes.size()) && scenes[std::size_t(i)].name == name)
                        self->_applyScene(scenes[std::size_t(i)]);
                });
                flow->addWidget(chip);
            }
            column->addWidget(chips);
        }
    }
    column->addWidget(new ui::Divider);
    return bar;
}

void DeviceListPageState::showHomeBar(const std::vector<DevicePtr>& lan, const std::vector<CloudLight>& cloud,
                                      bool lightsShown)
{
    // Worked out again by _homeBar below. No await lies between the two, so the key and the drawn
    // bar come from the same state.
    const QString key =
        lightsShown ? homeBarFacts(*m_lights, _targets().size(), lan, cloud, homeBarCloudOn()).key() : QString();
    if (!remade(m_homeBarView, m_homeBarShown, key))
        return;
    m_homeBarView = _homeBar(lan, cloud);
    // The index is looked up on each insertion, so the bar lands directly above the sections
    // whatever else stands before them.
    if (m_homeBarView)
        m_column->insertWidget(m_column->indexOf(m_sections), m_homeBarView);
}

QCoro::Task<> DeviceListPageState::_allOnOff(bool on)
{
    const ui::ScreenGuard alive(this);
    ui::haptics::mediumImpact();
    std::vector<QCoro::Task<bool>> requests;
    if (m_lights->_atShown()) {
        // One command for the whole controller or peer. The temporary map lives until the loop
        // ends, and nothing is awaited inside it.
        for (const auto& [host, name] : _targets())
            requests.push_back(Api::win(host, on ? QStringLiteral("T=1") : QStringLiteral("T=0")));
        for (const DevicePtr& controller : m_lights->_devices.values()) {
            if (!controller->online)
                continue;
            // Further lights of a controller get a request of their own, starting from index 1.
            // With a count of 1 nothing is added; with a count of 3 the lights 1 and 2 follow, so
            // that controller can add three to the number shown at the end.
            for (int light = 1; light < controller->count; ++light)
                requests.push_back(homeBarSet(controller->host, on, light));
        }
    }
    // Not tied to the shown place being here, so for a place elsewhere these are the only
    // requests.
    for (const CloudLight& light : _remoteShown()) {
        if (light.online)
            requests.push_back(homeBarCloud(m_services.cloud, light, on));
    }
    auto waiting = homeBarSucceeded(std::move(requests));
    const int switched = co_await std::move(waiting);
    // The page can be closed during any await, so the guard is asked after each one before members
    // are touched again.
    if (!alive)
        co_return;
    co_await m_lights->_refreshAll();
    if (!alive)
        co_return;
    ui::showSnackBar(
        m_page, lumavex::tr(m_page, QStringLiteral("allDone"), {{QStringLiteral("n"), QString::number(switched)}}));
}

// The scene is taken by value: the caller passes an element of the stored list, which a refresh
// may replace while this coroutine waits.
QCoro::Task<> DeviceListPageState::_applyScene(HomeScene scene)
{
    const ui::ScreenGuard alive(this);
    const OrderedMap<QString> targets = _targets();
    std::vector<QCoro::Task<bool>> requests;
    int set = 0;
    int missing = 0;
    for (const HomeSceneLight& light : scene.lights) {
        // The name decides first, and the stored address is used only when no target has that
        // name. A light that got a new address is therefore still found. If two targets share a
        // name, the first in map order is taken.
        std::optional<QString> address;
        for (const auto& [host, name] : targets) {
            if (name == light.name) {
                address = host;
                break;
            }
        }
        // An address only when it is one of the targets: a scene cannot send
        // anywhere else.
        if (!address && targets.contains(light.ip))
            address = light.ip;
        if (!address) {
            ++missing;
            continue;
        }
        ++set;
        // A light that is on with brightness 128 gets "T=1&A=128". One that is off gets "T=0"
        // alone, so its brightness is not sent.
        requests.push_back(Api::win(
            *address, light.on ? QStringLiteral("T=1&A=") + QString::number(light.bri) : QStringLiteral("T=0")));
    }
    auto waiting = homeBarSucceeded(std::move(requests));
    co_await std::move(waiting);
    if (!alive)
        co_return;
    co_await m_lights->_refreshAll();
    if (!alive)
        co_return;
    QString text = lumavex::tr(m_page, QStringLiteral("hsApplied"),
                               {{QStringLiteral("name"), scene.name}, {QStringLiteral("n"), QString::number(set)}});
    // The second part is added only when at least one light of the scene had no target.
    if (missing > 0)
        text += QStringLiteral(" · ")
            + lumavex::tr(m_page, QStringLiteral("hsMissing"), {{QStringLiteral("n"), QString::number(missing)}});
    ui::showSnackBar(m_page, text);
}

} // namespace lumavex
