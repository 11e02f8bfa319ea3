/*
 * Converts colour text to QColor and back. The hexColor overloads all end in the string_view one,
 * which strips a hash sign and lets hexValue read the digits; colorHex goes the other way.
 */
#include "app/shared/hex_color.h"

#include <algorithm>
#include <cmath>

namespace lumavex {

std::optional<std::uint32_t> hexValue(std::string_view digits)
{
    // Without this, empty text would read as 0, and hexColor would give black instead of white.
    if (digits.empty())
        return std::nullopt;
    std::uint32_t v = 0;
    for (char ch : digits) {
        std::uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<std::uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<std::uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<std::uint32_t>(ch - 'A' + 10);
        else
            return std::nullopt;
        v = (v << 4) | d; // unsigned: the high digits fall off
    }
    return v;
}

QColor hexColor(std::string_view text)
{
    std::string rest(text);
    // Only one hash sign goes, wherever it stands; a second one makes hexValue refuse the text,
    // which gives white.
    if (const auto hash = rest.find('#'); hash != std::string::npos)
        rest.erase(hash, 1);
    const std::uint32_t v = hexValue(rest).value_or(0xFFFFFFu);
    // There is no short form: "#fff" reads as 0x000fff, so red 0, green 15, blue 255.
    return QColor(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255));
}

QColor hexColor(const std::string& text)
{
    return hexColor(std::string_view(text));
}

QColor hexColor(const QString& text)
{
    return hexColor(std::string_view(text.toStdString()));
}

QColor hexColor(const char* text)
{
    return text ? hexColor(std::string_view(text)) : hexColor(std::string_view("#ffffff"));
}

QColor hexColor(const std::optional<std::string>& text)
{
    return hexColor(std::string_view(text ? *text : std::string("#ffffff")));
}

std::string colorHex(const QColor& colour)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const QColor rgb = colour.toRgb();
    std::string s = "#";
    for (float channel : {rgb.redF(), rgb.greenF(), rgb.blueF()}) {
        // std::round rounds halves away from zero.
        const int byte = static_cast<int>(std::clamp(std::round(static_cast<double>(channel) * 255.0), 0.0, 255.0));
        // High half first: 200 is 12 × 16 + 8, written "c8".
        s += kDigits[byte >> 4];
        s += kDigits[byte & 15];
    }
    return s;
}

} // namespace lumavex
