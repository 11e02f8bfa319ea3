#pragma once
// The app's one JSON type and its readers.
//
// `Json` keeps key order (several bodies are written in a fixed order) and
// tells integers from reals (a controller's 128 is not its 128.0); its
// objects find and insert members by a hash index (json_map.h), so reading
// an object costs in step with its size. Values from
// outside are read with the helpers below, never with nlohmann's throwing
// accessors: a lenient reader treats a value of the wrong kind as missing; a
// strict reader treats missing and null as missing but throws `json::TypeError`
// for a value of another kind, for records whose whole read must fail then.

#include "app/shared/json_map.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumavex {

using Json = nlohmann::basic_json<json_detail::IndexedMap>;

namespace json {

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lists and objects nest at most this deep in text that `parse` accepts.
// Copying, comparing and writing a value recurse once per level, so an
// answer of a few hundred kilobytes of "[[[[" would otherwise overflow the
// stack wherever it is copied or written; nothing the app reads nests deeper
// than a handful of levels.
inline constexpr int kMaxDepth = 128;

// Parses UTF-8 JSON text; nothing when it is malformed (bad UTF-8 included)
// or nests deeper than kMaxDepth.
std::optional<Json> parse(std::string_view text);
std::optional<Json> parse(const QByteArray& text);

// Compact UTF-8 text.
std::string dump(const Json& value);
QByteArray dumpBytes(const Json& value);

// A number written without fraction or exponent that fits in 64 signed bits.
bool isInteger(const Json& value);
std::optional<std::int64_t> asInt(const Json& value);
std::optional<double> asNumber(const Json& value);
std::optional<std::string> asString(const Json& value);
std::optional<bool> asBool(const Json& value);

// The member `key` of an object; nullptr when `object` is not an object or
// lacks the key.
const Json* find(const Json& object, std::string_view key);

// Lenient readers: missing, null or another kind all read as missing.
std::optional<std::int64_t> getInt(const Json& object, std::string_view key);
std::optional<double> getNumber(const Json& object, std::string_view key);
std::optional<std::string> getString(const Json& object, std::string_view key);
std::optional<bool> getBool(const Json& object, std::string_view key);
const Json* getObject(const Json& object, std::string_view key);
const Json* getArray(const Json& object, std::string_view key);

// Strict readers: missing or null read as missing; another kind throws TypeError.
std::optional<std::int64_t> readInt(const Json& object, std::string_view key);
std::optional<double> readNumber(const Json& object, std::string_view key);
std::optional<std::string> readString(const Json& object, std::string_view key);
std::optional<bool> readBool(const Json& object, std::string_view key);

} // namespace json

// Text crosses to Qt only at the UI edge.
inline QString qstr(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string stdstr(const QString& s)
{
    return s.toStdString();
}

namespace json {

// Lenient: an integer that an int holds; anything else reads as missing.
std::optional<int> getInt32(const Json& object, std::string_view key);
// Lenient: a string as Qt text; anything else reads as missing.
std::optional<QString> getText(const Json& object, std::string_view key);
// Strict: a string as Qt text; missing or null read as missing, another kind throws.
std::optional<QString> readText(const Json& object, std::string_view key);

// Names from a controller or the cloud are cut to this many characters where
// they are read: no real name comes near it, and a longer one would be held,
// laid out and sent back to the cloud at every read.
inline constexpr qsizetype kMaxNameChars = 256;
// Error texts from a controller or the cloud are shown and logged cut to
// this many characters: enough for any real message, where an answer may
// carry megabytes.
inline constexpr qsizetype kMaxErrorChars = 300;

// At most `max` UTF-16 units of `text`, never cutting a surrogate pair.
QString cutText(QString text, qsizetype max);
// A name read as readText (strict), cut to kMaxNameChars.
std::optional<QString> readName(const Json& object, std::string_view key);

} // namespace json

} // namespace lumavex
