// The cloud's account operations (sign-in, registration, codes, password
// reset, sign-out, account deletion) and the controllers bound to the account.

#include "app/core/cloud.h"

#include "app/core/cloud_transport.h"

namespace lumavex {

// Braced lists stay out of co_await expressions here: GCC 12 cannot copy
// their backing arrays into the coroutine frame.

namespace {

// Each value goes in as a JSON string, and a key given twice keeps the later value.
Json object(std::initializer_list<std::pair<const char*, QString>> members)
{
    Json out = Json::object();
    for (const auto& [key, value] : members)
        out[key] = stdstr(value);
    return out;
}

// The answer, which must be a JSON object.
const Json& requireObject(const std::optional<Json>& answer, const char* what)
{
    // `_call` gives nothing for an empty successful answer, so that case is refused here too.
    if (!answer || !answer->is_object())
        throw json::TypeError(std::string(what) + ": the answer is not an object");
    // The reference points into the caller's optional, which must outlive every use of it.
    return *answer;
}

} // namespace

QCoro::Task<> Cloud::signIn(QByteArray path, Json body, QString address)
{
    // The stored sign-in is read first, so that read cannot undo this one.
    co_await load();
    // A refused or unanswered request throws here, before the e-mail, the session count or the
    // tokens have changed, so an earlier session goes on.
    std::optional<Json> answer = co_await _call("POST", QString::fromLatin1(path), std::move(body));
    // Set before `_save`, which writes the e-mail to the store along with the refresh token.
    email = cloud_detail::trimSpace(address).toLower();
    // Whatever renewal is still out belongs to the session before this one.
    newSession();
    requireObject(answer, "sign-in");
    // Moving out is possible only after the check above, which proves that the optional holds an
    // object.
    co_await _save(std::move(*answer));
}

QCoro::Task<> Cloud::login(QString address, QString password)
{
    Json body = object({{"email", address}, {"password", password}});
    // The request carries the address as typed; only the copy kept by `signIn` is trimmed and
    // lower-cased.
    co_await signIn("/v1/auth/login", std::move(body), address);
}

QCoro::Task<std::optional<Json>> Cloud::register_(QString address, QString password, QString locale)
{
    Json body = object({{"email", address}, {"password", password}, {"locale", locale}});
    // Sends no token and takes none from the answer, so the session stays as it was.
    co_return co_await _call("POST", QStringLiteral("/v1/auth/register"), std::move(body));
}

QCoro::Task<> Cloud::verify(QString address, QString code)
{
    Json body = object({{"email", address}, {"code", code}});
    // Goes through `signIn`, so the answer must bring tokens just as a login's does.
    co_await signIn("/v1/auth/verify", std::move(body), address);
}

QCoro::Task<std::optional<Json>> Cloud::resend(QString address)
{
    Json body = object({{"email", address}});
    co_return co_await _call("POST", QStringLiteral("/v1/auth/resend"), std::move(body));
}

QCoro::Task<std::optional<Json>> Cloud::forgot(QString address)
{
    Json body = object({{"email", address}});
    co_return co_await _call("POST", QStringLiteral("/v1/auth/forgot"), std::move(body));
}

QCoro::Task<std::optional<Json>> Cloud::reset(QString address, QString code, QString password)
{
    Json body = object({{"email", address}, {"code", code}, {"password", password}});
    co_return co_await _call("POST", QStringLiteral("/v1/auth/reset"), std::move(body));
}

QCoro::Task<> Cloud::logout()
{
    // The token held now, stale or not: a sign-out never renews.
    if (access) {
        const QString token = *access;
        try {
            // Uses `_call` because `_authed` would fetch its token through `_token`, which may
            // renew. With the default limits, a silent service can hold up the local sign-out for
            // 10 s until the headers and another 10 s for the body.
            co_await _call("POST", QStringLiteral("/v1/auth/logout"), std::nullopt, token);
        } catch (...) {
            // Signed out here whatever the service says.
        }
    }
    co_await _forget();
}

QCoro::Task<> Cloud::deleteAccount(QString password)
{
    Json body = object({{"password", password}});
    // A failure throws past `_forget`, so a refused deletion leaves the user signed in.
    co_await _authed("DELETE", QStringLiteral("/v1/me"), std::move(body));
    co_await _forget();
}

QCoro::Task<std::vector<CloudLight>> Cloud::lights()
{
    const std::optional<Json> answer = co_await _authed("GET", QStringLiteral("/v1/devices"));
    if (!answer || !answer->is_array())
        throw json::TypeError("device list: the answer is not a list");
    std::vector<CloudLight> out;
    out.reserve(answer->size());
    // An exception from one entry's constructor loses the whole list; `lightsToDraw` skips such
    // entries instead.
    for (const Json& device : *answer)
        out.emplace_back(device);
    co_return out;
}

QCoro::Task<std::vector<CloudLight>> Cloud::lightsToDraw()
{
    const std::optional<Json> answer = co_await _authed("GET", QStringLiteral("/v1/devices"));
    if (!answer || !answer->is_array())
        throw json::TypeError("device list: the answer is not a list");
    std::vector<CloudLight> out;
    out.reserve(answer->size());
    for (const Json& device : *answer) {
        // Entries without a result are left out, so the list can be shorter than the answer and
        // positions in the two need not match.
        if (std::optional<CloudLight> light = CloudLight::lenient(device))
            out.push_back(std::move(*light));
    }
    co_return out;
}

QCoro::Task<CloudLight> Cloud::light(QString id)
{
    // An id of "." or ".." throws CloudRefusal before a token is asked for; "a/b" is sent as
    // "a%2Fb" and stays one segment.
    const std::optional<Json> answer = co_await _authed("GET", "/v1/devices/" + cloudPathSegment(id));
    // An empty answer reaches the constructor as JSON null.
    co_return CloudLight(answer ? *answer : Json());
}

QCoro::Task<Json> Cloud::command(QString id, Json command)
{
    const std::optional<Json> answer =
        co_await _authed("POST", "/v1/devices/" + cloudPathSegment(id) + "/cmd", std::move(command));
    const Json& reply = requireObject(answer, "device command");
    const Json* ok = json::find(reply, "ok");
    // A missing "ok", or one that is false, falls through to the refusal below, although the HTTP
    // status was a success.
    if (ok && *ok == Json(true)) {
        const Json* state = json::find(reply, "state");
        if (!state || !state->is_object())
            throw json::TypeError("device command: \"state\" is not an object");
        co_return *state;
    }
    // The service took the request but the controller refused it.
    const Json* error = json::find(reply, "error");
    // Stays "failed" when "error" is missing or null; a text is taken as it is, any other kind as
    // its JSON text.
    QString message = QStringLiteral("failed");
    if (error && error->is_string())
        message = qstr(error->get<std::string>());
    else if (error && !error->is_null())
        message = qstr(json::dump(*error));
    // The 400 is set here, not received, so callers handle a controller's refusal like any other
    // CloudError.
    throw CloudError(400, message);
}

QCoro::Task<Json> Cloud::commandTo(CloudLight light, Json command)
{
    // A light with a parent is addressed through the parent's id and its own index: index 3 under
    // parent "c1" turns {"on":true} into {"on":true,"light":3}, sent to "c1". With index 0 the
    // command goes out unchanged.
    const QString target = light.parent ? light.parent->id : light.id;
    // `command` is already the caller's map copied.
    if (light.index > 0 && (command.is_object() || command.is_null()))
        command["light"] = light.index;
    // `this->` is needed because the parameter `command` hides the method of that name.
    co_return co_await this->command(target, std::move(command));
}

QCoro::Task<> Cloud::unbind(QString id)
{
    co_await _authed("DELETE", "/v1/devices/" + cloudPathSegment(id));
}

QCoro::Task<QString> Cloud::bindCode(std::optional<std::int64_t> homeId)
{
    // Without a home the request has no body at all, not an empty object; home 7 gives
    // {"home_id":7}.
    std::optional<Json> body;
    if (homeId) {
        body = Json::object();
        (*body)["home_id"] = *homeId;
    }
    const std::optional<Json> answer = co_await _authed("POST", QStringLiteral("/v1/bind-codes"), std::move(body));
    const auto code = json::readString(requireObject(answer, "bind code"), "code");
    if (!code)
        throw json::TypeError("bind code: the answer has no \"code\"");
    co_return qstr(*code);
}

} // namespace lumavex
