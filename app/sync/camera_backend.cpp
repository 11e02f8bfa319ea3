#include "app/sync/camera_backend.h"

#include <QCoreApplication>
#include <QLibrary>

namespace lumavex {

namespace {

// Where the camera module is missing or cannot be loaded: there are no
// cameras to list, and the pane says so.
class NoCameras : public CameraBackend {
public:
    explicit NoCameras(QString why) : m_why(std::move(why)) {}

    QCoro::Task<std::vector<CameraDescription>> cameras() override
    {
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

CameraBackend& loadModule()
{
#ifdef Q_OS_WIN
    // The Windows program has no camera interface.
    static NoCameras none(QStringLiteral("no camera interface on this system"));
    return none;
#else
    using Entry = CameraBackend* (*)();
    static QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/data/camera.so"));
    if (module.load()) {
        if (auto entry = reinterpret_cast<Entry>(module.resolve("lumavex_camera_backend")))
            return *entry();
    }
    static NoCameras none(QStringLiteral("the camera module cannot be loaded: %1").arg(module.errorString()));
    return none;
#endif
}

} // namespace

CameraBackend& CameraBackend::platform()
{
    static CameraBackend& backend = loadModule();
    return backend;
}

} // namespace lumavex
