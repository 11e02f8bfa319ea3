#pragma once
// The home screen: the application's first page, at the root for the whole
// run. Its state is the one owner of every light the app knows around it (the
// controllers on the LAN with their further lights, the ESPHome nodes, the
// WLED peers, what the first online controller reports, the account's cloud
// lights) and keeps them fresh: discovery by DNS-SD, by its own multicast
// search and by the mDNS listener; the remembered and the manual hosts; a
// refresh every 15 s; an update check every 12 h.
//
// The state's members keep the names the rest of the home screen knows them
// by, leading underscores included; only the home screen's units and their
// tests use this header.

#include "app/core/api_device.h"
#include "app/core/api_esphome.h"
#include "app/core/cloud_light.h"
#include "app/core/device_title.h"
#include "app/core/places.h"
#include "app/home/home_services.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QVBoxLayout;

namespace lumavex {

class DnssdBrowse;
class MdnsListener;
struct DnssdService;
enum class DnssdStatus;

namespace ui {
class IconButton;
class ListRow;
} // namespace ui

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

class DeviceListPageState;

// The light card's optional parts: a bulb swept through the rainbow while on,
// and what a long press does.
struct LightCardOptions {
    bool rainbow = false;
    std::function<void()> onLongPress;
};

// The quick sheet's optional parts: a cloud mark before the title, and a
// Remove button with what it does.
struct QuickOptions {
    bool remote = false;
    std::function<void()> remove;
};

// The home screen's page. It has no state of its own: it makes one
// DeviceListPageState, which starts its work at once.
class DeviceListPage : public ui::Page {
    Q_OBJECT
public:
    explicit DeviceListPage(HomeServices services = {}, QWidget* parent = nullptr);
    ~DeviceListPage() override;

    DeviceListPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    DeviceListPageState* m_state;
};

// Its work checks a ui::ScreenGuard of the state after every co_await: the
// guard is false once the state is gone, disposed, or its page is closed.
class DeviceListPageState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    // The timings of the screen's work.
    static constexpr std::chrono::milliseconds kRefreshEvery{15'000};
    static constexpr std::chrono::milliseconds kUpdateEvery{43'200'000};
    static constexpr std::chrono::milliseconds kSearchingFor{6'000};
    // The own multicast search runs with the first refresh tick and every so
    // many ticks after it.
    static constexpr int kLanEveryTicks = 4;
    static constexpr const char* kOwnService = "_ravenlume-led._tcp";
    static constexpr const char* kEspService = "_esphomelib._tcp";

    // A child of `page`; its work runs while the page is shown.
    DeviceListPageState(DeviceListPage* page, HomeServices services);
    ~DeviceListPageState() override;

    // The start-up: returns at once, every task runs up to its first wait.
    void initState();
    // Stops the timers, the listener and the browses; work under way ends
    // without touching the view.
    void dispose();
    bool isDisposed() const override { return m_disposed; }
    // Updates the view from the state as it is now.
    void build();

    const HomeServices& services() const { return m_services; }
    DeviceListPage* page() const { return m_page; }

    // ----- state -----
    bool _grid = true;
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
    std::optional<AppUpdateOffer> _update;
    std::unique_ptr<ClockTimer> _updateTimer;
    std::vector<WledLightPtr> _wled;
    std::vector<Peer> _peers;
    std::vector<HomeScene> _homeScenes;
    std::vector<CloudLight> _cloudLights;
    std::shared_ptr<HomePlaces> _pl;
    std::optional<QString> _placeId;
    std::optional<QString> _hereId;
    bool _syncingNames = false;
    bool _placesLoaded = false;

    // ----- work -----
    QCoro::Task<> _loadManual();
    QCoro::Task<> _askSeen(QStringList hosts);
    QCoro::Task<> _saveManual();
    QCoro::Task<> _startDiscovery();
    QCoro::Task<> _askLan(bool all = false);
    void _heard(const QString& host, bool all = false);
    void _dropMoved(DevicePtr device);
    QCoro::Task<> _rememberSeen();
    QCoro::Task<> _listen();
    QCoro::Task<> _checkUpdate();
    QCoro::Task<> _refreshAll();
    void _syncNames();
    QCoro::Task<> _onPull();
    QCoro::Task<> _loadPlaces();
    void _learnPlace();
    // Every controller in map order, each followed by its further lights.
    std::vector<DevicePtr> _all();
    std::vector<DevicePtr> _lightsOf(const DevicePtr& controller);
    // Explains how a new controller is set up; offers adding one by address.
    QCoro::Task<> _setupNew();
    // Asks for an address and adds the controller there as a manual one.
    QCoro::Task<> _addByAddress();
    // Adds (or marks) the manual controller at `host`, refreshes and stores it;
    // whether it answered.
    QCoro::Task<bool> _addManual(QString host);

    // ----- view -----
    // The update bar over the list.
    QWidget* _updateBar(const AppUpdateOffer& update);
    // Cards in a grid whose columns follow the width.
    QWidget* _gridOf(std::vector<QWidget*> views);
    // The list tile and the card of a LAN light.
    ui::ListRow* _tile(const DevicePtr& device);
    QWidget* _card(const DevicePtr& device);
    // The light card that LAN, cloud and WLED lights share. No on-toggle, or
    // no known on state, leaves out the power button.
    QWidget* _lightCard(const QColor& color, const QString& sub, std::optional<bool> on, std::function<void()> onTap,
                        std::function<void(bool)> onToggle, const QString& status, const QString& title,
                        LightCardOptions options = {});
    static QColor _lightColor(const Device& device);
    // Cool at 153 mireds to warm at 370.
    static QColor _white(int mireds);
    static QString _typeName(const std::optional<QString>& type);
    // The effect, or the white temperature to the nearest 100 K; nothing
    // when neither applies.
    std::optional<QString> _detail(const Device& device) const;
    // The lights to show, in the order shown.
    std::vector<DevicePtr> shownLights();
    // Switches a light, showing the new state at once; a refresh of its
    // controller shows the real one when the controller did not answer.
    QCoro::Task<> _toggle(DevicePtr device, bool on);
    // Writes "on" (bool) and "level" (int) into the device, and into its
    // controller's entry for a further light.
    void _patch(const DevicePtr& device, const QVariantMap& changes);
    // Opens the light's control page; a refresh cycle starts once it closes.
    QCoro::Task<> _open(DevicePtr device);
    // The quick sheet of a LAN light.
    QCoro::Task<> _quickLan(DevicePtr device);
    // The quick sheet: a switch and a level slider of its own, the place
    // chips, Remove and Open. The home screen's light changes only through
    // what the callbacks do once the controller has answered; a refresh cycle
    // follows the closing of the sheet.
    QCoro::Task<> _quick(int level, bool on, std::function<void()> onOpen, QString placeKey,
                         std::function<QCoro::Task<>(int)> onLevel, std::function<QCoro::Task<>(bool)> onSwitch,
                         QString title, QuickOptions options = {});
    // The quick sheet's place and room chips for a light key, or null when
    // the light is not to be placed from there. `redraw` makes them again
    // after a change.
    QWidget* _placeChips(const QString& key, std::function<void()> redraw);
    // Asks before removing a manual controller from the list.
    QCoro::Task<> _confirmRemove(DevicePtr device);
    // Drops the controller from the list and from manual_hosts; the
    // controller itself is not told.
    QCoro::Task<> _remove(DevicePtr device);
    // The account screen; afterwards the places are loaded again and the
    // lights refreshed.
    QCoro::Task<> _openAccount();
    // The members screen of a place; the lights are refreshed afterwards.
    QCoro::Task<> _openMembers(PlacePtr place);
    // Runs the action: true and a redraw when it succeeds; on any failure
    // false and a snack bar with the failure's text. Never throws.
    QCoro::Task<bool> _try(std::function<QCoro::Task<>()> action);
    // A yes/no dialog: true only when its confirm button closed it.
    QCoro::Task<bool> _confirm(QString title, QString body, QString confirmLabel);

    // Redraws after `change` (none: just redraws). Several redraws before the
    // view is next updated make one build.
    template<typename F>
    void setState(F&& change)
    {
        std::forward<F>(change)();
        redraw();
    }
    void redraw();
    // Not disposed, and its page is still shown.
    bool shown() const;

signals:
    // The view was brought up to date.
    void built();

private:
    DevicePtr newController(const QString& host, bool manual = false) const;
    void refreshTick();
    void onOwnService(const DnssdService& service, DnssdStatus status);
    void onEspService(const DnssdService& service, DnssdStatus status);
    QCoro::Task<> refreshFound(DevicePtr device);
    QCoro::Task<> refreshEsp(EspHomeDevicePtr device);
    QCoro::Task<> refreshHeard(DevicePtr device);
    QCoro::Task<> probeSeen(QString host);
    QCoro::Task<> loadCloudThenRefresh();
    QCoro::Task<> pushNames(QMap<QString, QString> names);
    // What the quick sheet of a LAN light sends.
    QCoro::Task<> quickLevel(DevicePtr device, int level);
    QCoro::Task<> quickSwitch(DevicePtr device, bool on);
    // The control page's home id for a light key: the place's id as a
    // decimal integer, none otherwise.
    std::optional<std::int64_t> homeIdOf(const QString& key) const;
    // What a long press on a LAN light does: its quick sheet when online,
    // removal when offline and manual, else nothing.
    std::function<void()> longPressOf(const DevicePtr& device);
    void searchingWindow();

    // The view.
    void setUpView();
    void fillAppBar();
    QWidget* searchView();
    QWidget* awayCard();
    QWidget* emptyPlaceView();

    DeviceListPage* m_page;
    HomeServices m_services;
    std::vector<std::unique_ptr<ClockTimer>> m_delays;
    bool m_disposed = false;
    bool m_buildQueued = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_top = nullptr;
    ui::IconButton* m_account = nullptr;
    QAction* m_viewSwitch = nullptr;
};

} // namespace lumavex
