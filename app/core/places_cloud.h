#pragma once
// Small pieces the places store's cloud requests share. Private to the unit.

#include "app/shared/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace lumavex::places_detail {

// A cloud id held as decimal text, back as the integer the requests carry;
// throws json::TypeError for anything else.
std::int64_t cloudId(const QString& text);

// {"room_id": the room or null}.
Json roomBody(std::optional<std::int64_t> room);

} // namespace lumavex::places_detail
