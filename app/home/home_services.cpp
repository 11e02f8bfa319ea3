/*
 * Supplies the home screen with the program's own services wherever the caller has put in none.
 * withDefaults() works on a copy and leaves a member that is already set alone, so a test can
 * replace one service and keep the rest. The store and the cloud session are settled first because
 * later defaults are built on them. HomeUpdates passes its calls on to the app update check,
 * together with the store it was given.
 */
#include "app/home/home_services.h"

#include "app/core/cloud.h"
#include "app/core/lan_scan.h"
#include "app/core/places.h"
#include "app/platform/dnssd.h"
#include "app/platform/settings_store.h"

namespace lumavex {

namespace {

QCoro::Task<> searchLan(HomeServices::Found onFound)
{
    // Built outside the co_await expression: GCC 12 mishandles temporaries
    // of a by-value argument there.
    auto search = mdnsFind(std::move(onFound), MdnsSchedule());
    co_await std::move(search);
}

} // namespace

SettingsStore& HomeUpdates::settings() const
{
    // Chosen at each call, so a null store reaches for the shared instance only when one is
    // needed.
    return m_settings ? *m_settings : SettingsStore::instance();
}

QCoro::Task<std::optional<AppUpdateOffer>> HomeUpdates::forBanner()
{
    return AppUpdate::forBanner(settings());
}

QCoro::Task<> HomeUpdates::skip(AppUpdateOffer offer)
{
    return AppUpdate::skip(std::move(offer), settings());
}

void HomeUpdates::download(QWidget* context, const AppUpdateOffer& offer)
{
    downloadUpdate(context, offer);
}

HomeServices HomeServices::withDefaults() const
{
    HomeServices s = *this;
    if (!s.settings)
        s.settings = &SettingsStore::instance();
    if (!s.cloud)
        s.cloud = &Cloud::instance();
    // Dereferences both pointers, so it has to stay below the two steps that fill them.
    if (!s.places)
        s.places = std::make_shared<Places>(*s.settings, *s.cloud);
    if (!s.updates)
        s.updates = std::make_shared<HomeUpdates>(s.settings);
    if (!s.clock)
        s.clock = &Clock::system();
    if (!s.find) {
        s.find = &searchLan;
    }
    if (!s.listen) {
        s.listen = [](Found onHeard) { return MdnsListener::start(std::move(onHeard)); };
    }
    if (!s.browse) {
        s.browse = [](QString type) { return DnssdBrowse::start(std::move(type)); };
    }
    if (!s.links) {
        s.links = [] {
            QMap<QString, QList<QNetworkAddressEntry>> out;
            // If the interfaces cannot be listed, the map comes out empty instead of the call
            // failing.
            for (const QNetworkInterface& iface : mdns::listInterfaces().value_or(QList<QNetworkInterface>()))
                out.insert(iface.name(), mdns::lanAddresses(iface));
            return out;
        };
    }
    return s;
}

} // namespace lumavex
