// The home screen's state: start-up, timers, discovery and the refresh cycle.
//
// Every call whose arguments are not trivial is made before its co_await, not
// inside the co_await expression: GCC 12 can destroy such an argument twice
// there (a callback holding a QPointer then releases it once too often).

#include "app/home/home_screen.h"

#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/core/lan_scan.h"
#include "app/platform/dnssd.h"
#include "app/platform/settings_store.h"
#include "app/ui/screen_guard.h"

#include <QTimer>

#include <exception>

namespace lumavex {

namespace {

// Waits until every task has ended; they already run side by side.
QCoro::Task<> allOf(std::vector<QCoro::Task<>> tasks)
{
    for (auto& task : tasks)
        co_await std::move(task);
}

QString errorText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// ----- page -----

DeviceListPage::DeviceListPage(HomeServices services, QWidget* parent)
    : ui::Page(parent),
      m_state(new DeviceListPageState(this, std::move(services)))
{
    m_state->initState();
    m_state->build();
}

DeviceListPage::~DeviceListPage() = default;

void DeviceListPage::onDispose()
{
    m_state->dispose();
}

// ----- state -----

DeviceListPageState::DeviceListPageState(DeviceListPage* page, HomeServices services)
    : QObject(page),
      m_page(page),
      m_services(services.withDefaults())
{
    _pl = m_services.places;
    setUpView();
}

DeviceListPageState::~DeviceListPageState() = default;

bool DeviceListPageState::shown() const
{
    return ui::ScreenGuard(const_cast<DeviceListPageState*>(this)).shown();
}

void DeviceListPageState::redraw()
{
    if (!shown() || m_buildQueued)
        return;
    m_buildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_buildQueued = false;
        if (shown())
            build();
    });
}

DevicePtr DeviceListPageState::newController(const QString& host, bool manual) const
{
    auto device = std::make_shared<Device>(host, 0);
    device->manual = manual;
    return device;
}

void DeviceListPageState::initState()
{
    const QPointer<DeviceListPageState> self(this);
    KnownLights::all = [self] { return self ? self->_all() : std::vector<DevicePtr>(); };
    loadCloudThenRefresh();
    _loadManual();
    _startDiscovery();
    _listen();
    _checkUpdate();
    _updateTimer = m_services.clock->every(kUpdateEvery, [self] {
        if (self && self->shown())
            self->_checkUpdate();
    });
    _refreshTimer = m_services.clock->every(kRefreshEvery, [self] {
        if (self && self->shown())
            self->refreshTick();
    });
}

void DeviceListPageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    _refreshTimer.reset();
    _updateTimer.reset();
    m_delays.clear();
    if (_listener) {
        _listener->close();
        _listener.reset();
    }
    // Dropping a browse stops it without waiting.
    _ownDiscovery.reset();
    _espDiscovery.reset();
}

QCoro::Task<> DeviceListPageState::loadCloudThenRefresh()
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

