// The console the program is attached to: Ctrl+C, Ctrl+Break and closing it
// start the quit sequence rather than end the process at once; a close holds
// the process until the sequence is through, for a bounded time.

#include "host/os/windows/console.h"

#include "tests/windows/win_check.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace lumavex::os::win;

namespace {

std::atomic<int> g_quits{0};
std::atomic<bool> g_window{false};

bool startQuit()
{
    if (!g_window)
        return false;
    ++g_quits;
    return true;
}

using Clock = std::chrono::steady_clock;

long long millisecondsOf(unsigned long event)
{
    const Clock::time_point start = Clock::now();
    WCHECK(onConsoleEvent(event));
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void eventsStartTheQuit()
{
    constexpr long long kHold = 300;
    handleConsoleEnd(&startQuit, kHold);

    // Before the window exists nothing is there to quit: the system's
    // default applies.
    g_window = false;
    for (const unsigned long event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT})
        WCHECK(!onConsoleEvent(event));
    WCHECK_EQ(g_quits.load(), 0, "no quit without a window");

    g_window = true;
    struct Case {
        unsigned long event;
        const char* name;
        bool holds;
    };
    for (const Case c : {Case{CTRL_C_EVENT, "Ctrl+C", false}, Case{CTRL_BREAK_EVENT, "Ctrl+Break", false},
                         Case{CTRL_CLOSE_EVENT, "close", true}}) {
        const int before = g_quits;
        const long long took = millisecondsOf(c.event);
        WCHECK_EQ(g_quits.load(), before + 1, std::string(c.name) + " starts the quit");
        // A close that nobody ends waits out its hold, and no longer.
        if (c.holds)
            WCHECK(took >= kHold - 20 && took < kHold + 2000);
        else
            WCHECK(took < 200);
    }

    // The quit sequence's end lets a held close go at once.
    std::thread finisher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        consoleQuitFinished();
    });
    handleConsoleEnd(&startQuit, 10000);
    WCHECK(millisecondsOf(CTRL_CLOSE_EVENT) < 5000);
    finisher.join();
    WCHECK(!onConsoleEvent(0xFFFF)); // an event it does not know
}

// Through the system: an event sent to this process's console reaches the
// handler instead of ending the process.
void theSystemCallsTheHandler()
{
    const int before = g_quits;
    // Run with its output sent to a file, the test has no console: it makes
    // one, as a program started from a console window has.
    if (!GetConsoleWindow())
        AllocConsole();
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
        wincheck::note("no console here: an event through the system was not exercised");
        return;
    }
    for (int i = 0; i < 100 && g_quits == before; ++i)
        Sleep(10);
    WCHECK_EQ(g_quits.load(), before + 1, "Ctrl+Break through the system");
}

} // namespace

int wmain()
{
    eventsStartTheQuit();
    theSystemCallsTheHandler();
    return wincheck::finish("test_console");
}
