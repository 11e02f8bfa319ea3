#include "host/start_preload.h"

#include "host/os/font_preload.h"

#include <QLibrary>

namespace lumavex {

StartPreload::StartPreload(const QString& appLibrary)
{
    m_thread = std::thread([appLibrary] {
        // The fonts first: the main thread loads the window system's plugin
        // meanwhile, which a library being loaded here would hold up.
        os::preloadFontConfiguration();
        if (appLibrary.isEmpty())
            return;
        // The engine's own load then finds the library loaded. Loaded
        // libraries stay loaded, whatever this object does.
        QLibrary library(appLibrary);
        library.load();
    });
}

StartPreload::~StartPreload()
{
    wait();
}

void StartPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace lumavex
