#pragma once
// The memory of a top-level window's backing store, made ready ahead of the
// window's first paint.

class QWidget;

namespace lumavex::os {

// Sizes the backing store of the created top-level `window` to the window
// and, where fresh memory costs a page fault per page at its first touch
// (X11: a new shared-memory segment), faults it all in with one call, which
// costs a fraction of that. Elsewhere nothing.
void prepareBackingStore(QWidget* window);

} // namespace lumavex::os
