// The cloud session: loading the stored sign-in, the two request routines
// and the tokens. The operations live in cloud_account.cpp and cloud_homes.cpp.

#include "app/core/cloud.h"

#include "app/core/cloud_config.h"
#include "app/core/cloud_transport.h"
#include "app/core/core_logging.h"
#include "app/platform/secret_store.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumavex {

namespace {

const QString kRefreshKey = QStringLiteral("refresh");
const QString kEmailKey = QStringLiteral("email");

// The message of an error answer: the "detail" text of a JSON object, the
// JSON text of a "detail" of another kind ("null" when missing), else the
// body itself.
QString errorMessage(const QByteArray& body, const QString& text)
{
    const std::optional<Json> parsed = body.isEmpty() ? std::nullopt : json::parse(body);
    if (!parsed || !parsed->is_object())
        return text;
    const Json* detail = json::find(*parsed, "detail");
    if (!detail)
        return QStringLiteral("null");
    if (detail->is_string())
        return qstr(detail->get<std::string>());
    return qstr(json::dump(*detail));
}

// A request as its log line names it: the method and the path, with an
// invite code (a key to someone's home) left out. Nothing else of the
// request is logged: its headers and body carry tokens, e-mail and passwords.
QByteArray requestLine(const http::Request& request)
{
    QByteArray path = request.url.path(QUrl::FullyEncoded).toUtf8();
    static const QByteArray invites = "/v1/invites/";
    const qsizetype at = path.indexOf(invites);
    if (at >= 0) {
        const qsizetype from = at + invites.size();
        const qsizetype end = path.indexOf('/', from);
        path = path.left(from) + "(code)" + (end < 0 ? QByteArray() : path.mid(end));
    }
    return request.method + ' ' + path;
}

const char* failureName(http::Error::Kind kind)
{
    switch (kind) {
    case http::Error::Kind::Timeout: return "timed out";
    case http::Error::Kind::Connection: return "connection failed";
    case http::Error::Kind::TooLarge: return "answer too large";
    }
    return "failed";
}

} // namespace

CloudError::CloudError(int code, QString message)
    : code(code),
      // The message is shown and kept in the places log: a body of
      // megabytes is cut like any error text.
      message(json::cutText(std::move(message), json::kMaxErrorChars)),
      m_what(toString().toStdString())
{
}

CloudRefusal::CloudRefusal(const std::string& reason) : std::invalid_argument(reason)
{
    // The user reads a sentence of the screen's; what went wrong is told here.
    qCWarning(lcCloud, "refused before sending: %s", reason.c_str());
}

QString CloudError::toString() const
{
    if (code == 0)
        return QStringLiteral("no connection");
    return QString::number(code) + QLatin1Char(' ') + message;
}

namespace cloud_detail {

QUrl cloudUrl(const QString& path)
{
    return QUrl::fromEncoded((cloud_config::baseUrl() + path).toUtf8());
}

http::Request cloudRequest(const QByteArray& method, const QString& path)
{
    http::Request req;
    req.method = method;
    req.url = cloudUrl(path);
    req.tls = cloud_config::tls();
    req.maxBodyBytes = Cloud::kMaxAnswerBytes;
    return req;
}

QCoro::Task<Answer> exchange(http::Request request, std::chrono::milliseconds headerTimeout,
                             std::chrono::milliseconds bodyTimeout)
{
    const QByteArray line = requestLine(request);
    try {
        std::unique_ptr<http::Stream> stream = co_await http::open(std::move(request), headerTimeout);
        Answer a;
        a.status = stream->status();
        a.headers = stream->headers();
        a.body = co_await stream->readAll(bodyTimeout);
        qCDebug(lcCloud, "%s: %d, %lld bytes", line.constData(), a.status, static_cast<long long>(a.body.size()));
        co_return a;
    } catch (const http::Error& e) {
        // No answer: no network, no name, a refused or broken connection, a
        // certificate that does not check out, or a time-out. (The error's
        // own text may quote the URL, so only its kind is logged.)
        qCDebug(lcCloud, "%s: no answer, %s", line.constData(), failureName(e.kind()));
        throw CloudError(0, QString());
    }
}

QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw CloudFormatError("cloud answer is not UTF-8 text");
    return text;
}

QString trimSpace(const QString& text)
{
    // Unicode white space and the byte order mark, named one by one: QChar's
    // own idea of a blank differs at U+0085 and U+FEFF.
    auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680
            || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000
            || u == 0xFEFF;
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

} // namespace cloud_detail

