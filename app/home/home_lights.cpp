// The home screen's lights: the start, the stored hosts, the refresh cycle
// and the lights that the screen lists.
//
// Every call whose arguments are not trivial is made before its co_await, not
// inside the co_await expression: GCC 12 can destroy such an argument twice
// there (a callback holding a QPointer then releases it once too often).

#include "app/home/home_lights.h"

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/lan_scan.h"
#include "app/core/places.h"
#include "app/platform/dnssd.h"
#include "app/platform/settings_store.h"

#include <exception>

namespace lumavex {

namespace {

// Waits until every task has ended; they already run side by side.
QCoro::Task<> allOf(std::vector<QCoro::Task<>> tasks)
{
    for (auto& task : tasks)
        co_await std::move(task);
}

} // namespace

HomeLights::HomeLights(HomeServices services, QObject* parent) : QObject(parent), m_services(services.withDefaults())
{
    _pl = m_services.places;
}

HomeLights::~HomeLights() = default;

bool HomeLights::live() const
{
    return ui::ScreenGuard(const_cast<HomeLights*>(this)).shown();
}

void HomeLights::redraw()
{
    if (live())
        emit changed();
}

DevicePtr HomeLights::newController(const QString& host, bool manual) const
{
    auto device = std::make_shared<Device>(host, 0);
    device->manual = manual;
    return device;
}

void HomeLights::start()
{
    const QPointer<HomeLights> self(this);
    KnownLights::all = [self] { return self ? self->_all() : std::vector<DevicePtr>(); };
    if (!m_services.afterFirstFrame) {
        startWork();
        return;
    }
    // The first frame shows the searching view; the work that fills it
    // starts once that frame is on the screen.
    _searching = true;
    m_services.afterFirstFrame([self] {
        if (self && self->live())
            self->startWork();
    });
}

void HomeLights::startWork()
{
    const QPointer<HomeLights> self(this);
    loadCloudThenRefresh();
    _loadManual();
    _startDiscovery();
    _listen();
    _refreshTimer = m_services.clock->every(kRefreshEvery, [self] {
        if (self && self->live())
            self->refreshTick();
    });
}

void HomeLights::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    _refreshTimer.reset();
    m_delays.clear();
    if (_listener) {
        _listener->close();
        _listener.reset();
    }
    // Dropping a browse stops it without waiting.
    _ownDiscovery.reset();
    _espDiscovery.reset();
}

QCoro::Task<> HomeLights::loadCloudThenRefresh()
{
    const ui::ScreenGuard alive(this);
    Cloud& cloud = *m_services.cloud;
    try {
        co_await cloud.load();
    } catch (const std::exception&) {
        // A sign-in that cannot be read is no sign-in.
    }
    if (!alive)
        co_return;
    _refreshAll();
}

QCoro::Task<> HomeLights::_loadManual()
{
    const ui::ScreenGuard alive(this);
    SettingsStore& settings = *m_services.settings;
    _placeId = settings.getString(QStringLiteral("place"));
    for (const QString& host : settings.getStringList(QStringLiteral("manual_hosts")).value_or(QStringList())) {
        DevicePtr entry = _devices.value(host);
        if (!entry) {
            entry = newController(host, true);
            _devices.insert(host, entry);
        }
        entry->manual = true;
    }
    _seen = settings.getStringList(QStringLiteral("seen_hosts")).value_or(QStringList());
    _askSeen(*_seen);

    try {
        co_await m_services.cloud->load();
    } catch (const std::exception&) {
    }
    if (!alive)
        co_return;
    co_await _loadPlaces();
    if (!alive)
        co_return;
    redraw();
    co_await _refreshAll();
}

