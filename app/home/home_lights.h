#pragma once
// The home screen's lights, without a widget: every light the app knows
// around it (the controllers on the LAN with their further lights, the
// ESPHome nodes, the WLED peers, the peers and home scenes the first online
// controller reports, the account's cloud lights, the places store) and the
// work that keeps them fresh: discovery by DNS-SD, by the own multicast
// search and by the mDNS listener; the remembered and the manual hosts; the
// refresh cycle every 15 s.
//
// It says changed() whenever what it holds has changed; the home screen's
// page state follows that signal and redraws. The members keep the names the
// rest of the home screen knows them by, leading underscores included.

#include "app/core/api_device.h"
#include "app/core/api_esphome.h"
#include "app/core/cloud_light.h"
#include "app/core/places.h"
#include "app/home/home_services.h"
#include "app/shared/shared_outcome.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavex {

class DnssdBrowse;
class MdnsListener;
struct DnssdService;
enum class DnssdStatus;

// A map from text that keeps the order in which keys were first put in.
template<typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString& key) const { return find(key) != m_entries.end(); }
    // The value under `key`, or an empty one.
    V value(const QString& key) const
    {
        auto it = find(key);
        return it == m_entries.end() ? V() : it->second;
    }
    // Puts the value under `key`: in place when the key is there, else last.
    void insert(const QString& key, V value)
    {
        auto it = find(key);
        if (it != m_entries.end())
            it->second = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }
    bool remove(const QString& key)
    {
        auto it = find(key);
        if (it == m_entries.end())
            return false;
        m_entries.erase(it);
        return true;
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto& e : m_entries)
            out << e.first;
        return out;
    }
    std::vector<V> values() const
    {
        std::vector<V> out;
        for (const auto& e : m_entries)
            out.push_back(e.second);
        return out;
    }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    auto find(const QString& key) const
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    }
    auto find(const QString& key)
    {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
    }

    std::vector<Entry> m_entries;
};

