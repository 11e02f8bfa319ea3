// DXGI desktop duplication behind the portable duplication loop.

#include "host/os/display_duplication.h"
#include "host/os/windows/screen_source_backends.h"
#include "host/os/windows/screen_source_dxgi.h"
#include "host/screen_session.h"

namespace lumavex::os {

namespace {

// Connects the DXGI duplication to the portable loop. DxgiSession converts strings, results and
// views and leaves the work to its DxgiDuplication; DxgiScreenSource lists the displays and runs
// the loop on a session. The names it lists are the same device names that open() compares with
// its id.
class DxgiSession final : public DisplayDuplication {
public:
    QString open(const QString& id) override { return QString::fromStdString(m_session.open(id.toStdString())); }
    void close() override { m_session.close(); }
    bool isOpen() const override { return m_session.isOpen(); }
    int rotation() const override { return m_session.rotation(); }

    Next acquire(std::chrono::milliseconds timeout, int& width, int& height) override
    {
        switch (m_session.acquire(timeout, width, height)) {
        case win::DxgiDuplication::Next::TimedOut: return Next::TimedOut;
        case win::DxgiDuplication::Next::Unchanged: return Next::Unchanged;
        case win::DxgiDuplication::Next::Changed: return Next::Changed;
        // Leaves the switch for the return below, so a value outside the enumeration would count
        // as Lost too.
        case win::DxgiDuplication::Next::Lost: break;
        }
        return Next::Lost;
    }

    bool ensureTextures(int width, int height, int level) override
    {
        return m_session.ensureTextures(width, height, level);
    }

    bool readReduced(BgraView& view) override
    {
        // The view then points into mapped texture memory, so its pixels must be used before the
        // session is called again.
        return m_session.readReduced(view.data, view.width, view.height, view.stride);
    }

private:
    win::DxgiDuplication m_session;
};

class DxgiScreenSource final : public ScreenSource {
public:
    void runDisplay(const QString& id, CaptureSink& sink) override
    {
        // The session lives for one run: when the loop returns, its destructor closes the
        // duplication.
        DxgiSession session;
        runDuplicationLoop(session, id, sink);
    }

    QList<DisplayEntry> listMonitors() override
    {
        QList<DisplayEntry> displays;
        for (const win::DxgiOutput& output : win::listOutputs())
            displays << DisplayEntry{QString::fromStdString(output.name), output.width, output.height, output.primary};
        return displays;
    }
};

} // namespace

std::unique_ptr<ScreenSource> createDxgiScreenSource()
{
    // Always offered: a machine without graphics reports "no_graphics" from
    // each session start, as the application expects.
    return std::make_unique<DxgiScreenSource>();
}

} // namespace lumavex::os
