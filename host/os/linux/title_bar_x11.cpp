// The title bar's look on Linux. Under X11 the window carries the
// _GTK_THEME_VARIANT hint, which window managers that draw GTK-style frames
// follow; the desktop's wish comes from its colour-scheme setting.
//
// Reading that setting takes a helper program (gsettings), and a program
// starting up beside the window's first frame slows that frame down. A window
// that has not been on the screen yet is therefore asked for once its first
// frame is there (or a second after it was made, should it stay hidden); the
// answer corrects the look whenever it comes, and is kept in the cache
// folder, and the next start gives the title bar that look from the moment
// the window is made.

#include "host/os/title_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace lumavex::os {

namespace {

// A helper that has not answered by then is ended, and the desktop counts as
// saying nothing. Nothing waits for the answer meanwhile: the window keeps
// the look it has until the answer comes, however late (a desktop that
// starts its settings service on demand may take seconds).
constexpr int kReadTimeoutMs = 30'000;
// A window that is not shown is asked for this long after it was made.
constexpr int kHiddenAskMs = 1000;
// The kept answer: "dark" or "light".
constexpr qint64 kKeptLimit = 16;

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

// The helper that reads the desktop's settings; none without X11, which
// alone takes the hint.
QString settingsProgram()
{
    return x11Connection() ? QStandardPaths::findExecutable(QStringLiteral("gsettings")) : QString();
}

// Starts `gsettings` for the colour-scheme key; false when there is nothing
// to ask.
bool start(QProcess& process, const QString& gsettings)
{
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

QString keptAnswerPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/title-bar");
}

// Keeps the desktop's answer for the next start; a desktop that said nothing
// leaves nothing kept. Only a change is written.
void keepAnswer(std::optional<bool> answer)
{
    const QString path = keptAnswerPath();
    if (path.isEmpty() || answer == lastDesktopPrefersDark())
        return;
    if (!answer) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(*answer ? "dark\n" : "light\n");
    file.commit();
}

// Runs `ask` once the top-level window of `context` has drawn its first frame
// (at once when it has been on the screen already), or kHiddenAskMs after
// this call while it stays hidden; never once `context` is gone.
class AskWhenShown final : public QObject {
public:
    AskWhenShown(QObject* context, QWindow* window, std::function<void()> ask)
        : QObject(context),
          m_window(window),
          m_ask(std::move(ask))
    {
        window->installEventFilter(this);
        QTimer::singleShot(kHiddenAskMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The frame is painted while the expose is handled: ask right after.
        if (event->type() == QEvent::Expose && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_window)
            m_window->removeEventFilter(this);
        deleteLater();
        m_ask();
    }

    QPointer<QWindow> m_window;
    std::function<void()> m_ask;
    bool m_queued = false;
    bool m_done = false;
};

// Asks `gsettings` now; `done` gets the answer.
void askNow(QObject* context, const QString& gsettings, std::function<void(std::optional<bool>)> done)
{
    // Owned by the context: gone with it, answer and all.
    auto* process = new QProcess(context);
    auto* timeout = new QTimer(process);
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, done = std::move(done)](std::optional<bool> answer, bool keep) {
        if (*answered)
            return;
        *answered = true;
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
        process->deleteLater();
        if (keep)
            keepAnswer(answer);
        done(answer);
    };
    QObject::connect(process, &QProcess::finished, process, [process, finish] { finish(answerOf(*process), true); });
    QObject::connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(std::nullopt, true);
    });
    timeout->setSingleShot(true);
    // A slow desktop may still know: what is kept stays.
    QObject::connect(timeout, &QTimer::timeout, process, [finish] { finish(std::nullopt, false); });
    if (!start(*process, gsettings)) {
        // Not started (no X11, no gsettings): the answer is known now.
        QTimer::singleShot(0, process, [finish] { finish(std::nullopt, true); });
        return;
    }
    timeout->start(kReadTimeoutMs);
}

} // namespace

void readDesktopPrefersDark(QObject* context, std::function<void(std::optional<bool>)> done)
{
    if (!context || !done)
        return;
    // Found now: the helper of the environment the question was put in.
    const QString gsettings = settingsProgram();
    auto* widget = qobject_cast<QWidget*>(context);
    QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
    if (!window || window->isExposed()) {
        askNow(context, gsettings, std::move(done));
        return;
    }
    QPointer<QObject> guard(context);
    new AskWhenShown(context, window, [guard, gsettings, done = std::move(done)]() mutable {
        if (guard)
            askNow(guard, gsettings, std::move(done));
    });
}

std::optional<bool> lastDesktopPrefersDark()
{
    const QString path = keptAnswerPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray kept = file.read(kKeptLimit).trimmed();
    if (kept == "dark")
        return true;
    if (kept == "light")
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
