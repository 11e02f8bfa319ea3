#include "app/control/extras.h"

#include "app/core/api.h"
#include "app/shared/http.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace lumavex {

namespace {

// The endpoints in the order they are asked and their answers applied.
namespace at {
enum Endpoint : int {
    scenes,
    schedules,
    energy,
    update,
    zones,
    link,
    userFx,
    playlist,
    layout,
    features,
    rules,
    count
};
}

constexpr std::array<const char*, at::count> kPaths = {
    "/api/scenes",  "/api/schedules", "/api/energy", "/api/update",   "/api/zones", "/api/link",
    "/api/fx/user", "/api/playlist",  "/api/layout", "/api/features", "/api/rules",
};

// Drops the entries of `list` after the first `cap`.
void cut(Json& list, std::size_t cap)
{
    if (list.is_array() && list.size() > cap)
        list.erase(list.begin() + std::ptrdiff_t(cap), list.end());
}

// The first `cap` entries of the list under `key`, or null when the answer
// is null or the key is missing or holds something else than a list.
JsonPtr listUnder(const JsonPtr& answer, std::string_view key, std::size_t cap)
{
    if (!answer)
        return nullptr;
    const Json* list = json::getArray(*answer, key);
    if (!list)
        return nullptr;
    auto out = std::make_shared<Json>(Json::array());
    for (std::size_t i = 0; i < list->size() && i < cap; ++i)
        out->push_back((*list)[i]);
    return out;
}

// Cuts the list under each of `keys` of a map answer (one `_get` made, so
// this load's own) to `cap`.
void cutUnder(const JsonPtr& answer, std::initializer_list<std::string_view> keys, std::size_t cap)
{
    if (!answer || Extras::isKeep(answer) || !answer->is_object())
        return;
    for (const std::string_view key : keys) {
        // The answer is this load's own object, so it may be changed.
        if (const Json* list = json::find(*answer, key))
            cut(const_cast<Json&>(*list), cap);
    }
}

// "sleep_left" as seconds; 0 when the answer is null or the key is missing,
// not an integer or beyond what the field holds.
int sleepLeftOf(const JsonPtr& answer)
{
    if (!answer)
        return 0;
    return json::getInt32(*answer, "sleep_left").value_or(0);
}

} // namespace

const JsonPtr& Extras::keep()
{
    static const JsonPtr marker = std::make_shared<Json>(Json::object());
    return marker;
}

QCoro::Task<JsonPtr> Extras::_get(QString host, QString path)
{
    try {
        auto request = Api::getJson(host, path);
        Json answer = co_await std::move(request);
        co_return std::make_shared<Json>(std::move(answer));
    } catch (const ApiError& e) {
        if (e.status() == 404)
            co_return JsonPtr();
        co_return keep();
    } catch (...) {
        co_return keep();
    }
}

QCoro::Task<> Extras::load(QString host)
{
    const std::weak_ptr<int> life = m_life;

    // All at once: each task starts its request as it is made.
    std::vector<QCoro::Task<JsonPtr>> requests;
    requests.reserve(at::count);
    for (const char* path : kPaths)
        requests.push_back(_get(host, QString::fromLatin1(path)));

    std::array<JsonPtr, at::count> answers;
    for (int i = 0; i < at::count; ++i)
        answers[i] = co_await std::move(requests[i]);

    if (life.expired())
        co_return;

    auto apply = [&answers](at::Endpoint e, JsonPtr& field) {
        if (!isKeep(answers[e]))
            field = answers[e];
    };
    capAnswer(&Extras::zones, answers[at::zones]);
    capAnswer(&Extras::rules, answers[at::rules]);
    capAnswer(&Extras::playlist, answers[at::playlist]);
    if (!isKeep(answers[at::scenes]))
        scenes = listUnder(answers[at::scenes], "scenes", kMaxScenes);
    if (!isKeep(answers[at::schedules])) {
        sleepLeft = sleepLeftOf(answers[at::schedules]);
        schedules = listUnder(answers[at::schedules], "schedules", kMaxSchedules);
    }
    apply(at::energy, energy);
    apply(at::update, update);
    apply(at::zones, zones);
    apply(at::link, link);
    apply(at::userFx, userFx);
    apply(at::playlist, playlist);
    apply(at::layout, layout);
    if (!isKeep(answers[at::features])) {
        const JsonPtr& answer = answers[at::features];
        features = answer && json::find(*answer, "circadian_day_k") ? answer : nullptr;
    }
    apply(at::rules, rules);
}

void Extras::capAnswer(JsonPtr Extras::*field, const JsonPtr& answer)
{
    if (field == &Extras::zones)
        cutUnder(answer, {"zones"}, kMaxZones);
    else if (field == &Extras::rules)
        cutUnder(answer, {"rules", "inputs", "actions"}, kMaxRules);
    else if (field == &Extras::playlist)
        cutUnder(answer, {"scenes", "secs"}, kMaxPlaylist);
}

QCoro::Task<JsonPtr> Extras::post(QString host, QString path, std::optional<Json> body)
{
    auto posting = postWithStatus(std::move(host), std::move(path), std::move(body));
    const PostAnswer answer = co_await std::move(posting);
    co_return answer.map;
}

QCoro::Task<Extras::PostAnswer> Extras::postWithStatus(QString host, QString path, std::optional<Json> body)
{
    PostAnswer out;
    try {
        const auto url = Api::url(host, path);
        if (!url)
            co_return out;
        http::Request request;
        request.method = "POST";
        request.url = *url;
        // A controller's answer is small; anything beyond the API's bound is refused.
        request.maxBodyBytes = Api::kMaxAnswerBytes;
        if (body) {
            request.header("Content-Type", "application/json");
            request.body = json::dumpBytes(*body);
        }
        auto exchange = http::send(std::move(request), postTimeout);
        const http::Response response = co_await std::move(exchange);
        out.status = response.status;
        if (response.status != 200)
            co_return out;
        auto answer = json::parse(response.body);
        if (answer && answer->is_object())
            out.map = std::make_shared<Json>(std::move(*answer));
        co_return out;
    } catch (...) {
        co_return PostAnswer{};
    }
}

} // namespace lumavex
