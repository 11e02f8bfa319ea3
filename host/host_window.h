#pragma once
// The program's main window. When its native window exists it starts the
// engine with the application, registers the plugins, opens the three named
// channels to the application and adds the tray icon; it shows itself once
// the application has drawn its first frame, unless started with "--tray".
//
// Closing hides the window while the application asked to keep running
// (hideOnClose); otherwise it starts the quit sequence: hide, ask the
// application ("quitting"), and close at its answer or after kQuitFallback,
// whichever comes first. The window owns the two capture workers and the queue
// that carries PCM blocks from the audio thread to the UI thread.

#include "engine/app_channels.h"
#include "engine/engine.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/audio_capture.h"
#include "host/os/tray_icon.h"
#include "host/screen_capture.h"
#include "host/startup.h"
#include "host/window_base.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumavex {

// The tray's tip field holds at most this many UTF-16 units.
inline constexpr int kTrayTipLimit = 127;
// `tip` cut to kTrayTipLimit units, never in the middle of a character.
QString trayTipField(const QString& tip);

class HostWindow : public Win32Window {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "LUMAVEX";
    // Logical pixels: the origin and the outer size.
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1280, 720};

    // After "quitting" the window closes at the latest this long after, whatever
    // the application does.
    static constexpr std::chrono::milliseconds kQuitFallback{1500};
    // What RunQuitToEnd allows beyond kQuitFallback for the window's teardown
    // (the application's shutdown) before it returns all the same.
    static constexpr std::chrono::milliseconds kQuitTeardownAllowance{500};
    // Blocks waiting for the UI thread; beyond this the oldest are dropped.
    static constexpr std::size_t kPcmQueueLimit = 20;

    // The capture workers' sources; the system's own unless a test gives others.
    struct Sources {
        std::unique_ptr<os::ScreenSource> screen = os::createScreenSource();
        std::unique_ptr<os::SoundSource> sound = os::createSoundSource();
    };

    explicit HostWindow(EngineProject project);
    HostWindow(EngineProject project, Sources sources);
    ~HostWindow() override;

    // Runs on the UI thread once the application library is loaded, right
    // before the application starts (the program waits there for what the
    // application's first fonts need).
    void setBeforeAppStart(std::function<void()> step) { m_beforeAppStart = std::move(step); }

    // Creates the window with its title, origin and size.
    bool create() { return CreateAt(QString::fromLatin1(kTitle), kOrigin, kSize); }
    // Why the last creation failed.
    const QString& errorString() const { return m_error; }

    // Adds (again) the tray icon with the current tip.
    void AddTrayIcon();
    // Starts the quit sequence; a second call does nothing.
    void BeginQuit(QWidget* window);
    // Starts the quit sequence (or joins the one under way) and returns once
    // the window is destroyed, the application shut down with it, or after
    // kQuitFallback + kQuitTeardownAllowance: for the end of the session,
    // after which the system ends the process without waiting.
    void RunQuitToEnd();
    // Restores, shows and raises `window` (tray double-click, menu item 1,
    // "show", a second start).
    void ShowAndRaise(QWidget* window);
    // UI thread: sends every queued PCM block to the current sink.
    void DrainPcmQueue();
    // Audio thread: queues one block and wakes the UI thread.
    void PushPcmChunk(QByteArray block);

    engine::Engine* engine() const { return m_viewController.get(); }
    const EngineProject& project() const { return m_project; }
    ScreenCapture& screenCapture() { return m_screenCapture; }
    AudioCapture& audioCapture() { return m_audioCapture; }
    bool trayShown() const { return m_trayShown; }
    bool quitStarted() const { return m_quitStarted; }
    const QString& openLabel() const { return m_openLabel; }
    const QString& quitLabel() const { return m_quitLabel; }
    const QString& trayTip() const { return m_trayTip; }
    bool hidesOnClose() const { return m_hideOnCloseFlags[0] || m_hideOnCloseFlags[1]; }

signals:
    // The window appeared after the application's first frame.
    void appeared();

protected:
    bool ProcessMessage(QEvent* event) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    void HandleScreenCall(const engine::MethodCall& call, const engine::MethodResponder& responder);
    void HandleMicCall(const engine::MethodCall& call, const engine::MethodResponder& responder);
    void OnPcmListen(engine::EventSink sink);
    void OnPcmCancel();
    void HandleTrayCall(const engine::Value& args);
    void postClose();

    EngineProject m_project;
    std::unique_ptr<engine::Engine> m_viewController;
    ScreenCapture m_screenCapture;
    std::unique_ptr<engine::MethodChannel> m_screenChannel;
    AudioCapture m_audioCapture;
    std::unique_ptr<engine::MethodChannel> m_micChannel;
    std::unique_ptr<engine::EventChannel> m_pcmChannel;
    std::optional<engine::EventSink> m_pcmSink;
    std::mutex m_pcmMutex;
    std::deque<QByteArray> m_pcmQueue;
    std::unique_ptr<os::TrayIcon> m_tray;
    bool m_trayShown = false;
    // [1] set by requests from "music", [0] by every other requester.
    std::array<bool, 2> m_hideOnCloseFlags{false, false};
    bool m_quitStarted = false;
    QString m_openLabel = QStringLiteral("Open LUMAVEX");
    QString m_quitLabel = QStringLiteral("Quit");
    QString m_trayTip = QStringLiteral("LUMAVEX");
    QTimer m_quitTimer;
    QString m_error;
    std::function<void()> m_beforeAppStart;
};

} // namespace lumavex
