#include "host/host_window.h"

#include "host/app_icon.h"
#include "host/plugin_registrant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>

namespace lumavex {

namespace {

// Posted by the audio thread for every queued PCM block.
const QEvent::Type kPcmReadyEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

QString trayTipField(const QString& tip)
{
    if (tip.size() <= kTrayTipLimit)
        return tip;
    qsizetype keep = kTrayTipLimit;
    // The cut would leave half of a surrogate pair behind.
    if (tip.at(keep - 1).isHighSurrogate())
        --keep;
    return tip.left(keep);
}

HostWindow::HostWindow(EngineProject project) : HostWindow(std::move(project), Sources{}) {}

HostWindow::HostWindow(EngineProject project, Sources sources)
    : project_(std::move(project)),
      screenCapture_(std::move(sources.screen)),
      audioCapture_(std::move(sources.sound))
{
    setWindowIcon(appIcon());
    quitTimer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the application gets its full time.
    quitTimer_.setTimerType(Qt::PreciseTimer);
    connect(&quitTimer_, &QTimer::timeout, this, &HostWindow::postClose);

    os::TrayIcon::Callbacks callbacks;
    callbacks.onShowAndRaise = [this] { ShowAndRaise(WindowHandle()); };
    callbacks.onOpen = [this] { ShowAndRaise(WindowHandle()); };
    callbacks.onQuit = [this] { BeginQuit(WindowHandle()); };
    callbacks.onTrayHostCreated = [this] {
        trayShown_ = false;
        AddTrayIcon();
    };
    tray_ = os::TrayIcon::create(this, std::move(callbacks));
    tray_->setMenuLabels(openLabel_, quitLabel_);
}

HostWindow::~HostWindow()
{
    // Here, not in the base: only now does our own OnDestroying still run.
    Teardown();
}

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    viewController_ = std::make_unique<engine::Engine>(project_.appLibrary);
    if (!viewController_->start(project_.arguments) || !viewController_->rootView()) {
        error_ = viewController_->errorString();
        viewController_.reset();
        return false;
    }
    error_.clear();
    QWidget* view = viewController_->rootView();
    view->resize(ClientRect().size());

    registerPlugins(viewController_->registrar());

    engine::Messenger& messenger = viewController_->messenger();
    screenChannel_ = std::make_unique<engine::MethodChannel>(messenger, QLatin1String(kScreenChannel));
    screenChannel_->setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodResponder r) { HandleScreenCall(call, r); });
    micChannel_ = std::make_unique<engine::MethodChannel>(messenger, QLatin1String(kMicChannel));
    micChannel_->setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodResponder r) { HandleMicCall(call, r); });
    pcmChannel_ = std::make_unique<engine::EventChannel>(messenger, QLatin1String(kPcmChannel));
    pcmChannel_->setStreamHandler([this](const engine::Value&, engine::EventSink sink) { OnPcmListen(sink); },
                                  [this](const engine::Value&) { OnPcmCancel(); });

    EmbedContent(view);
    AddTrayIcon();

    connect(viewController_.get(), &engine::Engine::firstFrame, this, [this] {
        if (project_.launchedHidden)
            return;
        ShowNormal();
        emit appeared();
    });
    viewController_->requestFrame();
    return true;
}

void HostWindow::OnDestroying()
{
    tray_->remove();
    trayShown_ = false;
    quitTimer_.stop();
    screenCapture_.Stop();
    audioCapture_.Stop();
    pcmSink_.reset();
    pcmChannel_.reset();
    micChannel_.reset();
    screenChannel_.reset();
    // Shuts the application and the engine down.
    viewController_.reset();
}

bool HostWindow::ProcessMessage(QEvent* event)
{
    if (event->type() == QEvent::Close && !quitStarted_) {
        event->ignore();
        if (hidesOnClose())
            hide(); // the program goes on running in the tray
        else
            BeginQuit(WindowHandle());
        return true;
    }
    if (event->type() == kPcmReadyEvent) {
        DrainPcmQueue();
        return true;
    }
    return Win32Window::ProcessMessage(event);
}

void HostWindow::AddTrayIcon()
{
    if (!WindowHandle())
        return;
    // A stale icon goes first; only an icon that the tray took counts as shown.
    tray_->remove();
    trayShown_ = tray_->add(windowIcon(), trayTipField(trayTip_));
}

void HostWindow::BeginQuit(QWidget* window)
{
    if (quitStarted_)
        return;
    quitStarted_ = true;
    if (window)
        window->hide();
    quitTimer_.start(kQuitFallback);
    if (!screenChannel_) {
        postClose();
        return;
    }
    // Any answer closes: a value, an error or not-implemented alike.
    screenChannel_->invokeMethod(QStringLiteral("quitting"), engine::Value(),
                                 [guard = QPointer<HostWindow>(this)](const engine::MethodResult&) {
                                     if (guard)
                                         guard->postClose();
                                 });
}

void HostWindow::postClose()
{
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void HostWindow::ShowAndRaise(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void HostWindow::PushPcmChunk(QByteArray block)
{
    {
        std::lock_guard lock(pcmMutex_);
        while (pcmQueue_.size() >= kPcmQueueLimit)
            pcmQueue_.pop_front();
        pcmQueue_.push_back(std::move(block));
    }
    // One wake-up per block; the UI thread drains all that is queued on each.
    QCoreApplication::postEvent(this, new QEvent(kPcmReadyEvent));
}

void HostWindow::DrainPcmQueue()
{
    for (;;) {
        QByteArray block;
        {
            std::lock_guard lock(pcmMutex_);
            if (pcmQueue_.empty())
                return;
            block = std::move(pcmQueue_.front());
            pcmQueue_.pop_front();
        }
        // Sent outside the lock; without a listener the block is dropped.
        if (pcmSink_)
            pcmSink_->success(engine::Value(std::move(block)));
    }
}

} // namespace lumavex
