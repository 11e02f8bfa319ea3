/*
 * Turns effect recipes into JSON and back, and answers questions about their layers and palette.
 * Reading goes through small helpers that give a default for a missing or null value and throw
 * json::TypeError for most values of the wrong kind. Writing leaves out what equals those
 * defaults, so the reader, the writer and the layer constructor must agree on them. Numbers are
 * kept as read, with no range applied here.
 */
#include "app/effects/fx_engine_recipe.h"

#include "app/shared/hex_color.h"

#include <cmath>
#include <limits>

namespace lumavex {

namespace {

// Marked as never returning, so the readers below can call it and go on as if the value had the
// right kind.
[[noreturn]] void wrongKind(std::string_view key, const char* kind)
{
    throw json::TypeError("\"" + std::string(key) + "\" is not " + kind);
}

// A JSON number as an integer: a fraction is truncated toward zero; a value
// beyond 64 bits saturates rather than wrapping into nonsense.
std::int64_t truncated(const Json& v)
{
    if (auto i = json::asInt(v))
        return *i;
    // An unsigned number that asInt could not deliver is taken as too large, so it becomes the
    // largest signed value.
    if (v.is_number_unsigned())
        return std::numeric_limits<std::int64_t>::max();
    const double d = std::trunc(v.get<double>());
    // The bound is 2 to the power of 63, one more than the largest 64-bit integer, hence "greater
    // or equal". Both tests must come before the cast, which is undefined for a double out of
    // range. Within range, 2.9 gives 2 and -2.9 gives -2.
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::int64_t readNumber(const Json& object, std::string_view key, std::int64_t fallback)
{
    const Json* v = json::find(object, key);
    if (!v || v->is_null())
        return fallback;
    if (!v->is_number())
        wrongKind(key, "a number");
    return truncated(*v);
}

std::optional<std::string> readText(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "text");
    return v->get<std::string>();
}

// Only the JSON value true (or false, for "on") counts; anything else is the
// default.
bool isExactly(const Json& object, std::string_view key, bool value)
{
    const Json* v = json::find(object, key);
    return v && v->is_boolean() && v->get<bool>() == value;
}

// Splits each 0xRRGGBB number into its three bytes: 0xff9800 becomes 255, 152, 0.
void addHex(std::vector<QColor>& out, std::initializer_list<std::uint32_t> colours)
{
    for (std::uint32_t c : colours)
        out.emplace_back(static_cast<int>(c >> 16), static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255));
}

} // namespace

// Options that are not given take the same defaults that fromJson and toJson use. The blend is
// derived from the member type, since type_ has been moved from by then, so type must be declared
// before blend in the class.
FxLayer::FxLayer(std::string type_, const FxLayerOptions& o)
    : type(std::move(type_)),
      color(o.color.value_or("current")),
      blend(o.blend ? *o.blend : defaultBlend(type)),
      speed(o.speed.value_or(0)),
      size(o.size.value_or(50)),
      amount(o.amount.value_or(50)),
      fade(o.fade.value_or(50)),
      opacity(o.opacity.value_or(100)),
      from(o.from.value_or(0)),
      to(o.to.value_or(100)),
      mirror(o.mirror.value_or(false)),
      bounce(o.bounce.value_or(false)),
      on(o.on.value_or(true))
{
}

std::string FxLayer::defaultBlend(std::string_view type)
{
    return type == "breathe" ? "mask" : "over";
}

