// The program's entry on Windows: a GUI program, which the system hands the
// command line as UTF-16.

#include "host/host_window.h"
#include "host/os/windows/command_line.h"
#include "host/os/windows/console.h"
#include "host/os/windows/dll_search.h"
#include "host/startup.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <mutex>

#include <windows.h>

namespace {

// The window that a console's Ctrl+C or close asks to quit, while it exists.
std::mutex g_windowMutex;
QPointer<lumavex::HostWindow> g_window;

// The session ends (log off, shut down, restart): the system ends the
// process as soon as WM_ENDSESSION returns, so the quit sequence runs to its
// end inside it. Qt's own handling would only end the event loop, without
// the application's quit.
class SessionEnd final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG" || !message)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        // wParam FALSE: the end was called off.
        if (msg->message != WM_ENDSESSION || !msg->wParam)
            return false;
        // Each top-level window hears it; the first runs the quit, the
        // others find the window gone.
        if (lumavex::HostWindow* host = window.data())
            host->RunQuitToEnd();
        *result = 0;
        return true;
    }
    QPointer<lumavex::HostWindow> window;
};

void watchWindow(lumavex::HostWindow* window)
{
    static SessionEnd sessionEnd;
    sessionEnd.window = window;
    if (window)
        QCoreApplication::instance()->installNativeEventFilter(&sessionEnd);
    else
        QCoreApplication::instance()->removeNativeEventFilter(&sessionEnd);
    std::lock_guard lock(g_windowMutex);
    g_window = window;
}

// On the console handler's thread: the quit sequence runs on the UI thread.
bool startQuitFromConsole()
{
    std::lock_guard lock(g_windowMutex);
    lumavex::HostWindow* window = g_window.data();
    if (!window)
        return false;
    QMetaObject::invokeMethod(
        window, [window] { window->BeginQuit(window->WindowHandle()); }, Qt::QueuedConnection);
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Before anything loads a library by name.
    lumavex::os::win::restrictDllSearch();
    // Diagnostics go to the console the program was started from, or to
    // where its standard error was sent; Qt then writes them there rather
    // than to the debugger's output.
    if (lumavex::os::win::attachOrOpenConsole())
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
    // That console's Ctrl+C or close runs the quit sequence (before the
    // window exists, the system's default ends the process).
    lumavex::os::win::handleConsoleEnd(&startQuitFromConsole);
    QStringList arguments;
    for (const std::string& argument : lumavex::os::win::commandLineArgs())
        arguments << QString::fromStdString(argument);
    static char programName[] = "LUMAVEX";
    const int code = lumavex::runProgram(arguments, programName, &watchWindow);
    lumavex::os::win::consoleQuitFinished();
    return code;
}
