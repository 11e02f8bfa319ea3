#pragma once
// Video capture devices through V4L2: the listing of the nodes that capture
// video and one device session by mmap streaming. The system calls go
// through a Kernel, so that a test can play a device where this machine has
// none. Only the V4L2 backend's files and their tests include this header.

#include "host/os/capture_device.h"
#include "host/os/screen_source.h"

#include <QList>
#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace lumavex::os::v4l2 {

// The calls the backend makes, as the C library has them: -1 (MAP_FAILED for
// mmap) with errno set on failure.
class Kernel {
public:
    virtual ~Kernel() = default;
    virtual int open(const char* path, int flags);
    virtual int close(int fd);
    virtual int ioctl(int fd, unsigned long request, void* arg);
    virtual void* mmap(std::size_t length, int fd, off_t offset);
    virtual int munmap(void* address, std::size_t length);
    // Waits at most `timeoutMs` for `fd` to become readable: the poll events
    // that came, 0 on time-out, -1 on failure.
    virtual int poll(int fd, int timeoutMs);
    // The folder of the device nodes.
    virtual QString devRoot() const;
};

// The kernel's own calls.
Kernel& systemKernel();

// The nodes that capture video, by number: the id is the node's link in
// <dev>/v4l/by-id when it has one, else <dev>/videoN; the name is the card.
QList<CaptureDeviceEntry> listDevices(Kernel& kernel = systemKernel());

// Whether `link` may be opened at all: a node under <dev>/video or a link
// under <dev>/v4l/, without "." or ".." steps.
bool isDevicePath(const QString& link, const QString& devRoot);

// A device session; each open() starts afresh.
std::unique_ptr<CaptureDevice> createDevice(Kernel& kernel = systemKernel());

} // namespace lumavex::os::v4l2
