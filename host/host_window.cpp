#include "host/host_window.h"

#include "host/plugin_registrant.h"

#include <QVBoxLayout>

namespace lumavex {

HostWindow::HostWindow(QStringList arguments, QString appLibraryPath, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)), appLibraryPath_(std::move(appLibraryPath))
{
    setWindowTitle(QString::fromLatin1(kTitle));
    // Created hidden; shown once the application has drawn (onFirstFrame).
    resize(kSize);
    move(kOrigin);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow()
{
    engine_.reset();
}

bool HostWindow::start()
{
    if (engine_ && engine_->rootView())
        return true;
    engine_ = std::make_unique<engine::Engine>(appLibraryPath_);
    if (!engine_->start(arguments_)) {
        error_ = engine_->errorString();
        engine_.reset();
        return false;
    }
    registerPlugins(engine_->registrar());

    QWidget* view = engine_->rootView();
    layout()->addWidget(view);
    // Lay the view out now: it draws its first frame before the window exists
    // on screen, and should do so at its real size.
    layout()->activate();
    view->setFocus();

    connect(engine_.get(), &engine::Engine::firstFrame, this, &HostWindow::onFirstFrame);
    engine_->requestFrame();
    return true;
}

void HostWindow::onFirstFrame()
{
    show();
    emit appeared();
}

} // namespace lumavex
