// The cameras where the program has no camera interface (Windows): listing
// them fails, so nothing can be opened.

#include "app/sync/camera_backend.h"

namespace lumavex {

namespace {

class NoCameras final : public CameraBackend {
public:
    QCoro::Task<std::vector<CameraDescription>> cameras() override
    {
        throw CameraError("this system offers no camera interface to the program");
        co_return {};
    }

    QCoro::Task<std::shared_ptr<OpenCamera>> open(CameraDescription) override
    {
        throw CameraError("this system offers no camera interface to the program");
        co_return std::shared_ptr<OpenCamera>();
    }
};

} // namespace

CameraBackend& CameraBackend::platform()
{
    static NoCameras backend;
    return backend;
}

} // namespace lumavex
