// The application library's one entry point: the program resolves it, checks
// the ABI version and starts the application through it.

#include "engine/app_abi.h"

#include "app/home/led_app.h"
#include "app/platform/host_messenger.h"

#include <QStringList>

namespace {

QWidget* startApp(const LumavexAppStart* start)
{
    if (!start || start->abiVersion != LUMAVEX_APP_ABI_VERSION || !start->messenger)
        return nullptr;
    lumavex::setHostMessenger(start->messenger);
    QStringList arguments;
    for (int i = 0; i < start->argc; ++i)
        arguments << QString::fromUtf8(start->argv[i]);
    return lumavex::appMain(arguments);
}

void shutdownApp()
{
    lumavex::setHostMessenger(nullptr);
}

const LumavexAppEntry entry{LUMAVEX_APP_ABI_VERSION, &startApp, &shutdownApp};

} // namespace

LUMAVEX_APP_EXPORT const LumavexAppEntry* lumavex_app_entry()
{
    return &entry;
}
