/*
 * Reads and writes JSON through nlohmann without trusting the shape of the input. parse() checks
 * the nesting before the library sees the text. The as functions test a value's type before taking
 * it, and the get functions apply them to a member that find() looked up, giving nothing when it
 * is missing or of another type. The read functions differ in one way: a member that is present,
 * not null and of the wrong type throws TypeError.
 */
#include "app/shared/json.h"

#include <limits>

namespace lumavex::json {

namespace {

// Whether the lists and objects of the text nest deeper than kMaxDepth;
// brackets inside strings do not count. Malformed text is left to the parser.
bool nestsTooDeep(std::string_view text)
{
    // Working byte by byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or
    // above, so none can pass for a quote, backslash or bracket.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escape covers exactly one character, so an escaped quote does not end the string,
            // while a quote after two backslashes does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            // Stray closing brackets take this below zero; the parser refuses such text
            // afterwards.
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(std::string_view text)
{
    // Has to come before the parse, so that a value nested past the limit is never built.
    if (nestsTooDeep(text))
        return std::nullopt;
    // Without exceptions: nlohmann reports malformed text, bad UTF-8
    // included, as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> parse(const QByteArray& text)
{
    return parse(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

std::string dump(const Json& value)
{
    // Replace keeps dumping from throwing on text that is not valid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QByteArray dumpBytes(const Json& value)
{
    const std::string s = dump(value);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool isInteger(const Json& value)
{
    // nlohmann's is_number_integer() also holds for unsigned values, and parsed numbers without a
    // minus sign are stored as unsigned. Those need the range check below: 9223372036854775807
    // passes, one more does not. A number written 1.0 is a float and no integer here.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return true;
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return false;
}

std::optional<std::int64_t> asInt(const Json& value)
{
    if (!isInteger(value))
        return std::nullopt;
    // The cast cannot wrap, since isInteger() has already refused anything above the signed
    // maximum.
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return value.get<std::int64_t>();
}

std::optional<double> asNumber(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    // Integers are taken too; beyond 2^53 they may be rounded to the nearest double.
    return value.get<double>();
}

std::optional<std::string> asString(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> asBool(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

// The result points into `object`, so it must not be used once that is destroyed or the member is
// removed. Anything but an object has no members and gives null.
const Json* find(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end())
        return nullptr;
    return &*it;
}

std::optional<std::int64_t> getInt(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v ? asInt(*v) : std::nullopt;
}

std::optional<double> getNumber(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v ? asNumber(*v) : std::nullopt;
}

std::optional<std::string> getString(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v ? asString(*v) : std::nullopt;
}

std::optional<bool> getBool(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v ? asBool(*v) : std::nullopt;
}

const Json* getObject(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* getArray(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    return v && v->is_array() ? v : nullptr;
}

namespace {

// Shared body of the strict readers. With readInt, a missing "n" or {"n": null} gives nothing,
// {"n": 5} gives 5, and {"n": "5"} throws with the message "n" is not an integer. `kind` is the
// end of that message.
template<typename T, typename Reader>
std::optional<T> readStrict(const Json& object, std::string_view key, Reader read, const char* kind)
{
    const Json* v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    std::optional<T> result = read(*v);
    if (!result)
        throw TypeError("\"" + std::string(key) + "\" is not " + kind);
    return result;
}

} // namespace

std::optional<std::int64_t> readInt(const Json& object, std::string_view key)
{
    return readStrict<std::int64_t>(object, key, asInt, "an integer");
}

std::optional<double> readNumber(const Json& object, std::string_view key)
{
    return readStrict<double>(object, key, asNumber, "a number");
}

std::optional<std::string> readString(const Json& object, std::string_view key)
{
    return readStrict<std::string>(object, key, asString, "text");
}

std::optional<bool> readBool(const Json& object, std::string_view key)
{
    return readStrict<bool>(object, key, asBool, "true or false");
}

std::optional<int> getInt32(const Json& object, std::string_view key)
{
    const std::optional<std::int64_t> v = getInt(object, key);
    // Compared while still 64 bits wide: with a 32-bit int, 2147483648 gives nothing instead of
    // turning negative in the cast.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<QString> getText(const Json& object, std::string_view key)
{
    const std::optional<std::string> v = getString(object, key);
    return v ? std::optional<QString>(qstr(*v)) : std::nullopt;
}

std::optional<QString> readText(const Json& object, std::string_view key)
{
    const std::optional<std::string> v = readString(object, key);
    return v ? std::optional<QString>(qstr(*v)) : std::nullopt;
}

QString cutText(QString text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype at = max;
    // Lengths count UTF-16 units, and a cut between the two halves of a surrogate pair would leave
    // a broken character. Two letters and an emoji are 4 units; with a limit of 3 the cut moves
    // back to 2 and drops the whole emoji. Testing `at` first keeps a limit of 0 from reading
    // before the text.
    if (at > 0 && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate())
        --at;
    text.truncate(at);
    return text;
}

std::optional<QString> readName(const Json& object, std::string_view key)
{
    std::optional<QString> v = readText(object, key);
    // A name that is too long is shortened, not refused; only a wrong type throws, from
    // readText().
    if (v)
        *v = cutText(std::move(*v), kMaxNameChars);
    return v;
}

} // namespace lumavex::json
