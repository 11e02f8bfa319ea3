/*
 * Makes UDP sockets inside another network namespace, reads multicast memberships, runs
 * avahi-publish against the peer's bus and builds a raw DNS answer byte by byte. A socket is made
 * on a short-lived thread that switches namespace, so the calling thread stays in its own, and the
 * descriptor is then handed to a QUdpSocket on the caller's side. PeerService owns at most one
 * process: publish starts it and waits for its report, and withdraw ends it, also after a failure
 * and on destruction.
 */
#include "tests/support/netns.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumavex::test {

QString netnsValue(const char* name)
{
    return qEnvironmentVariable(name);
}

bool inTestNamespaces(QString* why)
{
    // The names of the second interfaces are not in this list, so a run without them still passes.
    const char* needed[] = {"LUMAVEX_NETNS_SELF", "LUMAVEX_NETNS_PEER", "LUMAVEX_NETNS_SELF_IF",
                            "LUMAVEX_NETNS_PEER_IF", "LUMAVEX_NETNS_PEER_BUS"};
    for (const char* name : needed) {
        if (netnsValue(name).isEmpty()) {
            if (why)
                *why = QStringLiteral("needs the network namespaces of tests/support/mdns_netns.sh (%1 is not set)")
                           .arg(QString::fromLatin1(name));
            return false;
        }
    }
    return true;
}

namespace {

// Runs on a thread of its own, which enters the namespace; the socket it makes
// belongs to that namespace for good.
int makeSocket(const QString& ns, const NetnsSocketOptions& o, QString* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(strerror(errno)));
        return -1;
    };
    const QByteArray path = QByteArray("/run/netns/") + ns.toLocal8Bit();
    const int nsFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (nsFd < 0)
        return fail("open namespace");
    // With CLONE_NEWNET, setns moves just the calling thread, which is why this must not run on
    // the test's own thread.
    const int entered = ::setns(nsFd, CLONE_NEWNET);
    ::close(nsFd);
    if (entered != 0)
        return fail("setns");

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail("socket");
    auto failClose = [&](const char* what) {
        const int saved = errno;
        ::close(fd);
        // close may overwrite errno, and fail reads it for the message, so the value of the failed
        // call is put back first.
        errno = saved;
        return fail(what);
    };
    int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return failClose("SO_REUSEADDR");
    // So that received datagrams tell their interface and hop count.
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(o.port);
    sa.sin_addr.s_addr = htonl(o.address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return failClose("bind");
    const in_addr groupAddr{htonl(0xE00000FBu)};
    for (const QString& name : o.joinOn) {
        ip_mreqn mreq{};
        mreq.imr_multiaddr = groupAddr;
        mreq.imr_ifindex = int(if_nametoindex(name.toLocal8Bit().constData()));
        // if_nametoindex answers 0 for an unknown name. The kernel would take index 0 as leave to
        // choose an interface itself, so 0 counts as a failure here.
        if (mreq.imr_ifindex == 0 || ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0)
            return failClose("IP_ADD_MEMBERSHIP");
    }
    if (!o.multicastIf.isEmpty()) {
        ip_mreqn mreq{};
        mreq.imr_ifindex = int(if_nametoindex(o.multicastIf.toLocal8Bit().constData()));
        if (mreq.imr_ifindex == 0 || ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0)
            return failClose("IP_MULTICAST_IF");
    }
    const int ttl = o.multicastTtl;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    return fd;
}

} // namespace

std::unique_ptr<QUdpSocket> udpSocketIn(const QString& ns, const NetnsSocketOptions& options, QString* error)
{
    int fd = -1;
    QString threadError;
    // The lambda writes to locals by reference; joining at once keeps them valid and makes the
    // result ready to read below.
    std::thread([&] { fd = makeSocket(ns, options, &threadError); }).join();
    if (fd < 0) {
        if (error)
            *error = threadError;
        return nullptr;
    }
    auto socket = std::make_unique<QUdpSocket>();
    // BoundState tells Qt that bind has already been done. From here on the QUdpSocket owns the
    // descriptor; it is closed by hand only when Qt did not take it.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite)) {
        ::close(fd);
        if (error)
            *error = socket->errorString();
        return nullptr;
    }
    return socket;
}

