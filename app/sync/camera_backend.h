#pragma once
// The cameras of the machine as the camera sync pane uses them: list them,
// open one (a low resolution, no sound, YUV 4:2:0 frames), stream its frames
// to a callback, lock or free its exposure and focus, stop the stream and let
// the camera go. CameraBackend::platform() is Qt Multimedia's
// (camera_backend_qt.cpp, a module of its own: the program does not load Qt
// Multimedia until the camera pane asks for the cameras); tests play their own.

#include <qcoro/qcorotask.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace lumavex {

// Listing, opening or driving a camera failed.
class CameraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CameraDescription {
    enum class Lens { Front, Back, External };
    QString id;
    QString name;
    Lens lens = Lens::External;
    // How far the sensor is turned, clockwise in degrees (any integer).
    int sensorOrientation = 0;
};

// One plane of a frame; the bytes stay valid only during the frame's callback.
struct CameraPlane {
    std::span<const std::uint8_t> bytes;
    int bytesPerRow = 0;
    // None when the camera does not say.
    std::optional<int> bytesPerPixel;
};

// One frame as the camera delivers it.
struct CameraImage {
    enum class Format { Yuv420, Bgra8888, Other };
    Format format = Format::Other;
    int width = 0;
    int height = 0;
    std::vector<CameraPlane> planes;
};

// An open camera. Frames arrive on the UI thread, one call at a time.
class OpenCamera {
public:
    using ImageHandler = std::function<void(const CameraImage&)>;

    virtual ~OpenCamera() = default;
    virtual QCoro::Task<> startImageStream(ImageHandler onImage) = 0;
    virtual QCoro::Task<> setExposureLocked(bool locked) = 0;
    virtual QCoro::Task<> setFocusLocked(bool locked) = 0;
    virtual QCoro::Task<> stopImageStream() = 0;
    // Lets the camera go; no frame arrives after it.
    virtual QCoro::Task<> release() = 0;
};

// The camera module's entry, `lumavex_camera_backend`, answers its backend;
// `lumavex_camera_version` answers the version of this interface it was
// built with, which changes whenever CameraBackend or OpenCamera does.
inline constexpr std::uint32_t kCameraModuleVersion = 1;

class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    // Throws CameraError when the cameras cannot be listed.
    virtual QCoro::Task<std::vector<CameraDescription>> cameras() = 0;
    // Opens `camera` at a low resolution, without sound, asking for YUV 4:2:0
    // frames, and ends once it is initialised; throws CameraError on failure.
    virtual QCoro::Task<std::shared_ptr<OpenCamera>> open(CameraDescription camera) = 0;

    // The machine's cameras through Qt Multimedia, in the camera module
    // (data/camera.so) opened at the first call; where there is none, listing
    // the cameras fails.
    static CameraBackend& platform();
    // The backend of the camera module at `path`: one that cannot be loaded,
    // lacks either entry, answers no backend or was built for another
    // version gives a backend whose listing fails with the reason. The
    // module stays loaded.
    static CameraBackend& fromModule(const QString& path);
};

} // namespace lumavex
