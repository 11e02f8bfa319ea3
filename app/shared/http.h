#pragma once
// The app's one HTTP client.
//
// Every exchange runs against a deadline of our own timer that covers the
// whole exchange (Qt's transfer time-out only measures inactivity). Redirects
// are never followed: a controller or the cloud answering 3xx is an answer
// like any other. A request that ran out of time is aborted and its late
// answer dropped. Two forms:
//   - `send`: the whole exchange within one deadline;
//   - `open` + `Stream`: headers within one deadline, then the body read in
//     full (`readAll`, the cloud's second deadline) or as text lines
//     (`nextLine`, server-sent events).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace lumavex::http {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive look-up of a header; empty when absent.
QByteArray headerValue(const Headers& headers, QByteArrayView name);

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    // A request without a body sends neither a body nor a Content-Type.
    std::optional<QByteArray> body;
    // Answers longer than this are refused rather than held in memory.
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    // TLS settings for an https request (trusted authorities, peer checks);
    // Qt's defaults when not given. Certificate errors always fail the request.
    std::optional<QSslConfiguration> tls;

    Request& header(const QByteArray& name, const QByteArray& value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

struct Response {
    int status = 0;
    Headers headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

class Error : public std::runtime_error {
public:
    enum class Kind {
        Timeout, // the deadline passed
        Connection, // refused, reset, dropped mid-answer, name not found, TLS failure
        TooLarge, // the answer exceeded maxBodyBytes
    };
    Error(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Stream;

// The whole exchange within `deadline`; throws Error on a time-out or a
// failed connection. Any HTTP status is an answer.
QCoro::Task<Response> send(Request request, std::chrono::milliseconds deadline);

// How many requests are being opened (`open`, `send`) or read whole
// (`Stream::readAll`) on this thread; a stream read line by line is not
// counted. Each counts until it ends, and its caller resumes right after,
// before the event loop runs again: what waits for none before it takes
// down what the callers use (a test's fixtures) sees them all through.
int requestsUnderWay();

// Sends the request and waits at most `headerDeadline` for the status and
// headers; throws Error like `send`.
QCoro::Task<std::unique_ptr<Stream>> open(Request request, std::chrono::milliseconds headerDeadline);

// One line of a streamed body.
struct Line {
    enum class Kind {
        Text, // `text` holds the line without its ending
        End, // the server ended the answer
        Idle, // no complete line arrived within the idle time
    };
    Kind kind = Kind::End;
    QString text;
    // False when the line's bytes are not well-formed UTF-8 (`text` then
    // holds replacement characters): a reader that must refuse such text
    // can tell.
    bool validUtf8 = true;
};

// An answer whose status and headers have arrived and whose body is still
// coming. Destroying it aborts the exchange.
class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int status() const { return m_status; }
    const Headers& headers() const { return m_headers; }
    QByteArray header(QByteArrayView name) const { return headerValue(m_headers, name); }

    // The rest of the body within `deadline`; throws Error.
    QCoro::Task<QByteArray> readAll(std::chrono::milliseconds deadline);

    // The next line of the body, split at LF, CRLF or CR, decoded as UTF-8 a
    // whole line at a time (so a character split across network chunks
    // decodes right). A last line without an ending is given before End.
    // Throws Error when the connection fails mid-answer, and TooLarge when a
    // line grows past kMaxLineBytes. A line that arrives in many pieces costs
    // its length: the scan goes on where it stopped.
    QCoro::Task<Line> nextLine(std::chrono::milliseconds idle);

    // No line of an event stream comes near this; a longer one is a device
    // that went wrong, not one to hold in memory.
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;

    void abort();

private:
    friend QCoro::Task<std::unique_ptr<Stream>> open(Request, std::chrono::milliseconds);
    struct Private;
    explicit Stream(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
    int m_status = 0;
    Headers m_headers;
};

} // namespace lumavex::http
