#pragma once
// A private Xvfb for capture tests, started and stopped by PID, with the
// raw drawing the tests need: a fullscreen window painted in blocks.

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include "tests/support/service_process.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace lumavex::test {

class XvfbServer {
public:
    ~XvfbServer() { stop(); }

    // Starts Xvfb on a free display (`number` < 0) or on `:number`, with
    // `extra` arguments (such as "-extension DAMAGE"); false with `why` set
    // when it cannot.
    //
    // A free display is looked for from a number of this process's own:
    // Xvfb claims its number with a lock file and ends at once when another
    // server holds it. (With -displayfd it takes no lock, and servers in
    // network namespaces of their own would all be :0, sharing the socket
    // file and the compiled keymap's file.)
    bool start(int width, int height, int number = -1, const QString& extra = QString())
    {
        if (number >= 0)
            return startOn(width, height, number, extra);
        // The next number after the one this process last had.
        static int next = 100 + int(QCoreApplication::applicationPid() % 500);
        const int first = next;
        for (int n = first; n < first + 20; ++n) {
            if (startOn(width, height, n, extra)) {
                next = n + 1;
                return true;
            }
            if (!m_taken)
                return false;
        }
        m_why = QStringLiteral("displays :%1 to :%2 are taken").arg(first).arg(first + 19);
        return false;
    }

    void stop() { m_service.stop(); }
    // The screen's depth for the next start (24 unless set).
    void setDepth(int depth) { m_depth = depth; }

    int number() const { return m_number; }
    QString display() const { return QStringLiteral(":%1").arg(m_number); }
    QString why() const { return m_why; }

    // A display number above the ones that start() and run_under_xvfb.sh
    // look for a free display from, unused at the moment.
    static int freeHighNumber()
    {
        for (int n = 700 + int(QCoreApplication::applicationPid() % 400); n < 1200; ++n)
            if (!QFile::exists(lockFile(n)) && !canConnect(n))
                return n;
        return -1;
    }

    static bool canConnect(int number)
    {
        xcb_connection_t* c = xcb_connect(QStringLiteral(":%1").arg(number).toLatin1().constData(), nullptr);
        const bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return ok;
    }

private:
    bool startOn(int width, int height, int number, const QString& extra)
    {
        stop();
        m_taken = false;
        const QString screen = QStringLiteral("%1x%2x%3").arg(width).arg(height).arg(m_depth);
        const QString script =
            QStringLiteral("exec Xvfb :%1 -screen 0 %2 -nolisten tcp -noreset %3").arg(number).arg(screen, extra);
        const bool up = m_service.start(
            QStringLiteral("Xvfb"), QStringLiteral("sh"), {QStringLiteral("-c"), script},
            [&] {
                // Someone else's server would answer as well: ours must hold
                // the number's lock.
                if (!holdsLock(number) || !canConnect(number))
                    return false;
                m_number = number;
                return true;
            },
            m_why);
        // Ours ended while another server holds the number.
        if (!up && !m_service.running() && (QFile::exists(lockFile(number)) || canConnect(number))) {
            m_taken = true;
            m_why = QStringLiteral("display :%1 is taken").arg(number);
        }
        return up;
    }

    static QString lockFile(int number) { return QStringLiteral("/tmp/.X%1-lock").arg(number); }

    // The lock file holds the server's process ID.
    bool holdsLock(int number)
    {
        QFile f(lockFile(number));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        bool ok = false;
        const qint64 pid = f.read(32).trimmed().toLongLong(&ok);
        return ok && pid == m_service.pid();
    }

    ServiceProcess m_service;
    int m_number = -1;
    bool m_taken = false;
    int m_depth = 24;
    QString m_why;
};

// A client that covers the screen with an override-redirect window and
// paints rectangles of 0xRRGGBB colours on it.
class X11Painter {
public:
    explicit X11Painter(const QString& display)
    {
        m_connection = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, m_screen->width_in_pixels,
                          m_screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        sync();
    }
    ~X11Painter()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool ok() const { return m_screen != nullptr; }
    int width() const { return m_screen->width_in_pixels; }
    int height() const { return m_screen->height_in_pixels; }

    void fill(int x, int y, int w, int h, std::uint32_t rgb)
    {
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t r{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &r);
    }

    void movePointer(int x, int y)
    {
        xcb_warp_pointer(m_connection, XCB_NONE, m_screen->root, 0, 0, 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y));
    }

    // Returns once the server has done everything sent so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
};

} // namespace lumavex::test
