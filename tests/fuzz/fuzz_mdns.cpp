// A datagram on the mDNS port as the search and the listener take it: a
// response (a header with the query/response bit set) that carries the
// controllers' service label, from a sender on the link. The input's first
// four bytes are the sender's IPv4 address, the rest the datagram.

#include "app/core/lan_scan.h"
#include "tests/fuzz/fuzz_support.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const quint32 ip = quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 | data[3];
    const QHostAddress sender(ip);
    const QByteArray datagram = fuzz::bytes(data + 4, size - 4);
    static const QByteArray marker = mdns::marker();

    QNetworkAddressEntry lan;
    lan.setIp(QHostAddress(QStringLiteral("192.168.1.20")));
    lan.setPrefixLength(24);
    const QList<QNetworkAddressEntry> link{lan};

    const bool matched = mdns::matches(datagram, marker);
    const bool response = datagram.size() >= 12 && (quint8(datagram.at(2)) & 0x80);
    if (matched != (response && datagram.contains(marker)))
        std::abort();
    const bool onLink = mdns::onLink(sender, link);
    if (onLink != ((ip & 0xffffff00u) == 0xc0a80100u))
        std::abort();
    if (mdns::accepts(datagram, marker, sender, link) != (matched && onLink))
        std::abort();
    return 0;
}
