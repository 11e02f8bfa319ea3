// The machine's cameras through Qt Multimedia: QMediaDevices lists them,
// QCamera opens one, a QVideoSink receives its frames. Qt 6.4 tells no sensor
// orientation, so every camera counts as upright.
//
// Frames reach the sink on the backend's streaming thread. Only the newest
// one is kept there; the UI thread takes it when it is free, so a slow frame
// never lets a queue of pictures build up.

#include "app/sync/camera_backend.h"

#include <qcoro/qcorotimer.h>

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <memory>
#include <tuple>

namespace lumavex {

namespace {

using namespace std::chrono_literals;

// How long opening may take before it counts as failed, and how often it looks.
constexpr auto kOpenTimeout = 5000ms;
constexpr auto kOpenPoll = 50ms;
// The low resolution preset: the smallest format at least this wide.
constexpr int kLowWidth = 320;

bool isYuv420(QVideoFrameFormat::PixelFormat f)
{
    return f == QVideoFrameFormat::Format_NV12 || f == QVideoFrameFormat::Format_NV21
        || f == QVideoFrameFormat::Format_YUV420P || f == QVideoFrameFormat::Format_YV12;
}

// The smallest format at least kLowWidth wide (else the smallest), YUV 4:2:0 first.
QCameraFormat lowFormat(const QList<QCameraFormat>& formats)
{
    QCameraFormat best;
    auto score = [](const QCameraFormat& f) {
        const QSize s = f.resolution();
        const qint64 area = qint64(s.width()) * s.height();
        const bool small = s.width() < kLowWidth;
        return std::tuple(small, !isYuv420(f.pixelFormat()), area);
    };
    for (const QCameraFormat& f : formats)
        if (best.isNull() || score(f) < score(best))
            best = f;
    return best;
}

std::span<const std::uint8_t> bytesOf(const uchar* data, qsizetype size)
{
    if (!data || size <= 0)
        return {};
    return {reinterpret_cast<const std::uint8_t*>(data), std::size_t(size)};
}

class QtOpenCamera : public OpenCamera, public std::enable_shared_from_this<QtOpenCamera> {
public:
    explicit QtOpenCamera(const QCameraDevice& device) : m_camera(device)
    {
        const QCameraFormat format = lowFormat(device.videoFormats());
        if (!format.isNull())
            m_camera.setCameraFormat(format);
        // No audio input: the session records no sound.
        m_session.setCamera(&m_camera);
        m_session.setVideoOutput(&m_sink);
    }
    ~QtOpenCamera() override
    {
        QObject::disconnect(m_frames);
        m_camera.stop();
    }

    QCoro::Task<> start()
    {
        m_camera.start();
        const auto until = std::chrono::steady_clock::now() + kOpenTimeout;
        while (!m_camera.isActive()) {
            if (m_camera.error() != QCamera::NoError)
                throw CameraError(m_camera.errorString().toStdString());
            if (std::chrono::steady_clock::now() >= until)
                throw CameraError("the camera did not start");
            co_await QCoro::sleepFor(kOpenPoll);
        }
    }

