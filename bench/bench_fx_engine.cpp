// LED-frames per second of the strip renderer ("items_per_second"): strips of
// 60, 300 and 1500 LEDs, with one layer (noise, or fire) and with four layers
// that include noise and fire.

#include "app/effects/fx_engine.h"

#include <benchmark/benchmark.h>

using namespace lumavex;

namespace {

FxRecipe recipeFor(int kind)
{
    const char* text = nullptr;
    switch (kind) {
    case 0: text = R"({"layers":[{"type":"noise","color":"#ffffff","speed":15,"size":40,"amount":60}]})"; break;
    case 1: text = R"({"layers":[{"type":"fire","color":"rainbow","speed":55,"amount":60,"fade":45}]})"; break;
    default:
        text = R"({"palette":["#ff5e3a","#ff9a3c","#2a6fdb","#0b1d51"],"layers":[
            {"type":"fill","color":"palette","speed":12},
            {"type":"noise","color":"palette","blend":"add","speed":10,"size":40,"opacity":70},
            {"type":"fire","blend":"max","speed":55,"amount":60,"fade":45,"mirror":true},
            {"type":"sparkle","color":"#ffffff","blend":"add","amount":20,"fade":40}]})";
        break;
    }
    return FxRecipe::fromJson(*json::parse(std::string_view(text)));
}

void renderFrames(benchmark::State& state)
{
    const int leds = static_cast<int>(state.range(0));
    FxEngine engine(recipeFor(static_cast<int>(state.range(1))), leds);
    for (auto _ : state) {
        engine.render({255, 128, 0}, 25);
        benchmark::DoNotOptimize(engine.out().data());
    }
    state.SetItemsProcessed(state.iterations() * leds);
}

} // namespace

// Arguments: LED count, recipe (0 one noise layer, 1 one fire layer, 2 four layers).
BENCHMARK(renderFrames)->ArgNames({"leds", "recipe"})->ArgsProduct({{60, 300, 1500}, {0, 1, 2}});
