/*
 * Gives the fuzz targets a Qt application, a parser for their inputs and an HTTP server on the
 * loopback interface that plays the remote side. An input is cut into pieces, a piece becomes a
 * reply with a status and a body, and the server sends that reply when the client asks for its
 * path. One server serves the whole process, so each Exchange clears it before new replies are
 * set. initApp() has to run before the server is used, since its sockets depend on Qt's event
 * loop.
 */
#include "tests/fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace lumavex::fuzz {

namespace {

// Drops every message but a fatal one, which would otherwise flood the fuzzer's output.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // A Qt fatal message is a fault of ours as much as a crash.
    if (type == QtFatalMsg) {
        fprintf(stderr, "qFatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

void initApp()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does and
    // cannot be locals.
    static int argc = 1;
    static char name[] = "lumavex_fuzz";
    static char* argv[] = {name, nullptr};
    qInstallMessageHandler(quiet);
    new QCoreApplication(argc, argv);
}

// N separators give N + 1 pieces, so empty input yields one empty piece and a trailing separator
// adds an empty last one.
QList<QByteArray> split(const QByteArray& input)
{
    static const QByteArray separator = "\n----\n";
    QList<QByteArray> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = input.indexOf(separator, from);
        if (at < 0) {
            out.append(input.mid(from));
            return out;
        }
        out.append(input.mid(from, at - from));
        from = at + separator.size();
    }
}

// "status 404\nbody" gives 404 with "body", and "status 404" alone gives an empty body. A number
// outside 200 to 599, or no number, makes the whole piece the body of a 200.
Reply replyOf(const QByteArray& piece)
{
    static const QByteArray prefix = "status ";
    if (piece.startsWith(prefix)) {
        const qsizetype end = piece.indexOf('\n');
        bool ok = false;
        const int status = piece.mid(prefix.size(), end < 0 ? -1 : end - prefix.size()).toInt(&ok);
        if (ok && status >= 200 && status <= 599)
            return Reply{status, end < 0 ? QByteArray() : piece.mid(end + 1), {}};
    }
    return Reply{200, piece, {}};
}

LoopbackServer::LoopbackServer() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, so fuzzer processes running side by side do not
    // collide.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        fprintf(stderr, "the loopback server cannot listen: %s\n", qPrintable(m_server->errorString()));
        std::abort();
    }
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackServer::accept);
}

LoopbackServer::~LoopbackServer() = default;

QString LoopbackServer::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

quint16 LoopbackServer::port() const
{
    return m_server->serverPort();
}

void LoopbackServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { take(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is keyed by the socket's address, so it must go before the socket does; a
            // later socket could get the same address.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

// May run several times for one request: bytes collect in m_pending until the headers and the
// declared body are complete.
void LoopbackServer::take(QTcpSocket* socket)
{
    QByteArray& got = m_pending[socket];
    got += socket->readAll();
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // The body of a POST is read before the answer, so that closing the
    // connection resets nothing the client still sends.
    qsizetype length = 0;
    const QList<QByteArray> lines = got.left(end).split('\n');
    for (const QByteArray& line : lines) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    if (got.size() < end + 4 + length)
        return;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    QByteArray path = first.value(1);
    // Replies are keyed by path alone, so "/a?x=1" looks up "/a".
    if (const qsizetype q = path.indexOf('?'); q >= 0)
        path.truncate(q);
    got.clear();

    const auto it = m_replies.constFind(path);
    const Reply reply = it != m_replies.constEnd() ? *it : m_default.value_or(Reply{404, {}, {}});
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    // Closes only after the written bytes have been sent.
    socket->disconnectFromHost();
}

LoopbackServer& server()
{
    // Never deleted, so no socket is torn down during static destruction at exit.
    static LoopbackServer* s = new LoopbackServer;
    return *s;
}

Exchange::Exchange(const std::uint8_t* data, std::size_t size)
    : m_pieces(split(bytes(data, size))),
      m_server(fuzz::server())
{
    m_server.clear();
}

} // namespace lumavex::fuzz
