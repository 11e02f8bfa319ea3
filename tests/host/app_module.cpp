// A stand-in application library for the program's tests.
//
// Loaded in the test process it does nothing but answer a view: the test
// drives the application's end of the messenger itself. Loaded by a real
// LUMAVEX with LUMAVEX_TEST_APP_TRACE set, it reports on stderr what it sees,
// one line each, so that a test can follow the program from outside:
//   "app: argv HEX..."             the arguments, UTF-8 in hex ("-" for "")
//   "app: launchedHidden BOOL"     the answer of "launchedHidden"
//   "window: shown" / "window: hidden" / "window: minimized" / "window: restored"
//   "app: quitting"                the program asked "quitting"
//   "app: shut down"               the program shut the application down
// LUMAVEX_TEST_APP_SCRIPT asks it to do one thing once the window first shows:
//   "hide"      asks to hide on close, then closes the window (it goes to the tray)
//   "minimize"  minimises the window
//   "secret-write:TEXT"  writes TEXT under the secret-store key "refresh",
//               then says "app: secret written" (or "app: secret error CODE")
//   "secret-read"  reads that key, then says "app: secret HEX" (UTF-8 in hex,
//               "-" for nothing stored) or "app: secret error CODE"

#include "engine/app_abi.h"
#include "engine/method_channel.h"

#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <cstdio>
#include <memory>

namespace {

using namespace lumavex::engine;

std::unique_ptr<MethodChannel> screen;
std::unique_ptr<MethodChannel> secrets;
Messenger* messenger = nullptr;

// The program's secret-store plugin.
MethodChannel& secretStore()
{
    if (!secrets)
        secrets = std::make_unique<MethodChannel>(*messenger, QStringLiteral("lumavex/secret_store"));
    return *secrets;
}

void say(const QByteArray& line)
{
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

class WindowWatch : public QObject {
public:
    explicit WindowWatch(QWidget* view) : QObject(view), m_view(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange && m_view->window() != m_view) {
            m_window = m_view->window();
            m_window->installEventFilter(this);
        } else if (watched == m_window) {
            switch (event->type()) {
            case QEvent::Show:
                say("window: shown");
                if (!m_scripted) {
                    m_scripted = true;
                    runScript();
                }
                break;
            case QEvent::Hide: say("window: hidden"); break;
            case QEvent::WindowStateChange: {
                const auto* change = static_cast<QWindowStateChangeEvent*>(event);
                const bool was = change->oldState() & Qt::WindowMinimized;
                const bool is = m_window->windowState() & Qt::WindowMinimized;
                if (is && !was)
                    say("window: minimized");
                else if (was && !is)
                    say("window: restored");
                break;
            }
            default: break;
            }
        }
        return false;
    }

private:
    void runScript()
    {
        const QByteArray script = qgetenv("LUMAVEX_TEST_APP_SCRIPT");
        QWidget* window = m_window;
        if (script == "hide") {
            screen->invokeMethod(QStringLiteral("hideOnClose"), ValueMap{{"on", true}, {"who", "screen"}},
                                 [window](const MethodResult&) {
                                     window->close();
                                     say("app: closed");
                                 });
        } else if (script == "minimize") {
            window->showMinimized();
        } else if (script.startsWith("secret-write:")) {
            secretStore().invokeMethod(QStringLiteral("write"),
                                       ValueMap{{"key", "refresh"}, {"value", QString::fromUtf8(script.mid(13))}},
                                       [](const MethodResult& result) {
                                           say(result.isSuccess() ? QByteArray("app: secret written")
                                                                  : "app: secret error " + result.errorCode().toUtf8());
                                       });
        } else if (script == "secret-read") {
            secretStore().invokeMethod(QStringLiteral("read"), ValueMap{{"key", "refresh"}},
                                       [](const MethodResult& result) {
                                           if (!result.isSuccess())
                                               say("app: secret error " + result.errorCode().toUtf8());
                                           else if (!result.value().isString())
                                               say("app: secret -");
                                           else
                                               say("app: secret " + result.value().asString().toUtf8().toHex());
                                       });
        }
    }

    QWidget* m_view;
    QWidget* m_window = nullptr;
    bool m_scripted = false;
};

QWidget* startApp(const LumavexAppStart* start)
{
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("testRoot"));
    view->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(QStringLiteral("test application"), view));
    if (!qEnvironmentVariableIsSet("LUMAVEX_TEST_APP_TRACE"))
        return view;

    QByteArray argv = "app: argv";
    for (int i = 0; i < start->argc; ++i) {
        const QByteArray arg(start->argv[i]);
        argv += ' ' + (arg.isEmpty() ? QByteArray("-") : arg.toHex());
    }
    say(argv);
    messenger = start->messenger;
    screen = std::make_unique<MethodChannel>(*start->messenger, QStringLiteral("lumavex/screen"));
    screen->setMethodCallHandler([](const MethodCall& call, MethodResponder r) {
        if (call.method == QLatin1String("quitting"))
            say("app: quitting");
        r.success();
    });
    screen->invokeMethod(QStringLiteral("launchedHidden"), {}, [](const MethodResult& result) {
        say(QByteArray("app: launchedHidden ") + (result.value().asBool() ? "true" : "false"));
    });
    new WindowWatch(view);
    return view;
}

void shutdownApp()
{
    if (screen)
        say("app: shut down");
    secrets.reset();
    screen.reset();
}

const LumavexAppEntry entry{LUMAVEX_APP_ABI_VERSION, &startApp, &shutdownApp};

} // namespace

LUMAVEX_APP_EXPORT const LumavexAppEntry* lumavex_app_entry()
{
    return &entry;
}
