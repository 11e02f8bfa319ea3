#pragma once
// Test gear for the music page: the program's end of the three channels it
// uses (permission, keepScreenOn, hideOnClose and the PCM stream), a
// scripted controller, and a navigator that shows the page.

#include "app/sync/music_page.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "engine/app_channels.h"
#include "engine/event_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/requests.h"

#include <QTest>
#include <QTimer>

#include <memory>

namespace lumavex::test {

// The program's side: answers the page's calls and records them.
struct MusicHost {
    engine::MessengerHub hub;
    engine::MethodChannel mic{hub.hostEnd(), QString::fromLatin1(channels::mic::kChannel)};
    engine::MethodChannel screen{hub.hostEnd(), QString::fromLatin1(channels::screen::kChannel)};
    engine::EventChannel pcm{hub.hostEnd(), QString::fromLatin1(channels::mic::kPcmChannel)};
    engine::EventSink sink;
    int listens = 0;
    int cancels = 0;
    int permissions = 0;
    engine::Value permissionAnswer = true;
    int permissionDelayMs = 0;
    QList<engine::Value> keepScreenOn;
    QList<engine::Value> hideOnClose;

    MusicHost()
    {
        mic.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResponder r) {
            if (call.method == QLatin1String(channels::mic::kPermission)) {
                ++permissions;
                const engine::Value answer = permissionAnswer;
                if (permissionDelayMs > 0)
                    QTimer::singleShot(permissionDelayMs, [r, answer] { r.success(answer); });
                else
                    r.success(answer);
            } else if (call.method == QLatin1String(channels::mic::kKeepScreenOn)) {
                keepScreenOn << call.arguments;
                r.success();
            } else {
                r.notImplemented();
            }
        });
        screen.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResponder r) {
            if (call.method == QLatin1String(channels::screen::kHideOnClose))
                hideOnClose << call.arguments;
            r.success();
        });
        pcm.setStreamHandler(
            [this](const engine::Value&, engine::EventSink s) {
                ++listens;
                sink = s;
            },
            [this](const engine::Value&) {
                ++cancels;
                sink = {};
            });
    }

    engine::Messenger* appEnd() { return &hub.appEnd(); }
};

// A controller as the music page meets it: 30 LEDs at /json/info, realtime
// at /api/features, a state with sound effects; a set changes nothing (the
// light's effect and power are kept across sets) and answers the state.
struct Controller : FakeController {
    static constexpr const char* kMusicState = R"({"on":true,"fx":"rainbow","fx_sound":"snd_flash,snd_level"})";

    explicit Controller(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0)
        : FakeController(kMusicState, address, port)
    {
        takeSets = false;
        answer("/json/info", R"({"leds":{"count":30}})");
        answer("/api/features", R"({"realtime":true})");
    }
};

inline DevicePtr deviceAt(const QString& host, int light = 0, int count = 1)
{
    auto d = std::make_shared<Device>(host, light);
    d->count = count;
    d->online = true;
    return d;
}

inline QString titleOf(const QWidget*, const Device& d)
{
    return d.light > 0 ? d.host + QStringLiteral(" · light") + QString::number(d.light + 1) : d.host;
}

// A navigator showing one music page over a root.
struct PageOnScreen {
    ui::Navigator navigator;
    QPointer<MusicPage> page;
    // Shared with the push's waiter, which may outlive this.
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);

    PageOnScreen(DevicePtr device, MusicHost& host, Clock* clock)
    {
        navigator.resize(480, 1500);
        navigator.setRoot(new ui::Page);
        navigator.show();
        page = new MusicPage(std::move(device), QStringLiteral("Desk"), &titleOf, host.appEnd(), clock);
        auto pushing = navigator.push(page);
        pushed(std::move(pushing), closed);
    }
    ~PageOnScreen()
    {
        close();
        // The push's waiter ends and the page goes before the navigator does.
        for (int i = 0; i < 5 && !*closed; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A stop or the close puts the lights back; the requests end before
        // the test's controllers do (one still out when the program ends is
        // never answered, and its waiting coroutine counts as leaked).
        waitForRequests();
    }

    static QCoro::Task<> pushed(QCoro::Task<QVariant> pushing, std::shared_ptr<bool> closed)
    {
        co_await std::move(pushing);
        *closed = true;
    }
    void close()
    {
        if (page && !*closed)
            navigator.pop(page);
    }
    MusicPageState& state() const { return *page->state(); }
};

} // namespace lumavex::test
