#pragma once
// The screen sync engine: one for the whole run, created at its first use and
// never destroyed. It is also the application's end of the program's screen
// channel "lumavex/screen": at start it hands the program the tray menu's
// texts, asks whether the program was started hidden, and answers the
// program's "quitting" once the quit hooks have run.
//
// So far it holds only what the start-up needs; the sync itself (capture,
// zones, smoothing, sending) joins it later.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QLocale>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lumavex {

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

class ScreenSyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "lumavex/screen";
    // How long the answer to "quitting" waits for the quit hooks; the program
    // gives up on its own a little later.
    static constexpr std::chrono::milliseconds kQuitWait{1200};

    // The engine of the run, over the messenger the program handed over.
    static ScreenSyncEngine& instance();

    // An engine over `messenger` (tests); null means the program's messenger
    // as it is when initWindows runs.
    explicit ScreenSyncEngine(engine::Messenger* messenger = nullptr, QObject* parent = nullptr);
    ~ScreenSyncEngine() override;

    // Run once at start and not awaited: installs the handler of the
    // program's calls, sends the tray texts in the system's language and asks
    // "launchedHidden". A failing or unanswered call ends it quietly.
    QCoro::Task<> initWindows();

    // The operating system's preferred locale, which the tray texts follow (a
    // seam for tests).
    std::function<QLocale()> systemLocale = [] { return QLocale::system(); };
    // The limit of the answer to "quitting" (tests shorten it).
    std::chrono::milliseconds quitWait = kQuitWait;

    // What "launchedHidden" answered; false until then or when it failed.
    bool launchedHidden() const { return m_launchedHidden; }

    // Run when the program quits, in order, together.
    static QuitHooks quitHooks;

private:
    engine::MethodChannel& channel();
    void installHandler();
    // Runs the quit hooks and answers null once all have ended, or after
    // quitWait, whichever comes first; failures inside are swallowed.
    void _quitting(engine::MethodResponder responder);

    engine::Messenger* m_messenger;
    std::unique_ptr<engine::MethodChannel> m_channel;
    bool m_launchedHidden = false;
};

} // namespace lumavex
