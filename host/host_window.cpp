/*
 * Ties the engine with the application, the tray icon and the two capture workers to one window.
 * OnCreated starts the application and opens its channels; OnDestroying stops the workers before
 * it drops the channels and then the engine. Quit requests from a close, the tray or the session's
 * end meet in BeginQuit, whose m_quitStarted decides whether ProcessMessage lets a close through.
 * PCM blocks cross from the audio thread through a locked queue and a posted event, and are sent
 * on the UI thread.
 */
#include "host/host_window.h"

#include "host/app_icon.h"
#include "host/first_frame.h"
#include "host/host_logging.h"
#include "host/os/backing_store.h"
#include "host/plugin_registrant.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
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
    // For a tip of 130 units, index 126 is the last one kept; if it is a high surrogate, the
    // result has 126 units instead of 127.
    qsizetype keep = kTrayTipLimit;
    // The cut would leave half of a surrogate pair behind.
    if (tip.at(keep - 1).isHighSurrogate())
        --keep;
    return tip.left(keep);
}

HostWindow::HostWindow(EngineProject project) : HostWindow(std::move(project), Sources{}) {}

HostWindow::HostWindow(EngineProject project, Sources sources)
    : m_project(std::move(project)),
      m_screenCapture(std::move(sources.screen)),
      m_audioCapture(std::move(sources.sound))
{
    setWindowIcon(appIcon());
    m_quitTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the application gets its full time.
    m_quitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quitTimer, &QTimer::timeout, this, &HostWindow::postClose);

    // The handle is fetched when a callback runs, not captured, so ShowAndRaise and BeginQuit get
    // null if no window exists then.
    os::TrayIcon::Callbacks callbacks;
    callbacks.onShowAndRaise = [this] { ShowAndRaise(WindowHandle()); };
    callbacks.onOpen = [this] { ShowAndRaise(WindowHandle()); };
    callbacks.onQuit = [this] { BeginQuit(WindowHandle()); };
    callbacks.onTrayHostCreated = [this] {
        qCDebug(lcTray, "a tray host appeared; adding the icon");
        // Cleared here because AddTrayIcon returns without touching the flag when there is no
        // window.
        m_trayShown = false;
        AddTrayIcon();
    };
    m_tray = os::TrayIcon::create(this, std::move(callbacks));
    m_tray->setMenuLabels(m_openLabel, m_quitLabel);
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
    // A window that starts hidden in the tray may never be painted.
    if (!m_project.launchedHidden)
        os::prepareBackingStore(this);
    m_viewController = std::make_unique<engine::Engine>(m_project.appLibrary);
    const bool loaded = m_viewController->load();
    if (loaded && m_beforeAppStart)
        m_beforeAppStart();
    // The order counts: start runs only after a successful load, and the root view is asked for
    // only after a successful start.
    if (!loaded || !m_viewController->start(m_project.arguments) || !m_viewController->rootView()) {
        // Taken before the reset, which destroys the engine.
        m_error = m_viewController->errorString();
        m_viewController.reset();
        return false;
    }
    m_error.clear();
    QWidget* view = m_viewController->rootView();
    view->resize(ClientRect().size());

    registerPlugins(m_viewController->registrar());

    engine::Messenger& messenger = m_viewController->messenger();
    m_screenChannel = std::make_unique<engine::MethodChannel>(messenger, QLatin1String(channels::screen::kChannel));
    m_screenChannel->setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodResponder r) { HandleScreenCall(call, r); });
    m_micChannel = std::make_unique<engine::MethodChannel>(messenger, QLatin1String(channels::mic::kChannel));
    m_micChannel->setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodResponder r) { HandleMicCall(call, r); });
    m_pcmChannel = std::make_unique<engine::EventChannel>(messenger, QLatin1String(channels::mic::kPcmChannel));
    m_pcmChannel->setStreamHandler([this](const engine::Value&, engine::EventSink sink) { OnPcmListen(sink); },
                                   [this](const engine::Value&) { OnPcmCancel(); });

    EmbedContent(view);
    AddTrayIcon();

    // Connected before requestFrame, so a frame drawn at once still reaches the handler.
    connect(m_viewController.get(), &engine::Engine::firstFrame, this, [this] {
        if (m_project.launchedHidden)
            return;
        noteFirstFrame(this);
        ShowNormal();
        emit appeared();
    });
    m_viewController->requestFrame();
    return true;
}

