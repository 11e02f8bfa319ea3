#pragma once
// Share codes: one line of text that carries an effect's name and recipe from
// one user to another, with no server in between.
//
// A code is "RVFX1." followed by the compact JSON {"name", "recipe"} in UTF-8,
// compressed as a zlib stream and written in URL-safe Base64 without padding.
// The reader finds a code anywhere in a pasted text, refuses anything
// incomplete, damaged or beyond the recipe limits, and repairs out-of-range
// numbers and overlong names, so what it returns is safe to edit and render.

#include "app/effects/fx_engine_recipe.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumavex {

// The code names a layer type or blend that this version does not know: it
// was made by a newer version of the app.
class FxShareNewer : public std::exception {
public:
    const char* what() const noexcept override { return "made by a newer version"; }
};

inline constexpr std::string_view kFxSharePrefix = "RVFX1.";
// A pasted text longer than this is not looked at: no real code comes close.
inline constexpr std::size_t kFxShareMaxText = 16 * 1024;
// Inflating stops here; a code that unpacks to more is refused.
inline constexpr std::size_t kFxShareMaxInflated = 64 * 1024;

using FxShared = std::pair<std::string, FxRecipe>; // name, recipe

std::string fxShareCode(const FxRecipe& recipe, const std::string& name);

// The effect in a pasted text (UTF-8), or nothing when it holds no complete,
// readable code. Throws FxShareNewer.
std::optional<FxShared> fxFromShareCode(std::string_view text);
std::optional<FxShared> fxFromShareCode(const QString& text);

// The longest prefix of a UTF-8 text that fits in maxBytes, cut between
// characters.
std::string fxShortenUtf8(std::string_view text, std::size_t maxBytes);

} // namespace lumavex
