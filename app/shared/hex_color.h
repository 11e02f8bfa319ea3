#pragma once
// Colour text ("#" and six hexadecimal digits, the form in which effect
// recipes and zone settings carry colours) to an opaque colour and back.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumavex {

// The text read as a hexadecimal number: one or more digits 0-9, a-f, A-F and
// nothing else. Only the low 32 bits are kept (colour readers use the low 24),
// so a long run of digits still reads. Nothing for any other text.
std::optional<std::uint32_t> hexValue(std::string_view digits);

// The colour of a colour text. The first "#" is removed and the rest read as
// a hexadecimal number; red, green and blue are its bits 16-23, 8-15 and 0-7.
// Text that does not read (and no text at all) gives white.
QColor hexColor(std::string_view text);
QColor hexColor(const std::string& text);
QColor hexColor(const QString& text);
QColor hexColor(const char* text);
QColor hexColor(const std::optional<std::string>& text);

// "#" and two lower-case hexadecimal digits per channel, each channel
// round(channel × 255) within 0..255. Opacity is not written.
std::string colorHex(const QColor& colour);

} // namespace lumavex
