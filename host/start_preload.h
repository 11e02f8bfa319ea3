#pragma once
// What the first frame waits for and needs no Qt object: the application
// library, with the Qt libraries it links that the host does not, and the
// system's font configuration. A thread of its own loads them while the main
// thread sets Qt up, so that the two overlap.

#include <QString>

#include <thread>

namespace lumavex {

class StartPreload {
public:
    // Starts the thread. An empty `appLibrary` loads no library; a library
    // that does not load is left to the engine, which reports why.
    explicit StartPreload(const QString& appLibrary);
    // Waits for the thread.
    ~StartPreload();
    StartPreload(const StartPreload&) = delete;
    StartPreload& operator=(const StartPreload&) = delete;

    // Returns once the thread is done.
    void wait();

private:
    std::thread m_thread;
};

} // namespace lumavex
