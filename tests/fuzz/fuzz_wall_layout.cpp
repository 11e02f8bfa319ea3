// A controller's GET /api/layout answer as the wall card and the wall setup
// page read it: the wall layout with the settings around it, the check that
// guards a save, and the coordinates of the preview, which only a layout
// within the picture limits gets. A layout that passes the check reads back
// from what it writes to the same layout.

#include "app/effects/fx2d_coords.h"
#include "app/effects/wall_info.h"
#include "app/effects/wall_layout.h"
#include "app/shared/json.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>

using namespace lumavex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto answer = json::parse(fuzz::bytes(data, size));
    if (!answer || !answer->is_object())
        return 0;
    std::optional<WallInfo> info;
    try {
        info.emplace(*answer);
    } catch (const json::TypeError&) {
        return 0;
    }
    const WallLayout& layout = info->layout;
    (void)layout.cells();
    (void)layout.size();
    const auto refused = layout.check(info->pixels);

    if (const auto coords = info->coords()) {
        if (coords->xy.size() != 2 * std::size_t(info->pixels))
            std::abort();
        for (std::size_t i = 0; i < std::size_t(info->pixels); ++i) {
            (void)coords->posX(i);
            (void)coords->posY(i);
        }
    }

    if (!refused) {
        const Json written = layout.toJson();
        const WallLayout again = WallLayout::fromJson(json::parse(json::dumpBytes(written)).value());
        if (again.toJson() != written || again.check(info->pixels))
            std::abort();
    }
    return 0;
}
