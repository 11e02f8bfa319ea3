#pragma once
// A private Xvfb for capture tests, started and stopped by PID, with the
// raw drawing the tests need: a fullscreen window painted in blocks.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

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
    bool start(int width, int height, int number = -1, const QString& extra = QString())
    {
        stop();
        m_taken = false;
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString file = m_dir.filePath(QStringLiteral("display"));
        QFile::remove(file);
        const QString screen = QStringLiteral("%1x%2x%3").arg(width).arg(height).arg(m_depth);
        // With a fixed number, readiness is a successful connection.
        const QString script = number < 0
            ? QStringLiteral("exec Xvfb -displayfd 3 -screen 0 %1 -nolisten tcp -noreset %2 3>'%3'")
                  .arg(screen, extra, file)
            : QStringLiteral("exec Xvfb :%1 -screen 0 %2 -nolisten tcp -noreset %3").arg(number).arg(screen, extra);
        const bool up = m_service.start(
            QStringLiteral("Xvfb"), QStringLiteral("sh"), {QStringLiteral("-c"), script},
            [&] {
                if (number < 0) {
                    QFile f(file);
                    if (!f.open(QIODevice::ReadOnly))
                        return false;
                    const QByteArray text = f.readAll().trimmed();
                    if (text.isEmpty())
                        return false;
                    m_number = text.toInt();
                    return true;
                }
                if (!canConnect(number))
                    return false;
                // Someone else's server would answer as well: ours must still run.
                QThread::msleep(100);
                if (!m_service.running()) {
                    m_taken = true;
                    return false;
                }
                m_number = number;
                return true;
            },
            m_why);
        if (!up && m_taken)
            m_why = QStringLiteral("display :%1 is taken").arg(number);
        return up;
    }

    void stop() { m_service.stop(); }
    // The screen's depth for the next start (24 unless set).
    void setDepth(int depth) { m_depth = depth; }

    int number() const { return m_number; }
    QString display() const { return QStringLiteral(":%1").arg(m_number); }
    QString why() const { return m_why; }

    // A display number away from the low ones that -displayfd hands out,
    // unused at the moment.
    static int freeHighNumber()
    {
        for (int n = 600 + int(QCoreApplication::applicationPid() % 300); n < 1200; ++n)
            if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) && !canConnect(n))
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
    QTemporaryDir m_dir;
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
