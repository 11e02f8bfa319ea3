#pragma once
// Text at the edge of the Windows calls: UTF-16 from the system, UTF-8 for
// everything above it.

#include <string>
#include <string_view>

namespace lumavex::os::win {

// UTF-16 to UTF-8, at most 32767 characters up to the first NUL. A null
// pointer, an empty string and text that is not valid UTF-16 (an unpaired
// surrogate) all give "".
std::string toUtf8(const wchar_t* text);
std::string toUtf8(std::wstring_view text);

// UTF-8 to UTF-16; text that is not valid UTF-8 gives "".
std::wstring fromUtf8(std::string_view text);

} // namespace lumavex::os::win