QString cloudPathSegment(const QString& text)
{
    // "." and ".." would name another path once a client or a server
    // resolves dot segments, and no escape keeps them from it.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        throw CloudRefusal("a cloud path segment cannot be a dot segment");
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

// The program's session lives for the whole run.
Cloud& Cloud::instance()
{
    static Cloud* cloud = new Cloud(SecretStore::instance());
    return *cloud;
}

Cloud::Cloud(SecretStore& store) : m_store(store) {}

Cloud::~Cloud()
{
    // A renewal that outlives a test's session must not reach back into it.
    m_renewFuture.whenSettled({});
}

QCoro::Task<> Cloud::load()
{
    if (!m_loadFuture.valid())
        m_loadFuture = SharedOutcome<Done>::start(_read());
    co_await m_loadFuture;
}

QCoro::Task<Done> Cloud::_read()
{
    if (readDone)
        co_return Done{};
    readDone = true;
    try {
        refresh = co_await m_store.read(kRefreshKey);
        email = co_await m_store.read(kEmailKey);
    } catch (...) {
        // An unreadable store starts the program signed out, unreported.
        refresh.reset();
    }
    co_return Done{};
}

QCoro::Task<std::optional<Json>> Cloud::_call(QByteArray method, QString path, std::optional<Json> body,
                                              std::optional<QString> token)
{
    http::Request req = cloud_detail::cloudRequest(method, path);
    req.header("Content-Type", "application/json");
    if (token)
        req.header("Authorization", QByteArray("Bearer ") + token->toUtf8());
    if (body)
        req.body = json::dumpBytes(*body);

    const cloud_detail::Answer answer = co_await cloud_detail::exchange(std::move(req), headerTimeout, bodyTimeout);
    const QString text = cloud_detail::decodeUtf8(answer.body);
    if (answer.status < 300) {
        if (answer.body.isEmpty())
            co_return std::nullopt;
        std::optional<Json> value = json::parse(answer.body);
        if (!value)
            throw CloudFormatError("cloud answer is not JSON");
        co_return std::move(*value);
    }
    throw CloudError(answer.status, errorMessage(answer.body, text));
}

QCoro::Task<std::optional<Json>> Cloud::_authed(QByteArray method, QString path, std::optional<Json> body)
{
    const QString token = co_await _token();
    co_return co_await _call(std::move(method), std::move(path), std::move(body), token);
}

QCoro::Task<QString> Cloud::_token()
{
    co_await load();
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    if (access && now() < expiry)
        co_return QString(*access);
    if (!m_renewFuture.valid()) {
        auto renewal = SharedOutcome<QString>::start(_renew());
        // A renewal that failed at once (signed out) is not kept.
        if (!renewal.done()) {
            m_renewFuture = renewal;
            m_renewFuture.whenSettled([this] { m_renewFuture = {}; });
        }
        co_return co_await renewal;
    }
    const auto shared = m_renewFuture;
    co_return co_await shared;
}

QCoro::Task<QString> Cloud::_renew()
{
    if (!refresh)
        throw CloudError(401, QStringLiteral("sign in"));
    const std::uint64_t session = m_session;

    // (Braced lists stay out of co_await expressions: GCC 12 cannot copy
    // their backing arrays into the coroutine frame.)
    Json body = Json::object();
    body["refresh"] = stdstr(*refresh);
    std::optional<Json> answer;
    std::exception_ptr failure;
    bool refused = false;
    try {
        answer = co_await _call("POST", QStringLiteral("/v1/auth/refresh"), body);
    } catch (const CloudError& e) {
        refused = e.code == 401;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // A sign-out or a new sign-in came first: this answer belongs to a
    // session that is gone and must not bring it back.
    if (session != m_session)
        throw CloudError(401, QStringLiteral("sign in"));
    if (failure) {
        if (refused)
            co_await _forget();
        std::rethrow_exception(failure);
    }
    if (!answer || !answer->is_object())
        throw json::TypeError("token answer is not an object");
    co_await _save(std::move(*answer));
    if (session != m_session || !access)
        throw CloudError(401, QStringLiteral("sign in"));
    co_return QString(*access);
}

QCoro::Task<> Cloud::_save(Json answer)
{
    // A read of the store still under way must not overwrite what this brings.
    co_await load();
    const auto newAccess = json::readString(answer, "access");
    const auto newRefresh = json::readString(answer, "refresh");
    const auto expiresIn = json::readNumber(answer, "expires_in");
    if (!newAccess || !newRefresh || !expiresIn)
        throw json::TypeError("token answer without \"access\", \"refresh\" or \"expires_in\"");

    access = qstr(*newAccess);
    refresh = qstr(*newRefresh);
    // Renewed a minute before the service would refuse it.
    const double lifetime = std::isfinite(*expiresIn) ? std::clamp(std::trunc(*expiresIn), -1e12, 1e12) : 0.0;
    expiry = now().addSecs(static_cast<qint64>(lifetime) - 60);

    const QString storedRefresh = *refresh;
    co_await storeWrite(kRefreshKey, storedRefresh);
    if (email)
        co_await storeWrite(kEmailKey, *email);
}

QCoro::Task<> Cloud::_forget()
{
    co_await load();
    newSession();
    refresh.reset();
    access.reset();
    try {
        co_await m_store.delete_(kRefreshKey);
    } catch (const std::exception&) {
        qCWarning(lcCloud, "the secret store did not delete the key \"refresh\"");
    }
}

void Cloud::newSession()
{
    ++m_session;
    // Callers from now on renew for the new session; the old renewal may
    // finish as it likes without touching this one.
    m_renewFuture.whenSettled({});
    m_renewFuture = {};
}

QCoro::Task<> Cloud::storeWrite(QString key, QString value)
{
    try {
        co_await m_store.write(key, std::move(value));
    } catch (const std::exception&) {
        // The session goes on in memory; the next run starts signed out.
        qCWarning(lcCloud, "the secret store did not keep the key \"%s\"", qUtf8Printable(key));
    }
}

} // namespace lumavex
