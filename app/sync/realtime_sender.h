#pragma once
// Live LED colours to one controller as WLED UDP realtime datagrams.
//
// The music page and screen sync each own one sender for the controller they
// drive. Sending is fire-and-forget: the controller gets no reply to give and
// drops back to its own state by itself once packets stop (the time-out byte
// every packet carries).

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class QUdpSocket;

namespace lumavex {

// A failure of a sync sender's socket; what() is the text the screens show.
class SocketError : public std::runtime_error {
public:
    explicit SocketError(const QString& message);
    QString text() const { return QString::fromUtf8(what()); }
};

// The host as a dotted-quad IPv4 address, or nothing. Only parsed: a name is
// never looked up, so a sync frame never waits on the resolver.
std::optional<QHostAddress> parseIpv4(const QString& host);
// The address of a controller's host: without the ":port" of an address
// the user added with its web port ("192.168.1.20:8080"). The datagrams go
// to that address on their own port.
QString addressOf(const QString& host);
// The error a sender throws for a host that parseIpv4 refuses.
SocketError addressError(const QString& host);

class RealtimeSender {
public:
    static constexpr quint16 port = 21324;
    static constexpr int drgbMaxLeds = 490;
    static constexpr int dnrgbRunLeds = 489;
    static constexpr char timeoutSeconds = 2;

    explicit RealtimeSender(QString host);
    ~RealtimeSender();
    RealtimeSender(const RealtimeSender&) = delete;
    RealtimeSender& operator=(const RealtimeSender&) = delete;

    const QString host;

    // Binds a socket to any local IPv4 address on a port the system picks;
    // throws SocketError with the socket layer's text when that fails.
    QCoro::Task<void> open();
    // One frame, 3 bytes (R, G, B) per LED in LED order. Throws SocketError.
    void send(QByteArrayView rgb);
    void close();

    bool isOpen() const { return m_socket != nullptr; }
    // The local port, 0 before open.
    quint16 localPort() const;

private:
    const QHostAddress& addr();

    std::unique_ptr<QUdpSocket> m_socket;
    // Kept once parsed; a failed parse is tried again on the next use.
    std::optional<QHostAddress> _addr;
};

} // namespace lumavex
