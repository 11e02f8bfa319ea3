// The V4L2 capture devices on a played kernel (this machine has no video
// nodes; the run on a real V4L2 stream is tst_capture_pipewire): listing,
// which paths are opened, the types, the error codes, sizes and strides
// checked before reading, and the fd and every mapping released after each
// failed attempt.

#include "host/capture_device_session.h"
#include "host/os/linux/capture_device_v4l2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace lumavex;
using os::v4l2::Kernel;

namespace {

// One picture size a format offers. Each entry in fps is a whole rate, answered to the driver side
// as the interval 1/fps second, so 30 becomes {1, 30}.
struct Size {
    std::uint32_t w, h;
    std::vector<std::uint32_t> fps; // empty: the rates cannot be read (ENOTTY)
};
// The order of the vectors is the order of the V4L2 enumeration: the index in a request selects
// the element directly, and one past the end answers EINVAL.
struct Format {
    std::uint32_t fourcc;
    std::vector<Size> sizes;
};

// One video node and the calls that fail on it.
struct Node {
    // QUERYCAP gives these as device_caps, and again in capabilities together with
    // V4L2_CAP_DEVICE_CAPS, the flag that says device_caps is filled in.
    std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    QByteArray card = "Grabber";
    int openError = 0;
    std::vector<Format> formats{{V4L2_PIX_FMT_YUYV, {{640, 480, {30}}}}};
    std::map<unsigned long, int> fail; // request → errno, at its first call
    int failQuerybufAt = -1; // the index whose QUERYBUF fails
    // Compared with the mmap offset divided by 4096, which is the buffer index. With 2, buffers 0
    // and 1 are already mapped when the call fails, so there is something to release.
    int failMmapAt = -1;
    // 0 keeps the format that was asked for.
    std::uint32_t substitute = 0; // S_FMT answers this format instead
    // A stride also lengthens the buffer when it is above the packed row: 1408 × 480 gives 675840
    // bytes instead of 614400.
    std::uint32_t bytesperline = 0; // as S_FMT answers it
    // 64 bits wide so that 0xffffffff, a valid answer in the 32-bit field, stays distinct from -1.
    // With -1 DQBUF answers the whole buffer length, padding included.
    std::int64_t bytesused = -1; // -1: the picture's size
    bool errorFlag = false;
    // While this is set, poll reports a streaming fd as readable even with nothing queued, so the
    // caller does reach DQBUF.
    int dqbufError = 0; // errno of every DQBUF
};

// Plays the system calls on a temporary folder standing for /dev. The capture thread and the test
// thread both use it, so the calls and the counters take the mutex; add and link do not, and
// belong before a LoopRun starts.
struct FakeKernel final : Kernel {
    QTemporaryDir dir;
    std::mutex mutex;
    // Erasing an entry unplugs the node. Its file stays in the folder, so the canonical path still
    // resolves and putting the entry back under the same key plugs it in again.
    std::map<QString, Node> nodes; // by canonical path
    // State of one open descriptor. It holds the node's key, not a pointer, so a node erased while
    // open is noticed at the next lookup instead of leaving a dangling reference.
    struct Fd {
        QString node;
        std::uint32_t fourcc = 0, w = 0, h = 0;
        std::vector<std::vector<std::uint8_t>*> buffers;
        std::deque<unsigned> queued;
        bool streaming = false;
    };
    // Holds only open descriptors: whatever is left here after a run has not been closed.
    std::map<int, Fd> fds;
    // Start addresses of live mappings, kept apart from fds because closing a descriptor does not
    // unmap its buffers.
    std::set<void*> maps;
    // Owns the picture memory until the kernel is destroyed. The unique_ptr keeps each vector at
    // its address when this list grows, which the pointers in Fd::buffers rely on.
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> memory;
    // Every path handed to open, also those that then failed, so it serves both to count attempts
    // and to prove that none was made.
    QStringList opened;
    // Only counts up. A closed number is not given out again, so a late call on it gets EBADF and
    // cannot hit a newer descriptor.
    int nextFd = 100;

