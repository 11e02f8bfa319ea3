#include "app/platform/secret_store.h"

#include "app/platform/secret_store_channel.h"

namespace lumavex {

SecretStore& SecretStore::instance()
{
    // Through whichever end of the messenger the program handed over.
    static ChannelSecretStore store;
    return store;
}

} // namespace lumavex