// Gives the starting values for a new layer of a type, chosen per type and not the neutral
// defaults of the constructor. A new comet has speed 40, while a comet read from JSON without a
// speed has 0. Some types take the palette as their colour when there is one.
FxLayer FxLayer::fresh(const std::string& type, bool hasPalette)
{
    const char* paletteOr = hasPalette ? "palette" : "current";
    if (type == "fill")
        return FxLayer(type, {.color = paletteOr, .blend = "over", .speed = 0, .size = 50, .amount = 50, .fade = 50});
    if (type == "rainbow")
        return FxLayer(type, {.color = "current", .blend = "over", .speed = 30, .size = 50, .amount = 0, .fade = 50});
    if (type == "blocks")
        return FxLayer(type, {.color = paletteOr, .blend = "over", .speed = 8, .size = 10, .amount = 50, .fade = 30});
    if (type == "comet")
        return FxLayer(type, {.color = "#ffffff", .blend = "add", .speed = 40, .size = 15, .amount = 0, .fade = 50});
    if (type == "wave")
        return FxLayer(type, {.color = "#ffffff", .blend = "mask", .speed = 25, .size = 30, .amount = 70, .fade = 50});
    if (type == "sparkle")
        return FxLayer(type, {.color = "#ffffff", .blend = "add", .speed = 0, .size = 50, .amount = 15, .fade = 50});
    if (type == "fire")
        return FxLayer(type, {.color = "rainbow", .blend = "over", .speed = 50, .size = 50, .amount = 50, .fade = 50});
    if (type == "noise")
        return FxLayer(type,
                       {.color = hasPalette ? "palette" : "#ffffff",
                        .blend = "over",
                        .speed = 15,
                        .size = 50,
                        .amount = 40,
                        .fade = 50});
    // "breathe" and any other type keep the constructor's blend.
    return FxLayer(type, {.color = "current", .speed = 30, .size = 50, .amount = 50, .fade = 20});
}

// Reads one layer. A type that is not known here is kept as it stands, and a missing blend depends
// on the type, so the type is read first.
FxLayer FxLayer::fromJson(const Json& value)
{
    if (!value.is_object())
        throw json::TypeError("a layer is not an object");
    const std::string type = readText(value, "type").value_or("fill");
    FxLayer layer(type);
    layer.color = readText(value, "color").value_or("current");
    layer.blend = readText(value, "blend").value_or(defaultBlend(type));
    layer.speed = readNumber(value, "speed", 0);
    layer.size = readNumber(value, "size", 50);
    layer.amount = readNumber(value, "amount", 50);
    layer.fade = readNumber(value, "fade", 50);
    layer.opacity = readNumber(value, "opacity", 100);
    // Both ends must be numbers, and entries after the second are ignored: [10.9, 50] gives 10 and
    // 50. Without a range the constructor's 0 and 100 stay.
    if (const Json* range = json::find(value, "range"); range && !range->is_null()) {
        if (!range->is_array() || range->size() < 2 || !(*range)[0].is_number() || !(*range)[1].is_number())
            wrongKind("range", "a list of two numbers");
        layer.from = truncated((*range)[0]);
        layer.to = truncated((*range)[1]);
    }
    layer.mirror = isExactly(value, "mirror", true);
    layer.bounce = isExactly(value, "bounce", true);
    // Switched off needs an exact false, so a layer with "on": 0 or with no "on" at all is on.
    layer.on = !isExactly(value, "on", false);
    return layer;
}

// Writes the type and whatever differs from the defaults. A "blocks" layer with speed 8, size 10,
// amount 50 and fade 30 writes no amount, because fromJson fills in 50. Changing a default in one
// place alone would alter layers as they are saved and read back.
Json FxLayer::toJson() const
{
    Json j = Json::object();
    j["type"] = type;
    if (color != "current")
        j["color"] = color;
    if (blend != defaultBlend(type))
        j["blend"] = blend;
    if (speed != 0)
        j["speed"] = speed;
    if (size != 50)
        j["size"] = size;
    if (amount != 50)
        j["amount"] = amount;
    if (fade != 50)
        j["fade"] = fade;
    if (opacity != 100)
        j["opacity"] = opacity;
    // The two ends are written together even if one has its default, because fromJson needs both.
    if (from != 0 || to != 100)
        j["range"] = Json::array({from, to});
    if (mirror)
        j["mirror"] = true;
    if (bounce)
        j["bounce"] = true;
    if (!on)
        j["on"] = false;
    return j;
}

// Decided by the type alone; whether the layer is switched on plays no part.
bool FxLayer::stateful() const
{
    return type == "sparkle" || type == "fire";
}

FxRecipe::FxRecipe(std::vector<FxLayer> layers_, std::vector<std::string> palette_)
    : palette(std::move(palette_)),
      layers(std::move(layers_))
{
}