    QString devRoot() const override { return dir.path(); }

    // Creates a real file first, because canonicalFilePath is empty for a path that does not
    // exist. The returned reference stays valid while other nodes are added, as std::map does not
    // move its elements; tests use it to set up faults.
    Node& add(const QString& name, Node node = {})
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return nodes[QFileInfo(f).canonicalFilePath()] = node;
    }
    // Makes a symbolic link like udev's by-id names. open resolves it to the canonical path, so
    // the link and the node lead to the same entry.
    void link(const QString& name, const QString& target)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("v4l/by-id")));
        QFile::link(dir.filePath(target), dir.filePath(QStringLiteral("v4l/by-id/") + name));
    }
    Node& node(const QString& name) { return nodes[QFileInfo(dir.filePath(name)).canonicalFilePath()]; }
    std::size_t openFds()
    {
        std::lock_guard lock(mutex);
        return fds.size();
    }
    // Counts attempts, not successes; a growing number shows that the loop is still retrying.
    qsizetype opens()
    {
        std::lock_guard lock(mutex);
        return opened.size();
    }
    std::size_t mappings()
    {
        std::lock_guard lock(mutex);
        return maps.size();
    }

    // Fails as open(2) does, with errno set and -1 returned. The path is recorded before any
    // check, so refused attempts count too.
    int open(const char* path, int flags) override
    {
        std::lock_guard lock(mutex);
        opened << QString::fromLocal8Bit(path);
        // Both flags are demanded: a backend that dropped O_NONBLOCK or O_CLOEXEC would get EINVAL
        // here and the tests that expect a working device would fail.
        if (!(flags & O_NONBLOCK) || !(flags & O_CLOEXEC))
            return errno = EINVAL, -1;
        auto it = nodes.find(QFileInfo(QString::fromLocal8Bit(path)).canonicalFilePath());
        if (it == nodes.end())
            return errno = ENOENT, -1;
        if (it->second.openError)
            return errno = it->second.openError, -1;
        fds[nextFd].node = it->first;
        return nextFd++;
    }
    // erase returns the number of elements removed, so a second close of the same fd gives EBADF.
    int close(int fd) override
    {
        std::lock_guard lock(mutex);
        return fds.erase(fd) ? 0 : (errno = EBADF, -1);
    }
    // Allocates fresh memory for each call, so buffers never overlap although their offsets are
    // only 4096 apart.
    void* mmap(std::size_t length, int fd, off_t offset) override
    {
        std::lock_guard lock(mutex);
        Fd& f = fds.at(fd);
        if (int(offset / 4096) == nodes.at(f.node).failMmapAt)
            return errno = ENOMEM, MAP_FAILED;
        auto& buf = memory.emplace_back(std::make_unique<std::vector<std::uint8_t>>(length));
        // DQBUF looks buffers up by position, so position and buffer index agree only when the
        // caller maps them in index order from 0.
        f.buffers.push_back(buf.get());
        maps.insert(buf->data());
        return buf->data();
    }
    // The address must be the exact start that mmap returned; a second unmapping gives EINVAL. The
    // length is not checked.
    int munmap(void* address, std::size_t) override
    {
        std::lock_guard lock(mutex);
        return maps.erase(address) ? 0 : (errno = EINVAL, -1);
    }
    // Returns the event bits themselves, or 0 on a timeout, not the number of ready descriptors as
    // poll(2) does. With a buffer queued it returns at once, so pictures come as fast as the
    // caller takes them.
    int poll(int fd, int timeoutMs) override
    {
        {
            std::lock_guard lock(mutex);
            auto it = fds.find(fd);
            if (it == fds.end())
                return POLLNVAL;
            auto node = nodes.find(it->second.node);
            if (node == nodes.end())
                return POLLERR; // unplugged
            if (it->second.streaming && (!it->second.queued.empty() || node->second.dqbufError))
                return POLLIN;
        }
        // Sleeps outside the locked block; holding the mutex here would stall the test thread for
        // the whole timeout. An unplug during the sleep shows at the next call.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return 0;
    }

    // Bytes of a picture with packed rows, such as 640 × 480 × 2 = 614400 for YUYV. Takes no lock:
    // ioctl calls it with the mutex already held, and locking again would deadlock.
    std::uint32_t sizeOf(const Fd& f) const
    {
        const std::uint32_t bpp = f.fourcc == V4L2_PIX_FMT_YUYV ? 2 : f.fourcc == V4L2_PIX_FMT_RGB24 ? 3 : 4;
        return f.w * f.h * bpp;
    }

    // The checks go from the outside in: a closed fd gives EBADF, an unplugged node ENODEV, then a
    // planned fault its errno, and only then is the request played.
    int ioctl(int fd, unsigned long request, void* arg) override
    {
        std::lock_guard lock(mutex);
        auto it = fds.find(fd);
        if (it == fds.end())
            return errno = EBADF, -1;
        Fd& f = it->second;
        auto nit = nodes.find(f.node);
        if (nit == nodes.end())
            return errno = ENODEV, -1; // unplugged
        Node& n = nit->second;
        // The entry is not removed, so the request fails on every attempt for as long as the entry
        // stands.
        if (auto failing = n.fail.find(request); failing != n.fail.end())
            return errno = failing->second, -1;
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            // Copies no terminating zero. A 32-byte name fills card completely, and the reader
            // must stop at the field's size by itself.
            std::memcpy(cap->card, n.card.constData(), std::min<std::size_t>(n.card.size(), sizeof cap->card));
            cap->capabilities = n.caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = n.caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* d = static_cast<v4l2_fmtdesc*>(arg);
            if (d->index >= n.formats.size())
                return errno = EINVAL, -1;
            d->pixelformat = n.formats[d->index].fourcc;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* s = static_cast<v4l2_frmsizeenum*>(arg);
            for (const Format& fm : n.formats)
                if (fm.fourcc == s->pixel_format && s->index < fm.sizes.size()) {
                    s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                    s->discrete = {fm.sizes[s->index].w, fm.sizes[s->index].h};
                    return 0;
                }
            return errno = EINVAL, -1;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto* i = static_cast<v4l2_frmivalenum*>(arg);
            for (const Format& fm : n.formats)
                for (const Size& s : fm.sizes)
                    if (fm.fourcc == i->pixel_format && s.w == i->width && s.h == i->height) {
                        // ENOTTY means that rates cannot be listed at all, whereas EINVAL below is
                        // the normal end of the list.
                        if (s.fps.empty())
                            return errno = ENOTTY, -1;
                        if (i->index >= s.fps.size())
                            return errno = EINVAL, -1;
                        i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                        i->discrete = {1, s.fps[i->index]};
                        return 0;
                    }
            return errno = EINVAL, -1;
        }
        case VIDIOC_G_FMT: {
            auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
            pix.width = f.w;
            pix.height = f.h;
            pix.pixelformat = f.fourcc;
            return 0;
        }
        // Succeeds even when it substitutes another format, as V4L2 allows, so the caller has to
        // read the answer back and not assume its request was met.
        case VIDIOC_S_FMT: {
            auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
            f.fourcc = n.substitute ? n.substitute : pix.pixelformat;
            f.w = pix.width;
            f.h = pix.height;
            pix.pixelformat = f.fourcc;
            pix.bytesperline = n.bytesperline;
            pix.sizeimage = sizeOf(f);
            return 0;
        }
        case VIDIOC_S_PARM: return 0;
        // Grants 3 buffers for any non-zero request, whatever was asked for; a count of 0 is
        // answered with 0.
        case VIDIOC_REQBUFS:
            static_cast<v4l2_requestbuffers*>(arg)->count = static_cast<v4l2_requestbuffers*>(arg)->count ? 3 : 0;
            return 0;
        case VIDIOC_QUERYBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (int(b->index) == n.failQuerybufAt)
                return errno = EINVAL, -1;
            // A stride smaller than the packed row does not shrink the buffer: 1278 × 480 = 613440
            // is below 614400, so the length stays 614400.
            b->length = std::max(sizeOf(f), n.bytesperline * f.h);
            // A token rather than a real position: mmap divides it by 4096 to get the index back.
            b->m.offset = b->index * 4096;
            return 0;
        }
        case VIDIOC_QBUF: f.queued.push_back(static_cast<v4l2_buffer*>(arg)->index); return 0;
        case VIDIOC_DQBUF: {
            if (n.dqbufError)
                return errno = n.dqbufError, -1;
            if (f.queued.empty())
                return errno = EAGAIN, -1;
            auto* b = static_cast<v4l2_buffer*>(arg);
            // Buffers return in the order they were queued, and one that is not queued again is
            // not filled again.
            b->index = f.queued.front();
            f.queued.pop_front();
            // Each dequeue fills the whole mapped buffer, padding included. In YUYV the even bytes
            // are luma, 235 for video white, and the odd ones chroma, 128 for neutral, which
            // converts to RGB 255, 255, 255.
            std::vector<std::uint8_t>& mem = *f.buffers.at(b->index);
            // White YUYV (or white RGB).
            for (std::size_t i = 0; i < mem.size(); ++i)
                mem[i] = f.fourcc == V4L2_PIX_FMT_YUYV ? ((i & 1) ? 128 : 235) : 255;
            // May be larger than the buffer when a test plans it so; the caller must not take it
            // as a safe bound for reading.
            b->bytesused = n.bytesused >= 0 ? std::uint32_t(n.bytesused) : std::uint32_t(mem.size());
            b->flags = n.errorFlag ? V4L2_BUF_FLAG_ERROR : 0;
            return 0;
        }
        case VIDIOC_STREAMON: f.streaming = true; return 0;
        // Stopping also empties the queue, as V4L2 specifies, so buffers must be queued again
        // before a new start.
        case VIDIOC_STREAMOFF:
            f.streaming = false;
            f.queued.clear();
            return 0;
        default: return errno = ENOTTY, -1;
        }
    }
};

