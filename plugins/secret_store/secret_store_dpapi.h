#pragma once
// The secret store's values on Windows: sealed with DPAPI for the current
// user before they are written anywhere; only the sealed bytes are stored.

#include <cstdint>
#include <optional>
#include <vector>

namespace lumavex::os::win {

using Bytes = std::vector<std::uint8_t>;

// Seals `clear` for the current user (CryptProtectData, no prompt); nothing
// when the system refuses.
std::optional<Bytes> protectForUser(const Bytes& clear);

// Opens bytes that protectForUser made for this user; nothing when they were
// made for another user, are damaged or are no sealed data at all.
std::optional<Bytes> unprotectForUser(const Bytes& sealed);

} // namespace lumavex::os::win
