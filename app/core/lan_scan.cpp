/*
 * Finds controllers over plain UDP sockets in two ways: by asking, and by listening for what they
 * announce. The search opens one socket per LAN address, sends the same question at each time of
 * the schedule and gathers the senders in a set that the coroutine shares with the socket
 * handlers. The listener holds a single socket on the mDNS port and passes on every accepted
 * response, repeated senders included. The interface lister, the clock and the current listener
 * are process-wide and have no lock.
 */
#include "app/core/lan_scan.h"

#include "app/core/core_logging.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QVariant>

#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace lumavex {

using std::chrono::milliseconds;

namespace mdns {

namespace {

InterfaceLister& lister()
{
    // Built at the first call, so it is ready however early another static object asks for it. The
    // reference lets `setInterfaceLister` assign to the same object.
    static InterfaceLister fn;
    return fn;
}

} // namespace

std::optional<QList<QNetworkInterface>> listInterfaces()
{
    // A std::function without a target tests false, which is how setting an empty one brings the
    // system's listing back.
    if (lister())
        return lister()();
    // Qt answers an empty list when the system cannot list its interfaces;
    // a machine without any interface is no different for us.
    QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    if (all.isEmpty())
        return std::nullopt;
    return all;
}

void setInterfaceLister(InterfaceLister fn)
{
    lister() = std::move(fn);
}

QList<QNetworkAddressEntry> lanAddresses(const QNetworkInterface& iface)
{
    QList<QNetworkAddressEntry> out;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
            continue;
        out.append(entry);
    }
    return out;
}

} // namespace mdns

namespace {

const QHostAddress& group()
{
    static const QHostAddress g(QString::fromLatin1(mdns::kGroup));
    return g;
}

// Address reuse on (the platform's own responder holds the port too), port
// reuse off (no sharing out of unicast answers), a hop count of 1 (nothing
// leaves the link).
constexpr QAbstractSocket::BindMode kBindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

std::unique_ptr<QUdpSocket> bindSocket(const QHostAddress& address, quint16 port)
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(address, port, kBindMode))
        return nullptr;
    // Set after the bind, because QUdpSocket ignores socket options until it has a native socket.
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    return socket;
}

// The addresses of the interface a datagram came in on; `fallback` when the
// system did not say which one that was.
QList<QNetworkAddressEntry> arrivalLink(const QNetworkDatagram& datagram,
                                        const std::function<QList<QNetworkAddressEntry>()>& fallback)
{
    // Index 0 means that the system did not name the interface. An index can also have become
    // stale, when the interface went away after the datagram arrived; both cases end at the
    // fallback.
    if (datagram.interfaceIndex() != 0) {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(int(datagram.interfaceIndex()));
        if (iface.isValid())
            return iface.addressEntries();
    }
    return fallback();
}

// The listener's fallback: its socket is bound to every address, so it has no link of its own to
// compare a sender with.
QList<QNetworkAddressEntry> everyAddress()
{
    QList<QNetworkAddressEntry> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        out += iface.addressEntries();
    return out;
}

// A precise timer: a coarse one may fire up to 5 % early, and the search
// must listen for its full time.
QCoro::Task<> waitUntil(const QElapsedTimer& stopwatch, milliseconds at)
{
    for (;;) {
        // `at` counts from the stopwatch's start, not from this call, so delays do not add up: for
        // 400 ms with 130 ms elapsed the timer gets 270 ms. The loop checks again after each
        // wake-up, and a time already past returns at once. The stopwatch is held by reference and
        // must outlive the wait.
        const milliseconds left = at - milliseconds(stopwatch.elapsed());
        if (left.count() <= 0)
            co_return;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(left);
        co_await timer;
    }
}

} // namespace

MdnsSchedule::MdnsSchedule() : sends{milliseconds(0), milliseconds(400), milliseconds(1200)}, listenUntil(3000) {}

MdnsSchedule::MdnsSchedule(std::vector<milliseconds> sends, milliseconds listenUntil)
    : sends(std::move(sends)),
      listenUntil(listenUntil)
{
}

QCoro::Task<QSet<QString>> mdnsFind(std::function<void(const QString& host)> onFound)
{
    return mdnsFind(std::move(onFound), MdnsSchedule());
}