// Records what the capture loop reports. The loop's thread writes and the test thread reads, hence
// the atomics and the mutex.
struct Sink final : os::CaptureSink {
    std::atomic<bool> go{true};
    std::mutex mutex;
    QList<QString> errors;
    std::atomic<int> published{0};
    QByteArray last;
    int w = 0, h = 0;
    bool running() const override { return go.load(); }
    int fps() const override { return 60; }
    // Copies the bytes, so the record does not depend on what the caller later does with its
    // buffer. published rises last and under the mutex: who sees it at 1 or more and then locks
    // finds last, w and h filled in.
    void publish(QByteArray& rgb, int width, int height, int) override
    {
        std::lock_guard lock(mutex);
        last = QByteArray(rgb.constData(), rgb.size());
        w = width;
        h = height;
        ++published;
    }
    // Keeps only changes: three failed attempts with the same code leave one entry. The empty code
    // means no error and is recorded like the others, so a recovery shows as a final "".
    void setError(const QString& code) override
    {
        std::lock_guard lock(mutex);
        if (errors.isEmpty() || errors.last() != code)
            errors << code;
    }
    QList<QString> errorList()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
};

// The capture-device loop on the played kernel, with short waits.
struct LoopRun {
    // A reference only: the kernel must be declared before the LoopRun, so that it is destroyed
    // after it.
    FakeKernel& kernel;
    Sink sink;
    std::unique_ptr<os::CaptureDevice> device = os::v4l2::createDevice(kernel);
    std::thread thread;
    LoopRun(FakeKernel& k, const QString& link, std::chrono::milliseconds stall = std::chrono::milliseconds(2000))
        : kernel(k)
    {
        const CaptureDeviceTiming timing{std::chrono::milliseconds(10), stall, std::chrono::milliseconds(5), 4};
        // Started in the constructor's body, when sink and device are complete. link and timing
        // are captured by value because the thread outlives the constructor's arguments.
        thread = std::thread([this, link, timing] { CaptureDeviceLoop(*device, link, sink, timing); });
    }
    // The flag must fall before the join, or the loop would not end. Once this returns nothing
    // else touches the kernel, so the counts of descriptors and mappings are final.
    ~LoopRun()
    {
        sink.go.store(false);
        thread.join();
    }
};

} // namespace

