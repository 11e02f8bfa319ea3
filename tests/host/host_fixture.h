/*
 * A test queues frames, errors or sound blocks in a script; the scripted source, called from the
 * window's worker, takes the queue and hands its contents to the sink. Test and source share the
 * script under its mutex, so work can be queued and counters read while a capture runs.
 * HostFixture puts such sources into a HostWindow, then opens method channels on the engine's
 * application messenger to call the program. create() must succeed before a call helper is used,
 * and the channels go when the root view does.
 */
#pragma once
// Test gear for the program's window: scripted capture sources behind the
// workers' interfaces (the real X11 and PulseAudio backends have tests of
// their own), and the application's end of the channels.

#include "engine/app_channels.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host/host_window.h"
#include "tests/support/engine_values.h"
#include "tests/support/task.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace lumavex::test {

// A screen source whose loop publishes what the test hands it.
struct ScriptedScreen final : os::ScreenSource {
    struct Frame {
        QByteArray rgb;
        int width = 0;
        int height = 0;
        int rotation = 0;
    };
    // Shared by the test and the thread that runs the loop, so the fields are touched under the
    // mutex. The methods lock it themselves and it is not recursive: don't call them while holding
    // it.
    struct Script {
        std::mutex mutex;
        int displayRuns = 0;
        int deviceRuns = 0;
        QString lastId;
        int lastFps = 0;
        int published = 0;
        std::deque<Frame> frames;
        std::deque<QString> errors;
        QList<os::DisplayEntry> monitors;
        QList<os::CaptureDeviceEntry> devices;

        void publish(Frame frame)
        {
            std::lock_guard lock(mutex);
            frames.push_back(std::move(frame));
        }
        void fail(const QString& code)
        {
            std::lock_guard lock(mutex);
            errors.push_back(code);
        }
        // True as soon as the loop has taken the queues, which is before their contents reach the
        // sink. To know that a frame has been handed over, wait for `published` to rise instead.
        bool idle()
        {
            std::lock_guard lock(mutex);
            return frames.empty() && errors.empty();
        }
        template<typename T>
        T read(T Script::*field)
        {
            std::lock_guard lock(mutex);
            return this->*field;
        }
    };

    explicit ScriptedScreen(std::shared_ptr<Script> s) : script(std::move(s)) {}

    void runDisplay(const QString& id, os::CaptureSink& sink) override
    {
        {
            // The inner block frees the mutex before loop() locks it again; held across the call,
            // it would deadlock.
            std::lock_guard lock(script->mutex);
            ++script->displayRuns;
            script->lastId = id;
        }
        loop(sink);
    }
    void runCaptureDevice(const QString& link, os::CaptureSink& sink) override
    {
        {
            std::lock_guard lock(script->mutex);
            ++script->deviceRuns;
            script->lastId = link;
        }
        loop(sink);
    }
    QList<os::DisplayEntry> listMonitors() override { return script->read(&Script::monitors); }
    QList<os::CaptureDeviceEntry> listCaptureDevices() override { return script->read(&Script::devices); }