namespace {

// The reader of both forms: with a bound, the palette entries or layers
// after that many are not looked at.
FxRecipe readRecipe(const Json& value, std::optional<std::size_t> maxPalette, std::optional<std::size_t> maxLayers)
{
    if (!value.is_object())
        throw json::TypeError("a recipe is not an object");
    FxRecipe recipe;
    if (const Json* p = json::find(value, "palette"); p && !p->is_null()) {
        if (!p->is_array())
            wrongKind("palette", "a list");
        for (const Json& item : *p) {
            // The bound is tested before the entry is looked at, so an entry of the wrong kind
            // beyond it does not throw. The layers below work the same way.
            if (maxPalette && recipe.palette.size() == *maxPalette)
                break;
            if (!item.is_string())
                wrongKind("palette", "a list of texts");
            recipe.palette.push_back(item.get<std::string>());
        }
    }
    if (const Json* l = json::find(value, "layers"); l && !l->is_null()) {
        if (!l->is_array())
            wrongKind("layers", "a list");
        for (const Json& item : *l) {
            if (maxLayers && recipe.layers.size() == *maxLayers)
                break;
            recipe.layers.push_back(FxLayer::fromJson(item));
        }
    }
    return recipe;
}

} // namespace

// Reads every palette entry and layer, however many there are, so a wrong one anywhere throws.
FxRecipe FxRecipe::fromJson(const Json& value)
{
    return readRecipe(value, std::nullopt, std::nullopt);
}

// Keeps the first kMaxPalette colours and kMaxLayers layers and drops the rest without an error.
FxRecipe FxRecipe::fromController(const Json& value)
{
    return readRecipe(value, std::size_t(kMaxPalette), std::size_t(kMaxLayers));
}

// The layer list is written even when empty, the palette only when it has colours. The "v" entry
// is not looked at by readRecipe.
Json FxRecipe::toJson() const
{
    Json j = Json::object();
    j["v"] = 1;
    if (!palette.empty())
        j["palette"] = palette;
    Json list = Json::array();
    for (const FxLayer& layer : layers)
        list.push_back(layer.toJson());
    j["layers"] = std::move(list);
    return j;
}

FxRecipe FxRecipe::copy() const
{
    // The recipe's lists hold values, so a plain copy shares nothing. It gives
    // what a trip through the JSON text gives, except that it also keeps text
    // that is not valid UTF-8, which the text form would replace.
    return *this;
}

// Collects preview colours from the layers that are on, in layer order, up to kMaxSwatch. A layer
// coloured "current" has no colour of its own to show and adds nothing, unless its type is
// "rainbow". The result has at least two colours.
std::vector<QColor> FxRecipe::swatch() const
{
    std::vector<QColor> out;
    for (const FxLayer& layer : layers) {
        if (out.size() >= std::size_t(kMaxSwatch))
            break;
        if (!layer.on)
            continue;
        // Fire has to be tested before the general rainbow case, which would otherwise give it the
        // six rainbow colours. That next case also takes layers of type "rainbow", whatever their
        // colour says.
        if (layer.type == "fire" && layer.color == "rainbow")
            addHex(out, {0x400000, 0xf44336, 0xff9800, 0xffeb3b});
        else if (layer.type == "rainbow" || layer.color == "rainbow")
            addHex(out, {0xf44336, 0xffeb3b, 0x4caf50, 0x00bcd4, 0x2196f3, 0x9c27b0});
        else if (layer.color == "palette")
            for (std::size_t i = 0; i < palette.size() && out.size() < std::size_t(kMaxSwatch); ++i)
                out.push_back(hexColor(palette[i]));
        else if (layer.color.starts_with('#'))
            out.push_back(hexColor(layer.color));
    }
    if (out.size() > std::size_t(kMaxSwatch))
        out.resize(std::size_t(kMaxSwatch)); // a rainbow's colours may pass it
    // With no colours at all the result is two whites, and a single colour is doubled.
    if (out.empty())
        addHex(out, {0xffffff, 0xffffff});
    else if (out.size() == 1)
        out.push_back(out.front());
    return out;
}

// Looks at the colour alone, so a layer that is switched off still counts; mayRemovePaletteColor
// relies on this answer.
bool FxRecipe::usesPalette() const
{
    for (const FxLayer& layer : layers)
        if (layer.color == "palette")
            return true;
    return false;
}

// Counts layers that are switched off as well.
int FxRecipe::statefulCount() const
{
    int n = 0;
    for (const FxLayer& layer : layers)
        n += layer.stateful() ? 1 : 0;
    return n;
}

} // namespace lumavex
