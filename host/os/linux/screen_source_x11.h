#pragma once
// The X11 screen source's pieces, shared by its files: the monitors of a
// connection through RandR and the duplication session through MIT-SHM and
// DAMAGE. Only the X11 backend's files include this header.

#include "host/os/display_duplication.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace lumavex::os::x11 {

struct Monitor {
    QString name; // the monitor's RandR name, which serves as its id
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false; // as RandR marks it
};

// The active monitors of `root` in RandR's order; none when RandR 1.5 is
// missing or the server lists no monitor.
QList<Monitor> monitors(xcb_connection_t* connection, xcb_window_t root);

// The monitor named `id`, else the one RandR marks primary, else the first;
// none when the list is empty.
std::optional<Monitor> chooseMonitor(const QList<Monitor>& list, const QString& id);

// A connection to the display named by DISPLAY and its default screen's
// root, freed with the object. Null connection when none could be made.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    const xcb_screen_t* screen() const { return m_screen; }

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
};

// Why X11 capture cannot show the screen of a session with this
// environment, as the code a failed opening reports; "" when it can. In a
// Wayland session (XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set) the
// X server is the compatibility layer, which holds only the X11 windows:
// the lights would show black, so it is "no_duplication". Without DISPLAY
// there is no X server to ask: "no_graphics".
QString sessionBlocker(const QProcessEnvironment& env);

std::unique_ptr<DisplayDuplication> createDuplication();

} // namespace lumavex::os::x11
