// UTF-16 and UTF-8 through the system's own converters, with invalid input
// refused rather than replaced.

#include "host/os/windows/win_text.h"

#include <windows.h>

#include <cwchar>

namespace lumavex::os::win {

namespace {

// The longest argument the system passes on.
constexpr std::size_t kMaxChars = 32767;

} // namespace

std::string toUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    return toUtf8(std::wstring_view(text, wcsnlen(text, kMaxChars)));
}

// Converts in two calls, the first to measure and the second to fill. The length is passed
// explicitly, so the measured size has no terminator in it: a lone U+00E9 needs 2 bytes.
std::string toUtf8(std::wstring_view text)
{
    if (text.size() > kMaxChars)
        text = text.substr(0, kMaxChars);
    // With an explicit length the converter would carry on through a NUL, so the view is cut here:
    // "ab", NUL, "cd" gives "ab".
    if (const std::size_t nul = text.find(L'\0'); nul != std::wstring_view::npos)
        text = text.substr(0, nul);
    if (text.empty())
        return {};
    const int chars = static_cast<int>(text.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), chars, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), chars, out.data(), needed, nullptr, nullptr)
        != needed)
        return {};
    return out;
}

// Measures, then fills, as toUtf8 does, but without a length cap or a cut at NUL: an embedded NUL
// stays in the result.
std::wstring fromUtf8(std::string_view text)
{
    if (text.empty())
        return {};
    const int bytes = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes a malformed sequence fail the measuring call with 0, so no
    // partial text is returned.
    if (needed <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, out.data(), needed) != needed)
        return {};
    return out;
}

} // namespace lumavex::os::win
