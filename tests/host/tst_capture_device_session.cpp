// The portable capture-device loop on a scripted device: the stall report
// and its clearing, pacing at the capture's rate, unplug and replug, blocked
// access, a refused format, Stop's wait; the type choice; and the conversion
// of pictures in each format, stride and size to a small RGB picture.

#include "host/capture_device_session.h"
#include "host/screen_capture.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace lumavex;
using os::CaptureType;
using os::FrameRate;
using os::PixelFormat;
using Read = os::CaptureDevice::Read;

namespace {

// A picture in `format` from an RGB colour per pixel; for YUYV each pixel's
// colour is its luma (grey) with neutral chroma. `stride` 0 leaves the rows
// packed; `trim` bytes are cut off the end.
struct Picture {
    std::vector<std::uint8_t> bytes;
    os::PictureView view;
};

template<typename Colour>
Picture makePicture(PixelFormat format, int w, int h, int stride, Colour colour, int trim = 0)
{
    const int bpp = os::bytesPerPixel(format);
    const int row = format == PixelFormat::Yuyv ? (w + 1) / 2 * 4 : w * bpp;
    const int pitch = stride == 0 ? row : std::abs(stride);
    Picture p;
    // Room for rows wider than a short stride; cut back below.
    p.bytes.assign(static_cast<std::size_t>(pitch) * h + row, 0xee);
    for (int y = 0; y < h; ++y) {
        // A negative stride stores the top row last.
        const int memRow = stride < 0 ? h - 1 - y : y;
        std::uint8_t* r = p.bytes.data() + static_cast<std::size_t>(memRow) * pitch;
        for (int x = 0; x < w; ++x) {
            const QRgb c = colour(x, y);
            std::uint8_t* px = r + x * bpp;
            switch (format) {
            case PixelFormat::Yuyv:
                r[(x / 2) * 4 + (x & 1) * 2] = static_cast<std::uint8_t>(qRed(c));
                r[(x / 2) * 4 + 1] = 128;
                r[(x / 2) * 4 + 3] = 128;
                break;
            case PixelFormat::Bgr32: px[0] = qBlue(c), px[1] = qGreen(c), px[2] = qRed(c), px[3] = 0x55; break;
            case PixelFormat::Xrgb32: px[0] = 0x55, px[1] = qRed(c), px[2] = qGreen(c), px[3] = qBlue(c); break;
            case PixelFormat::Rgb24: px[0] = qRed(c), px[1] = qGreen(c), px[2] = qBlue(c); break;
            case PixelFormat::Bgr24: px[0] = qBlue(c), px[1] = qGreen(c), px[2] = qRed(c); break;
            }
        }
    }
    p.bytes.resize(static_cast<std::size_t>(pitch) * h - static_cast<std::size_t>(trim));
    p.view = {format, w, h, stride, p.bytes.data(), p.bytes.size()};
    return p;
}

QRgb pixelAt(const QByteArray& rgb, int w, int x, int y)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.constData()) + (y * w + x) * 3;
    return qRgb(p[0], p[1], p[2]);
}

// A device whose pictures flow at `rate` a second while plugged in.
struct ScriptedDevice final : os::CaptureDevice {
    std::mutex mutex;
    std::deque<QString> openResults; // "" once empty
    std::deque<QString> startResults; // "" once empty
    QList<CaptureType> types{{PixelFormat::Yuyv, 640, 480, FrameRate{30, 1}}};
    QList<qint64> openTimes;
    std::optional<CaptureType> startedWith;
    int closes = 0;
    int flushes = 0;
    std::atomic<int> rate{0};
    std::atomic<bool> unplugged{false};
    std::atomic<bool> blocked{false}; // the system takes the device away while it streams
    std::atomic<int> delivered{0};
    std::atomic<int> releases{0};
    Picture picture = makePicture(PixelFormat::Yuyv, 640, 480, 0, [](int, int) { return qRgb(126, 0, 0); });
    QElapsedTimer clock;
    std::chrono::steady_clock::time_point due = std::chrono::steady_clock::now();

