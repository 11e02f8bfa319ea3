#pragma once
// A controller's GET /api/layout answer: the wall layout plus the settings
// around it (how strip effects are laid over the wall, the wall's text,
// whether the controller has the wall feature, the strip's LED count).

#include "app/effects/fx2d_coords.h"
#include "app/effects/wall_layout.h"

#include <optional>
#include <string>

namespace lumavex {

class WallInfo {
public:
    WallLayout layout;
    WallMapping mapping = WallMapping::x;
    std::string text;
    bool supported = false;
    std::int64_t pixels = 0;

    // Reads the answer; throws json::TypeError for a "text" that is neither
    // text nor null, a "pixels" that is neither a number nor null (or does not
    // fit 64 bits), and for what the layout reader refuses.
    explicit WallInfo(const Json& answer);

    // The coordinates of the strip on the wall, made afresh on each call;
    // nothing when the answer's LED count or grid is beyond the picture limits
    // (a negative LED count included), so no preview is offered for it.
    std::optional<WallCoords> coords() const;
};

} // namespace lumavex
