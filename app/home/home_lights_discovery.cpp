// The home screen's discovery: the DNS-SD browses, the own multicast search,
// the mDNS listener, the hosts they report and the remembered hosts.
//
// Every call whose arguments are not trivial is made before its co_await, not
// inside the co_await expression (see home_lights.cpp).

#include "app/home/home_lights.h"

#include "app/core/api.h"
#include "app/core/lan_scan.h"
#include "app/platform/dnssd.h"
#include "app/platform/settings_store.h"

#include <exception>

namespace lumavex {

QCoro::Task<> HomeLights::_startDiscovery()
{
    const ui::ScreenGuard alive(this);
    const QPointer<HomeLights> self(this);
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

void HomeLights::searchingWindow()
{
    // Timers that have fired are dropped when the next window opens; the rest
    // go with dispose.
    struct Delay : ClockTimer {
        std::shared_ptr<bool> fired = std::make_shared<bool>(false);
        std::unique_ptr<ClockTimer> timer;
    };
    std::erase_if(m_delays, [](const std::unique_ptr<ClockTimer>& t) { return *static_cast<Delay&>(*t).fired; });
    auto delay = std::make_unique<Delay>();
    const QPointer<HomeLights> self(this);
    delay->timer = m_services.clock->after(kSearchingFor, [self, fired = delay->fired] {
        *fired = true;
        if (self && self->live())
            self->setState([&] { self->_searching = false; });
    });
    m_delays.push_back(std::move(delay));
}

void HomeLights::onOwnService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !live())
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

QCoro::Task<> HomeLights::refreshFound(DevicePtr device)
{
    const ui::ScreenGuard alive(this);
    auto refreshing = Api::refresh(device);
    co_await std::move(refreshing);
    if (!alive)
        co_return;
    _dropMoved(device);
    redraw();
}

void HomeLights::onEspService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !live())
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

QCoro::Task<> HomeLights::refreshEsp(EspHomeDevicePtr device)
{
    const ui::ScreenGuard alive(this);
    auto refreshing = EspHomeDevice::refresh(device);
    co_await std::move(refreshing);
    if (!alive)
        co_return;
    redraw();
}

QCoro::Task<> HomeLights::_askLan(bool all)
{
    // One search at a time; a request made meanwhile is dropped.
    if (_lanBusy)
        co_return;
    _lanBusy = true;
    const QPointer<HomeLights> self(this);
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

void HomeLights::_heard(const QString& host, bool all)
{
    if (!live())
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

QCoro::Task<> HomeLights::refreshHeard(DevicePtr device)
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

void HomeLights::_dropMoved(DevicePtr device)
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

QCoro::Task<> HomeLights::_rememberSeen()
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

QCoro::Task<> HomeLights::_listen()
{
    if (_listener)
        co_return;
    const ui::ScreenGuard alive(this);
    const QPointer<HomeLights> self(this);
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
} // namespace lumavex
