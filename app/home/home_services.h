#pragma once
// What the home screen reaches beyond itself, gathered in one place so that a
// test can put in its own: the settings store, the cloud session, the places
// store, the app update check,
// the LAN discovery (DNS-SD browses, the own multicast search, the mDNS
// listener) and the clock its timers run on.

#include "app/home/app_update.h"
#include "app/shared/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QNetworkAddressEntry>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lumavex {

class Cloud;
class ColorMemory;
class DnssdBrowse;
class MdnsListener;
class Places;
class SettingsStore;

// A newer build of the app that the update bar offers.
using AppUpdateOffer = AppUpdate;

// The app update check as the home screen uses it (AppUpdate's), over the
// home screen's settings store.
class HomeUpdates {
public:
    // The store the skipped version is kept in; null: SettingsStore::instance().
    explicit HomeUpdates(SettingsStore* settings = nullptr) : m_settings(settings) {}
    virtual ~HomeUpdates() = default;
    // The update to show on the bar, or nothing.
    virtual QCoro::Task<std::optional<AppUpdateOffer>> forBanner();
    // Stores the offer's version as skipped; the bar does not wait for it.
    virtual QCoro::Task<> skip(AppUpdateOffer offer);
    // Opens the offer's download in the browser (or copies its address and
    // says so over the context's screen).
    virtual void download(QWidget* context, const AppUpdateOffer& offer);

private:
    SettingsStore& settings() const;

    SettingsStore* m_settings;
};

struct HomeServices {
    using Found = std::function<void(const QString& host)>;

    SettingsStore* settings = nullptr; // SettingsStore::instance()
    Cloud* cloud = nullptr; // Cloud::instance()
    std::shared_ptr<Places> places; // over `settings` and `cloud`
    std::shared_ptr<HomeUpdates> updates; // over `settings`
    Clock* clock = nullptr; // Clock::system()
    // The favourite and recent colours of the control pages it opens.
    ColorMemory* memory = nullptr; // ColorMemory::instance()
    // The own multicast search (mdnsFind): reports each host that answers and
    // ends once it has listened long enough. May throw.
    std::function<QCoro::Task<>(Found)> find;
    // Starts the mDNS listener (MdnsListener::start); nothing when it cannot.
    std::function<QCoro::Task<std::unique_ptr<MdnsListener>>(Found)> listen;
    // Starts a DNS-SD browse of a service type (DnssdBrowse::start); throws
    // when it cannot.
    std::function<QCoro::Task<std::unique_ptr<DnssdBrowse>>(QString type)> browse;
    // The IPv4 address entries of the machine's LAN interfaces (mdns::
    // lanAddresses of each), by the interface's name: a DNS-SD address is
    // taken only on the link of the interface the browse found it on, or on
    // any of them when the browse does not say which that was.
    std::function<QMap<QString, QList<QNetworkAddressEntry>>()> links;

    // Runs the start-up work that the first frame does not need (discovery,
    // the first refresh, the update check) once that frame is shown; empty:
    // at once, as tests and a page made later want it.
    std::function<void(std::function<void()> work)> afterFirstFrame;

    // A copy with every member left empty filled with the program's own.
    HomeServices withDefaults() const;
};

} // namespace lumavex
