#pragma once
// The secret-store plugin: string values by key, protected by the platform
// (the desktop Secret Service on Linux, see secret_store_backend.h).
//
// Channel "lumavex/secret_store", method calls from the application; every
// argument is a map:
//
//   "read"   {"key": string}                  -> the stored string, or null
//   "write"  {"key": string, "value": string} -> null
//   "delete" {"key": string}                  -> null (also when nothing was stored)
//
// Failures are error replies: "bad_arguments" when the argument is not such a
// map, "secret_store_failed" when the Secret Service refused or did not answer
// (the message says what failed, never a value). Any other method is answered
// not-implemented. Calls are carried out one at a time, in the order they
// arrive, on a worker thread of the plugin, so a write followed by a read
// reads what was written.
//
// The application's end is app/platform/secret_store_channel.h. The keys the
// application uses are "refresh" and "email".

#include "engine/plugin_registrar.h"

namespace lumavex {

inline constexpr const char* kSecretStoreChannel = "lumavex/secret_store";

// Opens the channel on the registrar's messenger. The plugin lives as long as
// its handler: it goes when the messenger goes (or drops the handler).
void registerSecretStorePlugin(engine::PluginRegistrar& registrar);

} // namespace lumavex
