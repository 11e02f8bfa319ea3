#pragma once
// The application's end of the messenger to the program, where the app's
// platform code finds it to open its channels.

#include "engine/messenger.h"

namespace lumavex {

// The end the program handed over at start. Before that (or in a test that set
// none) a detached end whose calls all come back not-implemented, so that app
// code never meets a missing messenger.
engine::Messenger& hostMessenger();

// Installs the end (the entry point does; tests may install their own hub's
// app end). Null goes back to the detached end. The messenger must outlive its
// use; the app drops its channels before the program closes the messenger.
void setHostMessenger(engine::Messenger* messenger);

} // namespace lumavex
