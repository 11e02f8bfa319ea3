// CryptProtectData and CryptUnprotectData for the current user. The clear
// bytes that pass through here are wiped before their memory is given back.

#include "plugins/secret_store/secret_store_dpapi.h"

#include <windows.h>

#include <dpapi.h>

namespace lumavex::os::win {

namespace {

// Marks what this program seals; a blob of another program's is refused.
constexpr wchar_t kDescription[] = L"LUMAVEX secret";
const BYTE kEntropy[] = {'l', 'u', 'm', 'a', 'v', 'e', 'x'};

DATA_BLOB entropy()
{
    return DATA_BLOB{sizeof(kEntropy), const_cast<BYTE*>(kEntropy)};
}

Bytes takeBlob(DATA_BLOB& blob, bool wipe)
{
    Bytes out(blob.pbData, blob.pbData + blob.cbData);
    if (wipe)
        SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

} // namespace

std::optional<Bytes> protectForUser(const Bytes& clear)
{
    DATA_BLOB in{static_cast<DWORD>(clear.size()), const_cast<BYTE*>(clear.data())};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptProtectData(&in, kDescription, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out, false);
}

std::optional<Bytes> unprotectForUser(const Bytes& sealed)
{
    if (sealed.empty())
        return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
    DATA_BLOB extra = entropy();
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out, true);
}

} // namespace lumavex::os::win