    ScriptedDevice() { clock.start(); }

    QString open(const QString&) override
    {
        std::lock_guard lock(mutex);
        openTimes << clock.elapsed();
        if (unplugged.load())
            return QStringLiteral("no_capture");
        if (openResults.empty())
            return QString();
        const QString r = openResults.front();
        openResults.pop_front();
        return r;
    }
    QList<CaptureType> nativeTypes() override
    {
        std::lock_guard lock(mutex);
        return types;
    }
    QString start(const CaptureType* type) override
    {
        std::lock_guard lock(mutex);
        startedWith = type ? std::optional(*type) : std::nullopt;
        if (startResults.empty())
            return QString();
        const QString r = startResults.front();
        startResults.pop_front();
        return r;
    }
    Read next(std::chrono::milliseconds timeout, os::PictureView& view) override
    {
        if (unplugged.load())
            return Read::Failed;
        if (blocked.load())
            return Read::Blocked;
        const int r = rate.load();
        const auto now = std::chrono::steady_clock::now();
        if (r <= 0) {
            std::this_thread::sleep_for(timeout);
            return Read::TimedOut;
        }
        if (due < now)
            due = now;
        if (due - now > timeout) {
            std::this_thread::sleep_for(timeout);
            return Read::TimedOut;
        }
        std::this_thread::sleep_until(due);
        due += std::chrono::microseconds(1000000 / r);
        view = picture.view;
        ++delivered;
        return Read::Picture;
    }
    void release() override { ++releases; }
    void flush() override
    {
        std::lock_guard lock(mutex);
        ++flushes;
    }
    void close() override
    {
        std::lock_guard lock(mutex);
        ++closes;
    }
    int opens()
    {
        std::lock_guard lock(mutex);
        return openTimes.size();
    }
};

// ScreenCapture as the sink, through its capture-device dispatch.
struct DeviceSource final : os::ScreenSource {
    ScriptedDevice* device;
    CaptureDeviceTiming timing;
    DeviceSource(ScriptedDevice* d, CaptureDeviceTiming t) : device(d), timing(t) {}
    void runDisplay(const QString&, os::CaptureSink&) override {}
    void runCaptureDevice(const QString& link, os::CaptureSink& sink) override
    {
        CaptureDeviceLoop(*device, link, sink, timing);
    }
    QList<os::DisplayEntry> listMonitors() override { return {}; }
};

// A sink that keeps every error it was given.
struct Sink final : os::CaptureSink {
    std::atomic<bool> go{true};
    std::atomic<int> rate{30};
    std::mutex mutex;
    QList<QString> errors;
    QList<qint64> errorTimes;
    std::atomic<int> published{0};
    QElapsedTimer clock;
    Sink() { clock.start(); }

    bool running() const override { return go.load(); }
    int fps() const override { return rate.load(); }
    void publish(QByteArray&, int, int, int) override { ++published; }
    void setError(const QString& code) override
    {
        std::lock_guard lock(mutex);
        if (errors.isEmpty() || errors.last() != code) {
            errors << code;
            errorTimes << clock.elapsed();
        }
    }
    QList<QString> errorList()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
};

constexpr CaptureDeviceTiming kQuick{std::chrono::milliseconds(20), std::chrono::milliseconds(300),
                                     std::chrono::milliseconds(10), 10};

struct LoopRun {
    ScriptedDevice device;
    Sink sink;
    std::thread thread;
    void start(CaptureDeviceTiming timing = kQuick)
    {
        thread =
            std::thread([this, timing] { CaptureDeviceLoop(device, QStringLiteral("/dev/video0"), sink, timing); });
    }
    void stop()
    {
        sink.go.store(false);
        if (thread.joinable())
            thread.join();
    }
    ~LoopRun() { stop(); }
};

} // namespace

