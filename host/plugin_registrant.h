#pragma once
// Registers the plugin libraries the program carries with the engine.

#include "engine/plugin_registrar.h"

namespace lumavex {

void registerPlugins(engine::PluginRegistrar& registrar);

} // namespace lumavex
