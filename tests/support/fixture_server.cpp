/*
 * Reads one HTTP request per connection, logs it and answers it from a table of handlers. Bytes
 * collect per socket until the head and the announced body are complete; the request is then
 * logged, signalled and matched by method and path, then by the unrouted handler, and otherwise
 * gets 404. The reply is a plain value that describes both content and misbehaviour, and timers
 * play out its delays, pieces and repeats. Since a client may leave at any moment, what runs later
 * holds the socket through a guarded pointer or is tied to its lifetime.
 */
#include "tests/support/fixture_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace lumavex::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray routeKey(const QByteArray& method, const QByteArray& path)
{
    // The space keeps keys unambiguous, as in "GET /api/state": a method parsed from a request
    // line split at spaces cannot contain one.
    return method + ' ' + path;
}

} // namespace

bool LoggedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray LoggedRequest::header(QByteArrayView name) const
{
    // The first match wins when a header is repeated. An absent header and an empty one both give
    // an empty result; hasHeader() tells them apart.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

FixtureReply FixtureReply::json(const QByteArray& body, int status)
{
    FixtureReply r;
    r.status = status;
    r.body = body;
    r.header("Content-Type", "application/json");
    return r;
}

FixtureServer::FixtureServer(QObject* parent) : QObject(parent) {}

FixtureServer::~FixtureServer()
{
    // Aborting a connected socket emits disconnected, whose handler touches m_pending, so this has
    // to happen while the members still exist.
    closeAll();
}

QTcpServer* FixtureServer::makeServer()
{
    return new QTcpServer(this);
}

bool FixtureServer::listen(quint16 port)
{
    return listen(QHostAddress(QHostAddress::LocalHost), port);
}

bool FixtureServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server) {
        // The server is made here and not in the constructor, where a subclass's makeServer()
        // would not be reached yet. It is made once and kept for later calls.
        m_server = makeServer();
        // This signal comes when a connection is in the queue, so a server that queues one only
        // after a handshake works the same way.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (m_server->hasPendingConnections())
                onConnection(m_server->nextPendingConnection());
        });
    }
    return m_server->listen(address, port);
}

quint16 FixtureServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString FixtureServer::host() const
{
    const QString address = m_server ? m_server->serverAddress().toString() : QString();
    return QStringLiteral("%1:%2").arg(address.isEmpty() ? QStringLiteral("127.0.0.1") : address).arg(port());
}

void FixtureServer::on(const QByteArray& method, const QByteArray& path, const FixtureReply& reply)
{
    on(method, path, [reply](const LoggedRequest&) { return reply; });
}