class TestCaptureDeviceSession : public QObject {
    Q_OBJECT

private slots:
    void chooseNativeType_data()
    {
        QTest::addColumn<QList<CaptureType>>("types");
        QTest::addColumn<int>("chosen"); // -1: none
        const auto t = [](int w, int h, std::optional<FrameRate> r) { return CaptureType{PixelFormat::Yuyv, w, h, r}; };
        const FrameRate fps30{30, 1};
        QTest::newRow("empty") << QList<CaptureType>{} << -1;
        QTest::newRow("narrowest that qualifies")
            << QList{t(1920, 1080, fps30), t(640, 480, fps30), t(320, 240, FrameRate{15, 1}), t(800, 600, fps30)} << 1;
        QTest::newRow("equal widths: the earlier") << QList{t(640, 360, fps30), t(640, 480, fps30)} << 0;
        QTest::newRow("narrower than 320") << QList{t(1280, 720, fps30), t(319, 240, fps30)} << 0;
        QTest::newRow("exactly 320 and 24") << QList{t(640, 480, fps30), t(320, 240, FrameRate{24, 1})} << 1;
        QTest::newRow("24000/1001 is below 24") << QList{t(1280, 720, fps30), t(640, 480, FrameRate{24000, 1001})} << 0;
        QTest::newRow("30000/1001 qualifies") << QList{t(1280, 720, fps30), t(640, 480, FrameRate{30000, 1001})} << 1;
        QTest::newRow("no height") << QList{t(1280, 720, fps30), t(640, 0, fps30)} << 0;
        QTest::newRow("rate unknown: the fallback")
            << QList{t(1280, 720, std::nullopt), t(640, 480, std::nullopt)} << 0;
        QTest::newRow("denominator 0") << QList{t(1280, 720, fps30), t(640, 480, FrameRate{30, 0})} << 0;
        // 24 × 0xB2000000 wraps in 32 bits to a small number that 30 passes.
        QTest::newRow("no 32-bit wrap") << QList{t(1280, 720, fps30), t(640, 480, FrameRate{30, 0xB2000000u})} << 0;
        QTest::newRow("none qualifies: the first") << QList{t(160, 120, fps30), t(176, 144, fps30)} << 0;
    }
    void chooseNativeType()
    {
        QFETCH(QList<CaptureType>, types);
        QFETCH(int, chosen);
        const std::optional<qsizetype> got = ChooseNativeType(types);
        QCOMPARE(got ? int(*got) : -1, chosen);
    }

