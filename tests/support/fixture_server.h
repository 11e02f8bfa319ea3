#pragma once
// A real HTTP/1.1 server on 127.0.0.1 that plays a controller (or the cloud)
// in tests: scripted answers per method and path, delays, a stall after the
// headers, a dropped connection, a body streamed in timed pieces, and a log
// of every request it received.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace lumavex::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct LoggedRequest {
    QByteArray method;
    QByteArray path; // without the query
    QByteArray query; // after "?", without it; empty when none
    HeaderList headers; // as received, in order
    QByteArray body;

    bool hasHeader(QByteArrayView name) const;
    QByteArray header(QByteArrayView name) const;
    QByteArray target() const { return query.isEmpty() ? path : path + '?' + query; }
};

struct FixtureReply {
    int status = 200;
    QByteArray body;
    HeaderList headers; // sent besides Content-Length and Connection
    int delayMs = 0; // wait before the status line
    bool stallAfterHeaders = false; // send the headers (announcing the body's length), then nothing
    bool drop = false; // close the connection without answering
    // When not empty, the body is sent as these pieces instead of `body`,
    // each after its delay in ms, without a Content-Length; the connection
    // closes after the last piece unless `keepOpen`.
    QList<QPair<int, QByteArray>> pieces;
    bool keepOpen = false;
    // When set, after the pieces (or right after the headers) the body goes
    // on with `repeat(n)` (n = 1, 2, …) every `repeatEveryMs` for as long as
    // the client keeps the connection: a device that never stops talking.
    int repeatEveryMs = 0;
    std::function<QByteArray(int)> repeat;

    static FixtureReply json(const QByteArray& body, int status = 200);
    FixtureReply& header(const QByteArray& name, const QByteArray& value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

class FixtureServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FixtureReply(const LoggedRequest&)>;

    explicit FixtureServer(QObject* parent = nullptr);
    ~FixtureServer() override;

    // Listens on 127.0.0.1 at a free port (or the given one).
    bool listen(quint16 port = 0);
    // Listens on another loopback address (127.0.0.2 in a test's own network
    // namespace), so that controllers differ by address, not only by port.
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    // "127.0.0.1:port", the host as a controller's address.
    QString host() const;

    // Answers for a method and path (no query); a later call replaces an
    // earlier one. Unscripted requests get 404.
    void on(const QByteArray& method, const QByteArray& path, const FixtureReply& reply);
    void on(const QByteArray& method, const QByteArray& path, Handler handler);
    // Answers every request that no route above takes (a stateful fake that
    // reads its own paths); cleared with the routes.
    void onUnrouted(Handler handler);
    void clearRoutes();

    const QList<LoggedRequest>& requests() const { return m_log; }
    QList<LoggedRequest> requestsTo(const QByteArray& path) const;
    void clearLog() { m_log.clear(); }

    // Closes every open connection (e.g. to end streams).
    void closeAll();
    // Connections open now, from clients that have not closed theirs.
    int openConnections() const;

signals:
    void requestReceived(const lumavex::test::LoggedRequest& request);

protected:
    // Another kind of server (TLS) can be put in by a subclass.
    virtual QTcpServer* makeServer();

private:
    void onConnection(QTcpSocket* socket);
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const LoggedRequest& request);

    QTcpServer* m_server = nullptr;
    QHash<QByteArray, Handler> m_routes;
    Handler m_unrouted;
    QList<LoggedRequest> m_log;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// A port on 127.0.0.1 where nothing listens: a controller that is gone.
inline QString closedHost()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("127.0.0.1:") + QString::number(probe.serverPort());
}

} // namespace lumavex::test