void FixtureServer::on(const QByteArray& method, const QByteArray& path, Handler handler)
{
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void FixtureServer::onUnrouted(Handler handler)
{
    m_unrouted = std::move(handler);
}

void FixtureServer::clearRoutes()
{
    m_routes.clear();
    m_unrouted = nullptr;
}

QList<LoggedRequest> FixtureServer::requestsTo(const QByteArray& path) const
{
    QList<LoggedRequest> out;
    for (const auto& r : m_log)
        if (r.path == path)
            out.append(r);
    return out;
}

void FixtureServer::closeAll()
{
    // The disconnected handler removes entries from m_pending but not from m_sockets, and deletes
    // the socket later, so this loop stays valid while it aborts. The listener itself stays open.
    for (const auto& s : m_sockets)
        if (s)
            s->abort();
    m_sockets.clear();
    m_pending.clear();
}

int FixtureServer::openConnections() const
{
    int open = 0;
    for (const auto& s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

void FixtureServer::onConnection(QTcpSocket* socket)
{
    m_sockets.append(socket);
    // An entry in m_pending means that the request on this socket is not complete yet;
    // onReadable() ignores sockets without one.
    m_pending.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_pending.remove(socket);
        socket->deleteLater();
    });
}

void FixtureServer::onReadable(QTcpSocket* socket)
{
    if (!m_pending.contains(socket))
        return; // already answered: one request per connection
    // A request may arrive in several reads, so the head is parsed afresh on each call until
    // everything is there. `buf` refers into m_pending and is dead once the entry is removed
    // below.
    QByteArray& buf = m_pending[socket];
    buf.append(socket->readAll());
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    LoggedRequest req;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    // For "GET /api/set?on=1 HTTP/1.1" the path becomes "/api/set" and the query "on=1".
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    req.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype q = target.indexOf('?');
    req.path = q < 0 ? target : target.left(q);
    req.query = q < 0 ? QByteArray() : target.mid(q + 1);
    // Stays 0 without a usable Content-Length, and the request then counts as complete with an
    // empty body.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        req.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The 4 skips the blank line's "\r\n\r\n": with headEnd at 60 and a length of 10, the request
    // is complete at 74 bytes.
    const qsizetype bodyStart = headEnd + 4;
    if (buf.size() - bodyStart < contentLength)
        return; // wait for the rest of the body
    req.body = buf.mid(bodyStart, contentLength);
    m_pending.remove(socket);

    // Logged before answering, so a client that has its answer finds its request in the log. A
    // directly connected slot runs before the route lookup and can still change the routes.
    m_log.append(req);
    emit requestReceived(req);
    answer(socket, req);
}

void FixtureServer::answer(QTcpSocket* socket, const LoggedRequest& request)
{
    FixtureReply reply;
    auto it = m_routes.constFind(routeKey(request.method, request.path));
    if (it != m_routes.constEnd()) {
        // The handler runs now even when the reply is delayed, so the body shows the state at the
        // request's arrival, not at sending.
        reply = (*it)(request);
    } else if (m_unrouted) {
        reply = m_unrouted(request);
    } else {
        reply.status = 404;
        reply.body = "not found";
    }

    QPointer<QTcpSocket> guard(socket);
    auto respond = [this, guard, reply] {
        if (!guard)
            return;
        QTcpSocket* s = guard.data();
        if (reply.drop) {
            s->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& h : reply.headers)
            head += h.first + ": " + h.second + "\r\n";
        const bool repeats = reply.repeatEveryMs > 0 && reply.repeat;
        // A streamed body has no announced length; the client learns its end from the connection
        // closing.
        const bool streamed = !reply.pieces.isEmpty() || repeats;
        if (!streamed)
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        s->write(head);
        if (reply.stallAfterHeaders) {
            s->flush();
            return; // the body never comes
        }
        if (!streamed) {
            s->write(reply.body);
            s->disconnectFromHost();
            return;
        }
        // Piece delays add up, each counting from the one before: 100 and 50 send at about 100 and
        // 150 ms after the headers.
        int at = 0;
        for (qsizetype i = 0; i < reply.pieces.size(); ++i) {
            at += reply.pieces[i].first;
            const QByteArray bytes = reply.pieces[i].second;
            const bool last = i + 1 == reply.pieces.size();
            // With repeats to follow, the last piece must not close the connection, whatever
            // `keepOpen` says.
            const bool close = last && !reply.keepOpen && !repeats;
            QTimer::singleShot(at, this, [guard, bytes, close] {
                if (!guard)
                    return;
                guard->write(bytes);
                guard->flush();
                if (close)
                    guard->disconnectFromHost();
            });
        }
        if (repeats) {
            // Goes on until the client closes: the timer goes with the socket.
            auto* timer = new QTimer(s);
            // The counter is shared because the lambda's own captures are const; it makes the
            // first call repeat(1).
            auto n = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, s, [guard, n, reply] {
                if (guard && guard->state() == QAbstractSocket::ConnectedState) {
                    guard->write(reply.repeat(++*n));
                    guard->flush();
                }
            });
            // The repeat timer starts when the last piece is due, so the first repeat comes one
            // interval after it. With the socket as context this never fires on a deleted timer.
            QTimer::singleShot(at, s, [timer, every = reply.repeatEveryMs] { timer->start(every); });
        }
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, respond);
    else
        respond();
}

} // namespace lumavex::test
