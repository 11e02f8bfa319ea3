/*
 * Turns one JSON answer into typed fields, all read on construction, from which the strip's
 * coordinates are worked out on request.
 */
#include "app/effects/wall_info.h"

namespace lumavex {

namespace {

std::string textOf(const Json& answer)
{
    // A missing "text" counts like null and gives an empty string.
    const Json* v = json::find(answer, "text");
    if (!v || v->is_null())
        return {};
    if (!v->is_string())
        throw json::TypeError("\"text\" is not text");
    return v->get<std::string>();
}

} // namespace

WallInfo::WallInfo(const Json& answer)
    : layout(WallLayout::fromJson(answer)),
      mapping(WallLayout::_enum(json::find(answer, "mapping"), kWallMappingNames, WallMapping::x)),
      text(textOf(answer)),
      supported(json::getBool(answer, "supported").value_or(false)),
      pixels(wall::readTruncated(answer, "pixels", 0))
{
    // "active" is part of the answer but nothing here depends on it.
}

std::optional<WallCoords> WallInfo::coords() const
{
    if (!fx2dFits(layout, pixels))
        return std::nullopt;
    return fx2dCoords(layout, pixels);
}

} // namespace lumavex
