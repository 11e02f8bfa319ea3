/*
 * Keeps the built-in recipes as a constant table of keys and JSON texts and hands them out in two
 * steps. A caller first takes the keys, which come in table order, and then asks for one recipe by
 * its key. The recipe is parsed from the text at that moment, so two calls with the same key give
 * separate objects and a change to one never shows in the other. A new row in the table is enough
 * to reach both functions, but its text is parsed only when that key is asked for.
 */
#include "app/effects/fx_engine_templates.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace lumavex {

namespace {

// Each template is kept as its recipe's JSON text, so that editing a recipe
// can never reach the table. Layers bottom first.
constexpr std::pair<std::string_view, std::string_view> kTemplates[] = {
    {"sunset_sea", R"({"palette":["#ff5e3a","#ff9a3c","#2a6fdb","#0b1d51"],"layers":[
        {"type":"fill","color":"palette","speed":12},
        {"type":"wave","color":"#ffffff","blend":"add","speed":-30,"size":35,"amount":80,"opacity":35},
        {"type":"sparkle","color":"#ffffff","blend":"add","amount":6,"fade":40}]})"},
    {"ocean", R"({"palette":["#003a6e","#0070c0","#00a6d6","#003a6e"],"layers":[
        {"type":"fill","color":"palette","speed":10},
        {"type":"wave","color":"#ffffff","blend":"add","speed":20,"size":25,"amount":70,"opacity":30},
        {"type":"wave","color":"#ffffff","blend":"mask","speed":-12,"size":60,"amount":45}]})"},
    {"aurora", R"({"palette":["#00ff90","#00a0ff","#8000ff","#00ff90"],"layers":[
        {"type":"fill","color":"palette","speed":10},
        {"type":"wave","color":"#ffffff","blend":"mask","speed":18,"size":40,"amount":85},
        {"type":"wave","color":"#ffffff","blend":"mask","speed":-11,"size":70,"amount":40}]})"},
    {"clouds", R"({"layers":[
        {"type":"fill","color":"#2a6fdb"},
        {"type":"noise","color":"#ffffff","blend":"add","speed":10,"size":40,"amount":60,"fade":0,"opacity":70}]})"},
    {"lava", R"({"palette":["#1a0000","#8b0000","#ff4500","#ffb000"],"layers":[
        {"type":"noise","color":"palette","speed":12,"size":55,"amount":45}]})"},
    {"campfire", R"({"layers":[
        {"type":"fire","color":"rainbow","speed":55,"amount":60,"fade":45,"mirror":true}]})"},
    {"starry_night", R"({"layers":[
        {"type":"fill","color":"#020414"},
        {"type":"sparkle","color":"#ffffff","blend":"add","amount":12,"fade":20},
        {"type":"sparkle","color":"#8fb4ff","blend":"add","amount":6,"fade":10}]})"},
    {"rainy_night", R"({"layers":[
        {"type":"fill","color":"#04101e"},
        {"type":"comet","color":"#7aa6d8","blend":"add","speed":-38,"size":10,"amount":100,"opacity":70},
        {"type":"sparkle","color":"#ffffff","blend":"add","amount":4,"fade":80}]})"},
    {"forest", R"({"palette":["#0b3d0b","#2e7d32","#9ccc65","#0b3d0b"],"layers":[
        {"type":"fill","color":"palette","speed":6},
        {"type":"wave","color":"#fff3b0","blend":"add","speed":10,"size":40,"amount":60,"opacity":25}]})"},
    {"spring_festival", R"({"palette":["#c00000","#ff3000","#ffb000","#c00000"],"layers":[
        {"type":"fill","color":"palette","speed":20},
        {"type":"sparkle","color":"#ffd060","blend":"add","amount":20,"fade":45}]})"},
    {"mid_autumn", R"({"palette":["#ff8c00","#ffd166","#ff8c00"],"layers":[
        {"type":"blocks","color":"palette","speed":4,"size":20,"fade":60},
        {"type":"breathe","speed":15,"fade":60}]})"},
    {"christmas", R"({"palette":["#d01010","#10a020"],"layers":[
        {"type":"blocks","color":"palette","speed":8,"size":10,"fade":30},
        {"type":"sparkle","color":"#ffffff","blend":"add","amount":15,"fade":50}]})"},
    {"halloween", R"({"palette":["#ff6a00","#6a00ff"],"layers":[
        {"type":"blocks","color":"palette","speed":10,"size":15,"fade":40},
        {"type":"sparkle","color":"#ff2a00","blend":"add","amount":10,"fade":70}]})"},
    {"canada_day", R"({"palette":["#d80621","#ffffff"],"layers":[
        {"type":"blocks","color":"palette","speed":8,"size":20,"fade":15},
        {"type":"comet","color":"#ffffff","blend":"add","speed":50,"size":10,"amount":20,"opacity":70}]})"},
    {"valentine", R"({"palette":["#ff2d6f","#ff9ab8","#c2185b","#ff2d6f"],"layers":[
        {"type":"fill","color":"palette","speed":15},
        {"type":"breathe","speed":25,"fade":40}]})"},
    {"new_year", R"({"layers":[
        {"type":"comet","color":"rainbow","speed":42,"size":40,"amount":20,"mirror":true},
        {"type":"sparkle","color":"#ffd060","blend":"add","amount":35,"fade":70}]})"},
    {"stairs", R"({"layers":[
        {"type":"fill","color":"#3a2410"},
        {"type":"comet","color":"#ffd8a0","blend":"add","speed":28,"size":12,"amount":0}]})"},
    {"reading", R"({"layers":[
        {"type":"fill","color":"#ffdcae"}]})"},
    {"party", R"({"layers":[
        {"type":"rainbow","speed":40,"amount":20},
        {"type":"wave","blend":"mask","speed":-60,"size":25,"amount":90},
        {"type":"sparkle","color":"#ffffff","blend":"add","amount":25,"fade":80}]})"},
    {"team", R"({"palette":["#0033a0","#ffffff"],"layers":[
        {"type":"blocks","color":"palette","speed":6,"size":25,"fade":20},
        {"type":"comet","color":"#ffffff","blend":"add","speed":45,"size":15,"amount":20,"opacity":80}]})"},
    {"warning", R"({"layers":[
        {"type":"wave","color":"#ff8000","speed":25,"size":50,"amount":100}]})"},
    {"calm", R"({"layers":[
        {"type":"fill","color":"#ff9a4d"},
        {"type":"breathe","speed":12,"fade":15}]})"},
};

} // namespace

