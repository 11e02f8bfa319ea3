// An effect recipe in its JSON form as a controller's user effects and the
// templates carry it: read, written back and read again to the same recipe,
// then drawn by the strip renderer for a few frames as the preview draws a
// recipe it was given.

#include "app/effects/fx_engine_recipe.h"
#include "app/effects/fx_engine_render.h"
#include "app/shared/json.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = json::parse(fuzz::bytes(data, size));
    if (!value)
        return 0;
    FxRecipe recipe;
    try {
        recipe = FxRecipe::fromJson(*value);
    } catch (const json::TypeError&) {
        return 0;
    }
    const Json written = recipe.toJson();
    const FxRecipe again = FxRecipe::fromJson(json::parse(json::dumpBytes(written)).value());
    if (!(again == recipe) || again.toJson() != written)
        std::abort();
    if (!(recipe.copy() == recipe))
        std::abort();
    if (recipe.swatch().size() < 2)
        std::abort();
    (void)recipe.usesPalette();
    (void)recipe.statefulCount();

    FxEngine engine(recipe, 24);
    for (int frame = 0; frame < 3; ++frame)
        engine.render(FxRgb{200, 120, 40}, 40);
    return 0;
}
