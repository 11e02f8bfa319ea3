/*
 * Talks to controllers over HTTP and turns their JSON answers into plain structs with defaults. An
 * unreadable controller is simply no candidate, so `info` maps failures to nothing, while `post`
 * throws them for the caller to report through `_linkErr`. `press` makes one unlock request, then
 * polls until a token comes; that token is what `post` sends as authorisation. These calls share
 * no state apart from the write deadline, so several may run side by side.
 */
#include "app/effects/link_api.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/shared/clock_sleep.h"
#include "app/shared/http.h"
#include "app/shared/json_numbers.h"

#include <limits>

namespace lumavex {

namespace {

QString textOr(const Json& object, std::string_view key, const QString& fallback)
{
    const auto text = json::getString(object, key);
    return text ? qstr(*text) : fallback;
}

} // namespace

// The base is initialised before the member, so the code is copied into the error text before it
// is moved from.
LinkError::LinkError(std::string code) : std::runtime_error(code), m_code(std::move(code)) {}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of `b` tells which
    // end was passed: the maximum plus 1 stays the maximum, the minimum plus -1 stays the minimum.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

LinkAnswer LinkAnswer::of(const Json& answer)
{
    // Each field serves as its own fallback, which keeps the defaults in the struct alone: an
    // answer with just "pixels": 120.9 gives 120 pixels and leaves fps at 40.
    LinkAnswer a;
    a.role = textOr(answer, "role", a.role);
    a.pixels = json::getTruncated(answer, "pixels").value_or(a.pixels);
    a.fps = json::getTruncated(answer, "fps").value_or(a.fps);
    a.max = json::getTruncated(answer, "max").value_or(a.max);
    a.total = json::getTruncated(answer, "total").value_or(a.total);
    a.leaderHost = textOr(answer, "leader_host", a.leaderHost);
    if (const Json* list = json::getArray(answer, "segments")) {
        for (const Json& entry : *list) {
            // Counts the segments kept, not the entries seen, so entries that are skipped do not
            // use up the limit.
            if (a.segments.size() == kMaxSegments)
                break;
            const auto id = json::getString(entry, "id");
            if (!entry.is_object() || !id)
                continue;
            LinkSegment s;
            s.id = qstr(*id);
            if (const auto host = json::getString(entry, "host"))
                s.host = qstr(*host);
            s.len = json::getTruncated(entry, "len");
            s.gap = json::getTruncated(entry, "gap");
            s.reverse = json::getBool(entry, "reverse") == true;
            s.online = json::getBool(entry, "online") == true;
            a.segments.push_back(std::move(s));
        }
    }
    return a;
}

QCoro::Task<std::optional<LinkCandidate>> LinkApi::info(QString host)
{
    try {
        auto reading = Api::getJson(host, QStringLiteral("/json/info"));
        const Json answer = co_await std::move(reading);

        const QString mac = textOr(answer, "mac", QString()).toLower();
        // A MAC written with separators is not taken.
        if (mac.size() != 12)
            co_return std::nullopt;
        LinkCandidate c;
        c.host = host;
        const auto brand = json::getString(answer, "brand");
        c.ownBrand = brand && (*brand == "LUMAVEX" || *brand == "Ravenlume");
        // The MAC was lowered above so that ids compare equal however a controller writes it:
        // "AABBCCDDEEFF" of the own brand becomes "rv-aabbccddeeff".
        c.id = (c.ownBrand ? QStringLiteral("rv-") : QStringLiteral("wl-")) + mac;
        c.name = textOr(answer, "name", host);
        // Missing or null "leds" or "count" leaves the default of 1, but a value of the wrong kind
        // rejects the whole controller.
        if (const Json* leds = json::find(answer, "leds"); leds && !leds->is_null()) {
            if (!leds->is_object())
                co_return std::nullopt;
            const Json* count = json::find(*leds, "count");
            if (count && !count->is_null() && !count->is_number())
                co_return std::nullopt;
            // A count beyond 64 bits reads as absent.
            c.leds = count ? json::asTruncated(*count).value_or(1) : 1;
        }
        // The role still has its default here: this endpoint is not asked for it, so a caller that
        // needs the role must read it separately.
        co_return c;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<Json> LinkApi::post(QString host, QString path, QString token, Json body)
{
    const auto url = Api::url(host, path);
    if (!url)
        throw http::Error(http::Error::Kind::Connection, "not a controller address");
    http::Request request;
    request.method = "POST";
    request.url = *url;
    request.maxBodyBytes = Api::kMaxAnswerBytes;
    // A null value would drop the header; the test flash needs it sent empty.
    QByteArray auth = token.toUtf8();
    if (auth.isNull())
        auth = QByteArray("", 0);
    request.header("X-Auth", auth);
    request.header("Content-Type", "application/json");
    request.body = json::dumpBytes(body);
    auto exchange = http::send(std::move(request), postTimeout);
    const http::Response response = co_await std::move(exchange);

    // Parsed before the status is looked at, because a refusal carries its code in the body too.
    // Anything but an object is treated as no answer.
    std::optional<Json> answer = json::parse(response.body);
    if (answer && !answer->is_object())
        answer.reset();
    if (response.status == 200)
        co_return answer ? std::move(*answer) : Json::object();
    std::optional<std::string> code;
    if (answer)
        code = json::getString(*answer, "code");
    // A 403 with {"code": "no_unlock"} throws "no_unlock"; a 500 without a readable code throws
    // "http_500". Other 2xx statuses end here as well.
    throw LinkError(code.value_or("http_" + std::to_string(response.status)));
}

QCoro::Task<std::optional<QString>> LinkApi::press(QString host, std::function<bool()> alive, Clock* clock)
{
    Clock& time = clock ? *clock : Clock::system();
    // Outside any try block, so a failure of this first request reaches the caller, unlike a
    // failed poll.
    auto asking = Api::requestUnlock(host);
    co_await std::move(asking);
    for (int attempt = 0; attempt < kPressAttempts; ++attempt) {
        // Asked before the wait and not after it: a screen that closes during the wait or the poll
        // is noticed one round later, and a token may still be returned. Callers therefore check
        // their own guard before using it.
        if (!alive || !alive())
            co_return std::nullopt;
        auto waiting = sleepOn(time, kPressWait);
        co_await std::move(waiting);
        std::optional<QString> polled;
        // A failed poll leaves `polled` without a value, which would read as the controller giving
        // up; this flag keeps the two apart. An empty text means still waiting, any other text is
        // the token.
        bool failed = false;
        try {
            auto polling = Api::pollUnlock(host);
            polled = co_await std::move(polling);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            continue;
        if (!polled)
            co_return std::nullopt; // the controller gave up
        if (!polled->isEmpty())
            co_return polled;
    }
    co_return std::nullopt;
}

QString _linkErr(const QWidget* context, const std::exception& error, std::int64_t max)
{
    const auto* link = dynamic_cast<const LinkError*>(&error);
    const std::string code = link ? link->code() : std::string(error.what());
    if (code == "link_too_long")
        return tr(context, QStringLiteral("lkTooLong"), {{QStringLiteral("max"), max}});
    if (code == "link_not_addressable")
        return tr(context, QStringLiteral("lkNotAddressable"));
    if (code == "link_count")
        return tr(context, QStringLiteral("lkNeedTwo"));
    if (code == "no_unlock" || code == "unlock_expired" || code == "unlock_wrong")
        return tr(context, QStringLiteral("remoteNoPress"));
    // A code without a translation is shown as it is.
    return qstr(code);
}

QString _linkErr(const QWidget* context, std::exception_ptr error, std::int64_t max)
{
    try {
        // Rethrowing is how the stored exception gets its type back. A null pointer, or something
        // not derived from std::exception, falls through to the fixed text at the end.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return _linkErr(context, e, max);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace lumavex
