#pragma once
// Reading the extras' answers as the time and rules cards do: a number is
// any JSON number with its fraction dropped, and only one that an int holds
// (1e300 reads as missing, as does a text or a list); a flag is set only by
// the JSON value true. Texts that the cards compare or show come out of
// strings as they are and out of other values as their JSON text.

#include "app/shared/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace lumavex::cards {

// The value truncated toward zero, when it is a number within int.
std::optional<int> intOf(const Json& value);
// `intOf` of object[key]; nothing when `object` lacks it.
std::optional<int> intAt(const Json& object, std::string_view key);
// object[key] is the JSON value true.
bool isTrue(const Json& object, std::string_view key);
// object[key] as text: a string as it is, another value as its JSON text,
// "" when missing.
QString textAt(const Json& object, std::string_view key);
// Two digits at least, zeros in front ("07", "23").
QString twoDigits(long long value);

} // namespace lumavex::cards
