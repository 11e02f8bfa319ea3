#pragma once
// Numbers as controllers write them: any JSON number read as a whole one,
// its fraction dropped, for the keys whose values a reader truncates.

#include "app/shared/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumavex::json {

// The number truncated toward zero; nothing for another kind of value and
// for a number beyond 64 signed bits.
std::optional<std::int64_t> asTruncated(const Json& value);
// `asTruncated` of object[key]; nothing when `object` lacks it.
std::optional<std::int64_t> getTruncated(const Json& object, std::string_view key);

} // namespace lumavex::json