int groupMembers(const QString& device, const QHostAddress& group)
{
    QFile file(QStringLiteral("/proc/net/igmp"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The group is written as the hex of the address in host (little-endian) order.
    const quint32 g = group.toIPv4Address();
    const QString hex = QStringLiteral("%1").arg(quint32(qFromBigEndian(g)), 8, 16, QLatin1Char('0')).toUpper();
    bool inDevice = false;
    // A /proc file tells no size, so read it to its end rather than by lines.
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression deviceLine(QStringLiteral(R"(^\d+\s+(\S+)\s*:)"));
    static const QRegularExpression groupLine(QStringLiteral(R"(^\s+([0-9A-Fa-f]{8})\s+(\d+))"));
    for (const QString& line : text.split(u'\n')) {
        if (const auto m = deviceLine.match(line); m.hasMatch()) {
            // Group lines are indented under their device's line, so each device line switches the
            // match on or off and the same group on another device is not taken.
            inDevice = m.captured(1) == device;
            continue;
        }
        if (!inDevice)
            continue;
        if (const auto m = groupLine.match(line); m.hasMatch() && m.captured(1).toUpper() == hex)
            return m.captured(2).toInt();
    }
    return 0;
}

PeerService::~PeerService()
{
    withdraw();
}

bool PeerService::publish(const QString& name, const QString& type, quint16 port, const QStringList& txt, int timeoutMs,
                          QString* error)
{
    // An earlier service ends first, since m_process holds one process.
    withdraw();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // avahi-publish asks the daemon it finds on the system bus, so this address makes the peer's
    // daemon publish the service.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), netnsValue("LUMAVEX_NETNS_PEER_BUS"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("-s"), name, type, QString::number(port)};
    args += txt;
    m_process->start(QStringLiteral("avahi-publish"), args);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Waiting in slices of 100 ms lets the loop notice a process that has ended, or never
        // started, long before the full timeout.
        if (!m_process->waitForReadyRead(100)) {
            if (m_process->state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Output is gathered because the report may arrive split over several reads; it also goes
        // into the error text.
        output += m_process->readAll();
        if (output.contains("Established under name"))
            return true;
    }
    if (error)
        *error = QStringLiteral("avahi-publish did not establish %1: %2").arg(name, QString::fromLocal8Bit(output));
    withdraw();
    return false;
}

void PeerService::withdraw()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // The process gets 3 s to end by itself before it is killed, so this can block for about 4
        // s at worst.
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
    m_process.reset();
}

QByteArray fakeResponse(const QByteArray& serviceType, const QByteArray& instance)
{
    QByteArray out;
    auto u16 = [&](quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    };
    // Six 16-bit fields, high byte first, make the 12-byte header, so the name after it starts at
    // offset 12.
    u16(0); // id
    u16(0x8400); // a response, authoritative
    u16(0); // questions
    u16(1); // one answer
    u16(0);
    u16(0);
    // Each label is written behind its length: "_http._tcp.local" becomes 5 "_http" 4 "_tcp" 5
    // "local" and the closing 0. The empty part after a trailing dot is skipped, as its zero
    // length would end the name early.
    for (const QByteArray& label : serviceType.split('.')) {
        if (label.isEmpty())
            continue;
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    u16(12); // PTR
    u16(1); // IN
    // The TTL is a 32-bit field, written as its high half 0 and its low half 120.
    u16(0); // TTL 120 s
    u16(120);
    QByteArray rdata;
    // The instance is one label, so dots in it do not split it. DNS allows 63 bytes at most in a
    // label.
    rdata.append(char(instance.size()));
    rdata.append(instance);
    // The two top bits of 0xC0 mark a pointer to an earlier name instead of a length.
    rdata.append(char(0xC0)); // the rest of the name is the question's, at offset 12
    rdata.append(char(12));
    // The length goes before the data, so the data is built apart first: a 7-byte instance gives 1
    // + 7 + 2 = 10.
    u16(quint16(rdata.size()));
    out.append(rdata);
    return out;
}

} // namespace lumavex::test
