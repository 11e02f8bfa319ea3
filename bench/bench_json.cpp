// Reading JSON of the shapes a controller or the cloud may send, each about
// 1 MiB (a controller answer's cap): one flat object of many members, an
// array of many small objects, an object nested as deep as the reader lets
// it. Each read should stay well within 50 ms and grow in step with the
// text, whatever its shape. The memory counters say what the parsed value
// holds while it is kept (aim: at most 64 MB for 1 MiB of small objects) and
// what is left once it is gone (aim: nothing).

#include "app/shared/json.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <string_view>

using namespace lumavex;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// {"k0":0,"k1":1,...} up to about `bytes`.
std::string flatObject(std::size_t bytes)
{
    std::string text = "{";
    for (int i = 0; text.size() < bytes - 32; ++i) {
        if (i > 0)
            text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    text += '}';
    return text;
}

// [element,element,...,{}] up to about `bytes`: [{},{},...] or small
// objects with members.
std::string arrayOf(std::string_view element, std::size_t bytes)
{
    std::string text = "[";
    while (text.size() + element.size() + 4 < bytes) {
        text += element;
        text += ',';
    }
    text += "{}]";
    return text;
}

// {"a":{"a":...{"a":[0,1,...]}...}} nested `depth` deep, the innermost
// list filled up to about `bytes`.
std::string nestedObject(std::size_t bytes, int depth)
{
    std::string open;
    std::string close;
    for (int i = 1; i < depth; ++i) {
        open += "{\"a\":";
        close += '}';
    }
    std::string inner = "[";
    while (open.size() + inner.size() + close.size() < bytes - 16)
        inner += "12345,";
    inner += "0]";
    return open + inner + close;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void readText(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto value = json::parse(text);
        if (!value)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));

    malloc_trim(0);
    const std::size_t before = heapInUse();
    std::size_t held = 0;
    {
        auto value = json::parse(text);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(value);
    }
    malloc_trim(0);
    const std::size_t after = heapInUse();
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    state.counters["left_MB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1e6;
}

void BM_FlatObject(benchmark::State& state)
{
    const std::string text = flatObject(static_cast<std::size_t>(state.range(0)) * 1024);
    readText(state, text);
}
BENCHMARK(BM_FlatObject)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_SmallObjects(benchmark::State& state)
{
    const std::string text = arrayOf("{}", static_cast<std::size_t>(state.range(0)) * 1024);
    readText(state, text);
}
BENCHMARK(BM_SmallObjects)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_LightObjects(benchmark::State& state)
{
    const std::string text = arrayOf(R"({"on":true,"level":128})", static_cast<std::size_t>(state.range(0)) * 1024);
    readText(state, text);
}
BENCHMARK(BM_LightObjects)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Nested(benchmark::State& state)
{
    const std::string text = nestedObject(kMiB, json::kMaxDepth);
    readText(state, text);
}
BENCHMARK(BM_Nested)->Unit(benchmark::kMillisecond);

// Looking up every member of a flat object once, as a reader of a keyed
// list does.
void BM_FindEveryMember(benchmark::State& state)
{
    const std::string text = flatObject(static_cast<std::size_t>(state.range(0)) * 1024);
    const Json value = *json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : value.items())
        keys.push_back(item.key());
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& key : keys)
            found += json::find(value, key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindEveryMember)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
