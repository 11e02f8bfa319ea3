#pragma once
// The screen sync engine: one for the whole run, created at its first use and
// never destroyed, so a sync goes on after its page closes and while the
// window sits in the tray. About 30 times a second it asks the program for
// the newest captured picture (or takes one pushed from inside the app),
// averages one colour per LED zone along the picture's edges, smooths the
// colours over time and sends them to the controller as realtime datagrams.
//
// It is also the application's end of the program's screen channel
// "lumavex/screen" (engine/app_channels.h): at start it hands the program the tray menu's texts, asks
// whether the program was started hidden (and then starts the sync chosen to
// start with the system), and answers the program's "quitting" once the quit
// hooks and its own stop have run.
//
// Split by concern: screen_sync.cpp (channel, start-up, quitting),
// screen_sync_run.cpp (start and stop), screen_sync_tick.cpp (frames,
// smoothing, sending), screen_sync_settings.cpp (settings, screens,
// autostart).

#include "app/shared/clock.h"
#include "app/sync/realtime_sender.h"
#include "app/sync/screen_sync_monitor.h"
#include "app/sync/screen_sync_zones.h"
#include "engine/app_channels.h"
#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QString>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavex {

class SettingsStore;

// Work that must run when the program quits (a screen restoring a controller's
// own state). Components add a hook while they need it and remove it by the id
// that `add` answered.
class QuitHooks {
public:
    using Hook = std::function<QCoro::Task<>()>;
    using Id = std::uint64_t;

    Id add(Hook hook);
    void remove(Id id);
    // The hooks in the order they were added.
    std::vector<Hook> copy() const;
    bool isEmpty() const { return m_hooks.empty(); }

private:
    std::vector<std::pair<Id, Hook>> m_hooks;
    Id m_next = 1;
};

// Lets one operation through at a time; the others wait their turn in the
// order they came.
class SerialGate {
public:
    struct Entry {
        SerialGate& gate;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter) { gate.m_waiters.push_back(waiter); }
        void await_resume() {}
    };
    Entry enter() { return Entry{*this}; }
    // Hands the turn to the next waiter (resumed from the event loop).
    void leave();
    bool busy() const { return m_busy; }

private:
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

class ScreenSyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kFps = 30;
    // LEDs of one controller, and on one picture edge.
    static constexpr int kMaxPixels = 1500;
    // The size of a picture handed to pushFrame.
    static constexpr int kPushedWidth = 64;
    static constexpr int kPushedHeight = 36;
    static constexpr qsizetype kPushedBytes = qsizetype(kPushedWidth) * kPushedHeight * 3;
    static constexpr double kDefaultSmoothMs = 80;
    static constexpr double kDefaultSaturation = 1.8;

    // The engine's intervals (tests may shorten them; times run on `clock`).
    struct Timing {
        std::chrono::milliseconds tick{33};
        // Resending a still picture's colours keeps the controller in realtime mode.
        std::chrono::milliseconds resendAfter{500};
        // A failing send is shown only when nothing went out for this long.
        std::chrono::milliseconds sendErrorAfter{2000};
        std::chrono::milliseconds errorPollEvery{1000};
        // Without a frame for this long the capture error is asked again.
        std::chrono::milliseconds frameGap{1500};
        int hiddenTries = 30;
        std::chrono::milliseconds hiddenRetry{10000};
        std::chrono::milliseconds liveOffTimeout{3000};
        // How long the answer to "quitting" waits; the program gives up on its own a little later.
        std::chrono::milliseconds quitWait{1200};
    };

    struct Frame {
        int w = 0;
        int h = 0;
        QByteArray rgb;
    };

    // The engine of the run, over the messenger the program handed over.
    static ScreenSyncEngine& instance();

    // An engine over `messenger`, `settings` and `clock` (tests); null means
    // the program's messenger as it is at first use, the app's settings store
    // and the system clock.
    explicit ScreenSyncEngine(engine::Messenger* messenger = nullptr, SettingsStore* settings = nullptr,
                              Clock* clock = nullptr, QObject* parent = nullptr);
    ~ScreenSyncEngine() override;

    // Run once at start and not awaited: installs the handler of the
    // program's calls, sends the tray texts in the system's language, asks
    // "launchedHidden" and, when so, starts the sync chosen to start with the
    // system. A failing or unanswered call ends it quietly.
    QCoro::Task<> initWindows();

    // The controller's LED count from "/json/info", 0..1500; 0 on any failure.
    static QCoro::Task<int> pixelsOf(QString host);
    // Reads the settings of `host` and takes its LED count; a running sync goes on.
    QCoro::Task<> load(QString host, int count);
    // Writes the settings of the loaded host.
    QCoro::Task<> save();
    // True when sync now runs. One start or stop runs at a time; the others wait.
    QCoro::Task<bool> start(bool external = false);
    QCoro::Task<> stop();
    // Takes a changed `layout` into the running sync.
    void relayout();
    // Follows another screen; a running capture switches over.
    QCoro::Task<> setScreen(QString id);
    QCoro::Task<> loadScreens();
    std::optional<Monitor> currentScreen() const;
    // The autostart entry is set and chosen for `host`.
    QCoro::Task<bool> autostartFor(QString host);
    // Switches the autostart entry; true when the program did.
    QCoro::Task<bool> setAutostart(QString host, QString title, bool on);
    // A 64 × 36 RGB picture while running in external mode; anything else is ignored.
    void pushFrame(const QByteArray& rgb);

    // LEDs placed on the picture's edges.
    int placed() const;

    // The operating system's preferred locale, which the tray texts follow (a
    // seam for tests).
    std::function<QLocale()> systemLocale = [] { return QLocale::system(); };
    Timing timing;

    // What "launchedHidden" answered; false until then or when it failed.
    bool launchedHidden() const { return m_launchedHidden; }
    // The messenger of the program's channels.
    engine::Messenger& messenger() const;
    // The clock the engine's times come from.
    Clock& clock() const { return *m_clock; }

    // Run when the program quits, in order, together.
    static QuitHooks quitHooks;

    // The state the screens show.
    std::optional<QString> host;
    int pixels = 0;
    ScreenLayout layout;
    double smoothMs = kDefaultSmoothMs;
    double saturation = kDefaultSaturation;
    QString screen;
    std::vector<Monitor> screens;
    bool running = false;
    bool external = false;
    std::optional<QString> error;
    std::optional<QString> sendError;
    std::optional<QByteArray> lastColors;
    std::unique_ptr<ClockTimer> timer;
    std::unique_ptr<RealtimeSender> sender;
    std::int64_t seq = 0;
    std::optional<std::vector<double>> smoothState;
    // None: never (a long time ago).
    std::optional<std::chrono::milliseconds> lastSendAt;
    bool lastSendFailed = false;
    bool frameInFlight = false;
    std::optional<std::chrono::milliseconds> lastFrameAt;
    std::optional<std::chrono::milliseconds> lastErrorPollAt;
    std::vector<ZoneRect> zones;
    std::optional<Frame> pendingFrame;

signals:
    // After every change the screens show.
    void changed();

private:
    engine::MethodChannel& channel();
    SettingsStore& settings() const;
    void installHandler();
    QCoro::Task<> hiddenStart();
    // Runs the quit hooks and stop together and answers null once all have
    // ended, or after quitWait, whichever comes first; failures are swallowed.
    void _quitting(engine::MethodResponder responder);
    QCoro::Task<> sleep(std::chrono::milliseconds duration);

    QCoro::Task<bool> startNow(bool external);
    QCoro::Task<> stopNow();
    QCoro::Task<> postLiveOff(QString host);

    void onTimer();
    QCoro::Task<> _tick();
    void tickExternal();
    QCoro::Task<> tickCapture();
    void withoutFrame(std::chrono::milliseconds now);
    void takeColors(const QByteArray& colors, std::chrono::milliseconds now);
    QByteArray _smoothed(const QByteArray& colors);
    void _send(const QByteArray& colors, std::chrono::milliseconds now);

    engine::Messenger* m_messenger;
    SettingsStore* m_settings;
    Clock* m_clock;
    std::unique_ptr<engine::MethodChannel> m_channel;
    bool m_launchedHidden = false;
    std::shared_ptr<SerialGate> m_gate = std::make_shared<SerialGate>();
    // Counts starts, so that an answer to an earlier run is known as such.
    std::uint64_t m_run = 0;
    // The zone colours of the newest picture, which the smoothing eases
    // toward even while the picture stands still; settled once reached.
    std::optional<QByteArray> m_target;
    bool m_settled = true;
};

} // namespace lumavex
