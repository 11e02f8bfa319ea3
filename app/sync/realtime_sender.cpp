#include "app/sync/realtime_sender.h"

#include <QUdpSocket>

#include <algorithm>

namespace lumavex {

SocketError::SocketError(const QString& message) : std::runtime_error(message.toStdString()) {}

std::optional<QHostAddress> parseIpv4(const QString& host)
{
    // Exactly four decimal parts of 1 to 3 digits, each 0..255. QHostAddress
    // would also take IPv6 and shorthand forms such as "127.1", which a
    // controller's address never is.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int n = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + (c.unicode() - '0');
        }
        if (n > 255)
            return std::nullopt;
        value = (value << 8) | static_cast<quint32>(n);
    }
    return QHostAddress(value);
}

QString addressOf(const QString& host)
{
    // One colon followed by digits only: an IPv4 address or a name with its
    // port. Anything else (an IPv6 address, no port) stays as it is.
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon < 0 || colon != host.lastIndexOf(QLatin1Char(':')) || colon + 1 == host.size())
        return host;
    for (qsizetype i = colon + 1; i < host.size(); ++i)
        if (host[i] < QLatin1Char('0') || host[i] > QLatin1Char('9'))
            return host;
    return host.left(colon);
}

SocketError addressError(const QString& host)
{
    return SocketError(QStringLiteral("Invalid IPv4 address: \"%1\"").arg(host));
}

RealtimeSender::RealtimeSender(QString m_host) : host(std::move(m_host)) {}

RealtimeSender::~RealtimeSender() = default;

QCoro::Task<void> RealtimeSender::open()
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, 0))
        throw SocketError(socket->errorString());
    m_socket = std::move(socket);
    co_return;
}

void RealtimeSender::close()
{
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
}

quint16 RealtimeSender::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

const QHostAddress& RealtimeSender::addr()
{
    if (!_addr) {
        _addr = parseIpv4(addressOf(host));
        if (!_addr)
            throw addressError(host);
    }
    return *_addr;
}

void RealtimeSender::send(QByteArrayView rgb)
{
    if (!m_socket)
        throw SocketError(QStringLiteral("no socket"));
    const qsizetype count = rgb.size() / 3;

    if (count <= drgbMaxLeds) {
        QByteArray packet;
        packet.reserve(2 + 3 * count);
        packet.append(char(2)); // DRGB
        packet.append(timeoutSeconds);
        packet.append(rgb.data(), 3 * count);
        const QHostAddress& to = addr();
        if (m_socket->writeDatagram(packet, to, port) <= 0)
            throw SocketError(QStringLiteral("send returned 0"));
        return;
    }

    const QHostAddress& to = addr();
    QByteArray packet;
    packet.reserve(4 + 3 * dnrgbRunLeds);
    for (qsizetype start = 0; start < count; start += dnrgbRunLeds) {
        const qsizetype end = std::min(count, start + dnrgbRunLeds);
        packet.clear();
        packet.append(char(4)); // DNRGB
        packet.append(timeoutSeconds);
        packet.append(char((start >> 8) & 0xFF));
        packet.append(char(start & 0xFF));
        packet.append(rgb.data() + 3 * start, 3 * (end - start));
        // A run the system refuses must not hold back the runs after it; the
        // next frame replaces it anyway.
        (void)m_socket->writeDatagram(packet, to, port);
    }
}

} // namespace lumavex
