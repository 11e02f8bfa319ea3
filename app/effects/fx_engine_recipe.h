#pragma once
// The effect recipe: an ordered stack of layers plus an optional palette.
//
// The recipe's JSON form is the contract with the controllers' firmware, which
// stores and renders recipes itself: the writer emits keys in a fixed order and
// leaves out every value that equals its default, the reader takes what it is
// given without clamping (a recipe read from a controller or a template is
// used unchanged) and throws `json::TypeError` when a value has the wrong kind.

#include "app/shared/json.h"

#include <QColor>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavex {

// The optional values of a layer's constructor; every value left out takes
// the layer default.
struct FxLayerOptions {
    std::optional<std::string> color = std::nullopt;
    std::optional<std::string> blend = std::nullopt;
    std::optional<std::int64_t> speed = std::nullopt;
    std::optional<std::int64_t> size = std::nullopt;
    std::optional<std::int64_t> amount = std::nullopt;
    std::optional<std::int64_t> fade = std::nullopt;
    std::optional<std::int64_t> opacity = std::nullopt;
    std::optional<std::int64_t> from = std::nullopt;
    std::optional<std::int64_t> to = std::nullopt;
    std::optional<bool> mirror = std::nullopt;
    std::optional<bool> bounce = std::nullopt;
    std::optional<bool> on = std::nullopt;
};

class FxLayer {
public:
    // The nine layer types and four blends, in the order whose positions are
    // their numbers inside the renderer.
    static constexpr std::string_view kTypes[] = {"fill",    "rainbow", "blocks",  "comet", "wave",
                                                  "sparkle", "fire",    "breathe", "noise"};
    static constexpr std::string_view kBlends[] = {"over", "add", "mask", "max"};

    // Ranges the system keeps (editor controls, share-code clamps).
    static constexpr std::int64_t kSpeedMin = -100, kSpeedMax = 100;
    static constexpr std::int64_t kSizeMin = 1, kSizeMax = 100;
    static constexpr std::int64_t kPercentMax = 100; // amount, fade, opacity
    static constexpr std::int64_t kFromMax = 99, kToMax = 100;

    std::string type;
    std::string color = "current";
    std::string blend;
    std::int64_t speed = 0;
    std::int64_t size = 50;
    std::int64_t amount = 50;
    std::int64_t fade = 50;
    std::int64_t opacity = 100;
    std::int64_t from = 0;
    std::int64_t to = 100;
    bool mirror = false;
    bool bounce = false;
    bool on = true;

    explicit FxLayer(std::string type, const FxLayerOptions& options = {});
    FxLayer() : FxLayer("fill") {} // a fill layer with every default

    // A new layer with the starting values the editor gives each type.
    static FxLayer fresh(const std::string& type, bool hasPalette = false);

    // "mask" for "breathe", "over" for every other type.
    static std::string defaultBlend(std::string_view type);

    static FxLayer fromJson(const Json& value);
    Json toJson() const;

    // Sparkle and fire keep per-LED or per-cell state between frames.
    bool stateful() const;

    bool operator==(const FxLayer&) const = default;
};

class FxRecipe {
public:
    static constexpr int kMaxLayers = 4;
    static constexpr int kMaxPalette = 8;
    static constexpr int kMaxStateful = 2;
    static constexpr int kMaxNameBytes = 31; // an effect name, in UTF-8
    // The colours a list's swatch shows at most: a strip of a few dozen is
    // all a tile draws, however many palette layers a recipe stacks.
    static constexpr int kMaxSwatch = 24;

    std::vector<std::string> palette;
    std::vector<FxLayer> layers; // bottom first

    FxRecipe() = default;
    explicit FxRecipe(std::vector<FxLayer> layers, std::vector<std::string> palette = {});

    static FxRecipe fromJson(const Json& value);
    // `fromJson` of a recipe a controller reports: only the first kMaxLayers
    // layers and kMaxPalette palette colours are read, as many as the
    // renderer draws (the rest is not looked at), so a recipe beyond the
    // limits is cut to what shows, and a huge one costs no more than that.
    static FxRecipe fromController(const Json& value);
    Json toJson() const;

    // A deep copy for the editor to work on: equal in every field, sharing
    // nothing with this recipe.
    FxRecipe copy() const;

    // At least two and at most kMaxSwatch opaque colours that stand for the
    // recipe in lists.
    std::vector<QColor> swatch() const;

    bool usesPalette() const;
    int statefulCount() const;

    bool operator==(const FxRecipe&) const = default;
};

} // namespace lumavex
