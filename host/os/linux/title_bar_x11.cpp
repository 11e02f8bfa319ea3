// The title bar's look on Linux. Under X11 the window carries the
// _GTK_THEME_VARIANT hint, which window managers that draw GTK-style frames
// follow; the desktop's wish comes from its colour-scheme setting.

#include "host/os/title_bar.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace lumavex::os {

namespace {

// A desktop that does not answer within this time counts as saying nothing.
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

// Starts gsettings for the colour-scheme key; false when there is nothing to
// ask (no X11, which alone takes the hint, or no gsettings).
bool start(QProcess& process)
{
    if (!x11Connection())
        return false;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return false;
    process.start(
        gsettings,
        {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme")});
    return true;
}

// What a finished gsettings said.
std::optional<bool> answerOf(QProcess& process)
{
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const QByteArray value = process.readAllStandardOutput().trimmed();
    if (value == "'prefer-dark'")
        return true;
    if (value == "'prefer-light'" || value == "'default'")
        return false;
    return std::nullopt;
}

} // namespace

void readDesktopPrefersDark(QObject* context, std::function<void(std::optional<bool>)> done)
{
    if (!context || !done)
        return;
    // Owned by the context: gone with it, answer and all.
    auto* process = new QProcess(context);
    auto* timeout = new QTimer(process);
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, done = std::move(done)](std::optional<bool> answer) {
        if (*answered)
            return;
        *answered = true;
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
        process->deleteLater();
        done(answer);
    };
    QObject::connect(process, &QProcess::finished, process, [process, finish] { finish(answerOf(*process)); });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt);
    });
    timeout->setSingleShot(true);
    QObject::connect(timeout, &QTimer::timeout, process, [finish] { finish(std::nullopt); });
    if (!start(*process)) {
        // Not started (no X11, no gsettings): the answer is known now.
        QTimer::singleShot(0, process, [finish] { finish(std::nullopt); });
        return;
    }
    timeout->start(kReadTimeoutMs);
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
