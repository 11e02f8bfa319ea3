// The cloud's homes, rooms, placed lights, members, invites and voice
// assistants. Every one acts for the signed-in user.

#include "app/core/cloud.h"

#include "app/core/cloud_transport.h"

namespace lumavex {

namespace {

// The id goes in as decimal digits and so needs no escaping. Callers append the rest: home 12 with
// "/leave" becomes "/v1/homes/12/leave".
QString homePath(std::int64_t id)
{
    return QStringLiteral("/v1/homes/") + QString::number(id);
}

// The one body for creating and renaming, for homes and rooms alike. The name is not checked here:
// an empty one is sent as it is.
Json nameBody(const QString& name)
{
    Json body = Json::object();
    body["name"] = stdstr(name);
    return body;
}

// The integer "id" of an answer that must be an object.
std::int64_t newId(const std::optional<Json>& answer, const char* what)
{
    // The test for a value stands before `->`, since an answer may hold no JSON at all. `what`
    // opens the error text, so the failure tells which operation got the answer.
    if (!answer || !answer->is_object())
        throw json::TypeError(std::string(what) + ": the answer is not an object");
    const Json* id = json::find(*answer, "id");
    // The kind is checked before the conversion because the return below dereferences the result
    // of `asInt` without a test of its own.
    if (!id || !json::isInteger(*id))
        throw json::TypeError(std::string(what) + ": the answer has no integer \"id\"");
    return *json::asInt(*id);
}

// The text member `key` of an answer that must be an object.
QString textMember(const std::optional<Json>& answer, const char* key, const char* what)
{
    if (!answer || !answer->is_object())
        throw json::TypeError(std::string(what) + ": the answer is not an object");
    const auto text = json::readString(*answer, key);
    if (!text)
        throw json::TypeError(std::string(what) + ": the answer has no \"" + key + "\" text");
    return qstr(*text);
}

// HTTP header names ignore case, so "ETag" is found under "etag". When a header is repeated, the
// first one counts.
std::optional<QByteArray> findHeader(const http::Headers& headers, QByteArrayView name)
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

} // namespace

// Fetches the list only if it changed. The caller hands in the tag of its last answer; an empty
// result means that its copy still holds, not that there are no homes. A filled result carries the
// new list and the tag to hand in next time.
QCoro::Task<std::optional<CloudHomes>> Cloud::homes(std::optional<QString> etag)
{
    // Its own request rather than `_call`: it must see a 304 and the answer's
    // entity tag, and it sends no Content-Type.
    const QString token = co_await _token();
    http::Request req = cloud_detail::cloudRequest("GET", QStringLiteral("/v1/homes"));
    req.header("Authorization", QByteArray("Bearer ") + token.toUtf8());
    // Without an earlier tag the request stays unconditional and asks for the whole list.
    if (etag)
        req.header("If-None-Match", etag->toUtf8());
    const cloud_detail::Answer answer = co_await cloud_detail::exchange(std::move(req), headerTimeout, bodyTimeout);

    // This must stand before the other checks: 304 is not below 300, so it would otherwise reach
    // the throw at the end and read as a failure.
    if (answer.status == 304)
        co_return std::nullopt;
    if (answer.status < 300) {
        // Called only for its throw, the decoded text being dropped: bytes that are not UTF-8 end
        // here, before the parser sees them.
        cloud_detail::decodeUtf8(answer.body);
        std::optional<Json> value = json::parse(answer.body);
        // Text that is no JSON throws CloudFormatError, while JSON of the wrong shape throws
        // TypeError as in the helpers above.
        if (!value)
            throw CloudFormatError("home list: the answer is not JSON");
        if (!value->is_object())
            throw json::TypeError("home list: the answer is not an object");
        // `value` is moved from here on and must not be read again. The tag stays empty when the
        // answer brings none, which makes the next request unconditional.
        CloudHomes out{std::move(*value), std::nullopt};
        if (auto tag = findHeader(answer.headers, "etag"))
            out.etag = QString::fromUtf8(*tag);
        co_return out;
    }
    // The whole body is the message here, not its "detail".
    throw CloudError(answer.status, QString::fromUtf8(answer.body));
}

QCoro::Task<std::int64_t> Cloud::createHome(QString name)
{
    const std::optional<Json> answer = co_await _authed("POST", QStringLiteral("/v1/homes"), nameBody(name));
    co_return newId(answer, "new home");
}

QCoro::Task<std::optional<Json>> Cloud::renameHome(std::int64_t id, QString name)
{
    co_return co_await _authed("PATCH", homePath(id), nameBody(name));
}

QCoro::Task<std::optional<Json>> Cloud::deleteHome(std::int64_t id, bool unbind)
{
    // Without `unbind` the query is left off altogether rather than sent as "unbind=0".
    co_return co_await _authed("DELETE", homePath(id) + (unbind ? QStringLiteral("?unbind=1") : QString()));
}

QCoro::Task<std::int64_t> Cloud::addRoom(std::int64_t id, QString name)
{
    const std::optional<Json> answer =
        co_await _authed("POST", homePath(id) + QStringLiteral("/rooms"), nameBody(name));
    co_return newId(answer, "new room");
}

QCoro::Task<std::optional<Json>> Cloud::renameRoom(std::int64_t rid, QString name)
{
    // A room is addressed by its own id, without its home; only adding one goes through the home's
    // path.
    co_return co_await _authed("PATCH", QStringLiteral("/v1/rooms/") + QString::number(rid), nameBody(name));
}

QCoro::Task<std::optional<Json>> Cloud::deleteRoom(std::int64_t rid)
{
    co_return co_await _authed("DELETE", QStringLiteral("/v1/rooms/") + QString::number(rid));
}

QCoro::Task<std::optional<Json>> Cloud::putLight(std::int64_t id, QString light, Json placement)
{
    // The light's id is free text, unlike the numeric ids, so it goes through `cloudPathSegment`
    // before it joins the path. The placement is sent unchecked.
    co_return co_await _authed("PUT", homePath(id) + QStringLiteral("/lights/") + cloudPathSegment(light),
                               std::move(placement));
}

QCoro::Task<std::optional<Json>> Cloud::removeLight(std::int64_t id, QString light)
{
    co_return co_await _authed("DELETE", homePath(id) + QStringLiteral("/lights/") + cloudPathSegment(light));
}

QCoro::Task<std::optional<Json>> Cloud::leaveHome(std::int64_t id)
{
    co_return co_await _authed("POST", homePath(id) + QStringLiteral("/leave"));
}

QCoro::Task<Json> Cloud::members(std::int64_t id)
{
    const std::optional<Json> answer = co_await _authed("GET", homePath(id) + QStringLiteral("/members"));
    // Only the outer list is checked; its entries go to the caller as they came.
    if (!answer || !answer->is_array())
        throw json::TypeError("member list: the answer is not a list");
    co_return *answer;
}

QCoro::Task<QString> Cloud::invite(std::int64_t id)
{
    const std::optional<Json> answer = co_await _authed("POST", homePath(id) + QStringLiteral("/invites"));
    co_return textMember(answer, "code", "invite");
}

QCoro::Task<std::optional<Json>> Cloud::cancelInvites(std::int64_t id)
{
    // No code is named: the request is for the home's invites as a whole, where `invite` posts to
    // the same path.
    co_return co_await _authed("DELETE", homePath(id) + QStringLiteral("/invites"));
}

QCoro::Task<std::optional<Json>> Cloud::removeMember(std::int64_t id, std::int64_t user)
{
    co_return co_await _authed("DELETE", homePath(id) + QStringLiteral("/members/") + QString::number(user));
}

QCoro::Task<std::optional<Json>> Cloud::setRole(std::int64_t id, std::int64_t user, QString role)
{
    Json body = Json::object();
    // The role is passed on as given, with no check against a set of known roles.
    body["role"] = stdstr(role);
    co_return co_await _authed("PATCH", homePath(id) + QStringLiteral("/members/") + QString::number(user),
                               std::move(body));
}

QCoro::Task<QString> Cloud::acceptInvite(QString code)
{
    // The blanks are cut before the code becomes a path segment, else they would be encoded into
    // it: " AB12 " asks for "/v1/invites/AB12/accept".
    const QString path =
        QStringLiteral("/v1/invites/") + cloudPathSegment(cloud_detail::trimSpace(code)) + QStringLiteral("/accept");
    const std::optional<Json> answer = co_await _authed("POST", path);
    // On success the caller gets the answer's "name" text; an answer without it throws, although
    // the request itself went through.
    co_return textMember(answer, "name", "invite acceptance");
}

QCoro::Task<Json> Cloud::voice()
{
    const std::optional<Json> answer = co_await _authed("GET", QStringLiteral("/v1/me/voice"));
    if (!answer || !answer->is_object())
        throw json::TypeError("voice assistants: the answer is not an object");
    co_return *answer;
}

QCoro::Task<std::optional<Json>> Cloud::unlinkVoice(QString client)
{
    co_return co_await _authed("DELETE", QStringLiteral("/v1/me/voice/") + cloudPathSegment(client));
}

} // namespace lumavex
