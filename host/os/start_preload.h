#pragma once
// What the first frame needs of the system and a thread of its own can get
// ready while the main thread makes the window.

#include <QString>

#include <memory>

namespace lumavex::os {

// Work under way; destroying it waits for the work.
class StartPreload {
public:
    virtual ~StartPreload() = default;
    // Returns once the system's font configuration has been read. The UI
    // thread calls it before its first use of a font: the font
    // configuration is not made to be set up by two threads at once.
    virtual void waitForFonts() {}
};

// Starts, once the QApplication exists, reading the system's font
// configuration and loading the application library at `appLibrary` (with
// the libraries it links), which the engine then finds loaded. A library
// that does not load is left to the engine, which reports why. Null where
// there is nothing to get ready ahead.
std::unique_ptr<StartPreload> startPreload(const QString& appLibrary);

} // namespace lumavex::os
