#pragma once
// Test gear for the home screen: a gate that holds a coroutine until it is
// opened, stand-ins for the multicast search, the listener and the update
// check (the clock is tests/support/manual_clock.h), and places to put into
// the real places store.
//
// The search and the listener are played here because both multicast on the
// machine's real interfaces (their own tests run them inside network
// namespaces); everything the home screen asks of a controller goes to real
// HTTP fixture servers on 127.0.0.1.

#include "app/core/lan_scan.h"
#include "app/core/places.h"
#include "app/home/home_services.h"
#include "app/platform/dnssd.h"
#include "tests/support/manual_clock.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumavex::test {

using namespace std::chrono_literals;

// Holds whoever awaits it until it is opened; the waiter resumes through the
// event loop.
class Gate {
public:
    void open()
    {
        m_open = true;
        for (auto h : std::exchange(m_waiters, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
    bool isOpen() const { return m_open; }

    auto wait()
    {
        struct Awaiter {
            Gate& gate;
            bool await_ready() const noexcept { return gate.m_open; }
            void await_suspend(std::coroutine_handle<> h) { gate.m_waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// The own multicast search: each search reports `hosts` and ends at once, or
// waits for its gate while `hold` is set.
struct FakeFind {
    QStringList hosts;
    bool hold = false;
    std::vector<std::chrono::milliseconds> at; // the clock's time at each start
    int running = 0;
    int mostAtOnce = 0;
    std::vector<std::shared_ptr<Gate>> gates;
    const ManualClock* clock = nullptr;

    QCoro::Task<> run(HomeServices::Found onFound)
    {
        at.push_back(clock ? clock->at : 0ms);
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        for (const QString& host : hosts)
            onFound(host);
        if (hold)
            co_await gate->wait();
        --running;
    }
    void releaseAll()
    {
        for (auto& g : gates)
            g->open();
    }
    int calls() const { return int(at.size()); }
};

// The mDNS listener: never starts one, but keeps the callback so that a test
// can play a host being heard.
struct FakeListen {
    int calls = 0;
    HomeServices::Found heard;

    QCoro::Task<std::unique_ptr<MdnsListener>> run(HomeServices::Found onHeard)
    {
        ++calls;
        heard = std::move(onHeard);
        co_return std::unique_ptr<MdnsListener>();
    }
};

// The LAN links a test's DNS-SD answers are checked against, by interface:
// "lo" with 127.0.0.0/8, where the fixture controllers listen, and `more`
// (each interface's address/prefix texts).
inline std::function<QMap<QString, QList<QNetworkAddressEntry>>()> linksOf(const QMap<QString, QStringList>& more = {})
{
    return [more] {
        QMap<QString, QStringList> texts = more;
        texts[QStringLiteral("lo")] += QStringLiteral("127.0.0.1/8");
        QMap<QString, QList<QNetworkAddressEntry>> out;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            for (const QString& text : it.value()) {
                QNetworkAddressEntry entry;
                entry.setIp(QHostAddress(text.section('/', 0, 0)));
                entry.setPrefixLength(text.section('/', 1, 1).toInt());
                out[it.key()].append(entry);
            }
        }
        return out;
    };
}

// A DNS-SD browse that cannot start, as on a machine without the plugin.
inline QCoro::Task<std::unique_ptr<DnssdBrowse>> noBrowse(QString type)
{
    Q_UNUSED(type);
    throw DnssdError(QStringLiteral("not_implemented"), QStringLiteral("no DNS-SD in this test"));
    co_return std::unique_ptr<DnssdBrowse>();
}

// A place with these light keys (in no room), for putting straight into a
// store: `places->places = {test::place("p1", "Home", {key})}`.
inline PlacePtr place(const QString& id, const QString& name, const QStringList& keys = {},
                      const QString& role = QStringLiteral("admin"))
{
    auto p = std::make_shared<Place>(id, name, role);
    for (const QString& key : keys)
        p->lights.put(key, Spot{});
    return p;
}

// Whether the places store's diagnostics log holds this step (after its time).
inline bool noted(const QString& step)
{
    return std::any_of(Places::steps.begin(), Places::steps.end(),
                       [&](const QString& line) { return line.endsWith(QLatin1Char(' ') + step); });
}

struct FakeUpdates : HomeUpdates {
    std::vector<std::optional<AppUpdateOffer>> answers; // one per check, the last repeats
    int checks = 0;

    QCoro::Task<std::optional<AppUpdateOffer>> forBanner() override
    {
        const int i = std::min<int>(checks++, int(answers.size()) - 1);
        co_return i < 0 ? std::nullopt : answers[size_t(i)];
    }
    std::vector<AppUpdateOffer> skipped;
    std::vector<AppUpdateOffer> downloads;
    QCoro::Task<> skip(AppUpdateOffer offer) override
    {
        skipped.push_back(offer);
        co_return;
    }
    void download(QWidget* context, const AppUpdateOffer& offer) override
    {
        Q_UNUSED(context);
        downloads.push_back(offer);
    }
};

} // namespace lumavex::test
