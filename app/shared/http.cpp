#include "app/shared/http.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QVariant>

#include <QTimer>

#include <coroutine>

#include <functional>

namespace lumavex::http {

QByteArray headerValue(const Headers& headers, QByteArrayView name)
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QNetworkAccessManager* manager()
{
    // One manager for the app's (single) UI thread, owned by the application
    // object so it goes before Qt does.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        // Controllers are on the LAN: a proxy from the environment would
        // only get in their way.
        nam->setProxy(QNetworkProxy::NoProxy);
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        nam->setCookieJar(nullptr);
        // Gone while the application object still exists: closing a TLS
        // connection after it (as its children go) looks for Qt's TLS
        // backend through a null application.
        qAddPostRoutine([] { delete nam.data(); });
    }
    return nam;
}

struct ReplyDeleter {
    void operator()(QNetworkReply* r) const
    {
        if (!r)
            return;
        // Abort before disconnecting: the reply reaches its network thread
        // through connections of its own, and a reply cut off from them
        // never closes the connection (a stream left open keeps receiving).
        if (r->isRunning())
            r->abort();
        r->disconnect();
        r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Lets one coroutine at a time wait, with a time limit, for "something
// happened to the reply". The waiter is resumed from the event loop, never
// from inside the reply's signal, so it may drop the reply and this watch.
class ReplyWatch : public QObject {
public:
    explicit ReplyWatch(QNetworkReply* reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::wake);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::wake);
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::wake);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            wake();
        });
    }

    struct Awaiter {
        ReplyWatch* watch;
        milliseconds timeout;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            watch->m_waiter = h;
            watch->m_timedOut = false;
            watch->m_timer.start(timeout);
        }
        // True when the reply changed, false when the time ran out.
        bool await_resume() const noexcept { return !watch->m_timedOut; }
    };
    Awaiter next(milliseconds timeout) { return Awaiter{this, timeout}; }

private:
    void wake()
    {
        if (!m_waiter)
            return;
        auto h = std::exchange(m_waiter, {});
        m_timer.stop();
        QMetaObject::invokeMethod(
            this, [h] { h.resume(); }, Qt::QueuedConnection);
    }

    std::coroutine_handle<> m_waiter;
    QTimer m_timer;
    bool m_timedOut = false;
};

// Errors of the connection itself (network, proxy, protocol), as opposed to
// the content and server errors that merely mirror an HTTP status, which are
// answers like any other.
bool isTransportError(QNetworkReply::NetworkError e)
{
    const int code = static_cast<int>(e);
    return (code >= 1 && code <= 199) || (code >= 300 && code <= 399);
}

// Qt reports a few statuses with codes from the connection ranges (400 and
// 418 as an invalid operation, 407 as a proxy error); with that status in
// hand they are answers, not failures.
bool mirrorsStatus(QNetworkReply::NetworkError e, const QVariant& status)
{
    if (!status.isValid())
        return false;
    switch (status.toInt()) {
    case 400:
    case 418: return e == QNetworkReply::ProtocolInvalidOperationError;
    case 407: return e == QNetworkReply::ProxyAuthenticationRequiredError;
    default: return false;
    }
}

Headers replyHeaders(QNetworkReply* reply)
{
    Headers out;
    for (const auto& pair : reply->rawHeaderPairs())
        out.append(pair);
    return out;
}

QNetworkReply* start(const Request& request)
{
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& h : request.headers)
        req.setRawHeader(h.first, h.second);
    if (request.tls)
        req.setSslConfiguration(*request.tls);
    QNetworkAccessManager* nam = manager();
    // sendCustomRequest adds no Content-Type of its own (post() would add a
    // form type to a bodyless POST) and carries a body for any method.
    if (request.body)
        return nam->sendCustomRequest(req, request.method, *request.body);
    if (request.method == "GET")
        return nam->get(req);
    return nam->sendCustomRequest(req, request.method);
}

// Waits until `done()` holds, the reply changes state, or `until` passes.
// Returns false when the time ran out first.
QCoro::Task<bool> waitFor(QNetworkReply* reply, ReplyWatch* watch, Clock::time_point until, std::function<bool()> done)
{
    while (!done()) {
        if (reply->isFinished())
            co_return true;
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            co_return false;
        const bool changed = co_await watch->next(left + milliseconds(1));
        if (!changed && Clock::now() >= until && !done() && !reply->isFinished())
            co_return false;
    }
    co_return true;
}

thread_local int tRequestsUnderWay = 0;

// Counts one request for as long as the coroutine frame that holds it.
struct UnderWay {
    UnderWay() { ++tRequestsUnderWay; }
    ~UnderWay() { --tRequestsUnderWay; }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

Line textLine(const QByteArray& bytes)
{
    return Line{Line::Kind::Text, QString::fromUtf8(bytes), bytes.isValidUtf8()};
}

[[noreturn]] void throwTransport(QNetworkReply* reply)
{
    throw Error(Error::Kind::Connection, "connection failed: " + reply->errorString().toStdString());
}

} // namespace

struct Stream::Private {
    ReplyPtr reply;
    std::unique_ptr<ReplyWatch> watch;
    qint64 maxBody = 0;
    qint64 received = 0;
    // Body bytes read but not yet handed out as lines start at `start`; the
    // bytes before it were handed out and are dropped once they are the
    // larger part, so taking many lines from one big chunk stays linear.
    QByteArray buffer;
    qsizetype start = 0;
    // Where the search for the next line ending goes on: the bytes from
    // `start` to here hold none.
    qsizetype scanned = 0;
    bool skipLf = false; // the last line ended in CR; a following LF belongs to it
    // More came than the answer may hold; the buffer holds what fitted.
    bool overflow = false;

