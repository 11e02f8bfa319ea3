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

#include <QNetworkAddressEntry>

#include <exception>

namespace lumavex {

QCoro::Task<> HomeLights::_startDiscovery()
{
    const ui::ScreenGuard alive(this);
    setState([&] { _searching = true; });
    auto own = browseOne(&HomeLights::_ownDiscovery, QString::fromLatin1(kOwnService), &HomeLights::onOwnService);
    co_await std::move(own);
    if (!alive)
        co_return;
    _askLan(true);
    auto esp = browseOne(&HomeLights::_espDiscovery, QString::fromLatin1(kEspService), &HomeLights::onEspService);
    co_await std::move(esp);
    if (!alive)
        co_return;
    searchingWindow();
}

QCoro::Task<> HomeLights::browseOne(std::unique_ptr<DnssdBrowse> HomeLights::*slot, QString type,
                                    void (HomeLights::*onService)(const DnssdService&, DnssdStatus))
{
    const ui::ScreenGuard alive(this);
    const QPointer<HomeLights> self(this);
    // Kept here: the caller's copy may go while this waits.
    const auto browse = m_services.browse;
    if (this->*slot) {
        std::unique_ptr<DnssdBrowse> old = std::move(this->*slot);
        try {
            co_await old->stop();
        } catch (const std::exception&) {
        }
        if (!alive)
            co_return;
    }
    try {
        auto starting = browse(type);
        std::unique_ptr<DnssdBrowse> found = co_await std::move(starting);
        if (!alive)
            co_return; // dropping it stops it
        if (found) {
            found->addListener([self, onService](const DnssdService& service, DnssdStatus status) {
                if (self)
                    (self.data()->*onService)(service, status);
            });
            this->*slot = std::move(found);
        }
    } catch (const std::exception&) {
        // No DNS-SD here: the multicast searches and the listener still find controllers.
    }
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

std::optional<QString> HomeLights::hostOnLink(const DnssdService& service) const
{
    // As with the own search's answers, a responder lies on a link of this
    // machine: an address elsewhere (loopback, another network, the
    // internet) is a record someone made up, not a controller here. Where
    // the browse says which interface it found the service on, the address
    // lies on that interface's link, as the own search's answers lie on the
    // link they arrived over.
    const QMap<QString, QList<QNetworkAddressEntry>> links = m_services.links();
    QList<QNetworkAddressEntry> link;
    if (service.interfaceName.isEmpty()) {
        for (const QList<QNetworkAddressEntry>& entries : links)
            link += entries;
    } else {
        link = links.value(service.interfaceName);
    }
    for (const QHostAddress& address : service.addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && mdns::onLink(address, link))
            return address.toString();
    }
    return std::nullopt;
}

void HomeLights::onOwnService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !live())
        return;
    const std::optional<QString> host = hostOnLink(service);
    if (!host || m_probing.contains(*host))
        return;
    const QString key = *host;
    DevicePtr entry = _devices.value(key);
    if (!entry) {
        entry = addFound(key);
    }
    if (!entry->hostname || entry->hostname->isEmpty())
        entry->hostname = service.name;
    refreshFound(entry);
}

QCoro::Task<> HomeLights::refreshFound(DevicePtr device, bool rememberSeen)
{
    const ui::ScreenGuard alive(this);
    const QPointer<HomeLights> self(this);
    const QString host = device->host;
    m_probing.insert(host);
    auto refreshing = Api::refresh(device);
    co_await std::move(refreshing);
    if (alive) {
        if (device->online)
            m_unanswered.removeOne(host);
        auto moving = _dropMoved(device);
        co_await std::move(moving);
    }
    if (self)
        self->m_probing.remove(host);
    if (!alive)
        co_return;
    redraw();
    if (rememberSeen)
        _rememberSeen();
}

DevicePtr HomeLights::addFound(const QString& host)
{
    DevicePtr entry = newController(host);
    _devices.insert(host, entry);
    m_unanswered.removeOne(host);
    m_unanswered.append(host);
    // Every announcement may name a new host: those that never answered are
    // kept up to a bound, the oldest forgotten first. Manual hosts, and
    // hosts that have answered, are not among them.
    while (m_unanswered.size() > kMaxUnanswered) {
        const QString oldest = m_unanswered.takeFirst();
        const DevicePtr old = _devices.value(oldest);
        if (old && !old->manual && !old->online)
            _devices.remove(oldest);
    }
    return entry;
}

void HomeLights::onEspService(const DnssdService& service, DnssdStatus status)
{
    if (status != DnssdStatus::Found || !live())
        return;
    const std::optional<QString> host = hostOnLink(service);
    if (!host)
        return;
    const QString key = *host;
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
    // One probe of a host at a time: the datagrams that name it meanwhile
    // are answered by the probe under way.
    if (m_probing.contains(host))
        return;
    DevicePtr entry = _devices.value(host);
    // A known controller that answers is left to the refresh cycle.
    if (!all && entry && entry->online)
        return;
    if (!entry)
        entry = addFound(host);
    refreshFound(entry, true);
}

QCoro::Task<> HomeLights::_dropMoved(DevicePtr device)
{
    if (!device || !device->online || !device->id)
        co_return;
    const ui::ScreenGuard alive(this);
    // A MAC is only what a host says of itself. The entries of that MAC at
    // other hosts are asked again, and one goes only when its host no longer
    // answers as that controller: a host that claims another's MAC while that
    // one still answers (an impostor) moves nothing, and takes over no entry
    // of manual_hosts. A manual controller that did move takes its place in
    // manual_hosts along.
    std::vector<DevicePtr> others;
    for (const auto& [host, other] : _devices) {
        if (host != device->host && other->id == device->id)
            others.push_back(other);
    }
    if (others.empty())
        co_return;
    std::vector<QCoro::Task<>> asks;
    for (const DevicePtr& other : others)
        asks.push_back(Api::refresh(other));
    for (auto& ask : asks)
        co_await std::move(ask);
    if (!alive)
        co_return;
    bool moved = false;
    bool wasManual = false;
    for (const DevicePtr& other : others) {
        if (other->online && other->id == device->id)
            continue;
        if (_devices.value(other->host) == other && _devices.remove(other->host)) {
            moved = true;
            wasManual = wasManual || other->manual;
        }
    }
    if (!moved)
        co_return;
    if (wasManual)
        device->manual = true;
    if (device->manual)
        _saveManual();
    redraw();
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
