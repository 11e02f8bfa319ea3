// The cloud's home list as the places store reads it, and the cache it
// writes after every refresh: one home of 160,000 lights, far more than any
// real account holds (3.75 MB of answer when the lights are bare, 10 MB when
// each is in a room and a third of them named). Reading it and writing it
// back runs on the UI thread at every refresh: it should stay within
// 200 ms for the bare lights and grow in step with the lights.

#include "app/core/places.h"
#include "app/shared/json.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace lumavex;

namespace {

// {"homes":[{"id":1,"name":"Home","role":"admin","members":2,"rooms":[...],
// "lights":[{"id":"rv-..."},...]}]}, each light bare or, when `rich`, with a
// room, a name or none and whether it is bound.
std::string homeList(int lights, bool rich)
{
    std::string text = R"({"homes":[{"id":1,"name":"Home","role":"admin","members":2,"rooms":[)";
    for (int r = 0; r < 8; ++r)
        text += (r ? "," : "") + std::string(R"({"id":)") + std::to_string(100 + r) + R"(,"name":"Room )"
            + std::to_string(r) + "\"}";
    text += R"(],"lights":[)";
    char key[32];
    for (int i = 0; i < lights; ++i) {
        std::snprintf(key, sizeof key, "rv-%012x", i);
        text += (i ? "," : "") + std::string(R"({"id":")") + key + '"';
        if (rich)
            text += R"(,"room_id":)" + std::to_string(100 + i % 8)
                + (i % 3 ? R"(,"name":null,"bound":true)" : R"(,"name":"Lamp","bound":false)");
        text += '}';
    }
    text += "]}]}";
    return text;
}

void BM_ReadHomeAndWriteCache(benchmark::State& state)
{
    const std::string text = homeList(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        const auto answer = json::parse(text);
        std::vector<PlacePtr> places;
        for (const Json& home : (*answer)["homes"])
            places.push_back(Place::fromCloud(home));
        const std::string cache = json::dump(Places::encode(places));
        benchmark::DoNotOptimize(cache);
    }
    state.SetLabel(std::to_string(text.size()) + " bytes of answer");
}
BENCHMARK(BM_ReadHomeAndWriteCache)
    ->ArgNames({"lights", "rich"})
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({160000, 0})
    ->Args({10000, 1})
    ->Args({160000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReadCache(benchmark::State& state)
{
    const std::string text = homeList(static_cast<int>(state.range(0)), state.range(1) != 0);
    const auto answer = json::parse(text);
    std::vector<PlacePtr> places;
    for (const Json& home : (*answer)["homes"])
        places.push_back(Place::fromCloud(home));
    const QString cache = qstr(json::dump(Places::encode(places)));
    for (auto _ : state) {
        const auto read = Places::_decode(cache);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadCache)
    ->ArgNames({"lights", "rich"})
    ->Args({10000, 0})
    ->Args({160000, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
