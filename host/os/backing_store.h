#pragma once
// The memory of a top-level window's backing store, made ready ahead of the
// window's first paint.

#include <memory>

class QWidget;

namespace lumavex::os {

// Work under way for one window; destroying it waits for the work.
class BackingStoreWarmup {
public:
    virtual ~BackingStoreWarmup() = default;
};

// Sizes the backing store of the created top-level `window` to the window
// and, where fresh memory costs a page fault per page at its first touch
// (X11: a new shared-memory segment), touches it all at once on a thread of
// its own, while the program goes on building what it will paint. Null where
// there is nothing to do.
std::unique_ptr<BackingStoreWarmup> warmBackingStore(QWidget* window);

} // namespace lumavex::os
