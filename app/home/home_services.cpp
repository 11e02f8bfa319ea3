#include "app/home/home_services.h"

#include "app/core/cloud.h"
#include "app/core/lan_scan.h"
#include "app/platform/dnssd.h"
#include "app/platform/settings_store.h"

#include <QTimer>

namespace lumavex {

namespace {

class QtHomeTimer : public HomeTimer {
public:
    QtHomeTimer(std::chrono::milliseconds interval, bool once, std::function<void()> fire)
    {
        m_timer.setSingleShot(once);
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        m_timer.start(interval);
    }

private:
    QTimer m_timer;
};

class SystemClock : public HomeClock {
public:
    std::unique_ptr<HomeTimer> every(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        return std::make_unique<QtHomeTimer>(interval, false, std::move(tick));
    }
    std::unique_ptr<HomeTimer> after(std::chrono::milliseconds delay, std::function<void()> done) override
    {
        return std::make_unique<QtHomeTimer>(delay, true, std::move(done));
    }
};

QCoro::Task<> searchLan(HomeServices::Found onFound)
{
    // Built outside the co_await expression: GCC 12 mishandles temporaries
    // of a by-value argument there.
    auto search = mdnsFind(std::move(onFound), MdnsSchedule());
    co_await std::move(search);
}

} // namespace

HomeClock& HomeClock::system()
{
    static SystemClock clock;
    return clock;
}

QCoro::Task<std::optional<AppUpdateOffer>> HomeUpdates::forBanner()
{
    co_return std::nullopt;
}

QCoro::Task<> HomeUpdates::skip(AppUpdateOffer offer)
{
    Q_UNUSED(offer);
    co_return;
}

QCoro::Task<> HomePlaces::load()
{
    co_return;
}

QCoro::Task<> HomePlaces::syncNames(QMap<QString, QString> names)
{
    Q_UNUSED(names);
    co_return;
}

HomeServices HomeServices::withDefaults() const
{
    HomeServices s = *this;
    if (!s.settings)
        s.settings = &SettingsStore::instance();
    if (!s.cloud)
        s.cloud = &Cloud::instance();
    if (!s.places)
        s.places = std::make_shared<HomePlaces>();
    if (!s.updates)
        s.updates = std::make_shared<HomeUpdates>();
    if (!s.clock)
        s.clock = &HomeClock::system();
    if (!s.find) {
        s.find = &searchLan;
    }
    if (!s.listen) {
        s.listen = [](Found onHeard) { return MdnsListener::start(std::move(onHeard)); };
    }
    if (!s.browse) {
        s.browse = [](QString type) { return DnssdBrowse::start(std::move(type)); };
    }
    return s;
}

} // namespace lumavex
