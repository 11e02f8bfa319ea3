// Secrets sealed for the current user: what is stored is never the clear
// text, and sealed bytes open to what went in. (Wine's DPAPI also opens
// tampered bytes, so this is no test of the protection itself.)

#include "plugins/secret_store/secret_store_dpapi.h"

#include "tests/windows/win_check.h"

#include <algorithm>
#include <string>

using namespace lumavex::os::win;

namespace {

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void roundTrips()
{
    const std::string cases[] = {
        "hunter2",
        "{\"token\":\"eyJhbGciOi\",\"refresh\":\"\xC3\xBC\"}",
        std::string(5000, 'k'),
        std::string("with\0nul", 8),
    };
    for (const std::string& text : cases) {
        const Bytes clear = bytesOf(text);
        const std::optional<Bytes> sealed = protectForUser(clear);
        WCHECK(sealed.has_value());
        if (!sealed)
            continue;
        WCHECK(std::search(sealed->begin(), sealed->end(), clear.begin(), clear.end()) == sealed->end());
        WCHECK(unprotectForUser(*sealed) == clear);
    }
}

void refusesWhatIsNoSealedData()
{
    WCHECK(!unprotectForUser({}));
    WCHECK(!unprotectForUser(bytesOf("plain text, never sealed")));
}

} // namespace

int wmain()
{
    roundTrips();
    refusesWhatIsNoSealedData();
    return wincheck::finish("test_secret_store_dpapi");
}
