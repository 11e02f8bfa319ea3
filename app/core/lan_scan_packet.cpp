// The mDNS bytes of our own: the one question we send and the test that a
// datagram is a response naming the controllers' service.

#include "app/core/lan_scan.h"

namespace lumavex::mdns {

namespace {

void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

constexpr quint16 kTypePtr = 12;
constexpr quint16 kClassIn = 1;
constexpr quint16 kUnicastResponse = 0x8000;
constexpr qsizetype kHeaderSize = 12;
// A label is at most 63 bytes long in any DNS name.
constexpr qsizetype kMaxLabel = 63;

} // namespace

QByteArray query(QByteArrayView serviceType)
{
    QByteArray out;
    out.reserve(kHeaderSize + serviceType.size() + 6);
    putU16(out, 0); // id
    putU16(out, 0); // flags: a standard query
    putU16(out, 1); // one question
    putU16(out, 0); // answers
    putU16(out, 0); // authority
    putU16(out, 0); // additional
    for (QByteArrayView label : QByteArray(serviceType.data(), serviceType.size()).split('.')) {
        if (label.isEmpty())
            continue;
        Q_ASSERT(label.size() <= kMaxLabel);
        out.append(char(label.size()));
        out.append(label.data(), label.size());
    }
    out.append('\0');
    putU16(out, kTypePtr);
    putU16(out, kClassIn | kUnicastResponse);
    return out;
}

QByteArray marker(QByteArrayView serviceType)
{
    const qsizetype dot = serviceType.indexOf('.');
    return (dot < 0 ? serviceType : serviceType.first(dot)).toByteArray();
}

bool matches(QByteArrayView datagram, QByteArrayView marker)
{
    if (datagram.size() < kHeaderSize)
        return false;
    if ((quint8(datagram[2]) & 0x80) == 0)
        return false;
    return !marker.isEmpty() && datagram.indexOf(marker) >= 0;
}

bool onLink(const QHostAddress& sender, const QList<QNetworkAddressEntry>& link)
{
    if (sender.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    for (const QNetworkAddressEntry& entry : link) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() <= 0)
            continue;
        if (sender.isInSubnet(ip, entry.prefixLength()))
            return true;
    }
    return false;
}

bool accepts(QByteArrayView datagram, QByteArrayView marker, const QHostAddress& sender,
             const QList<QNetworkAddressEntry>& link)
{
    return matches(datagram, marker) && onLink(sender, link);
}

} // namespace lumavex::mdns
