#pragma once
// Finding the own controllers on the LAN with multicast DNS of our own, on
// plain UDP sockets, beside the platform's DNS-SD browse:
//   - `mdnsFind` asks every LAN address of the machine for the controllers'
//     service and collects the hosts that answer within 3 s;
//   - `MdnsListener` sits on the mDNS port and hears every response that
//     names the service, so a controller that announces itself shows up at
//     once;
//   - `rememberedHosts` keeps the hosts seen online, which the home screen
//     stores and probes again at the next start.
// No DNS record is parsed: a host is the sender of a response that carries
// the service's first label. A response counts only when its sender is on
// the link it arrived on, as multicast DNS requires of responders; anything
// else reaching port 5353 (routed from elsewhere) is not a controller here.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkDatagram;
class QUdpSocket;

namespace lumavex {

namespace mdns {

inline constexpr char kServiceType[] = "_ravenlume-led._tcp.local";
inline constexpr char kGroup[] = "224.0.0.251";
inline constexpr quint16 kPort = 5353;

// The PTR question for `serviceType` (split at every "."), id 0, class IN
// with the unicast-response bit set.
QByteArray query(QByteArrayView serviceType = kServiceType);
// The first label of `serviceType`: what a response must carry.
QByteArray marker(QByteArrayView serviceType = kServiceType);
// A response (at least a header, the query/response bit set) that holds
// `marker` somewhere as one run of bytes.
bool matches(QByteArrayView datagram, QByteArrayView marker);
// The sender lies in the subnet of one of the link's IPv4 addresses.
bool onLink(const QHostAddress& sender, const QList<QNetworkAddressEntry>& link);
// `matches` and `onLink` together: what both the search and the listener
// take as a controller.
bool accepts(QByteArrayView datagram, QByteArrayView marker, const QHostAddress& sender,
             const QList<QNetworkAddressEntry>& link);

// The machine's network interfaces, or nothing when they cannot be listed.
using InterfaceLister = std::function<std::optional<QList<QNetworkInterface>>()>;
std::optional<QList<QNetworkInterface>> listInterfaces();
// Replaces the listing (tests); an empty function puts the system's back.
void setInterfaceLister(InterfaceLister lister);

// The IPv4 addresses of an interface that are neither loopback nor
// link-local, in listing order.
QList<QNetworkAddressEntry> lanAddresses(const QNetworkInterface& iface);

} // namespace mdns

// When `mdnsFind` sends its query and how long it listens, from its start.
// (Made out of line: GCC 12 cannot build the list in a coroutine's frame.)
struct MdnsSchedule {
    // The searches' own: sends at 0, 400 and 1200 ms, listening until 3000 ms.
    MdnsSchedule();
    MdnsSchedule(std::vector<std::chrono::milliseconds> sends, std::chrono::milliseconds listenUntil);

    std::vector<std::chrono::milliseconds> sends;
    std::chrono::milliseconds listenUntil;
};

// Asks for the controllers on every LAN address and answers every host that
// answered, after the schedule's listening time. `onFound` runs once per
// host, as soon as its first answer arrives. Socket failures are absorbed:
// the answer is what was heard, possibly nothing.
QCoro::Task<QSet<QString>> mdnsFind(std::function<void(const QString& host)> onFound, MdnsSchedule schedule);
QCoro::Task<QSet<QString>> mdnsFind(std::function<void(const QString& host)> onFound);

// Keeps a socket on the mDNS port and reports every matching response, for as
// long as it lives. It sends nothing.
class MdnsListener : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    using ClockFunction = std::function<Clock::time_point()>;

    // No response for this long while lights are online looks like blocked
    // multicast.
    static constexpr std::chrono::microseconds kQuietLimit{600'000'000};

    // Binds 0.0.0.0:5353 and joins the group on every LAN interface (once
    // without an interface when none could be joined). Nothing when the bind
    // or every join fails.
    static QCoro::Task<std::unique_ptr<MdnsListener>> start(std::function<void(const QString& host)> onHeard);

    // Closes the listener.
    ~MdnsListener() override;

    // Closes the socket; when this is the current listener, there is none
    // afterwards.
    void close();

    // Whether multicast looks blocked: nothing heard for kQuietLimit since the
    // start while one of `flags` (the lights' online flags) is set.
    bool blockedFor(const QList<bool>& flags) const;

    QUdpSocket* socket() const { return m_socket.get(); }
    // Local date and time of creation.
    const QDateTime& started() const { return m_started; }
    // Matching responses so far.
    int heard() const { return m_heard; }

    // The listener that the home screen started, which the about screen reads.
    static MdnsListener* current();
    static void setCurrent(MdnsListener* listener);

    // The monotonic clock that `blockedFor` measures with (tests replace it;
    // an empty function puts the steady clock back). A listener reads it at
    // creation and at every check.
    static void setClock(ClockFunction clock);

private:
    MdnsListener(std::unique_ptr<QUdpSocket> socket, std::function<void(const QString&)> onHeard);
    void readPending();
    static Clock::time_point now();

    std::unique_ptr<QUdpSocket> m_socket;
    std::function<void(const QString&)> m_onHeard;
    QDateTime m_started;
    Clock::time_point m_startedAt;
    int m_heard = 0;
};

// The hosts to remember: those online now (each once, in ascending text
// order), then the old ones not among them in their order, at most
// kRememberedHostsMax in all.
inline constexpr int kRememberedHostsMax = 32;
QStringList rememberedHosts(const QStringList& old, const QStringList& online);

} // namespace lumavex
