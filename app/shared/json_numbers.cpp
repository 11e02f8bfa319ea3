/*
 * Reads a JSON number as a 64-bit whole one, passing integers through unchanged and truncating
 * reals only after a range check.
 */
#include "app/shared/json_numbers.h"

#include <cmath>

namespace lumavex::json {

std::optional<std::int64_t> asTruncated(const Json& value)
{
    // Integers go first because a double would round those beyond 2^53.
    if (const auto i = asInt(value))
        return i;
    const auto d = asNumber(value);
    // 2^63 is exactly representable; everything below it truncates into range.
    if (!d || !std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(*d));
}

std::optional<std::int64_t> getTruncated(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v ? asTruncated(*v) : std::nullopt;
}

} // namespace lumavex::json
