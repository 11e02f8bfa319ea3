// On Windows the backing store is left to Qt: nothing is made ready ahead.

#include "host/os/backing_store.h"

namespace lumavex::os {

std::unique_ptr<BackingStoreWarmup> warmBackingStore(QWidget*)
{
    return nullptr;
}

} // namespace lumavex::os
