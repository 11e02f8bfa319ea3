#pragma once
// Test gear for the tests that tests/support/mdns_netns.sh runs inside its
// pair of network namespaces: the names it hands over, sockets made inside
// the peer namespace, an avahi-publish on the peer, and the kernel's view of
// group memberships.

#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QUdpSocket;

namespace lumavex::test {

// Whether this process runs inside the script's namespaces; `why` tells what
// is missing when not.
bool inTestNamespaces(QString* why = nullptr);

// A variable the script exports ("" when unset).
QString netnsValue(const char* name);
// The script's names, read from its environment.
inline QString selfIf()
{
    return netnsValue("LUMAVEX_NETNS_SELF_IF");
}
inline QString selfIf2()
{
    return netnsValue("LUMAVEX_NETNS_SELF_IF2");
}
inline QString peerNs()
{
    return netnsValue("LUMAVEX_NETNS_PEER");
}
inline QString peerIf()
{
    return netnsValue("LUMAVEX_NETNS_PEER_IF");
}
inline QString peerIf2()
{
    return netnsValue("LUMAVEX_NETNS_PEER_IF2");
}

// The fixed addresses of the two links (see the script).
inline const QHostAddress kSelfAddr{QStringLiteral("10.200.0.1")};
inline const QHostAddress kSelfAddr2{QStringLiteral("10.202.0.1")};
inline const QHostAddress kPeerAddr{QStringLiteral("10.200.0.2")};
inline const QHostAddress kPeerAddr2{QStringLiteral("10.201.0.2")};

struct NetnsSocketOptions {
    QHostAddress address = QHostAddress::AnyIPv4;
    quint16 port = 0;
    // Interfaces (names inside the namespace) to join 224.0.0.251 on.
    QStringList joinOn;
    // Interface that multicast leaves by; "" for the kernel's choice.
    QString multicastIf;
    int multicastTtl = 255;
};

// A UDP socket made inside the network namespace `ns` (address reuse on),
// handed to a QUdpSocket of this thread; it stays in that namespace whatever
// thread uses it. Null, with `error`, when it cannot be made.
std::unique_ptr<QUdpSocket> udpSocketIn(const QString& ns, const NetnsSocketOptions& options, QString* error = nullptr);

// How many sockets of this namespace are members of `group` on `device`,
// from /proc/net/igmp (0 when none or the device is unknown).
int groupMembers(const QString& device, const QHostAddress& group = QHostAddress(QStringLiteral("224.0.0.251")));

// A service published by the peer's avahi-daemon for as long as it lives.
class PeerService {
public:
    PeerService() = default;
    ~PeerService();
    PeerService(const PeerService&) = delete;
    PeerService& operator=(const PeerService&) = delete;

    // Publishes `name` of `type` on `port` (TXT entries as "key=value") and
    // waits until avahi reports it established. False, with `error`, when it
    // does not within `timeoutMs`.
    bool publish(const QString& name, const QString& type, quint16 port, const QStringList& txt = {},
                 int timeoutMs = 10000, QString* error = nullptr);
    // Withdraws the service: avahi sends its goodbye on the link.
    void withdraw();

private:
    std::unique_ptr<QProcess> m_process;
};

// A DNS response with one PTR answer for `serviceType` pointing at an
// instance `instance`, as a responder would send it.
QByteArray fakeResponse(const QByteArray& serviceType, const QByteArray& instance);

} // namespace lumavex::test