    QCoro::Task<> startImageStream(ImageHandler onImage) override
    {
        m_handler = std::move(onImage);
        QObject::disconnect(m_frames);
        // The slot runs on the streaming thread: it touches only the handoff
        // and posts to the application object, which outlives every camera.
        std::shared_ptr<Handoff> handoff = m_handoff;
        std::weak_ptr<QtOpenCamera> self = weak_from_this();
        m_frames = QObject::connect(
            &m_sink, &QVideoSink::videoFrameChanged, &m_sink,
            [handoff, self](const QVideoFrame& frame) {
                const QMutexLocker lock(&handoff->mutex);
                handoff->latest = frame;
                if (handoff->posted)
                    return;
                handoff->posted = true;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self] {
                        if (const auto camera = self.lock())
                            camera->deliver();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        co_return;
    }

    QCoro::Task<> setExposureLocked(bool locked) override
    {
        if (!locked) {
            m_camera.setExposureMode(QCamera::ExposureAuto);
            co_return;
        }
        if (!m_camera.isExposureModeSupported(QCamera::ExposureManual))
            throw CameraError("the camera cannot lock its exposure");
        m_camera.setManualExposureTime(m_camera.exposureTime());
        m_camera.setExposureMode(QCamera::ExposureManual);
    }

    QCoro::Task<> setFocusLocked(bool locked) override
    {
        if (!locked) {
            m_camera.setFocusMode(QCamera::FocusModeAuto);
            co_return;
        }
        if (!m_camera.isFocusModeSupported(QCamera::FocusModeManual))
            throw CameraError("the camera cannot lock its focus");
        m_camera.setFocusDistance(m_camera.focusDistance());
        m_camera.setFocusMode(QCamera::FocusModeManual);
    }

    QCoro::Task<> stopImageStream() override
    {
        QObject::disconnect(m_frames);
        m_handler = nullptr;
        const QMutexLocker lock(&m_handoff->mutex);
        m_handoff->latest = QVideoFrame();
        co_return;
    }

    QCoro::Task<> release() override
    {
        QObject::disconnect(m_frames);
        m_handler = nullptr;
        m_camera.stop();
        m_session.setVideoOutput(nullptr);
        m_session.setCamera(nullptr);
        co_return;
    }

private:
    void deliver()
    {
        QVideoFrame frame;
        {
            const QMutexLocker lock(&m_handoff->mutex);
            frame = std::exchange(m_handoff->latest, QVideoFrame());
            m_handoff->posted = false;
        }
        // A copy: the handler may stop the stream while it runs.
        const ImageHandler handler = m_handler;
        if (!handler || !frame.isValid())
            return;
        const QVideoFrameFormat::PixelFormat f = frame.pixelFormat();
        const bool bgra = f == QVideoFrameFormat::Format_BGRA8888 || f == QVideoFrameFormat::Format_BGRX8888
            || f == QVideoFrameFormat::Format_BGRA8888_Premultiplied;
        if (!isYuv420(f) && !bgra) {
            // Other layouts (YUYV, MJPEG, …) arrive as BGRA, which Qt converts them to.
            const QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32);
            if (image.isNull())
                return;
            CameraImage out;
            out.format = CameraImage::Format::Bgra8888;
            out.width = image.width();
            out.height = image.height();
            out.planes.push_back({bytesOf(image.constBits(), image.sizeInBytes()), int(image.bytesPerLine()), 4});
            handler(out);
            return;
        }
        if (!frame.map(QVideoFrame::ReadOnly))
            return;
        CameraImage out;
        out.width = frame.width();
        out.height = frame.height();
        auto plane = [&](int i, qsizetype skip, std::optional<int> pixel) {
            const qsizetype size = frame.mappedBytes(i) - skip;
            return CameraPlane{bytesOf(frame.bits(i) ? frame.bits(i) + skip : nullptr, size), frame.bytesPerLine(i),
                               pixel};
        };
        if (bgra) {
            out.format = CameraImage::Format::Bgra8888;
            out.planes.push_back(plane(0, 0, 4));
        } else if (f == QVideoFrameFormat::Format_NV12 || f == QVideoFrameFormat::Format_NV21) {
            // One interleaved chroma plane: U and V are the same plane a byte apart, two bytes a pixel.
            out.format = CameraImage::Format::Yuv420;
            const bool uFirst = f == QVideoFrameFormat::Format_NV12;
            out.planes.push_back(plane(0, 0, std::nullopt));
            out.planes.push_back(plane(1, uFirst ? 0 : 1, 2));
            out.planes.push_back(plane(1, uFirst ? 1 : 0, 2));
        } else {
            out.format = CameraImage::Format::Yuv420;
            const bool uFirst = f == QVideoFrameFormat::Format_YUV420P;
            out.planes.push_back(plane(0, 0, std::nullopt));
            out.planes.push_back(plane(uFirst ? 1 : 2, 0, 1));
            out.planes.push_back(plane(uFirst ? 2 : 1, 0, 1));
        }
        handler(out);
        frame.unmap();
    }

    // The newest frame, waiting for the UI thread.
    struct Handoff {
        QMutex mutex;
        QVideoFrame latest;
        bool posted = false;
    };

    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    QMetaObject::Connection m_frames;
    ImageHandler m_handler;
    std::shared_ptr<Handoff> m_handoff = std::make_shared<Handoff>();
};

class QtCameraBackend : public CameraBackend {
public:
    QCoro::Task<std::vector<CameraDescription>> cameras() override
    {
        std::vector<CameraDescription> out;
        for (const QCameraDevice& d : QMediaDevices::videoInputs()) {
            CameraDescription c;
            c.id = QString::fromUtf8(d.id());
            c.name = d.description();
            c.lens = d.position() == QCameraDevice::BackFace ? CameraDescription::Lens::Back
                : d.position() == QCameraDevice::FrontFace   ? CameraDescription::Lens::Front
                                                             : CameraDescription::Lens::External;
            c.sensorOrientation = 0;
            out.push_back(c);
        }
        co_return out;
    }

    QCoro::Task<std::shared_ptr<OpenCamera>> open(CameraDescription camera) override
    {
        QCameraDevice device;
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            if (QString::fromUtf8(d.id()) == camera.id)
                device = d;
        if (device.isNull())
            throw CameraError("the camera is gone");
        auto opened = std::make_shared<QtOpenCamera>(device);
        auto starting = opened->start();
        co_await std::move(starting);
        co_return opened;
    }
};

} // namespace

} // namespace lumavex

// The entry points of the camera module (CameraBackend::platform opens it):
// the version of the interface it was built with, checked first, and its
// backend.
extern "C" __attribute__((visibility("default"))) std::uint32_t lumavex_camera_version()
{
    return lumavex::kCameraModuleVersion;
}

extern "C" __attribute__((visibility("default"))) lumavex::CameraBackend* lumavex_camera_backend()
{
    static lumavex::QtCameraBackend backend;
    return &backend;
}
