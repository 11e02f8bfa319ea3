/*
 * Sends user-effect requests to a controller and turns its answers and refusals into values and
 * texts. Saving, deleting and previewing each build a path or a JSON body and hand it to _send,
 * which does the HTTP exchange and decodes the answer. A status other than 200 leaves _send as an
 * FxError, whose code fxErrorText later maps to a translated text. parseList sends nothing: it
 * reads a list the caller has already decoded. No state is kept between calls, so they need no
 * particular order.
 */
#include "app/effects/fx_api.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/effects/fx_engine_share.h"
#include "app/shared/http.h"
#include "app/shared/json_numbers.h"

namespace lumavex {

namespace {

std::string textForm(const std::string& code, const std::optional<std::string>& arg)
{
    return arg ? code + " (" + *arg + ")" : code;
}

} // namespace

// The base class is initialised before the members, so textForm still reads both strings whole;
// only then are they moved into m_code and m_arg.
FxError::FxError(std::string code, std::optional<std::string> arg)
    : std::runtime_error(textForm(code, arg)),
      m_code(std::move(code)),
      m_arg(std::move(arg))
{
}

QCoro::Task<Json> FxApi::_send(QByteArray method, QString host, QString path, std::optional<Json> body)
{
    const auto url = Api::url(host, path);
    if (!url)
        throw http::Error(http::Error::Kind::Connection, "not a controller address");
    http::Request request;
    request.method = method;
    request.url = *url;
    request.maxBodyBytes = Api::kMaxAnswerBytes;
    if (body) {
        request.header("Content-Type", "application/json");
        request.body = json::dumpBytes(*body);
    }
    auto exchange = http::send(std::move(request), timeout);
    const http::Response response = co_await std::move(exchange);

    // Decoded before the status is looked at, because a refusal carries its code and argument in
    // the body too. An array or a bare number counts as no answer.
    std::optional<Json> answer = json::parse(response.body);
    if (answer && !answer->is_object())
        answer.reset();
    // A 200 with an unreadable body still succeeds, as an empty object. Callers that need a field
    // must check for it, as save does.
    if (response.status == 200)
        co_return answer ? std::move(*answer) : Json::object();

    std::optional<std::string> code;
    std::optional<std::string> arg;
    if (answer) {
        // Shown to the user: cut like any error text.
        code = json::readString(*answer, "code");
        arg = json::readString(*answer, "arg");
        // Cut before the FxError is built, so its what() text is made from the shortened strings
        // as well.
        if (code)
            code = fxShortenUtf8(*code, json::kMaxErrorChars);
        if (arg)
            arg = fxShortenUtf8(*arg, json::kMaxErrorChars);
    }
    // Without a code in the body the status becomes the code: a bare 404 gives "http_404", which
    // fxErrorText knows.
    throw FxError(code.value_or("http_" + std::to_string(response.status)), std::move(arg));
}

QCoro::Task<std::int64_t> FxApi::save(QString host, std::string name, FxRecipe recipe, std::optional<std::int64_t> id)
{
    Json body = Json::object();
    body["name"] = name;
    body["recipe"] = recipe.toJson();
    // The key is left out entirely for a new effect; its presence is what asks for an overwrite.
    if (id)
        body["id"] = *id;
    auto request = _send("POST", host, QStringLiteral("/api/fx/user"), std::move(body));
    const Json answer = co_await std::move(request);
    const auto stored = json::getTruncated(answer, "id");
    if (!stored)
        throw json::TypeError("the answer holds no effect number");
    co_return *stored;
}

QCoro::Task<> FxApi::delete_(QString host, std::int64_t id)
{
    auto request = _send("DELETE", host, QStringLiteral("/api/fx/user?id=") + QString::number(id));
    co_await std::move(request);
}

QCoro::Task<> FxApi::preview(QString host, FxRecipe recipe)
{
    Json body = Json::object();
    body["recipe"] = recipe.toJson();
    auto request = _send("POST", host, QStringLiteral("/api/fx/preview"), std::move(body));
    co_await std::move(request);
}

QCoro::Task<> FxApi::stopPreview(QString host)
{
    // Same path as preview; the body holds "stop" in place of a recipe.
    Json body = Json::object();
    body["stop"] = true;
    auto request = _send("POST", host, QStringLiteral("/api/fx/preview"), std::move(body));
    co_await std::move(request);
}

std::optional<std::vector<UserFx>> FxApi::parseList(const Json* map)
{
    if (!map)
        return std::nullopt;
    const Json* supported = json::find(*map, "supported");
    // The type is tested before the value is read, so a "supported" of 1 or "true" counts as
    // unsupported and does not throw.
    if (!supported || !supported->is_boolean() || !supported->get<bool>())
        return std::nullopt;
    std::vector<UserFx> list;
    const Json* effects = json::find(*map, "effects");
    // An empty list means supported with nothing stored, which callers can tell from nullopt,
    // meaning not supported.
    if (!effects || effects->is_null())
        return list;
    if (!effects->is_array())
        throw json::TypeError("\"effects\" is not a list");
    for (const Json& item : *effects) {
        // Tested before the entry is read, so a malformed 17th entry cannot make the first 16
        // fail.
        if (list.size() == std::size_t(kMaxUserFx))
            break;
        if (!item.is_object())
            throw json::TypeError("an effect is not an object");
        UserFx fx;
        const auto id = json::getTruncated(item, "id");
        if (!id)
            throw json::TypeError("an effect has no number");
        fx.id = *id;
        fx.name = fxShortenUtf8(json::readString(item, "name").value_or(""), FxRecipe::kMaxNameBytes);
        const Json* recipe = json::find(item, "recipe");
        if (!recipe || !recipe->is_object())
            throw json::TypeError("an effect has no recipe");
        fx.recipe = FxRecipe::fromController(*recipe);
        list.push_back(std::move(fx));
    }
    return list;
}

QString fxErrorText(const QWidget* context, const std::exception& error)
{
    // Only a controller's refusal has a code to translate; time-outs, lost connections and type
    // errors show their own what() text.
    const auto* fx = dynamic_cast<const FxError*>(&error);
    if (!fx)
        return QString::fromUtf8(error.what());
    const std::string& code = fx->code();
    if (code == "fx_full")
        return tr(context, QStringLiteral("fxFull"));
    if (code == "fx_unsupported")
        return tr(context, QStringLiteral("fxUnsupported"));
    if (code == "fx_name")
        return tr(context, QStringLiteral("fxNameBad"));
    if (code == "fx_type")
        return tr(context, QStringLiteral("fxNewer"));
    if (code == "http_404")
        return tr(context, QStringLiteral("fxOld"));
    // Reached only by codes not matched above, so an argument sent along with "fx_full", for
    // example, is not shown.
    if (fx->arg())
        return tr(context, QStringLiteral("fxLayerError"), {{"n", qstr(*fx->arg())}, {"e", qstr(code)}});
    return qstr(code);
}

// Rethrows to recover the type, then uses the overload above. A null pointer or something not
// derived from std::exception ends in the fixed text.
QString fxErrorText(const QWidget* context, std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return fxErrorText(context, e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace lumavex
