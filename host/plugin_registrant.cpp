#include "host/plugin_registrant.h"

namespace lumavex {

void registerPlugins(engine::PluginRegistrar& registrar)
{
    // The plugins register here, in order: file dialogs, secret store, DNS-SD.
    Q_UNUSED(registrar);
}

} // namespace lumavex