    void loop(os::CaptureSink& sink)
    {
        while (sink.running()) {
            std::deque<Frame> frames;
            std::deque<QString> errors;
            {
                // Swapping with fresh queues empties the script in one short lock. The sink is
                // then called without the lock, so a test can queue more while the sink works.
                std::lock_guard lock(script->mutex);
                script->lastFps = sink.fps();
                frames.swap(script->frames);
                errors.swap(script->errors);
            }
            // Errors go first, whatever order the test queued them in: publish(f) then fail("x")
            // within one pass gives setError("x") before f. A test that needs the other order
            // waits for the frame to be published before it calls fail().
            for (const QString& e : errors)
                sink.setError(e);
            for (Frame& f : frames) {
                sink.publish(f.rgb, f.width, f.height, f.rotation);
                std::lock_guard lock(script->mutex);
                ++script->published;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::shared_ptr<Script> script;
};

// A sound source whose session hands on the blocks the test gives it.
struct ScriptedSound final : os::SoundSource {
    struct Script {
        std::mutex mutex;
        int sessions = 0;
        std::deque<QByteArray> blocks;
        int delivered = 0;

        void play(QByteArray block)
        {
            std::lock_guard lock(mutex);
            blocks.push_back(std::move(block));
        }
        int deliveredCount()
        {
            std::lock_guard lock(mutex);
            return delivered;
        }
        int sessionCount()
        {
            std::lock_guard lock(mutex);
            return sessions;
        }
    };

    explicit ScriptedSound(std::shared_ptr<Script> s) : script(std::move(s)) {}

    bool runSession(os::SoundSink& sink) override
    {
        {
            std::lock_guard lock(script->mutex);
            ++script->sessions;
        }
        while (sink.running()) {
            std::deque<QByteArray> blocks;
            {
                std::lock_guard lock(script->mutex);
                blocks.swap(script->blocks);
            }
            for (QByteArray& b : blocks) {
                sink.deliver(std::move(b));
                std::lock_guard lock(script->mutex);
                ++script->delivered;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::shared_ptr<Script> script;
};

// A PCM block whose every byte is `tag`.
inline QByteArray pcmBlock(int tag)
{
    // Only the low eight bits of `tag` survive the cast: 1 and 257 give the same block, so tags
    // that must differ stay within 0 to 255.
    return QByteArray(2048, static_cast<char>(tag));
}

// A host window on the stand-in application, with the application's end of
// the three channels.
struct HostFixture {
    // Made with the fixture, so a test can fill them before create(), and shared with the sources,
    // so the counters can still be read once the window is gone.
    std::shared_ptr<ScriptedScreen::Script> screenScript = std::make_shared<ScriptedScreen::Script>();
    std::shared_ptr<ScriptedSound::Script> soundScript = std::make_shared<ScriptedSound::Script>();
    std::unique_ptr<HostWindow> window;
    // The application's end of the messenger while the engine lives.
    engine::Messenger* appEnd = nullptr;
    std::unique_ptr<engine::MethodChannel> screen;
    std::unique_ptr<engine::MethodChannel> mic;
    std::unique_ptr<engine::MethodChannel> pcm;
    // Every event that arrived on the PCM channel, decoded.
    QList<engine::Event> pcmEvents;

    // `scripted` false: the system's own sources.
    bool create(QStringList arguments = {}, bool scripted = true, QString library = QStringLiteral(TEST_APP_MODULE))
    {
        EngineProject project{library, arguments, hasTraySwitch(arguments)};
        if (scripted) {
            HostWindow::Sources sources;
            sources.screen = std::make_unique<ScriptedScreen>(screenScript);
            sources.sound = std::make_unique<ScriptedSound>(soundScript);
            window = std::make_unique<HostWindow>(project, std::move(sources));
        } else {
            window = std::make_unique<HostWindow>(project);
        }
        if (!window->create())
            return false;
        engine::Messenger& app = window->engine()->appMessenger();
        appEnd = &app;
        // Like the application, the test's end goes with the application's
        // view, before the engine closes the messenger.
        QObject::connect(window->engine()->rootView(), &QObject::destroyed, [this] { dropAppEnd(); });
        screen = std::make_unique<engine::MethodChannel>(app, QLatin1String(channels::screen::kChannel));
        mic = std::make_unique<engine::MethodChannel>(app, QLatin1String(channels::mic::kChannel));
        pcm = std::make_unique<engine::MethodChannel>(app, QLatin1String(channels::mic::kPcmChannel));
        // Events arrive as plain messages on the channel name that `pcm` uses for its calls, so
        // they are taken from the messenger directly. What does not decode as an event is dropped.
        app.setHandler(QLatin1String(channels::mic::kPcmChannel), [this](const QByteArray& message, engine::Reply) {
            if (std::optional<engine::Event> e = engine::decodeEvent(message))
                pcmEvents << *e;
        });
        return true;
    }

    // The window must go while the other members live: destroying the root view runs dropAppEnd(),
    // which touches the channels and appEnd. Left to the implicit order, the members declared
    // after `window` would already be gone.
    ~HostFixture() { window.reset(); }

    void dropAppEnd()
    {
        // The handler captures this fixture, so it is removed while the messenger is still there.
        // A second call finds appEnd null and skips this.
        if (appEnd)
            appEnd->setHandler(QLatin1String(channels::mic::kPcmChannel), {});
        appEnd = nullptr;
        screen.reset();
        mic.reset();
        pcm.reset();
    }

    engine::MethodResult callScreen(const QString& method, const engine::Value& args = {})
    {
        return test::run(screen->call(method, args));
    }
    engine::MethodResult callMic(const QString& method, const engine::Value& args = {})
    {
        return test::run(mic->call(method, args));
    }
    engine::MethodResult callPcm(const QString& method, const engine::Value& args = {})
    {
        return test::run(pcm->call(method, args));
    }
};

} // namespace lumavex::test
