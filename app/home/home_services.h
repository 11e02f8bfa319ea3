#pragma once
// What the home screen reaches beyond itself, gathered in one place so that a
// test can put in its own: the settings store, the cloud session, the places
// store and the app update check (both still to come: hooks that do nothing
// yet), the LAN discovery (DNS-SD browses, the own multicast search, the mDNS
// listener) and the clock its timers run on.

#include "app/shared/clock.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumavex {

class Cloud;
class ColorMemory;
class DnssdBrowse;
class MdnsListener;
class SettingsStore;

// A newer build of the app that the update bar offers.
struct AppUpdateOffer {
    QString version;
    QString url;

    friend bool operator==(const AppUpdateOffer&, const AppUpdateOffer&) = default;
};

// The app update check as the home screen uses it. The check itself comes
// later; until then nothing is offered.
class HomeUpdates {
public:
    virtual ~HomeUpdates() = default;
    // The update to show on the bar, or nothing.
    virtual QCoro::Task<std::optional<AppUpdateOffer>> forBanner();
    // Stores the offer's version as skipped; the bar does not wait for it.
    virtual QCoro::Task<> skip(AppUpdateOffer offer);
    // Starts the download of the offer (the download itself comes later).
    virtual void download(const AppUpdateOffer& offer) { Q_UNUSED(offer); }
};

// The places store as the home screen's start-up and refresh use it. The store
// comes later; until then there are no places and nothing to push.
class HomePlaces {
public:
    virtual ~HomePlaces() = default;
    // Loads the places (one load at a time, shared by overlapping callers).
    virtual QCoro::Task<> load();
    // Works out which place the user is at.
    virtual void learnPlace() {}
    // Pushes the controllers' names (by id) to the cloud homes; throws on failure.
    virtual QCoro::Task<> syncNames(QMap<QString, QString> names);
    // How many places the store holds, and the name of the one shown.
    virtual int placeCount() const { return 0; }
    virtual QString shownName() const { return {}; }
    // The id of the place that holds the light key, else of the shown
    // place; none without places.
    virtual std::optional<QString> placeIdOf(const QString& key) const
    {
        Q_UNUSED(key);
        return std::nullopt;
    }
    // Adds a line to the store's diagnostics log.
    virtual void note(const QString& line) { Q_UNUSED(line); }
};

struct HomeServices {
    using Found = std::function<void(const QString& host)>;

    SettingsStore* settings = nullptr; // SettingsStore::instance()
    Cloud* cloud = nullptr; // Cloud::instance()
    std::shared_ptr<HomePlaces> places; // no places yet
    std::shared_ptr<HomeUpdates> updates; // no update check yet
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

    // Runs the start-up work that the first frame does not need (discovery,
    // the first refresh, the update check) once that frame is shown; empty:
    // at once, as tests and a page made later want it.
    std::function<void(std::function<void()> work)> afterFirstFrame;

    // A copy with every member left empty filled with the program's own.
    HomeServices withDefaults() const;
};

} // namespace lumavex