void HostWindow::OnDestroying()
{
    m_tray->remove();
    m_trayShown = false;
    m_quitTimer.stop();
    m_screenCapture.Stop();
    // Returns once the audio thread has ended, so it queues no more blocks; a drain after the
    // sink's reset drops what is left.
    m_audioCapture.Stop();
    m_pcmSink.reset();
    // The channels were built on the engine's messenger, so they go before the engine.
    m_pcmChannel.reset();
    m_micChannel.reset();
    m_screenChannel.reset();
    // Shuts the application and the engine down.
    m_viewController.reset();
}

bool HostWindow::ProcessMessage(QEvent* event)
{
    // Before a quit the close is turned into hiding or into BeginQuit; afterwards it falls through
    // to the base class, which is how the close from postClose gets past.
    if (event->type() == QEvent::Close && !m_quitStarted) {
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
    m_tray->remove();
    m_trayShown = m_tray->add(windowIcon(), trayTipField(m_trayTip));
    if (m_trayShown)
        qCDebug(lcTray, "the icon is in the tray");
    else
        qCDebug(lcTray, "no tray took the icon; it is added when a tray host appears");
}

void HostWindow::BeginQuit(QWidget* window)
{
    if (m_quitStarted)
        return;
    m_quitStarted = true;
    if (window)
        window->hide();
    // Runs before the application is asked, so the window closes even if no answer ever comes.
    m_quitTimer.start(kQuitFallback);
    // Without a channel there is nobody to ask, so the close is posted at once.
    if (!m_screenChannel) {
        postClose();
        return;
    }
    // Any answer closes: a value, an error or not-implemented alike.
    m_screenChannel->invokeMethod(QLatin1String(channels::screen::kQuitting), engine::Value(),
                                  [guard = QPointer<HostWindow>(this)](const engine::MethodResult&) {
                                      // The guard turns null with the window's destruction, so a
                                      // late answer does nothing.
                                      if (guard)
                                          guard->postClose();
                                  });
}

void HostWindow::RunQuitToEnd()
{
    if (!WindowHandle())
        return;
    QEventLoop loop;
    connect(this, &Win32Window::windowDestroyed, &loop, &QEventLoop::quit);
    // At most 1500 + 500 = 2000 ms. The loop is the timer's context, so a timer still pending ends
    // with it.
    QTimer::singleShot(kQuitFallback + kQuitTeardownAllowance, &loop, &QEventLoop::quit);
    BeginQuit(WindowHandle());
    // A quit sent before exec would have no effect, so the loop is entered only while the window
    // still exists.
    if (WindowHandle())
        loop.exec();
}

void HostWindow::postClose()
{
    // Queued, so the window is not torn down from inside the timer signal or the channel's answer
    // that led here; OnDestroying resets that very channel.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void HostWindow::ShowAndRaise(QWidget* window)
{
    if (!window)
        return;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void HostWindow::PushPcmChunk(QByteArray block)
{
    {
        std::lock_guard lock(m_pcmMutex);
        // Room is made before adding: with 20 blocks waiting the oldest goes and the new one
        // becomes the 20th.
        while (m_pcmQueue.size() >= kPcmQueueLimit)
            m_pcmQueue.pop_front();
        m_pcmQueue.push_back(std::move(block));
    }
    // One wake-up per block; the UI thread drains all that is queued on each.
    QCoreApplication::postEvent(this, new QEvent(kPcmReadyEvent));
}

void HostWindow::DrainPcmQueue()
{
    // Locks once per block, so the audio thread never waits for a send. If three blocks are queued
    // before the first event runs, that drain sends all three and the other two events find the
    // queue empty.
    for (;;) {
        QByteArray block;
        {
            std::lock_guard lock(m_pcmMutex);
            if (m_pcmQueue.empty())
                return;
            block = std::move(m_pcmQueue.front());
            m_pcmQueue.pop_front();
        }
        // Sent outside the lock; without a listener the block is dropped.
        if (m_pcmSink)
            m_pcmSink->success(engine::Value(std::move(block)));
    }
}

} // namespace lumavex
