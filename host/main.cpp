// The program LUMAVEX: one instance per user, a window that hosts the
// application library, an icon in the tray.

#include "host/host_logging.h"
#include "host/host_window.h"
#include "host/os/program_names.h"
#include "host/os/single_instance.h"
#include "host/os/start_preload.h"
#include "host/startup.h"

#include <QApplication>

namespace lumavex {

int runProgram(const QStringList& arguments, char* programName, const std::function<void(HostWindow*)>& watchWindow)
{
    // Held until the process ends. A second instance wakes the first one's
    // window and leaves without starting anything else.
    const QString instanceName = QLatin1String(kSingleInstanceName);
    const std::unique_ptr<os::InstanceMutex> instance = os::InstanceMutex::create(instanceName);
    if (instance->alreadyExisted()) {
        os::postWakeToFirstInstance(instanceName);
        return 0;
    }

    // The application support folder is named after these.
    const os::ProgramNames names = os::programNames();
    QApplication::setApplicationName(names.product);
    QApplication::setOrganizationName(names.company);
    // Qt sees no argument of the command line: none of them is a switch of
    // Qt's.
    static int qtArgc = 1;
    static char* qtArgv[] = {programName, nullptr};
    QApplication app(qtArgc, qtArgv);
    // The window decides when the program ends (closing may only hide it).
    app.setQuitOnLastWindowClosed(false);

    const EngineProject project =
        EngineProject::fromDataFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/data"), arguments);
    // The application library and the system's fonts get ready meanwhile.
    const std::unique_ptr<os::StartPreload> preload = os::startPreload(project.appLibrary);
    auto window = std::make_unique<HostWindow>(project);
    // The application's first use of a font comes right after its start.
    if (preload)
        window->setBeforeAppStart([p = preload.get()] { p->waitForFonts(); });
    if (!window->create()) {
        qCCritical(lcHost, "%s", qUtf8Printable(window->errorString()));
        return 1;
    }
    window->SetCloseQuits(true);
    if (watchWindow)
        watchWindow(window.get());

    // Now that the window exists, a second start can find it.
    const std::unique_ptr<os::WakeReceiver> wake =
        os::WakeReceiver::listen(instanceName, [w = window.get()] { w->ShowAndRaise(w->WindowHandle()); });

    app.exec();
    if (watchWindow)
        watchWindow(nullptr);
    window.reset();
    return 0;
}

} // namespace lumavex

#ifndef Q_OS_WIN
// On Windows the entry is wWinMain (os/windows/main_windows.cpp).
int main(int argc, char** argv)
{
    // Taken before Qt sees the command line: the application gets every
    // argument as given, and none of them is a switch of Qt's.
    return lumavex::runProgram(lumavex::CommandLineArgs(argc, argv), argv[0]);
}
#endif