// The parameters are taken by value because the coroutine is still using them after the caller's
// expression has ended.
QCoro::Task<QSet<QString>> mdnsFind(std::function<void(const QString& host)> onFound, MdnsSchedule schedule)
{
    // Shared with the sockets' handlers.
    auto hosts = std::make_shared<QSet<QString>>();
    const std::optional<QList<QNetworkInterface>> interfaces = mdns::listInterfaces();
    if (!interfaces) {
        qCDebug(lcDiscovery, "search: the network interfaces cannot be listed");
        co_return *hosts;
    }

    const QByteArray question = mdns::query();
    const QByteArray marker = mdns::marker();

    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const QNetworkInterface& iface : *interfaces) {
        for (const QNetworkAddressEntry& entry : mdns::lanAddresses(iface)) {
            // Port 0 lets the system pick a free port for each socket, so unicast answers come
            // back to the socket that asked. An interface with two LAN addresses gets two sockets.
            std::unique_ptr<QUdpSocket> socket = bindSocket(entry.ip(), 0);
            if (!socket) {
                qCDebug(lcDiscovery, "search: cannot bind %s on %s", qUtf8Printable(entry.ip().toString()),
                        qUtf8Printable(iface.name()));
                continue;
            }
            // Without this the system's routing would choose the way out, and the questions of
            // several sockets could all leave through the same interface.
            socket->setMulticastInterface(iface);
            QUdpSocket* raw = socket.get();
            const QList<QNetworkAddressEntry> ownLink = iface.addressEntries();
            // The handler holds its own copies of the set's pointer, the marker and the callback.
            // The socket is sender and context at once, so destroying it also ends the connection.
            QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, hosts, marker, ownLink, onFound] {
                // One signal may stand for several datagrams, so the queue is emptied. Receiving
                // takes a datagram off the queue even when it is then rejected, which lets the
                // loop move on.
                while (raw->hasPendingDatagrams()) {
                    const QNetworkDatagram datagram = raw->receiveDatagram();
                    if (!datagram.isValid())
                        continue;
                    if (!mdns::matches(datagram.data(), marker))
                        continue;
                    const QHostAddress sender = datagram.senderAddress();
                    if (!mdns::onLink(sender, arrivalLink(datagram, [&] { return ownLink; })))
                        continue;
                    const QString host = sender.toString();
                    // The same host can answer each of the repeated questions, and on more than
                    // one socket; only its first answer goes further.
                    if (hosts->contains(host))
                        continue;
                    qCDebug(lcDiscovery, "search: %s answered", qUtf8Printable(host));
                    // Entered before the callback runs, so that another socket's handler finds the
                    // host if the callback lets the event loop turn.
                    hosts->insert(host);
                    if (onFound)
                        onFound(host);
                }
            });
            sockets.push_back(std::move(socket));
        }
    }

    qCDebug(lcDiscovery, "search: asking from %d addresses", int(sockets.size()));
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The times should ascend: one that is already past is sent at once. With 0, 400 and 1200 ms
    // the question goes out three times, which makes up for lost datagrams.
    for (milliseconds at : schedule.sends) {
        co_await waitUntil(stopwatch, at);
        for (const auto& socket : sockets)
            socket->writeDatagram(question, group(), mdns::kPort); // a failed send is skipped
    }
    // Also measured from the start: after a last send at 1200 ms, a limit of 3000 ms leaves about
    // 1800 ms for late answers.
    co_await waitUntil(stopwatch, schedule.listenUntil);

    // Closing before answering: whatever arrives from here on is not read.
    sockets.clear();
    qCDebug(lcDiscovery, "search: done, %d hosts answered", int(hosts->size()));
    co_return *hosts;
}

// --- MdnsListener ---------------------------------------------------------

namespace {

// Not owned. `close` clears it, so it does not outlive the listener it points to.
MdnsListener* g_current = nullptr;

MdnsListener::ClockFunction& clockFunction()
{
    static MdnsListener::ClockFunction fn;
    return fn;
}

} // namespace

MdnsListener::Clock::time_point MdnsListener::now()
{
    return clockFunction() ? clockFunction()() : Clock::now();
}

void MdnsListener::setClock(ClockFunction clock)
{
    clockFunction() = std::move(clock);
}

MdnsListener* MdnsListener::current()
{
    return g_current;
}

void MdnsListener::setCurrent(MdnsListener* listener)
{
    g_current = listener;
}

