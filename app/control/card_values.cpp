/*
 * Converts loosely typed JSON values to ints, flags and texts, turning a missing key into an empty
 * result instead of an error.
 */
#include "app/control/card_values.h"

#include "app/shared/json_numbers.h"

#include <limits>

namespace lumavex::cards {

std::optional<int> intOf(const Json& value)
{
    const auto v = json::asTruncated(value);
    // The bounds are tested before the cast: 2147483647 passes, 2147483648 gives nothing.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<int> intAt(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    return v ? intOf(*v) : std::nullopt;
}

bool isTrue(const Json& object, std::string_view key)
{
    return json::getBool(object, key).value_or(false);
}

QString textAt(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    if (!v)
        return {};
    if (v->is_string())
        return qstr(v->get<std::string>());
    // The number 5 and the string "5" therefore both read as 5 and compare equal.
    return qstr(json::dump(*v));
}

QString twoDigits(long long value)
{
    // 7 gives "07" and 123 stays "123"; a negative such as -5 is not padded.
    return value >= 0 && value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

} // namespace lumavex::cards