// Its work checks a ui::ScreenGuard of itself after every co_await: the
// guard is false once it is gone or disposed, or once the page it belongs
// to (when it has one) is closed.
class HomeLights : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    // The timings of its work.
    static constexpr std::chrono::milliseconds kRefreshEvery{15'000};
    static constexpr std::chrono::milliseconds kSearchingFor{6'000};
    // The own multicast search runs with the first refresh tick and every so
    // many ticks after it.
    static constexpr int kLanEveryTicks = 4;
    static constexpr const char* kOwnService = "_ravenlume-led._tcp";
    static constexpr const char* kEspService = "_esphomelib._tcp";
    // A places load that takes longer is noted and no longer waited for.
    static constexpr std::chrono::milliseconds kPlacesLoadTimeout{30'000};
    // Found hosts that have never answered, kept at most: every mDNS
    // datagram or DNS-SD record can name a new one, and each is a refresh
    // every cycle. A LAN has fewer controllers than a group takes (64).
    static constexpr int kMaxUnanswered = 64;

    explicit HomeLights(HomeServices services, QObject* parent = nullptr);
    ~HomeLights() override;

    // The start: lists its lights through KnownLights, loads the sign-in,
    // the stored hosts and the places, starts discovery, the listener and the
    // refresh tick. Returns at once; every task runs up to its first wait, so
    // `_searching` is already set when it returns. With the services'
    // afterFirstFrame, all but the hook and `_searching` wait for that frame.
    void start();
    // Stops the timer, the listener and the browses; work under way ends
    // without changing anything or saying changed().
    void dispose();
    bool isDisposed() const override { return m_disposed; }
    // Not disposed, and the page it belongs to (if any) is still shown.
    bool live() const;

    const HomeServices& services() const { return m_services; }

    // ----- what it holds -----
    OrderedMap<DevicePtr> _devices;
    QHash<QString, DevicePtr> _subs;
    std::unique_ptr<DnssdBrowse> _ownDiscovery;
    std::unique_ptr<DnssdBrowse> _espDiscovery;
    OrderedMap<EspHomeDevicePtr> _esp;
    bool _searching = false;
    std::unique_ptr<ClockTimer> _refreshTimer;
    int _ticks = 0;
    bool _lanBusy = false;
    std::unique_ptr<MdnsListener> _listener;
    std::optional<QStringList> _seen;
    std::vector<WledLightPtr> _wled;
    std::vector<Peer> _peers;
    std::vector<HomeScene> _homeScenes;
    std::vector<CloudLight> _cloudLights;
    std::shared_ptr<Places> _pl;
    // The place the user chose to show, and the place the user was at when
    // it was last worked out.
    std::optional<QString> _placeId;
    std::optional<QString> _hereId;
    bool _syncingNames = false;
    bool _placesLoaded = false;
    // The places load under way (at most one), shared by whoever waits for it.
    SharedOutcome<Done> _placesLoad;

    // ----- work -----
    QCoro::Task<> _loadManual();
    QCoro::Task<> _askSeen(QStringList hosts);
    QCoro::Task<> _saveManual();
    QCoro::Task<> _startDiscovery();
    QCoro::Task<> _askLan(bool all = false);
    void _heard(const QString& host, bool all = false);
    QCoro::Task<> _dropMoved(DevicePtr device);
    QCoro::Task<> _rememberSeen();
    QCoro::Task<> _listen();
    QCoro::Task<> _refreshAll();
    void _syncNames();
    // Restarts discovery, then runs a refresh cycle.
    QCoro::Task<> _onPull();
    // Starts the places load, or joins the one under way; completes when it
    // ends or after kPlacesLoadTimeout, whichever comes first.
    QCoro::Task<> _loadPlaces();
    // The load itself: the store's load while never loaded or while its mode
    // differs from the sign-in, else a refresh of the cloud's homes.
    QCoro::Task<> _doLoadPlaces();
    // Follows the place the user is at, and files the lights new there into
    // it (not waited for).
    void _learnPlace();
    // Writes `_placeId` under "place" (nothing when none).
    void _savePlace();

    // ----- places, worked out afresh at each use -----
    // A light's key in the places store: its id, or its host without one; a
    // cloud light's is its cloud id.
    static QString _keyOf(const Device& device);
    static QString _keyOf(const CloudLight& light);
    // The place most online known lights are in (ties: the place met first
    // among the known lights); none when no online light is placed.
    PlacePtr _here();
    // With two places or more, the online known lights in no place (in cloud
    // mode only the keys a cloud home takes); else none.
    std::vector<DevicePtr> _newHere();
    // The chosen place, else the first; none without places.
    PlacePtr _shownPlace() const;
    bool _multi() const;
    // No here-place, or the here-place is the one shown.
    bool _atShown();
    // False only with two places or more for a key in another place than
    // the one shown: a light in no place shows in every place.
    bool _inShown(const QString& key) const;
    // The keys of every known LAN light and every cloud light.
    QSet<QString> _knownKeys();
    // The id of the place that holds the key, else of the shown place.
    std::optional<QString> placeIdOf(const QString& key) const;
    // Every controller in map order, each followed by its further lights.
    std::vector<DevicePtr> _all();
    std::vector<DevicePtr> _lightsOf(const DevicePtr& controller);
    // Adds (or marks) the manual controller at `host`, refreshes and stores
    // it; whether it answered.
    QCoro::Task<bool> _addManual(QString host);
    // Drops the controller from the list and from manual_hosts; the
    // controller itself is not told.
    QCoro::Task<> _remove(DevicePtr device);
    // Writes "on" (bool) and "level" (int) into the device, and into its
    // controller's entry for a further light, then says changed().
    void _patch(const DevicePtr& device, const QVariantMap& changes);

signals:
    // What it holds has changed.
    void changed();

private:
    // Says changed() after `change`, while it is live.
    template<typename F>
    void setState(F&& change)
    {
        std::forward<F>(change)();
        redraw();
    }
    void redraw();
    // What start() starts, at once or once the first frame is shown.
    void startWork();
    DevicePtr newController(const QString& host, bool manual = false) const;
    void refreshTick();
    // Stops the browse in `slot` (if any) and starts one of `type` there,
    // whose services go to `onService`.
    QCoro::Task<> browseOne(std::unique_ptr<DnssdBrowse> HomeLights::*slot, QString type,
                            void (HomeLights::*onService)(const DnssdService&, DnssdStatus));
    // The service's first IPv4 address on a link of this machine.
    std::optional<QString> hostOnLink(const DnssdService& service) const;
    // A found host put in the list, with the bound on those never answered.
    DevicePtr addFound(const QString& host);
    void onOwnService(const DnssdService& service, DnssdStatus status);
    void onEspService(const DnssdService& service, DnssdStatus status);
    // Refreshes a controller found or heard, with one probe of its host at
    // a time, then drops its stale entries; a heard one also updates the
    // remembered hosts.
    QCoro::Task<> refreshFound(DevicePtr device, bool rememberSeen = false);
    QCoro::Task<> refreshEsp(EspHomeDevicePtr device);
    QCoro::Task<> probeSeen(QString host);
    QCoro::Task<> loadCloudThenRefresh();
    QCoro::Task<> pushNames(QHash<QString, QString> names);
    QCoro::Task<> fileQuietly(PlacePtr place, QStringList keys);
    void searchingWindow();

    HomeServices m_services;
    std::vector<std::unique_ptr<ClockTimer>> m_delays;
    // Hosts with a probe under way (found, heard), and the found hosts that
    // never answered, oldest first.
    QSet<QString> m_probing;
    QStringList m_unanswered;
    bool m_disposed = false;
};

} // namespace lumavex