// Hands out a reference to one list that lives until the program ends, so callers may keep it or
// loop over it without a copy. The views in it point into the string literals of the table and
// stay valid just as long. The first entry is "sunset_sea" and the last is "calm".
const std::vector<std::string_view>& fxTemplateKeys()
{
    // Filled by the lambda on the first call only; C++ makes other threads that arrive meanwhile
    // wait for it. Later calls skip straight to the return.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> k;
        // Copies just the views, not the characters. A key entered twice in the table would be
        // listed twice here, while the lookup below would answer both with the first row, so keys
        // must be unique.
        for (const auto& [key, text] : kTemplates)
            k.push_back(key);
        return k;
    }();
    return keys;
}

// Walks the table from the top and parses the first row whose key matches. Asking for "reading"
// passes over the rows before it and returns a recipe with a single fill layer in #ffdcae. The
// clamping that fxFromShareCode applies after reading a recipe is not repeated here, so the
// numbers in the table have to be in range as written.
FxRecipe fxTemplate(std::string_view key)
{
    // Keys compare by their full content and by case, so "Ocean" does not find "ocean". The parse
    // result is dereferenced without a test, which makes valid JSON a precondition for each text
    // in the table.
    for (const auto& [k, text] : kTemplates)
        if (k == key)
            return FxRecipe::fromJson(*json::parse(text));
    // Reached when no row matched, which includes an empty key. The key is copied into a
    // std::string because a view cannot be joined to a literal with +.
    throw std::out_of_range("no effect template \"" + std::string(key) + "\"");
}

} // namespace lumavex
