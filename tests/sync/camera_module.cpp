// A stand-in camera module, built in several flavours (see
// tst_camera_module.cmake): one that lists one camera, and one for each way a
// module can be refused.

#include "app/sync/camera_backend.h"

#include <cstdint>

namespace {

class OneCamera : public lumavex::CameraBackend {
public:
    QCoro::Task<std::vector<lumavex::CameraDescription>> cameras() override
    {
        lumavex::CameraDescription camera;
        camera.id = QStringLiteral("cam0");
        camera.name = QStringLiteral("Stand-in");
        co_return std::vector<lumavex::CameraDescription>{camera};
    }
    QCoro::Task<std::shared_ptr<lumavex::OpenCamera>> open(lumavex::CameraDescription) override
    {
        throw lumavex::CameraError("the stand-in opens nothing");
        co_return std::shared_ptr<lumavex::OpenCamera>();
    }
};

} // namespace

#ifndef LUMAVEX_TEST_CAMERA_NO_VERSION
extern "C" __attribute__((visibility("default"))) std::uint32_t lumavex_camera_version()
{
#ifdef LUMAVEX_TEST_CAMERA_OTHER_VERSION
    return lumavex::kCameraModuleVersion + 1;
#else
    return lumavex::kCameraModuleVersion;
#endif
}
#endif

extern "C" __attribute__((visibility("default"))) lumavex::CameraBackend* lumavex_camera_backend()
{
#ifdef LUMAVEX_TEST_CAMERA_NO_BACKEND
    return nullptr;
#else
    static OneCamera backend;
    return &backend;
#endif
}
