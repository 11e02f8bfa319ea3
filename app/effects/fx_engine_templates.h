#pragma once
// The built-in effect templates that new effects start from.

#include "app/effects/fx_engine_recipe.h"

#include <string_view>
#include <vector>

namespace lumavex {

// The template keys in gallery order. A template's title is the text key
// "tpl_" + its key.
const std::vector<std::string_view>& fxTemplateKeys();

// A fresh recipe of one template, read anew from the table on every call so
// that the caller owns it. Throws std::out_of_range for a key that is not in
// the table.
FxRecipe fxTemplate(std::string_view key);

} // namespace lumavex
