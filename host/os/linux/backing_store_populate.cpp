// On X11 Qt paints into a shared-memory segment that it creates at the size
// of the window when the window is first painted. Each of its pages then
// costs a page fault at its first touch, and a window of 1280 by 720 has some
// 900 of them: on a virtual machine that is more than the painting itself.
// Sized ahead and faulted in with one call (MADV_POPULATE_WRITE, Linux 5.14),
// the pages are ready when the paint comes, in a fifth of the time; the
// segment is kept when the window later shrinks into its frame. On an older
// kernel the call fails and the pages are faulted in as before.

#include "host/os/backing_store.h"

#include <QBackingStore>
#include <QImage>
#include <QPaintDevice>
#include <QWidget>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace lumavex::os {

void prepareBackingStore(QWidget* window)
{
    QBackingStore* store = window ? window->backingStore() : nullptr;
    if (!store)
        return;
    store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    if (image->isNull())
        return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t start = first & ~(page - 1);
    const auto length = static_cast<std::size_t>(first + static_cast<std::uintptr_t>(image->sizeInBytes()) - start);
    ::madvise(reinterpret_cast<void*>(start), length, MADV_POPULATE_WRITE);
}

} // namespace lumavex::os
