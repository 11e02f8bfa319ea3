#include "host/plugin_registrant.h"

#include "plugins/dnssd/dnssd_plugin.h"
#include "plugins/secret_store/secret_store_plugin.h"

namespace lumavex {

void registerPlugins(engine::PluginRegistrar& registrar)
{
    // The plugins register here, in order: secret store, DNS-SD.
    registerSecretStorePlugin(registrar);
    registerDnssdPlugin(registrar);
}

} // namespace lumavex
