#pragma once
// The one C entry point of the application library (data/app.so).
//
// The program resolves `lumavex_app_entry`, which hands back a description of
// the library: its ABI version, which the program checks before it calls
// anything else, and the functions to start and to shut down the application.
//
// Across this line travel only the pointers below and, through the Messenger,
// virtual calls with Qt and standard-library value types. Both sides are built
// from one tree with one compiler and share the process's Qt libraries; the
// version below changes whenever anything here or in engine/messenger.h does.

#include <cstdint>

class QWidget;
namespace lumavex::engine {
class Messenger;
}

#define LUMAVEX_APP_ABI_VERSION 1u
#define LUMAVEX_APP_ENTRY_SYMBOL "lumavex_app_entry"

#ifdef _WIN32
#define LUMAVEX_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define LUMAVEX_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// What the program hands to the application when it starts it.
struct LumavexAppStart {
    std::uint32_t abiVersion; // LUMAVEX_APP_ABI_VERSION of the program
    lumavex::engine::Messenger* messenger; // the app end; lives until shutdown returns
    int argc; // command-line arguments without the program name
    const char* const* argv; // each UTF-8; valid only during `start`
};

// What the application library describes itself with.
struct LumavexAppEntry {
    std::uint32_t abiVersion; // LUMAVEX_APP_ABI_VERSION of the library
    // Runs on the UI thread; answers the application's root view (a top-level
    // widget that the program puts into its window and then owns), or null when
    // the application cannot start (an exception out of it counts as null).
    QWidget* (*start)(const LumavexAppStart* start);
    // Runs on the UI thread after the root view is gone and before the
    // messenger goes: the application drops everything that still uses it.
    // May be null.
    void (*shutdown)();
};

using LumavexAppEntryFunction = const LumavexAppEntry* (*)();

// Defined by the application library:
//   LUMAVEX_APP_EXPORT const LumavexAppEntry* lumavex_app_entry();
