#include "app/sync/camera_backend.h"

#include <QCoreApplication>
#include <QLibrary>

#include <memory>
#include <mutex>
#include <vector>

namespace lumavex {

namespace {

// Where the camera module is missing or cannot be loaded: there are no
// cameras to list, and the pane says so.
class NoCameras : public CameraBackend {
public:
    explicit NoCameras(QString why) : m_why(std::move(why)) {}

    QCoro::Task<std::vector<CameraDescription>> cameras() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // reaches whoever awaits it, not the plain call.
        throw CameraError(m_why.toStdString());
        co_return {};
    }

    QCoro::Task<std::shared_ptr<OpenCamera>> open(CameraDescription) override
    {
        throw CameraError(m_why.toStdString());
        co_return std::shared_ptr<OpenCamera>();
    }

private:
    QString m_why;
};

} // namespace

CameraBackend& CameraBackend::fromModule(const QString& path)
{
    using Entry = CameraBackend* (*)();
    using Version = std::uint32_t (*)();
    // Each module tried stays loaded, and the backend made for it with it.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<QLibrary>> modules;
    // Held by pointer, so references already handed out stay valid when the vector grows.
    static std::vector<std::unique_ptr<NoCameras>> refusals;
    const std::lock_guard lock(mutex);
    auto refuse = [&](const QString& why) -> CameraBackend& {
        refusals.push_back(std::make_unique<NoCameras>(why));
        return *refusals.back();
    };
    auto& module = *modules.emplace_back(std::make_unique<QLibrary>(path));
    if (!module.load())
        return refuse(QStringLiteral("the camera module cannot be loaded: %1").arg(module.errorString()));
    const auto entry = reinterpret_cast<Entry>(module.resolve("lumavex_camera_backend"));
    const auto version = reinterpret_cast<Version>(module.resolve("lumavex_camera_version"));
    if (!entry || !version)
        return refuse(QStringLiteral("the camera module has no entry point"));
    // Checked before the entry is called, since a backend built for another interface could not be
    // called through this one.
    if (const std::uint32_t built = version(); built != kCameraModuleVersion)
        return refuse(QStringLiteral("the camera module has version %1; this program needs version %2")
                          .arg(built)
                          .arg(kCameraModuleVersion));
    CameraBackend* backend = entry();
    if (!backend)
        return refuse(QStringLiteral("the camera module answers no cameras"));
    return *backend;
}

namespace {

CameraBackend& loadModule()
{
#ifdef Q_OS_WIN
    // The Windows program has no camera interface.
    static NoCameras none(QStringLiteral("no camera interface on this system"));
    return none;
#else
    return CameraBackend::fromModule(QCoreApplication::applicationDirPath() + QStringLiteral("/data/camera.so"));
#endif
}

} // namespace

CameraBackend& CameraBackend::platform()
{
    // Initialised at the first call only; a refusal is kept too, so later calls do not retry the
    // load.
    static CameraBackend& backend = loadModule();
    return backend;
}

} // namespace lumavex
