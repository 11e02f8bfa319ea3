#pragma once
// What the fuzz targets share: the application object they need for the
// event loop, the splitting of one input into the answers of one exchange,
// and a loopback HTTP server that hands those answers to the real client, so
// that the readers behind the network calls read them as they read a
// controller's or the cloud's.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace lumavex::fuzz {

// Makes the one QCoreApplication of the process (once), quiets Qt's
// messages and makes every Qt warning about a fault fatal.
void initApp();

// The input as bytes.
inline QByteArray bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input cut at every "\n----\n" into the answers of one exchange; an
// input without one is a single answer. Seeds and the dictionary use the
// same separator.
QList<QByteArray> split(const QByteArray& input);

// One answer of the server.
struct Reply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A piece as an answer: a first line "status NNN" gives that status (the
// rest is the body), anything else is a 200 with the piece as its body.
Reply replyOf(const QByteArray& piece);

// Answers every request whose path (without the query) has a reply with
// that reply, anything else with 404; one request per connection, each
// answer with its length, the connection closed after it.
class LoopbackServer : public QObject {
public:
    LoopbackServer();
    ~LoopbackServer() override;

    // "127.0.0.1:port".
    QString host() const;
    quint16 port() const;

    void clear()
    {
        m_replies.clear();
        m_default.reset();
    }
    void set(const QByteArray& path, Reply reply) { m_replies.insert(path, std::move(reply)); }
    // The answer to every path that has none of its own (404 when not set).
    void setDefault(Reply reply) { m_default = std::move(reply); }

private:
    void accept();
    void take(QTcpSocket* socket);

    QTcpServer* m_server;
    QMap<QByteArray, Reply> m_replies;
    std::optional<Reply> m_default;
    QMap<QTcpSocket*, QByteArray> m_pending;
};

// The process's server, made on first use.
LoopbackServer& server();

// One input of a network target: its pieces, and the process's server
// cleared for this exchange. The target serves the pieces at the paths its
// reader asks, then runs the reader against host().
class Exchange {
public:
    Exchange(const std::uint8_t* data, std::size_t size);

    const QList<QByteArray>& pieces() const { return m_pieces; }
    // The first piece trimmed: the operation's name, where the input has one.
    QByteArray op() const { return m_pieces.value(0).trimmed(); }
    // Piece i as an answer (an empty 200 when the input has no such piece).
    Reply answer(int i) const { return replyOf(m_pieces.value(i)); }
    // Serves the pieces from `first` on at these paths, in their order; a
    // path whose piece the input lacks answers 404, as an endpoint that a
    // controller does not have.
    template<typename Paths>
    void serve(const Paths& paths, int first = 1)
    {
        int i = first;
        for (const char* path : paths) {
            if (i < m_pieces.size())
                m_server.set(path, answer(i));
            ++i;
        }
    }
    void serve(std::initializer_list<const char*> paths, int first = 1)
    {
        serve<std::initializer_list<const char*>>(paths, first);
    }
    // This answer for every path (the cloud's answers, whatever is asked).
    void serveEverywhere(Reply reply) { m_server.setDefault(std::move(reply)); }

    LoopbackServer& server() const { return m_server; }
    QString host() const { return m_server.host(); }

private:
    QList<QByteArray> m_pieces;
    LoopbackServer& m_server;
};

} // namespace lumavex::fuzz