QCoro::Task<> HomeLights::_askSeen(QStringList hosts)
{
    const ui::ScreenGuard alive(this);
    QStringList probe;
    for (const QString& host : hosts) {
        // The store keeps at most this many; a longer list (edited by hand)
        // must not set off a flood of probes.
        if (probe.size() >= kRememberedHostsMax)
            break;
        if (!_devices.contains(host) && !probe.contains(host))
            probe << host;
    }
    std::vector<QCoro::Task<>> probes;
    for (const QString& host : probe)
        probes.push_back(probeSeen(host));
    auto probing = allOf(std::move(probes));
    co_await std::move(probing);
    if (!alive)
        co_return;
    co_await _rememberSeen();
}

QCoro::Task<> HomeLights::probeSeen(QString host)
{
    const ui::ScreenGuard alive(this);
    DevicePtr device = newController(host);
    auto refreshing = Api::refresh(device);
    co_await std::move(refreshing);
    if (!alive || !device->online || _devices.contains(host))
        co_return;
    _devices.insert(host, device);
    _dropMoved(device);
    redraw();
}

QCoro::Task<> HomeLights::_saveManual()
{
    QStringList hosts;
    for (const auto& [host, device] : _devices) {
        if (device->manual)
            hosts << host;
    }
    m_services.settings->setStringList(QStringLiteral("manual_hosts"), hosts);
    co_return;
}

void HomeLights::refreshTick()
{
    // A tick never waits for the cycle of the tick before.
    _refreshAll();
    ++_ticks;
    if (_ticks == 1 || _ticks % kLanEveryTicks == 0)
        _askLan(false);
}

QCoro::Task<> HomeLights::_refreshAll()
{
    const ui::ScreenGuard alive(this);
    Cloud* cloud = m_services.cloud;
    {
        std::vector<QCoro::Task<>> work;
        for (const DevicePtr& device : _devices.values())
            work.push_back(Api::refresh(device));
        for (const EspHomeDevicePtr& node : _esp.values())
            work.push_back(EspHomeDevice::refresh(node));
        auto working = allOf(std::move(work));
        co_await std::move(working);
    }
    if (!alive)
        co_return;

    DevicePtr first;
    for (const DevicePtr& device : _devices.values()) {
        if (device->online) {
            first = device;
            break;
        }
    }
    if (first) {
        auto peersAsked = Api::peers(first->host);
        auto scenesAsked = Api::homeScenes(first->host);
        std::vector<Peer> peers = co_await std::move(peersAsked);
        std::vector<HomeScene> scenes = co_await std::move(scenesAsked);
        if (!alive)
            co_return;
        _peers = std::move(peers);
        _homeScenes = std::move(scenes);
        std::vector<WledLightPtr> wled;
        for (const Peer& peer : _peers) {
            if (peer.kind != QLatin1String("wled") || _devices.contains(peer.ip))
                continue;
            auto light = std::make_shared<WledLight>();
            light->name = peer.name;
            light->ip = peer.ip;
            wled.push_back(std::move(light));
        }
        // Read first, shown after: a redraw meanwhile keeps the list it has
        // instead of drawing every peer offline.
        std::vector<QCoro::Task<>> work;
        for (const WledLightPtr& light : wled)
            work.push_back(WledLight::refresh(light));
        auto working = allOf(std::move(work));
        co_await std::move(working);
        if (!alive)
            co_return;
        _wled = std::move(wled);
    }

    if (!cloud->signedIn()) {
        _cloudLights.clear();
    } else {
        std::optional<std::vector<CloudLight>> lights;
        try {
            lights = CloudLight::expand(co_await cloud->lightsToDraw());
        } catch (const std::exception&) {
        }
        if (!alive)
            co_return;
        if (lights)
            _cloudLights = std::move(*lights);
        else if (!cloud->signedIn())
            _cloudLights.clear(); // the failure ended the sign-in
    }

    co_await _loadPlaces();
    if (!alive)
        co_return;
    _learnPlace();
    _syncNames();
    co_await _rememberSeen();
    if (!alive)
        co_return;
    redraw();
}

void HomeLights::_syncNames()
{
    if (_syncingNames || !m_services.cloud->signedIn())
        return;
    QHash<QString, QString> names;
    for (const DevicePtr& device : _devices.values()) {
        if (device->online && device->id && device->customName)
            names.insert(*device->id, *device->customName);
    }
    if (names.isEmpty())
        return;
    _syncingNames = true;
    pushNames(std::move(names));
}