QCoro::Task<std::unique_ptr<MdnsListener>> MdnsListener::start(std::function<void(const QString& host)> onHeard)
{
    std::unique_ptr<QUdpSocket> socket = bindSocket(QHostAddress::AnyIPv4, mdns::kPort);
    if (!socket) {
        qCDebug(lcDiscovery, "listener: cannot bind port %d", int(mdns::kPort));
        co_return std::unique_ptr<MdnsListener>();
    }

    int joins = 0;
    if (const std::optional<QList<QNetworkInterface>> interfaces = mdns::listInterfaces()) {
        for (const QNetworkInterface& iface : *interfaces) {
            if (mdns::lanAddresses(iface).isEmpty())
                continue;
            if (socket->joinMulticastGroup(group(), iface))
                ++joins;
        }
    }
    // The join without an interface is tried only when no single interface was joined, which
    // includes the case where the interfaces could not be listed.
    if (joins == 0 && !socket->joinMulticastGroup(group())) {
        qCDebug(lcDiscovery, "listener: cannot join %s on any interface", mdns::kGroup);
        co_return std::unique_ptr<MdnsListener>();
    }
    if (joins > 0)
        qCDebug(lcDiscovery, "listener: on port %d, joined on %d interfaces", int(mdns::kPort), joins);
    else
        qCDebug(lcDiscovery, "listener: on port %d, joined on the default interface", int(mdns::kPort));

    // The constructor is private, so std::make_unique cannot reach it.
    co_return std::unique_ptr<MdnsListener>(new MdnsListener(std::move(socket), std::move(onHeard)));
}

// Two start times are taken: the local date and time for display, and the monotonic one for
// `blockedFor`, which a change of the system clock must not disturb.
MdnsListener::MdnsListener(std::unique_ptr<QUdpSocket> socket, std::function<void(const QString&)> onHeard)
    : m_socket(std::move(socket)),
      m_onHeard(std::move(onHeard)),
      m_started(QDateTime::currentDateTime()),
      m_startedAt(now())
{
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &MdnsListener::readPending);
}

MdnsListener::~MdnsListener()
{
    close();
}

void MdnsListener::close()
{
    // Another listener may have become the current one since; closing this one must leave that in
    // place.
    if (g_current == this)
        g_current = nullptr;
    if (m_socket) {
        // The socket object is kept after closing, so `readPending` can still ask for its state
        // when a callback closed the listener. A second call changes nothing.
        m_socket->disconnect(this);
        m_socket->close();
    }
}

void MdnsListener::readPending()
{
    static const QByteArray marker = mdns::marker();
    // The socket may be closed by a callback below. (A bound UDP socket is
    // not an open device in Qt 6.4: its state tells.)
    while (m_socket && m_socket->state() == QAbstractSocket::BoundState && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid() || !mdns::matches(datagram.data(), marker))
            continue;
        const QHostAddress sender = datagram.senderAddress();
        if (!mdns::onLink(sender, arrivalLink(datagram, everyAddress)))
            continue;
        // Counted before the callback, so `heard` already includes this response there. The
        // callback may close the listener but must not delete it, as the loop reads the members
        // again afterwards.
        ++m_heard;
        qCDebug(lcDiscovery, "listener: heard %s", qUtf8Printable(sender.toString()));
        if (m_onHeard)
            m_onHeard(sender.toString());
    }
}

bool MdnsListener::blockedFor(const QList<bool>& flags) const
{
    // One response settles the question for the listener's whole life, even if it came long ago.
    if (m_heard > 0)
        return false;
    // The limit is 600,000,000 µs, ten minutes. At exactly ten minutes the flags decide, and an
    // empty list of flags gives false.
    if (now() - m_startedAt < kQuietLimit)
        return false;
    return std::any_of(flags.begin(), flags.end(), [](bool online) { return online; });
}

// --- Remembered hosts -----------------------------------------------------

QStringList rememberedHosts(const QStringList& old, const QStringList& online)
{
    QStringList out = online;
    out.removeDuplicates();
    // QString's operator< compares the text code unit by code unit, so
    // "192.168.1.10" sorts before "192.168.1.9".
    std::sort(out.begin(), out.end());
    // A copy of the online part, so the old hosts are compared with that part alone while `out`
    // grows. Old "c", "a" and online "b", "a" give "a", "b", "c".
    const QStringList onlineSorted = out;
    for (const QString& host : old) {
        if (!onlineSorted.contains(host))
            out.append(host);
    }
    // The cut falls on the end, where the old hosts are: 30 online and 5 old ones leave the first
    // 2 of the old.
    if (out.size() > kRememberedHostsMax)
        out.resize(kRememberedHostsMax);
    return out;
}

} // namespace lumavex