QCoro::Task<> DeviceListPageState::_loadManual()
{
    const ui::ScreenGuard alive(this);
    SettingsStore& settings = *m_services.settings;
    _grid = settings.getBool(QStringLiteral("grid_view")).value_or(true);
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

QCoro::Task<> DeviceListPageState::_askSeen(QStringList hosts)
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

QCoro::Task<> DeviceListPageState::probeSeen(QString host)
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

QCoro::Task<> DeviceListPageState::_saveManual()
{
    QStringList hosts;
    for (const auto& [host, device] : _devices) {
        if (device->manual)
            hosts << host;
    }
    m_services.settings->setStringList(QStringLiteral("manual_hosts"), hosts);
    co_return;
}

QCoro::Task<> DeviceListPageState::_startDiscovery()
{
    const ui::ScreenGuard alive(this);
    const QPointer<DeviceListPageState> self(this);
    // Kept here: the caller's copy may go while this waits.
    const auto browse = m_services.browse;

    if (_ownDiscovery) {
        std::unique_ptr<DnssdBrowse> old = std::move(_ownDiscovery);
        try {
            co_await old->stop();
        } catch (const std::exception&) {
        }
        if (!alive)
            co_return;
    }
    setState([&] { _searching = true; });

    try {
        auto starting = browse(QString::fromLatin1(kOwnService));
        std::unique_ptr<DnssdBrowse> own = co_await std::move(starting);
        if (!alive)
            co_return; // dropping it stops it
        if (own) {
            own->addListener([self](const DnssdService& service, DnssdStatus status) {
                if (self)
                    self->onOwnService(service, status);
            });
            _ownDiscovery = std::move(own);
        }
    } catch (const std::exception&) {
        // No DNS-SD here: the multicast searches and the listener still find controllers.
    }
    if (!alive)
        co_return;

    _askLan(true);

    try {
        if (_espDiscovery) {
            std::unique_ptr<DnssdBrowse> old = std::move(_espDiscovery);
            co_await old->stop();
            if (!alive)
                co_return;
        }
        auto starting = browse(QString::fromLatin1(kEspService));
        std::unique_ptr<DnssdBrowse> esp = co_await std::move(starting);
        if (!alive)
            co_return;
        if (esp) {
            esp->addListener([self](const DnssdService& service, DnssdStatus status) {
                if (self)
                    self->onEspService(service, status);
            });
            _espDiscovery = std::move(esp);
        }
    } catch (const std::exception&) {
    }
    if (!alive)
        co_return;

    searchingWindow();
}

void DeviceListPageState::searchingWindow()
{
    // Timers that have fired are dropped when the next window opens; the rest
    // go with dispose.
    struct Delay : ClockTimer {
        std::shared_ptr<bool> fired = std::make_shared<bool>(false);
        std::unique_ptr<ClockTimer> timer;
    };
    std::erase_if(m_delays, [](const std::unique_ptr<ClockTimer>& t) { return *static_cast<Delay&>(*t).fired; });
    auto delay = std::make_unique<Delay>();
    const QPointer<DeviceListPageState> self(this);
    delay->timer = m_services.clock->after(kSearchingFor, [self, fired = delay->fired] {
        *fired = true;
        if (self && self->shown())
            self->setState([&] { self->_searching = false; });
    });
    m_delays.push_back(std::move(delay));
}

void DeviceListPageState::onOwnService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !shown())
        return;
    const auto address = service.ipv4();
    if (!address)
        return;
    const QString key = address->toString();
    DevicePtr entry = _devices.value(key);
    if (!entry) {
        entry = newController(key);
        _devices.insert(key, entry);
    }
    if (!entry->hostname || entry->hostname->isEmpty())
        entry->hostname = service.name;
    refreshFound(entry);
}

QCoro::Task<> DeviceListPageState::refreshFound(DevicePtr device)
{
    const ui::ScreenGuard alive(this);
    auto refreshing = Api::refresh(device);
    co_await std::move(refreshing);
    if (!alive)
        co_return;
    _dropMoved(device);
    redraw();
}

void DeviceListPageState::onEspService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !shown())
        return;
    const auto address = service.ipv4();
    if (!address)
        return;
    const QString key = address->toString();
    EspHomeDevicePtr entry = _esp.value(key);
    if (!entry) {
        entry = std::make_shared<EspHomeDevice>(key, service.name.isEmpty() ? key : service.name);
        _esp.insert(key, entry);
    }
    refreshEsp(entry);
}

QCoro::Task<> DeviceListPageState::refreshEsp(EspHomeDevicePtr device)
{
    const ui::ScreenGuard alive(this);
    auto refreshing = EspHomeDevice::refresh(device);
    co_await std::move(refreshing);
    if (!alive)
        co_return;
    redraw();
}

QCoro::Task<> DeviceListPageState::_askLan(bool all)
{
    // One search at a time; a request made meanwhile is dropped.
    if (_lanBusy)
        co_return;
    _lanBusy = true;
    const QPointer<DeviceListPageState> self(this);
    const auto find = m_services.find;
    const HomeServices::Found onFound = [self, all](const QString& host) {
        if (self)
            self->_heard(host, all);
    };
    try {
        QCoro::Task<> search = find(onFound);
        co_await std::move(search);
    } catch (const std::exception&) {
        // Not shown; the next search comes with the next fourth tick or pull.
    }
    if (self)
        self->_lanBusy = false;
}

void DeviceListPageState::_heard(const QString& host, bool all)
{
    if (!shown())
        return;
    DevicePtr entry = _devices.value(host);
    // A known controller that answers is left to the refresh cycle.
    if (!all && entry && entry->online)
        return;
    if (!entry) {
        entry = newController(host);
        _devices.insert(host, entry);
    }
    refreshHeard(entry);
}

QCoro::Task<> DeviceListPageState::refreshHeard(DevicePtr device)
{
    const ui::ScreenGuard alive(this);
    auto refreshing = Api::refresh(device);
    co_await std::move(refreshing);
    if (!alive)
        co_return;
    _dropMoved(device);
    redraw();
    _rememberSeen();
}

void DeviceListPageState::_dropMoved(DevicePtr device)
{
    if (!device || !device->online || !device->id)
        return;
    QStringList stale;
    for (const auto& [host, other] : _devices) {
        if (host != device->host && other->id == device->id)
            stale << host;
    }
    if (stale.isEmpty())
        return;
    for (const QString& host : stale) {
        if (const DevicePtr old = _devices.value(host); old && old->manual)
            device->manual = true;
        _devices.remove(host);
    }
    // manual_hosts follows the controller to its new address.
    if (device->manual)
        _saveManual();
}

