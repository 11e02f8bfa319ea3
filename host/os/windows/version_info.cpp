// GetFileVersionInfoW and VerQueryValueW over the program's own file.

#include "host/os/windows/version_info.h"

#include "host/os/windows/win_text.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace lumavex::os::win {

namespace {

// Builds the query path from the translation's two words as four hex digits each: language 0x0409
// with code page 0x04b0 and CompanyName asks for "\StringFileInfo\040904b0\CompanyName".
// VerQueryValueW hands back a pointer into `info`, not a copy, so the text is converted before the
// buffer can go away. A missing entry gives "".
std::string versionString(const std::vector<unsigned char>& info, WORD language, WORD codePage, const wchar_t* name)
{
    wchar_t path[96];
    std::swprintf(path, 96, L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) || !value || length == 0)
        return {};
    // For a string value `length` counts characters, terminator included; wcsnlen drops the
    // terminator and never reads past the value.
    return toUtf8(std::wstring_view(value, wcsnlen(value, length)));
}

} // namespace

std::optional<ProgramNames> programNames()
{
    wchar_t program[MAX_PATH] = {};
    const DWORD pathLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A path that doesn't fit is cut and reported as MAX_PATH, so that result counts as a failure
    // too.
    if (pathLength == 0 || pathLength >= MAX_PATH)
        return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(program, 0, size, info.data()))
        return std::nullopt;
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    // For this binary value `length` is in bytes, so at least one whole language and code page
    // pair must be there before it is read.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length)
        || !translation || length < sizeof(Translation))
        return std::nullopt;
    ProgramNames names{versionString(info, translation->language, translation->codePage, L"CompanyName"),
                       versionString(info, translation->language, translation->codePage, L"ProductName")};
    if (names.company.empty() || names.product.empty())
        return std::nullopt;
    return names;
}

} // namespace lumavex::os::win
