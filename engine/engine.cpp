#include "engine/engine.h"

#include <QEvent>
#include <QImage>

namespace lumavex::engine {

Engine::Engine(QString appLibraryPath, QObject* parent) : QObject(parent), library_(std::move(appLibraryPath)) {}

Engine::~Engine()
{
    // The application's objects may hold channels on the app end: they go
    // first, then whatever the application keeps beside its view, and only then
    // the hub (a member, destroyed after this body).
    delete rootView_.data();
    library_.shutdown();
}

bool Engine::start(const QStringList& arguments)
{
    if (rootView_)
        return true;
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    QWidget* view = library_.start(hub_.appEnd(), arguments);
    if (!view) {
        error_ = library_.errorString();
        return false;
    }
    rootView_ = view;
    registrar_.emplace(hub_.hostEnd(), view);
    view->installEventFilter(this);
    error_.clear();
    return true;
}

PluginRegistrar& Engine::registrar()
{
    Q_ASSERT_X(registrar_, "Engine::registrar", "the application has not started");
    if (!registrar_)
        registrar_.emplace(hub_.hostEnd(), nullptr);
    return *registrar_;
}

void Engine::requestFrame()
{
    if (!rootView_)
        return;
    if (rootView_->isVisible()) {
        rootView_->update();
        return;
    }
    // A widget that is not on screen gets no paint event of its own; rendering
    // it sends one, and the picture is what the window shows once it appears.
    const qreal dpr = rootView_->devicePixelRatioF();
    QImage frame(rootView_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    if (frame.isNull())
        return;
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    rootView_->render(&frame);
}

bool Engine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == rootView_ && event->type() == QEvent::Paint && !firstFrameDrawn_) {
        firstFrameDrawn_ = true;
        rootView_->removeEventFilter(this);
        // Tell after the paint has run, not before it.
        QMetaObject::invokeMethod(this, &Engine::firstFrame, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumavex::engine