QCoro::Task<> HomeLights::pushNames(QHash<QString, QString> names)
{
    const QPointer<HomeLights> self(this);
    const std::shared_ptr<Places> places = _pl;
    std::exception_ptr failure;
    try {
        auto pushing = places->syncNames(std::move(names));
        co_await std::move(pushing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tried again with the next cycle.
    if (failure)
        Places::note(QStringLiteral("names: ") + failureText(failure));
    if (self)
        self->_syncingNames = false;
}

QCoro::Task<> HomeLights::_onPull()
{
    const ui::ScreenGuard alive(this);
    co_await _startDiscovery();
    if (!alive)
        co_return;
    co_await _refreshAll();
}

std::vector<DevicePtr> HomeLights::_lightsOf(const DevicePtr& controller)
{
    std::vector<DevicePtr> out{controller};
    // However many lights a record claims, no more than a refresh would take.
    const int count = std::min(controller->count, Api::kMaxLights);
    for (int n = 1; n < count; ++n) {
        const QString key = controller->host + QLatin1Char('#') + QString::number(n);
        DevicePtr sub = _subs.value(key);
        if (!sub) {
            sub = std::make_shared<Device>(controller->host, n);
            _subs.insert(key, sub);
        }
        sub->follow(*controller);
        out.push_back(std::move(sub));
    }
    return out;
}

std::vector<DevicePtr> HomeLights::_all()
{
    std::vector<DevicePtr> out;
    for (const DevicePtr& controller : _devices.values()) {
        for (DevicePtr& light : _lightsOf(controller))
            out.push_back(std::move(light));
    }
    return out;
}

QCoro::Task<bool> HomeLights::_addManual(QString host)
{
    const ui::ScreenGuard alive(this);
    DevicePtr entry = _devices.value(host);
    if (!entry) {
        entry = newController(host, true);
        _devices.insert(host, entry);
    }
    entry->manual = true;
    // The host is stored even when the screen closes during the refresh:
    // what to store and where are taken now, while the screen is there.
    QStringList hosts;
    for (const auto& [key, device] : _devices) {
        if (device->manual)
            hosts << key;
    }
    SettingsStore* settings = m_services.settings;
    auto refreshing = Api::refresh(entry);
    co_await std::move(refreshing);
    if (!alive) {
        settings->setStringList(QStringLiteral("manual_hosts"), hosts);
        co_return entry->online;
    }
    co_await _saveManual();
    redraw();
    co_return entry->online;
}

QCoro::Task<> HomeLights::_remove(DevicePtr device)
{
    if (!device)
        co_return;
    // Nothing goes to the controller: it only leaves this list.
    setState([&] { _devices.remove(device->host); });
    co_await _saveManual();
}

void HomeLights::_patch(const DevicePtr& device, const QVariantMap& changes)
{
    const QVariant on = changes.value(QStringLiteral("on"));
    const QVariant level = changes.value(QStringLiteral("level"));
    if (on.typeId() == QMetaType::Bool)
        device->on = on.toBool();
    if (level.typeId() == QMetaType::Int)
        device->level = level.toInt();
    // The controller's entry for this light carries the change too, so that
    // the next follow keeps it instead of the state read before it.
    const DevicePtr controller = device->light > 0 ? _devices.value(device->host) : DevicePtr();
    if (controller && device->light < int(controller->lights.size())) {
        Json entry = controller->lights[std::size_t(device->light)];
        // Only an entry that is an object can take the change.
        if (entry.is_object()) {
            if (on.typeId() == QMetaType::Bool)
                entry["on"] = on.toBool();
            if (level.typeId() == QMetaType::Int)
                entry["level"] = level.toInt();
            controller->lights[std::size_t(device->light)] = std::move(entry);
        }
    }
    redraw();
}

} // namespace lumavex
