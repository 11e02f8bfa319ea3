#include "engine/engine.h"

#include <QEvent>
#include <QImage>

namespace lumavex::engine {

Engine::Engine(QString appLibraryPath, QObject* parent) : QObject(parent), m_library(std::move(appLibraryPath)) {}

Engine::~Engine()
{
    // The application's objects may hold channels on the app end: they go
    // first, then whatever the application keeps beside its view, and only then
    // the hub (a member, destroyed after this body).
    delete m_rootView.data();
    m_library.shutdown();
}

bool Engine::load()
{
    if (m_library.load())
        return true;
    m_error = m_library.errorString();
    return false;
}

bool Engine::start(const QStringList& arguments)
{
    if (m_rootView)
        return true;
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return false;
    }
    QWidget* view = m_library.start(m_hub.appEnd(), arguments);
    if (!view) {
        m_error = m_library.errorString();
        return false;
    }
    m_rootView = view;
    m_registrar.emplace(m_hub.hostEnd(), view);
    view->installEventFilter(this);
    m_error.clear();
    return true;
}

PluginRegistrar& Engine::registrar()
{
    Q_ASSERT_X(m_registrar, "Engine::registrar", "the application has not started");
    if (!m_registrar)
        m_registrar.emplace(m_hub.hostEnd(), nullptr);
    return *m_registrar;
}

void Engine::requestFrame()
{
    if (!m_rootView)
        return;
    if (m_rootView->isVisible()) {
        m_rootView->update();
        return;
    }
    // A widget that is not on screen gets no paint event of its own; rendering
    // it sends one, after its layouts have settled. The window paints the
    // whole view itself once it is shown, so one pixel is enough here: a
    // picture of the whole view would be thrown away.
    QImage frame(1, 1, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    m_rootView->render(&frame, QPoint(), QRegion(0, 0, 1, 1));
}

bool Engine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_rootView && event->type() == QEvent::Paint && !m_firstFrameDrawn) {
        m_firstFrameDrawn = true;
        m_rootView->removeEventFilter(this);
        // Tell after the paint has run, not before it.
        QMetaObject::invokeMethod(this, &Engine::firstFrame, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lumavex::engine