    void convert_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("trim");
        QTest::addColumn<int>("outW"); // 0: refused
        QTest::addColumn<int>("outH");
        const int yuyv = int(PixelFormat::Yuyv), bgr32 = int(PixelFormat::Bgr32), rgb24 = int(PixelFormat::Rgb24);
        const int xrgb = int(PixelFormat::Xrgb32), bgr24 = int(PixelFormat::Bgr24);
        QTest::newRow("bgr32 240 wide: 1:1") << bgr32 << 240 << 100 << 0 << 0 << 240 << 100;
        QTest::newRow("bgr32 padded stride") << bgr32 << 240 << 20 << 1024 << 0 << 240 << 20;
        QTest::newRow("bgr32 1920x1080") << bgr32 << 1920 << 1080 << 0 << 0 << 240 << 135;
        QTest::newRow("bgr32 bottom-up") << bgr32 << 480 << 40 << -1920 << 0 << 240 << 20;
        QTest::newRow("bgr32 short stride") << bgr32 << 240 << 20 << 959 << 0 << 0 << 0;
        QTest::newRow("rgb24 zero stride") << rgb24 << 640 << 480 << 0 << 0 << 213 << 160;
        QTest::newRow("rgb24 padded stride") << rgb24 << 241 << 30 << 736 << 0 << 120 << 15;
        // The last row needs no padding after it.
        QTest::newRow("rgb24 last row unpadded") << rgb24 << 240 << 10 << 800 << 80 << 240 << 10;
        QTest::newRow("rgb24 one byte short") << rgb24 << 240 << 10 << 800 << 81 << 0 << 0;
        QTest::newRow("yuyv 640x480") << yuyv << 640 << 480 << 0 << 0 << 213 << 160;
        QTest::newRow("yuyv padded stride") << yuyv << 640 << 480 << 1408 << 0 << 213 << 160;
        QTest::newRow("yuyv short stride") << yuyv << 640 << 480 << 1278 << 0 << 0 << 0;
        QTest::newRow("yuyv short picture") << yuyv << 640 << 480 << 0 << 1 << 0 << 0;
        QTest::newRow("yuyv odd width") << yuyv << 241 << 4 << 0 << 0 << 120 << 2;
        QTest::newRow("xrgb32") << xrgb << 480 << 2 << 0 << 0 << 240 << 1;
        QTest::newRow("bgr24") << bgr24 << 240 << 2 << 0 << 0 << 240 << 2;
        QTest::newRow("reduces to no row") << bgr32 << 960 << 3 << 0 << 0 << 0 << 0;
    }
    // Every box of the picture is one colour, so each output pixel is that
    // colour exactly; YUYV carries greys.
    void convert()
    {
        QFETCH(int, format);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, stride);
        QFETCH(int, trim);
        QFETCH(int, outW);
        QFETCH(int, outH);
        const auto fmt = PixelFormat(format);
        const int k = (w + 239) / 240;
        const bool grey = fmt == PixelFormat::Yuyv;
        const auto colour = [&](int bx, int by) {
            // Luma 16..235 maps to 0..255; 126 is mid grey (128).
            if (grey)
                return (bx + by) % 2 ? qRgb(235, 0, 0) : qRgb(126, 0, 0);
            return qRgb(bx % 256, by % 256, (bx * 7 + by) % 256);
        };
        const Picture p = makePicture(
            fmt, w, h, stride, [&](int x, int y) { return colour(x / k, y / k); }, trim);
        QByteArray out("an older picture");
        int gotW = -1, gotH = -1;
        const bool ok = ConvertSample(p.view, out, gotW, gotH);
        if (outW == 0) {
            QVERIFY(!ok);
            QCOMPARE(out, QByteArray("an older picture"));
            return;
        }
        QVERIFY(ok);
        QCOMPARE(gotW, outW);
        QCOMPARE(gotH, outH);
        QCOMPARE(out.size(), outW * outH * 3);
        for (int y = 0; y < outH; ++y) {
            for (int x = 0; x < outW; ++x) {
                QRgb want = colour(x, y);
                if (grey)
                    want = qRed(want) == 235 ? qRgb(255, 255, 255) : qRgb(128, 128, 128);
                if (pixelAt(out, outW, x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(pixelAt(out, outW, x, y), 6, 16)
                                         .arg(want & 0xffffff, 6, 16)));
            }
        }
    }

    // YUYV colours (video range), and a box whose average is truncated.
    void yuyvColours_data()
    {
        QTest::addColumn<QList<int>>("yuv");
        QTest::addColumn<QList<int>>("rgb");
        QTest::newRow("black") << QList{16, 128, 128} << QList{0, 0, 0};
        QTest::newRow("white") << QList{235, 128, 128} << QList{255, 255, 255};
        QTest::newRow("below black") << QList{0, 128, 128} << QList{0, 0, 0};
        QTest::newRow("red") << QList{81, 90, 240} << QList{255, 0, 0};
        QTest::newRow("green") << QList{145, 54, 34} << QList{0, 255, 0};
        QTest::newRow("blue") << QList{41, 240, 110} << QList{0, 0, 255};
    }
    void yuyvColours()
    {
        QFETCH(QList<int>, yuv);
        QFETCH(QList<int>, rgb);
        std::vector<std::uint8_t> pair(4 * 120);
        for (std::size_t i = 0; i < pair.size(); i += 4) {
            pair[i] = pair[i + 2] = static_cast<std::uint8_t>(yuv[0]);
            pair[i + 1] = static_cast<std::uint8_t>(yuv[1]);
            pair[i + 3] = static_cast<std::uint8_t>(yuv[2]);
        }
        QByteArray out;
        int w = 0, h = 0;
        QVERIFY(ConvertSample({PixelFormat::Yuyv, 240, 1, 0, pair.data(), pair.size()}, out, w, h));
        // The colours' published YUV values are rounded: one step either way.
        const QRgb got = pixelAt(out, w, 239, 0);
        QVERIFY2(std::abs(qRed(got) - rgb[0]) <= 1 && std::abs(qGreen(got) - rgb[1]) <= 1
                     && std::abs(qBlue(got) - rgb[2]) <= 1,
                 qPrintable(QString::number(got & 0xffffff, 16)));
    }
    void averageTruncates()
    {
        // 480 × 2 in RGB24: k = 2, so each output pixel averages 4 pixels.
        const Picture p = makePicture(PixelFormat::Rgb24, 480, 2, 0, [](int x, int y) {
            return x < 2 ? qRgb(x + y == 0 ? 3 : 0, 255, 1) : qRgb(0, 0, 0);
        });
        QByteArray out;
        int w = 0, h = 0;
        QVERIFY(ConvertSample(p.view, out, w, h));
        QCOMPARE(pixelAt(out, w, 0, 0), qRgb(0, 255, 1)); // 3/4 → 0, 4/4 → 1
    }

    // No picture for longer than the stall time gives "no_picture" once; the
    // next picture clears it and is published.
    void stallReported()
    {
        LoopRun run;
        run.start();
        QTRY_COMPARE(run.sink.errorList(), (QList<QString>{"no_picture"}));
        QVERIFY(run.sink.errorTimes.first() >= 300);
        QTest::qWait(100);
        QCOMPARE(run.sink.errorList().size(), 1);
        run.device.rate.store(30);
        QTRY_VERIFY(run.sink.published.load() >= 1);
        QCOMPARE(run.sink.errorList(), (QList<QString>{"no_picture", ""}));
        QCOMPARE(run.device.opens(), 1);
        run.stop();
        QCOMPARE(run.device.flushes, 1);
        QCOMPARE(run.device.closes, 1);
        QCOMPARE(run.device.releases.load(), run.device.delivered.load());
    }

    // A device at 60 a second with the capture at 30 keeps about every second
    // picture; the type chosen is handed to the device.
    void pacing()
    {
        LoopRun run;
        run.device.types = {{PixelFormat::Yuyv, 1280, 720, FrameRate{60, 1}},
                            {PixelFormat::Yuyv, 640, 480, FrameRate{60, 1}}};
        run.device.rate.store(60);
        QElapsedTimer elapsed;
        elapsed.start();
        run.start();
        QTRY_VERIFY(run.device.delivered.load() >= 60);
        run.stop();
        const qint64 ms = elapsed.elapsed();
        const int published = run.sink.published.load();
        const int delivered = run.device.delivered.load();
        // Never faster than the sink's 30 a second (one picture of slack for
        // the first), and, from a device that keeps its 60, every other
        // picture. A loaded machine may hand fewer over, and then a greater
        // share of them is published: only the pace is held to a bound.
        QVERIFY2(published <= ms * 30 / 1000.0 + 1,
                 qPrintable(QStringLiteral("%1 published in %2 ms").arg(published).arg(ms)));
        QVERIFY2(published >= delivered * 0.4, qPrintable(QStringLiteral("%1 of %2").arg(published).arg(delivered)));
        QCOMPARE(run.device.startedWith->width, 640);
    }

    // Unplugged: "no_capture" once the device is closed, a new attempt about
    // every pause; plugged back in, pictures flow again in the same loop.
    void unplugAndReplug()
    {
        LoopRun run;
        run.device.rate.store(30);
        run.start();
        QTRY_VERIFY(run.sink.published.load() >= 1);
        run.device.unplugged.store(true);
        QTRY_COMPARE(run.sink.errorList(), (QList<QString>{"", "no_capture"}));
        QTRY_VERIFY(run.device.opens() >= 4);
        {
            std::lock_guard lock(run.device.mutex);
            const QList<qint64>& t = run.device.openTimes;
            for (qsizetype i = 2; i < t.size(); ++i)
                QVERIFY2(t[i] - t[i - 1] >= 90, qPrintable(QString::number(t[i] - t[i - 1])));
            // Each attempt closes the device; the present one may not have yet.
            QVERIFY(run.device.closes >= t.size() - 1 && run.device.closes <= t.size());
        }
        const int before = run.sink.published.load();
        run.device.unplugged.store(false);
        QTRY_VERIFY(run.sink.published.load() > before);
        QCOMPARE(run.sink.errorList(), (QList<QString>{"", "no_capture", ""}));
    }

    // Access taken away while pictures flow is "camera_blocked", as at the
    // open, until the user gives it back.
    void blockedWhileStreaming()
    {
        LoopRun run;
        run.device.rate.store(30);
        run.start();
        QTRY_VERIFY(run.sink.published.load() >= 1);
        run.device.blocked.store(true);
        QTRY_COMPARE(run.sink.errorList(), (QList<QString>{"", "camera_blocked"}));
        const int before = run.sink.published.load();
        run.device.blocked.store(false);
        QTRY_VERIFY(run.sink.published.load() > before);
        QCOMPARE(run.sink.errorList(), (QList<QString>{"", "camera_blocked", ""}));
    }

    // Blocked access and a refused format are reported about every pause
    // until they go away.
    void openAndStartErrors()
    {
        LoopRun run;
        run.device.rate.store(30);
        run.device.openResults = {QStringLiteral("camera_blocked"), QStringLiteral("camera_blocked")};
        run.device.startResults = {QStringLiteral("capture_format")};
        run.start();
        QTRY_VERIFY(run.sink.published.load() >= 1);
        QCOMPARE(run.sink.errorList(), (QList<QString>{"camera_blocked", "capture_format", ""}));
        std::lock_guard lock(run.device.mutex);
        // Blocked twice, refused once, then streaming.
        QCOMPARE(run.device.openTimes.size(), 4);
        QVERIFY(run.device.openTimes[1] - run.device.openTimes[0] >= 90);
        // Every attempt closes, also those whose open failed.
        QCOMPARE(run.device.closes, 3);
    }

    // Through ScreenCapture: a 640 × 480 YUYV device gives 213 × 160 frames,
    // rotation 0, "" as the error; Stop is not kept waiting by a pause.
    void throughScreenCapture()
    {
        ScriptedDevice device;
        device.rate.store(30);
        CaptureDeviceTiming timing = kQuick;
        timing.pause = std::chrono::milliseconds(100);
        ScreenCapture capture(std::make_unique<DeviceSource>(&device, timing));
        capture.Start(30, QStringLiteral("cap:/dev/video0"));
        std::optional<ScreenCapture::Frame> f;
        QTRY_VERIFY((f = capture.TakeFrame(0)).has_value());
        QCOMPARE(f->width, 213);
        QCOMPARE(f->height, 160);
        QCOMPARE(f->rotation, 0);
        QCOMPARE(pixelAt(f->rgb, 213, 212, 159), qRgb(128, 128, 128));
        QCOMPARE(capture.LastError(), QString());
        device.unplugged.store(true);
        QTRY_COMPARE(capture.LastError(), QStringLiteral("no_capture"));
        QElapsedTimer t;
        t.start();
        capture.Stop();
        QVERIFY2(t.elapsed() < 300, qPrintable(QString::number(t.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestCaptureDeviceSession)
#include "tst_capture_device_session.moc"
