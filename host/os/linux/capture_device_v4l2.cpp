// Video capture devices through V4L2: the types over the formats that the
// portable conversion reads (YUYV, 24- and 32-bit RGB), mmap streaming, and
// the error codes of the capture-device loop.

#include "host/os/linux/capture_device_v4l2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace lumavex::os::v4l2 {

// Lists V4L2 video nodes and captures pictures from one of them through memory-mapped buffers. The
// device calls pass through a Kernel object, which the functions and the device take by reference.
// A device is used in the order open, nativeTypes, start, next, and finally flush and close.
// nativeTypes has to come before start because it records the driver's own code for each pixel
// format, and start refuses a format without one. Buffers travel in a circle: start queues them,
// next takes a filled one out, and release queues it again.
int Kernel::open(const char* path, int flags)
{
    return ::open(path, flags);
}

int Kernel::close(int fd)
{
    return ::close(fd);
}

int Kernel::ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}

// Failure is MAP_FAILED, not a null pointer. The mapping is shared because the driver fills the
// same memory that the pictures are read from.
void* Kernel::mmap(std::size_t length, int fd, off_t offset)
{
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int Kernel::munmap(void* address, std::size_t length)
{
    return ::munmap(address, length);
}

// Folds two results into one: the event bits when something came, 0 on a timeout, negative on an
// error with errno set. The bits can hold POLLERR, POLLHUP or POLLNVAL although only POLLIN is
// asked for.
int Kernel::poll(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    return r > 0 ? p.revents : r;
}

QString Kernel::devRoot() const
{
    return QStringLiteral("/dev");
}

// Built at the first call and kept until the program ends, so a device may hold the reference.
Kernel& systemKernel()
{
    static Kernel kernel;
    return kernel;
}

namespace {

// This is a request; the driver may grant another number, and start() works with the number
// granted.
constexpr unsigned kBufferCount = 4;
// Enumerations stop here even when a driver keeps answering.
constexpr unsigned kMaxEntries = 256;
// Without O_NONBLOCK, taking out a buffer could wait without limit; with it the waiting is left to
// poll and its timeout. O_CLOEXEC keeps the descriptor out of programs started later.
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;

// Takes an errno value. Refused access becomes "camera_blocked"; anything else, such as ENOENT or
// EBUSY, becomes "no_capture".
QString codeFor(int error)
{
    return error == EACCES || error == EPERM ? QStringLiteral("camera_blocked") : QStringLiteral("no_capture");
}

// Several codes share one format because they differ only in how the fourth byte is named, as
// alpha or as padding. A code without a match makes nativeTypes() pass over that format.
std::optional<PixelFormat> formatOf(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV: return PixelFormat::Yuyv;
    case V4L2_PIX_FMT_RGB24: return PixelFormat::Rgb24;
    case V4L2_PIX_FMT_BGR24: return PixelFormat::Bgr24;
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32: return PixelFormat::Bgr32;
    case V4L2_PIX_FMT_RGB32:
    case V4L2_PIX_FMT_XRGB32:
    case V4L2_PIX_FMT_ARGB32: return PixelFormat::Xrgb32;
    default: return std::nullopt;
    }
}

// A signal can interrupt the call before it has done its work, so EINTR means ask again. Other
// failures go back to the caller with errno untouched.
int xioctl(Kernel& kernel, int fd, unsigned long request, void* arg)
{
    int r = 0;
    do
        r = kernel.ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

// `capabilities` describes the whole physical device, `device_caps` just the opened node. One
// camera can have several nodes, and the ones that deliver no pictures are told apart by the
// second.
std::uint32_t capsOf(const v4l2_capability& cap)
{
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// The name sits in a fixed array, so the length is bounded by its size in case no zero ends it.
QString cardOf(const v4l2_capability& cap)
{
    const char* card = reinterpret_cast<const char*>(cap.card);
    return QString::fromUtf8(card, static_cast<qsizetype>(strnlen(card, sizeof cap.card)));
}

class V4l2Device final : public CaptureDevice {
public:
    explicit V4l2Device(Kernel& kernel) : m_kernel(kernel) {}
    ~V4l2Device() override { close(); }

    // An open device is closed first, so opening again leaks neither descriptor nor mappings. The
    // path is checked before the system is asked to open it.
    QString open(const QString& link) override
    {
        close();
        if (!isDevicePath(link, m_kernel.devRoot()))
            return QStringLiteral("no_capture");
        const int fd = m_kernel.open(QFile::encodeName(link).constData(), kOpenFlags);
        if (fd < 0)
            return codeFor(errno);
        m_fd = fd;
        v4l2_capability cap{};
        if (call(VIDIOC_QUERYCAP, &cap) < 0) {
            // Kept before close(), whose own system calls may overwrite errno.
            const int error = errno;
            close();
            return codeFor(error);
        }
        const std::uint32_t caps = capsOf(cap);
        // Both are needed: start() gets pictures by streaming alone, with no fallback to read().
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
            close();
            return QStringLiteral("no_capture");
        }
        return QString();
    }

    QList<CaptureType> nativeTypes() override
    {
        QList<CaptureType> types;
        for (unsigned i = 0; i < kMaxEntries; ++i) {
            v4l2_fmtdesc desc{};
            desc.index = i;
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (call(VIDIOC_ENUM_FMT, &desc) < 0)
                break;
            const std::optional<PixelFormat> format = formatOf(desc.pixelformat);
            if (!format)
                continue;
            // The first code listed wins. If a driver offers XBGR32 and then ABGR32, both are
            // Bgr32 here, and start() asks for XBGR32.
            if (!m_fourcc[int(*format)])
                m_fourcc[int(*format)] = desc.pixelformat;
            addSizes(types, *format, desc.pixelformat);
        }
        return types;
    }

    // An error return leaves behind what was already taken; m_requested, m_maps and m_streaming
    // record how far it got, and close() undoes just that.
    QString start(const CaptureType* type) override
    {
        // A null type is refused, as no choice is made here on the device's behalf. A code of 0
        // means the device did not list this format since it was opened.
        if (!type || !m_fourcc[int(type->format)])
            return QStringLiteral("capture_format");
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Begins with the driver's present format, so a type of 0 × 0 keeps the present size.
        call(VIDIOC_G_FMT, &fmt);
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.pixelformat = m_fourcc[int(type->format)];
        if (type->width > 0 && type->height > 0) {
            fmt.fmt.pix.width = static_cast<std::uint32_t>(type->width);
            fmt.fmt.pix.height = static_cast<std::uint32_t>(type->height);
        }
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // The old row length may not fit the new width; 0 leaves the choice to the driver, and its
        // answer becomes m_stride.
        fmt.fmt.pix.bytesperline = 0;
        if (call(VIDIOC_S_FMT, &fmt) < 0)
            return codeFor(errno);
        // The driver may have taken another format or size than asked for.
        const std::optional<PixelFormat> format = formatOf(fmt.fmt.pix.pixelformat);
        // The upper bounds keep the casts to int below from overflowing.
        if (!format || fmt.fmt.pix.width == 0 || fmt.fmt.pix.height == 0 || fmt.fmt.pix.width > INT_MAX
            || fmt.fmt.pix.height > INT_MAX || fmt.fmt.pix.bytesperline > INT_MAX)
            return QStringLiteral("capture_format");
        m_format = *format;
        m_width = static_cast<int>(fmt.fmt.pix.width);
        m_height = static_cast<int>(fmt.fmt.pix.height);
        m_stride = static_cast<int>(fmt.fmt.pix.bytesperline);

        if (type->rate && type->rate->numerator != 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // V4L2 wants seconds per frame, so the fraction is turned over: 30/1 frames a second
            // becomes 1/30.
            parm.parm.capture.timeperframe = {type->rate->denominator, type->rate->numerator};
            call(VIDIOC_S_PARM, &parm); // a device that keeps its rate is paced all the same
        }

        v4l2_requestbuffers req{};
        req.count = kBufferCount;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (call(VIDIOC_REQBUFS, &req) < 0)
            return codeFor(errno);
        // Set before the count is looked at, so that close() gives the buffers back on each later
        // error path too.
        m_requested = true;
        if (req.count == 0)
            return QStringLiteral("no_capture");
        const unsigned count = std::min(req.count, kMaxEntries);
        for (unsigned i = 0; i < count; ++i) {
            v4l2_buffer buf = bufferOf(i);
            if (call(VIDIOC_QUERYBUF, &buf) < 0)
                return codeFor(errno);
            void* address = m_kernel.mmap(buf.length, m_fd, static_cast<off_t>(buf.m.offset));
            if (address == MAP_FAILED)
                return QStringLiteral("no_capture");
            // Pushed in index order, so a buffer's index is also its place in m_maps; next()
            // relies on this.
            m_maps.push_back({static_cast<std::uint8_t*>(address), buf.length});
        }
        // All buffers are queued before the stream starts, so the driver has memory to fill from
        // the first picture on.
        for (unsigned i = 0; i < count; ++i) {
            v4l2_buffer buf = bufferOf(i);
            if (call(VIDIOC_QBUF, &buf) < 0)
                return codeFor(errno);
        }
        int streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (call(VIDIOC_STREAMON, &streamType) < 0)
            return codeFor(errno);
        m_streaming = true;
        return QString();
    }

    // The previous picture is handed back first, so its view must no longer be read once this is
    // called.
    Read next(std::chrono::milliseconds timeout, PictureView& view) override
    {
        release();
        if (m_broken || !m_streaming)
            return Read::Failed;
        // A negative timeout would make poll wait forever, so it becomes 0; one beyond the range
        // of int becomes INT_MAX.
        const int events = m_kernel.poll(m_fd, static_cast<int>(std::clamp<std::int64_t>(timeout.count(), 0, INT_MAX)));
        // An interrupting signal says nothing about the device, so it passes as a timeout and the
        // capture goes on.
        if (events < 0)
            return errno == EINTR ? Read::TimedOut : Read::Failed;
        if (events == 0)
            return Read::TimedOut;
        v4l2_buffer buf = bufferOf(0);
        if (call(VIDIOC_DQBUF, &buf) < 0) {
            // A node that reports an error and has nothing to give would
            // otherwise be asked again at once, forever.
            if (errno == EAGAIN && !(events & (POLLERR | POLLHUP | POLLNVAL)))
                return Read::Empty;
            return Read::Failed;
        }
        // The index comes from the driver and is checked before it selects a mapping.
        if (buf.index >= m_maps.size())
            return Read::Failed;
        // From here on the buffer is owed to the driver; release() reads this to know which one to
        // queue again.
        m_held = static_cast<int>(buf.index);
        if (buf.flags & V4L2_BUF_FLAG_ERROR) {
            // A picture the driver could not fill: it came, so it counts, but
            // there is nothing to read in it.
            release();
            view = PictureView{};
            return Read::Picture;
        }
        const Mapping& map = m_maps[buf.index];
        view.format = m_format;
        view.width = m_width;
        view.height = m_height;
        view.stride = m_stride;
        view.data = map.address;
        // Never more than the mapping holds, whatever the driver says.
        view.bytes = std::min<std::size_t>(buf.bytesused, map.length);
        return Read::Picture;
    }

    // m_held is cleared before the call, so a second release() does nothing and no buffer is
    // queued twice. There is no result to return, so a failure is kept in m_broken and the
    // following next() answers Failed.
    void release() override
    {
        if (m_held < 0)
            return;
        v4l2_buffer buf = bufferOf(static_cast<unsigned>(m_held));
        m_held = -1;
        if (call(VIDIOC_QBUF, &buf) < 0)
            m_broken = true;
    }

    // Buffers stay mapped and requested; only close() frees them.
    void flush() override
    {
        if (m_streaming) {
            int streamType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            call(VIDIOC_STREAMOFF, &streamType);
            m_streaming = false;
        }
        // STREAMOFF takes every buffer back.
        m_held = -1;
    }

    // The order matters: stop the stream, unmap, let the driver free its buffers, then close the
    // descriptor that these calls need. A driver may refuse to free buffers that are still mapped.
    // With no descriptor open it returns at once, so the destructor may call it again.
    void close() override
    {
        if (m_fd < 0)
            return;
        flush();
        for (const Mapping& map : m_maps)
            m_kernel.munmap(map.address, map.length);
        m_maps.clear();
        if (m_requested) {
            // The count stays 0, which asks the driver to free all the buffers.
            v4l2_requestbuffers req{};
            req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            req.memory = V4L2_MEMORY_MMAP;
            call(VIDIOC_REQBUFS, &req);
            m_requested = false;
        }
        m_kernel.close(m_fd);
        m_fd = -1;
        m_broken = false;
        // The codes belong to the device just closed, so nativeTypes() has to run again after the
        // next open().
        std::fill(std::begin(m_fourcc), std::end(m_fourcc), 0);
    }

private:
    struct Mapping {
        std::uint8_t* address;
        std::size_t length;
    };

    int call(unsigned long request, void* arg) { return xioctl(m_kernel, m_fd, request, arg); }

    static v4l2_buffer bufferOf(unsigned index)
    {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = index;
        return buf;
    }

    // One type per size and rate; a size whose rates cannot be read is a
    // type without a rate, and a format whose sizes cannot be read is one
    // type at the driver's present size.
    void addSizes(QList<CaptureType>& types, PixelFormat format, std::uint32_t fourcc)
    {
        bool any = false;
        for (unsigned i = 0; i < kMaxEntries; ++i) {
            v4l2_frmsizeenum size{};
            size.index = i;
            size.pixel_format = fourcc;
            if (call(VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            any = true;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                addRates(types, format, fourcc, size.discrete.width, size.discrete.height);
            } else {
                // A range: its smallest and its largest size.
                addRates(types, format, fourcc, size.stepwise.min_width, size.stepwise.min_height);
                // A range is reported as a single entry, so there is no further index to ask for.
                addRates(types, format, fourcc, size.stepwise.max_width, size.stepwise.max_height);
                break;
            }
        }
        if (!any) {
            v4l2_format fmt{};
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The present size counts only if the driver is set to this very format. Otherwise the
            // type gets 0 × 0, and start() then leaves the size as it is.
            if (call(VIDIOC_G_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == fourcc)
                addRates(types, format, fourcc, fmt.fmt.pix.width, fmt.fmt.pix.height);
            else
                types << CaptureType{format, 0, 0, std::nullopt};
        }
    }

    void addRates(QList<CaptureType>& types, PixelFormat format, std::uint32_t fourcc, std::uint32_t width,
                  std::uint32_t height)
    {
        // A size beyond int is stored as 0, meaning not told, while the driver is still asked with
        // the value it gave.
        const int w = width > INT_MAX ? 0 : static_cast<int>(width);
        const int h = height > INT_MAX ? 0 : static_cast<int>(height);
        bool any = false;
        for (unsigned i = 0; i < kMaxEntries; ++i) {
            v4l2_frmivalenum ival{};
            ival.index = i;
            ival.pixel_format = fourcc;
            ival.width = width;
            ival.height = height;
            if (call(VIDIOC_ENUM_FRAMEINTERVALS, &ival) < 0)
                break;
            any = true;
            // An interval is seconds per frame; a range gives its shortest.
            const v4l2_fract f = ival.type == V4L2_FRMIVAL_TYPE_DISCRETE ? ival.discrete : ival.stepwise.min;
            // Turned over from an interval into a rate: 1/30 of a second becomes 30/1. For a range
            // the shortest interval gives the highest rate.
            types << CaptureType{format, w, h, FrameRate{f.denominator, f.numerator}};
            if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                break;
        }
        if (!any)
            types << CaptureType{format, w, h, std::nullopt};
    }

    // Not owned: the Kernel must outlive the device, whose destructor still calls it.
    Kernel& m_kernel;
    int m_fd = -1;
    bool m_requested = false;
    bool m_streaming = false;
    bool m_broken = false;
    // Index of the buffer that the current picture lies in; -1 when none is held.
    int m_held = -1;
    std::vector<Mapping> m_maps;
    // The device's own code of each format, as it listed it first.
    std::uint32_t m_fourcc[5] = {};
    // These four hold what the driver agreed to in start(), which may differ from the type asked
    // for.
    PixelFormat m_format = PixelFormat::Yuyv;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
};

} // namespace

// Checks the text alone and does not look at the file system. With /dev as root, /dev/video0 and
// /dev/v4l/by-id/cam pass, while /dev/video and /dev/video0/x do not.
bool isDevicePath(const QString& link, const QString& devRoot)
{
    // A zero character would end the path early in the system call, so another file than the one
    // checked would be opened.
    if (link.contains(QChar(0)))
        return false;
    const QStringList steps = link.split(QLatin1Char('/'));
    // Whole steps are compared: /dev/v4l/../sda is refused, though it begins with the right
    // folder, while a name that merely contains dots passes.
    for (const QString& step : steps)
        if (step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
    const QString links = devRoot + QStringLiteral("/v4l/");
    if (link.size() > links.size() && link.startsWith(links))
        return true;
    const QString node = devRoot + QStringLiteral("/video");
    return link.size() > node.size() && link.startsWith(node) && !link.mid(node.size()).contains(QLatin1Char('/'));
}

QList<CaptureDeviceEntry> listDevices(Kernel& kernel)
{
    const QDir dev(kernel.devRoot());
    // Each node's first stable link, by the node it points at.
    QHash<QString, QString> stable;
    const QDir ids(dev.filePath(QStringLiteral("v4l/by-id")));
    for (const QFileInfo& info : ids.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = info.canonicalFilePath();
        // Links come in name order, so when several point at one node the first name wins and the
        // choice stays the same from call to call.
        if (info.isSymLink() && !target.isEmpty() && !stable.contains(target))
            stable.insert(target, info.absoluteFilePath());
    }

    QList<std::pair<int, QFileInfo>> nodes;
    for (const QFileInfo& info : dev.entryInfoList({QStringLiteral("video*")}, QDir::Files | QDir::System)) {
        bool ok = false;
        // Skips the five letters of "video": "video10" gives 10, while a name whose rest is no
        // number is left out.
        const int number = info.fileName().mid(5).toInt(&ok);
        if (ok && number >= 0)
            nodes.push_back({number, info});
    }
    // Sorted by number because by name video10 would come before video2.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    QList<CaptureDeviceEntry> entries;
    for (const auto& [number, info] : nodes) {
        const QString path = dev.filePath(info.fileName());
        const int fd = kernel.open(QFile::encodeName(path).constData(), kOpenFlags);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        // The node is opened just to read its capabilities and name, and closed again before the
        // next one.
        const bool capture = xioctl(kernel, fd, VIDIOC_QUERYCAP, &cap) == 0 && (capsOf(cap) & V4L2_CAP_VIDEO_CAPTURE);
        kernel.close(fd);
        if (!capture)
            continue;
        const QString canonical = info.canonicalFilePath();
        // The id is the stable link where there is one, since node numbers can change when devices
        // are plugged in again; otherwise it is the node's path. isDevicePath() accepts both
        // forms.
        entries << CaptureDeviceEntry{stable.value(canonical.isEmpty() ? path : canonical, path), cardOf(cap)};
    }
    return entries;
}

std::unique_ptr<CaptureDevice> createDevice(Kernel& kernel)
{
    return std::make_unique<V4l2Device>(kernel);
}

} // namespace lumavex::os::v4l2