QCoro::Task<> DeviceListPageState::_rememberSeen()
{
    if (!_seen)
        co_return;
    QStringList online;
    for (const auto& [host, device] : _devices) {
        if (device->online)
            online << host;
    }
    const QStringList result = rememberedHosts(*_seen, online);
    if (result != *_seen) {
        _seen = result;
        m_services.settings->setStringList(QStringLiteral("seen_hosts"), result);
    }
}

QCoro::Task<> DeviceListPageState::_listen()
{
    if (_listener)
        co_return;
    const ui::ScreenGuard alive(this);
    const QPointer<DeviceListPageState> self(this);
    const auto listen = m_services.listen;
    std::unique_ptr<MdnsListener> listener;
    const HomeServices::Found onHeard = [self](const QString& host) {
        if (self)
            self->_heard(host);
    };
    try {
        auto starting = listen(onHeard);
        listener = co_await std::move(starting);
    } catch (const std::exception&) {
    }
    if (!alive) {
        // The screen went while the listener started.
        if (listener)
            listener->close();
        co_return;
    }
    _listener = std::move(listener);
    MdnsListener::setCurrent(_listener.get());
}

QCoro::Task<> DeviceListPageState::_checkUpdate()
{
    const ui::ScreenGuard alive(this);
    const auto updates = m_services.updates;
    std::optional<AppUpdateOffer> offer;
    try {
        offer = co_await updates->forBanner();
    } catch (const std::exception&) {
    }
    if (!alive)
        co_return;
    const auto versionOf = [](const std::optional<AppUpdateOffer>& u) {
        return u ? std::optional<QString>(u->version) : std::nullopt;
    };
    if (versionOf(offer) != versionOf(_update))
        setState([&] { _update = offer; });
}

void DeviceListPageState::refreshTick()
{
    // A tick never waits for the cycle of the tick before.
    _refreshAll();
    ++_ticks;
    if (_ticks == 1 || _ticks % kLanEveryTicks == 0)
        _askLan(false);
}

QCoro::Task<> DeviceListPageState::_refreshAll()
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
        _wled = wled;
        std::vector<QCoro::Task<>> work;
        for (const WledLightPtr& light : wled)
            work.push_back(WledLight::refresh(light));
        auto working = allOf(std::move(work));
        co_await std::move(working);
        if (!alive)
            co_return;
    }

    if (!cloud->signedIn()) {
        _cloudLights.clear();
    } else {
        std::optional<std::vector<CloudLight>> lights;
        try {
            lights = CloudLight::expand(co_await cloud->lights());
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

void DeviceListPageState::_syncNames()
{
    if (_syncingNames || !m_services.cloud->signedIn())
        return;
    QMap<QString, QString> names;
    for (const DevicePtr& device : _devices.values()) {
        if (device->online && device->id && device->customName)
            names.insert(*device->id, *device->customName);
    }
    if (names.isEmpty())
        return;
    _syncingNames = true;
    pushNames(std::move(names));
}

QCoro::Task<> DeviceListPageState::pushNames(QMap<QString, QString> names)
{
    const QPointer<DeviceListPageState> self(this);
    const std::shared_ptr<HomePlaces> places = _pl;
    std::exception_ptr failure;
    try {
        auto pushing = places->syncNames(std::move(names));
        co_await std::move(pushing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tried again with the next cycle.
    if (failure)
        places->note(QStringLiteral("names: ") + errorText(failure));
    if (self)
        self->_syncingNames = false;
}

QCoro::Task<> DeviceListPageState::_onPull()
{
    const ui::ScreenGuard alive(this);
    co_await _startDiscovery();
    if (!alive)
        co_return;
    co_await _refreshAll();
}

QCoro::Task<> DeviceListPageState::_loadPlaces()
{
    const ui::ScreenGuard alive(this);
    const std::shared_ptr<HomePlaces> places = _pl;
    try {
        co_await places->load();
    } catch (const std::exception&) {
    }
    if (alive)
        _placesLoaded = true;
}

void DeviceListPageState::_learnPlace()
{
    _pl->learnPlace();
}

std::vector<DevicePtr> DeviceListPageState::_lightsOf(const DevicePtr& controller)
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

std::vector<DevicePtr> DeviceListPageState::_all()
{
    std::vector<DevicePtr> out;
    for (const DevicePtr& controller : _devices.values()) {
        for (DevicePtr& light : _lightsOf(controller))
            out.push_back(std::move(light));
    }
    return out;
}

QCoro::Task<bool> DeviceListPageState::_addManual(QString host)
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
    co_return entry->online;
}

} // namespace lumavex