class TestCaptureV4l2 : public QObject {
    Q_OBJECT

private slots:
    // Capture nodes by number, each under its stable link when it has one;
    // a metadata node and one that cannot be opened are left out.
    void listing()
    {
        FakeKernel k;
        QVERIFY(os::v4l2::listDevices(k).isEmpty());
        k.add(QStringLiteral("video0"), Node{}).card = "HDMI Grabber";
        k.add(QStringLiteral("video1")).caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        // Added before video2 on purpose of order: by text "video10" would come ahead of "video2",
        // by number it comes last.
        k.add(QStringLiteral("video10")).card = QByteArray(32, 'x'); // no terminating zero
        // The three escaped bytes are one character in UTF-8, so the name must be decoded as
        // UTF-8.
        k.add(QStringLiteral("video2")).card = "Cam \xe2\x98\x83";
        k.add(QStringLiteral("video3")).openError = EACCES;
        k.add(QStringLiteral("other0"));
        k.link(QStringLiteral("usb-Grab-video-index0"), QStringLiteral("video0"));
        // video1 has a stable link too, yet must stay out: the capabilities decide, not the link.
        k.link(QStringLiteral("usb-Grab-video-index1"), QStringLiteral("video1"));
        const QString d = k.dir.path();
        const QList<os::CaptureDeviceEntry> want{
            {d + QStringLiteral("/v4l/by-id/usb-Grab-video-index0"), QStringLiteral("HDMI Grabber")},
            {d + QStringLiteral("/video2"), QStringLiteral("Cam ☃")},
            {d + QStringLiteral("/video10"), QString(32, QLatin1Char('x'))},
        };
        const QList<os::CaptureDeviceEntry> got = os::v4l2::listDevices(k);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            QCOMPARE(got[i].symbolicLink, want[i].symbolicLink);
            QCOMPARE(got[i].friendlyName, want[i].friendlyName);
        }
        // Reading a name needs an open node, so the listing must close each one it looked at.
        QCOMPARE(k.openFds(), 0u);
    }

    void devicePaths_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("node") << "/dev/video0" << true;
        QTest::newRow("stable link") << "/dev/v4l/by-id/usb-Cam-video-index0" << true;
        QTest::newRow("by path") << "/dev/v4l/by-path/pci-0000:00:14.0-usb-0:1:1.0-video-index0" << true;
        QTest::newRow("no number") << "/dev/video" << false;
        QTest::newRow("folder only") << "/dev/v4l/" << false;
        QTest::newRow("below a node") << "/dev/video0/x" << false;
        QTest::newRow("climbs out") << "/dev/v4l/../sda" << false;
        QTest::newRow("climbs out of by-id") << "/dev/v4l/by-id/../../mem" << false;
        QTest::newRow("dot step") << "/dev/v4l/./by-id/x" << false;
        QTest::newRow("another node") << "/dev/sda" << false;
        QTest::newRow("elsewhere") << "/etc/passwd" << false;
        QTest::newRow("relative") << "video0" << false;
        QTest::newRow("empty") << "" << false;
    }
    // The root is passed in, so the rows can use real /dev names; the allowed ones are expected to
    // pass whether or not such a node exists.
    void devicePaths()
    {
        QFETCH(QString, link);
        QFETCH(bool, allowed);
        QCOMPARE(os::v4l2::isDevicePath(link, QStringLiteral("/dev")), allowed);
    }

    // A path outside the video nodes is never opened.
    void refusedPathNotOpened()
    {
        FakeKernel k;
        // The file and a working node both exist, so open could succeed; only the check of the
        // path keeps it from being tried.
        k.add(QStringLiteral("sda"));
        std::unique_ptr<os::CaptureDevice> device = os::v4l2::createDevice(k);
        QCOMPARE(device->open(k.dir.path() + QStringLiteral("/sda")), QStringLiteral("no_capture"));
        QCOMPARE(device->open(k.dir.path() + QStringLiteral("/v4l/../sda")), QStringLiteral("no_capture"));
        // The link of an id that is the prefix alone.
        QCOMPARE(device->open(QString()), QStringLiteral("no_capture"));
        QCOMPARE(k.opened, QStringList{});
    }

    // One type per size and rate over the formats that are converted; a
    // size whose rates cannot be read has none.
    void types()
    {
        FakeKernel k;
        Node& n = k.add(QStringLiteral("video0"));
        // MJPEG comes first and must add nothing, without ending the enumeration. The rest gives 2
        // + 1 types for YUYV, 1 for RGB24 and 1 for XBGR32, five in all.
        n.formats = {{V4L2_PIX_FMT_MJPEG, {{1920, 1080, {30}}}},
                     {V4L2_PIX_FMT_YUYV, {{640, 480, {30, 15}}, {1280, 720, {10}}}},
                     {V4L2_PIX_FMT_RGB24, {{320, 240, {}}}},
                     {V4L2_PIX_FMT_XBGR32, {{800, 600, {60}}}}};
        std::unique_ptr<os::CaptureDevice> device = os::v4l2::createDevice(k);
        QCOMPARE(device->open(k.dir.path() + QStringLiteral("/video0")), QString());
        const QList<os::CaptureType> types = device->nativeTypes();
        QCOMPARE(types.size(), 5);
        // A negative fps asks for a type without a rate. The rate is the inverse of the driver's
        // interval: {1, 30} second must arrive as 30/1.
        const auto is = [](const os::CaptureType& t, os::PixelFormat f, int w, int h, int fps) {
            return t.format == f && t.width == w && t.height == h
                && (fps < 0 ? !t.rate : t.rate && t.rate->numerator == std::uint32_t(fps) && t.rate->denominator == 1);
        };
        QVERIFY(is(types[0], os::PixelFormat::Yuyv, 640, 480, 30));
        QVERIFY(is(types[1], os::PixelFormat::Yuyv, 640, 480, 15));
        QVERIFY(is(types[2], os::PixelFormat::Yuyv, 1280, 720, 10));
        QVERIFY(is(types[3], os::PixelFormat::Rgb24, 320, 240, -1));
        QVERIFY(is(types[4], os::PixelFormat::Bgr32, 800, 600, 60));
        device->close();
        QCOMPARE(k.openFds(), 0u);
    }

    // The fault number selects the case in attemptFails, so a new row needs a case of the same
    // number there.
    void attemptFails_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("code");
        QTest::newRow("open EACCES") << 0 << "camera_blocked";
        QTest::newRow("open EPERM") << 1 << "camera_blocked";
        QTest::newRow("open ENOENT") << 2 << "no_capture";
        QTest::newRow("QUERYCAP fails") << 3 << "no_capture";
        QTest::newRow("not a capture node") << 4 << "no_capture";
        QTest::newRow("no format converted") << 5 << "capture_format";
        QTest::newRow("S_FMT EBUSY") << 6 << "no_capture";
        QTest::newRow("S_FMT gives another format") << 7 << "capture_format";
        QTest::newRow("REQBUFS EACCES") << 8 << "camera_blocked";
        QTest::newRow("second QUERYBUF") << 9 << "no_capture";
        QTest::newRow("third mmap") << 10 << "no_capture";
        QTest::newRow("QBUF") << 11 << "no_capture";
        QTest::newRow("STREAMON") << 12 << "no_capture";
        QTest::newRow("DQBUF EIO") << 13 << "no_capture";
        QTest::newRow("DQBUF ENODEV") << 14 << "no_capture";
    }
    // Each fault gives its code, a new attempt follows, and no fd or mapping
    // is left behind.
    void attemptFails()
    {
        QFETCH(int, fault);
        QFETCH(QString, code);
        FakeKernel k;
        Node& n = k.add(QStringLiteral("video0"));
        switch (fault) {
        case 0: n.openError = EACCES; break;
        case 1: n.openError = EPERM; break;
        // Leaves n dangling, so nothing after the switch may use it. The file remains, and open
        // fails with ENOENT because the entry is gone.
        case 2: k.nodes.clear(); break;
        case 3: n.fail[VIDIOC_QUERYCAP] = EIO; break;
        case 4: n.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING; break;
        case 5: n.formats = {{V4L2_PIX_FMT_MJPEG, {{640, 480, {30}}}}}; break;
        case 6: n.fail[VIDIOC_S_FMT] = EBUSY; break;
        case 7: n.substitute = V4L2_PIX_FMT_MJPEG; break;
        case 8: n.fail[VIDIOC_REQBUFS] = EACCES; break;
        case 9: n.failQuerybufAt = 1; break;
        case 10: n.failMmapAt = 2; break;
        case 11: n.fail[VIDIOC_QBUF] = EINVAL; break;
        case 12: n.fail[VIDIOC_STREAMON] = EIO; break;
        case 13: n.dqbufError = EIO; break;
        case 14: n.dqbufError = ENODEV; break;
        }
        {
            LoopRun run(k, k.dir.path() + QStringLiteral("/video0"));
            // A third open proves that two attempts were given up and followed by another, so
            // their clean-up has run as well.
            QTRY_VERIFY(k.opens() >= 3);
            QCOMPARE(run.sink.errorList(), QList<QString>{code});
            QCOMPARE(run.sink.published.load(), 0);
        }
        // Checked after the inner block, whose end joins the loop; earlier, an attempt still under
        // way could hold a descriptor or a mapping.
        QCOMPARE(k.openFds(), 0u);
        QCOMPARE(k.mappings(), 0u);
    }

    // Pictures whose sizes do not hold together are skipped, never read past
    // their end: a stride below the row, fewer bytes than the rows need, a
    // buffer marked as broken. A zero stride is a packed row.
    void pictureChecks_data()
    {
        QTest::addColumn<int>("bytesperline");
        QTest::addColumn<qint64>("bytesused");
        QTest::addColumn<bool>("errorFlag");
        QTest::addColumn<bool>("published");
        QTest::newRow("zero stride") << 0 << qint64(-1) << false << true;
        QTest::newRow("padded stride") << 1408 << qint64(-1) << false << true;
        // The last row needs no padding after it: 479 full strides of 1408 and one row of 640 × 2
        // = 1280 bytes make 675712, less than the 675840 of the buffer.
        QTest::newRow("exactly enough") << 1408 << qint64(479 * 1408 + 1280) << false << true;
        QTest::newRow("one byte short") << 1408 << qint64(479 * 1408 + 1279) << false << false;
        // Two bytes less than the 1280 of a row, so rows would overlap.
        QTest::newRow("stride below the row") << 1278 << qint64(-1) << false << false;
        // The claim exceeds the 614400 bytes mapped, but the picture itself is whole, so it is to
        // be shown, with reading bounded by the buffer.
        QTest::newRow("more than the buffer") << 0 << qint64(0xffffffff) << false << true;
        QTest::newRow("nothing used") << 0 << qint64(0) << false << false;
        QTest::newRow("broken buffer") << 0 << qint64(-1) << true << false;
    }
    void pictureChecks()
    {
        QFETCH(int, bytesperline);
        QFETCH(qint64, bytesused);
        QFETCH(bool, errorFlag);
        QFETCH(bool, published);
        FakeKernel k;
        Node& n = k.add(QStringLiteral("video0"));
        n.bytesperline = std::uint32_t(bytesperline);
        n.bytesused = bytesused;
        n.errorFlag = errorFlag;
        LoopRun run(k, k.dir.path() + QStringLiteral("/video0"));
        if (published) {
            QTRY_VERIFY(run.sink.published.load() >= 1);
            std::lock_guard lock(run.sink.mutex);
            // The picture is reduced by 3 in both directions: 640 / 3 = 213, the remainder
            // dropped, and 480 / 3 = 160.
            QCOMPARE(run.sink.w, 213);
            QCOMPARE(run.sink.h, 160);
            QCOMPARE(run.sink.last.left(3), QByteArray("\xff\xff\xff"));
        } else {
            // Nothing can be waited for here, so the loop gets a fixed time, and the played stream
            // delivers without pauses. The list must be empty altogether: a skipped picture is
            // neither an error nor the "" of a good one.
            QTest::qWait(200);
            QCOMPARE(run.sink.published.load(), 0);
            QCOMPARE(run.sink.errorList(), QList<QString>{});
        }
    }

    // Pictures the driver marks broken still come: the device is not taken
    // for stalled ("no_picture"), and nothing is shown of them.
    void brokenPicturesAreNoStall()
    {
        FakeKernel k;
        k.add(QStringLiteral("video0")).errorFlag = true;
        LoopRun run(k, k.dir.path() + QStringLiteral("/video0"), std::chrono::milliseconds(100));
        // Five times the stall limit of 100 ms, so a loop that counted only good pictures would
        // have reported by now.
        QTest::qWait(500);
        QCOMPARE(run.sink.published.load(), 0);
        QCOMPARE(run.sink.errorList(), QList<QString>{});
    }

    // Unplugged while streaming: "no_capture", new attempts fail to open;
    // plugged back in, pictures flow again without a restart.
    void unplugAndReplug()
    {
        FakeKernel k;
        k.add(QStringLiteral("video0"));
        // The nodes are keyed by canonical path, which can differ from dir.path() when the
        // temporary folder lies behind a link.
        const QString path = QFileInfo(k.dir.filePath(QStringLiteral("video0"))).canonicalFilePath();
        LoopRun run(k, k.dir.path() + QStringLiteral("/video0"));
        QTRY_VERIFY(run.sink.published.load() >= 1);
        Node saved;
        {
            // The loop is running, so the map may change only under the kernel's mutex. The open
            // descriptor stays in fds and now gets POLLERR or ENODEV.
            std::lock_guard lock(k.mutex);
            saved = k.nodes[path];
            k.nodes.erase(path);
        }
        // The leading "" came with the first good picture, before the unplug.
        QTRY_COMPARE(run.sink.errorList(), (QList<QString>{"", "no_capture"}));
        const qsizetype opens = k.opens();
        QTRY_VERIFY(k.opens() >= opens + 2);
        // Buffers must be unmapped although the node is gone; munmap does not depend on the node.
        QCOMPARE(k.mappings(), 0u);
        // Stable while unplugged, since no open succeeds, so any higher count later comes from the
        // node plugged back in.
        const int before = run.sink.published.load();
        {
            std::lock_guard lock(k.mutex);
            k.nodes[path] = saved;
        }
        QTRY_VERIFY(run.sink.published.load() > before);
        QCOMPARE(run.sink.errorList(), (QList<QString>{"", "no_capture", ""}));
    }
};

QTEST_GUILESS_MAIN(TestCaptureV4l2)
#include "tst_capture_v4l2.moc"
