// On Windows the backing store is left to Qt: nothing is made ready ahead.

#include "host/os/backing_store.h"

namespace lumavex::os {

void prepareBackingStore(QWidget*) {}

} // namespace lumavex::os
