// Two things the first frame waits for take a while on Linux and need no
// work of the main thread: fontconfig reads its configuration and its caches
// of the installed fonts at its first use, and the application library takes
// its relocations and those of the Qt libraries it links that the host does
// not. A thread of their own does both while the main thread makes the
// window, which spends much of that time waiting for the X server and the
// session bus. Started before the QApplication, the thread would slow its
// set-up down as much as it gains. The UI thread waits for the font
// configuration before it uses a font itself (waitForFonts): with a cold
// font cache, two threads setting it up at once would each read every font.

#include "host/os/start_preload.h"

#include <QFile>

#include <dlfcn.h>
#include <latch>
#include <thread>

namespace lumavex::os {

namespace {

class PreloadThread final : public StartPreload {
public:
    explicit PreloadThread(QByteArray appLibrary) : m_thread([this, library = std::move(appLibrary)] { run(library); })
    {
    }
    ~PreloadThread() override { m_thread.join(); }

    void waitForFonts() override { m_fontsRead.wait(); }

private:
    void run(const QByteArray& appLibrary)
    {
        // FcBool FcInit(void): once done, done. The library is Qt's own (Qt
        // Gui links it), hence already loaded: its function is looked up
        // rather than linked.
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
            init();
        m_fontsRead.count_down();
        // The flags Qt opens a library with; the engine's own load then gets
        // the same handle. The library stays loaded, as the engine keeps it.
        if (!appLibrary.isEmpty())
            ::dlopen(appLibrary.constData(), RTLD_LAZY | RTLD_LOCAL);
    }

    // Made before the thread, which counts it down.
    std::latch m_fontsRead{1};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<StartPreload> startPreload(const QString& appLibrary)
{
    return std::make_unique<PreloadThread>(QFile::encodeName(appLibrary));
}

} // namespace lumavex::os
