// The title bar's look on Linux. Under X11 the window carries the
// _GTK_THEME_VARIANT hint, which window managers that draw GTK-style frames
// follow; the desktop's wish comes from its colour-scheme setting.

#include "host/os/title_bar.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace lumavex::os {

namespace {

// The setting is read while the window is being made: a desktop that does not
// answer quickly counts as saying nothing.
constexpr int kReadTimeoutMs = 1000;

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

} // namespace

std::optional<bool> desktopPrefersDark()
{
    // Only a window system that takes the hint needs the setting.
    if (!x11Connection())
        return std::nullopt;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(
        gsettings,
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
    if (!process.waitForFinished(kReadTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray value = process.readAllStandardOutput().trimmed();
    if (value == "'prefer-dark'")
        return true;
    if (value == "'prefer-light'" || value == "'default'")
        return false;
    return std::nullopt;
}

void setDarkTitleBar(QWidget* window, bool dark)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !window)
        return;
    const xcb_atom_t variant = atom(c, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char* value = dark ? "dark" : "light";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8, 8,
                        static_cast<uint32_t>(std::strlen(value)), value);
    xcb_flush(c);
}

} // namespace lumavex::os