    // Moves what the reply holds into the buffer, up to the answer's cap.
    void pull()
    {
        if (overflow)
            return;
        QByteArray more = reply->readAll();
        if (more.size() > maxBody - received) {
            overflow = true;
            more.truncate(maxBody - received);
        }
        received += more.size();
        if (start > 0 && start >= buffer.size() - start) {
            buffer.remove(0, start);
            scanned -= start;
            start = 0;
        }
        buffer.append(more);
    }

    [[noreturn]] static void tooLarge() { throw Error(Error::Kind::TooLarge, "answer too large"); }

    bool failed() const
    {
        return reply->isFinished() && isTransportError(reply->error())
            && !mirrorsStatus(reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute));
    }

    qsizetype pending() const { return buffer.size() - start; }

    // The bytes not handed out yet, and the buffer emptied.
    QByteArray takeRest()
    {
        QByteArray out = buffer.mid(start);
        buffer.clear();
        start = scanned = 0;
        return out;
    }

    // A complete line from the buffer, if one is there. Throws TooLarge when
    // the line under way is longer than a line may be.
    std::optional<QByteArray> takeLine()
    {
        if (skipLf && start < buffer.size()) {
            if (buffer.at(start) == '\n')
                ++start;
            skipLf = false;
        }
        scanned = std::max(scanned, start);
        const char* data = buffer.constData();
        for (qsizetype i = scanned; i < buffer.size(); ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r')
                continue;
            if (i - start > Stream::kMaxLineBytes)
                throw Error(Error::Kind::TooLarge, "line too long");
            QByteArray line = buffer.mid(start, i - start);
            start = i + 1;
            if (c == '\r') {
                if (start < buffer.size()) {
                    if (buffer.at(start) == '\n')
                        ++start;
                } else {
                    skipLf = true;
                }
            }
            scanned = start;
            return line;
        }
        scanned = buffer.size();
        if (pending() > Stream::kMaxLineBytes)
            throw Error(Error::Kind::TooLarge, "line too long");
        return std::nullopt;
    }
};

Stream::Stream(std::unique_ptr<Private> p) : d(std::move(p)) {}

Stream::~Stream() = default;

void Stream::abort()
{
    if (d->reply && d->reply->isRunning())
        d->reply->abort();
}

QCoro::Task<QByteArray> Stream::readAll(std::chrono::milliseconds deadline)
{
    const UnderWay counted;
    const auto until = Clock::now() + deadline;
    QNetworkReply* reply = d->reply.get();
    for (;;) {
        d->pull();
        if (d->overflow)
            Private::tooLarge();
        if (reply->isFinished())
            break;
        const bool inTime =
            co_await waitFor(reply, d->watch.get(), until, [reply] { return reply->bytesAvailable() > 0; });
        if (!inTime) {
            reply->abort();
            throw Error(Error::Kind::Timeout, "timed out");
        }
    }
    if (d->failed())
        throwTransport(reply);
    co_return d->takeRest();
}

QCoro::Task<Line> Stream::nextLine(std::chrono::milliseconds idle)
{
    const auto until = Clock::now() + idle;
    QNetworkReply* reply = d->reply.get();
    for (;;) {
        d->pull();
        if (auto line = d->takeLine())
            co_return textLine(*line);
        // The lines within the cap were handed out; the rest is refused.
        if (d->overflow)
            Private::tooLarge();
        if (reply->isFinished()) {
            if (d->failed())
                throwTransport(reply);
            if (d->pending() > 0)
                co_return textLine(d->takeRest());
            co_return Line{Line::Kind::End, {}};
        }
        const bool inTime =
            co_await waitFor(reply, d->watch.get(), until, [reply] { return reply->bytesAvailable() > 0; });
        if (!inTime)
            co_return Line{Line::Kind::Idle, {}};
    }
}

QCoro::Task<std::unique_ptr<Stream>> open(Request request, std::chrono::milliseconds headerDeadline)
{
    const UnderWay counted;
    const auto until = Clock::now() + headerDeadline;
    auto p = std::make_unique<Stream::Private>();
    p->reply.reset(start(request));
    p->watch = std::make_unique<ReplyWatch>(p->reply.get());
    p->maxBody = request.maxBodyBytes;
    QNetworkReply* reply = p->reply.get();

    auto hasStatus = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); };
    const bool inTime = co_await waitFor(reply, p->watch.get(), until, hasStatus);
    if (!inTime) {
        reply->abort();
        throw Error(Error::Kind::Timeout, "timed out");
    }
    if (!hasStatus()) {
        // Finished without an HTTP answer: the connection failed.
        throwTransport(reply);
    }
    std::unique_ptr<Stream> stream(new Stream(std::move(p)));
    stream->m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    stream->m_headers = replyHeaders(reply);
    co_return stream;
}

int requestsUnderWay()
{
    return tRequestsUnderWay;
}

QCoro::Task<Response> send(Request request, std::chrono::milliseconds deadline)
{
    const UnderWay counted;
    const auto until = Clock::now() + deadline;
    std::unique_ptr<Stream> stream = co_await open(std::move(request), deadline);
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    Response response;
    response.status = stream->status();
    response.headers = stream->headers();
    response.body = co_await stream->readAll(std::max(left, milliseconds(0)));
    co_return response;
}

} // namespace lumavex::http
