#pragma once
// The music page: lights follow the sound the PC plays. "All lights together"
// switches every chosen light that has sound effects of its own to one of them
// and streams the analysed sound to those controllers as audio sync packets;
// "This light only" draws every LED of the page's light here and streams the
// frames as realtime packets.
//
// The state lives apart from its view and is shared with the work it started
// (a start waiting for the host or a controller, the quit hook), so that
// closing the page while such work is under way leaves no sender, timer,
// subscription or hook behind and switched lights are still switched back.
//
// Files: music_page_probe.cpp (state, probe, pick), music_page_run.cpp
// (start, stop, restore, quit, watchdog), music_page_chunk.cpp (one PCM
// block), music_page_view.cpp (the screen).

#include "app/core/api_device.h"
#include "app/shared/clock.h"
#include "app/sync/music_analyser.h"
#include "app/sync/music_audio_sync.h"
#include "app/sync/music_renderer.h"
#include "app/sync/realtime_sender.h"
#include "app/sync/screen_sync.h"
#include "app/ui/page.h"
#include "engine/app_channels.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavex {

namespace engine {
class Messenger;
}
namespace ui {
class Navigator;
}

class MeterBar;
class MusicPage;

// A light's title as the home screen writes it; the caller hands it in.
using DeviceTitle = std::function<QString(const QWidget* context, const Device& device)>;

class MusicPageState : public std::enable_shared_from_this<MusicPageState> {
public:
    // The most LEDs the page draws for one controller.
    static constexpr int kMaxLeds = 1500;
    // The watchdog's tick; its thresholds count ticks (3 and 8).
    static constexpr std::chrono::milliseconds kWatchdogTick{1000};

    // One light that can run sound effects of its own.
    struct SyncLight {
        DevicePtr device;
        QStringList fxSound;
        bool selected = true;
        std::optional<QString> prevFx;
        std::optional<bool> prevOn;

        QString pick(const QString& chosen) const;
    };

    // The sound effects offered, in order.
    static const QStringList& soundEffects();
    // The effect a light with `fxSound` runs for `chosen`.
    static QString pick(const QStringList& fxSound, const QString& chosen);
    // The PC variant of a text key.
    static QString _pc(const QString& key) { return key + QStringLiteral(".pc"); }

    // `messenger` null: the program's. The state is always held by a
    // shared_ptr (see make()).
    static std::shared_ptr<MusicPageState> make(DevicePtr device, engine::Messenger* messenger = nullptr,
                                                Clock* clock = nullptr);
    ~MusicPageState();
    MusicPageState(const MusicPageState&) = delete;
    MusicPageState& operator=(const MusicPageState&) = delete;

    const DevicePtr device;

    // What the page shows and chooses.
    MusicMode mode = MusicMode::beat;
    bool running = false;
    bool rtOff = false;
    bool together = true;
    bool canTogether = false;
    QString chosenFx = QStringLiteral("snd_beat_color");
    std::vector<SyncLight> syncLights;
    std::vector<SyncLight> inUse;
    int count = 1;
    int w = 0;
    int h = 0;
    QColor meterColor = Qt::black;
    std::optional<QString> sendError;
    std::optional<QString> errorKey;
    MusicAnalyser analyser;
    std::unique_ptr<MusicRenderer> renderer;
    std::unique_ptr<RealtimeSender> realtime;
    std::unique_ptr<AudioSyncSender> audioSync;
    int chunks = 0;
    bool heard = false;
    // Whether the probe has ended (tests and the view wait for it).
    bool probed = false;

    // Shortened by tests.
    std::chrono::milliseconds watchdogTick = kWatchdogTick;
    // Sends "fx=" to the lights in use when the effect changes while running.
    void chooseFx(const QString& fx);
    // The brightness slider: makes a renderer first when there is none.
    void setBrightness(double brightness);
    double brightness() const { return renderer ? renderer->brightness : 1.0; }

    QCoro::Task<> _probe();
    QCoro::Task<> _probeTogether();
    QCoro::Task<> _start();
    void _stop();
    QCoro::Task<> _restore();
    QCoro::Task<> _onQuit();
    void dispose();

    // One event of the PCM channel.
    void _onChunk(const engine::Value& event);
    // The watchdog's tick number t (1, 2, ...).
    void _watchdogTick(int t);

    bool isDisposed() const { return m_disposed; }
    bool isStarting() const { return m_starting; }
    bool watchdogRunning() const { return m_watchdog != nullptr; }
    bool listening() const { return m_pcm.isListening(); }
    bool hookAdded() const { return m_quitHook.has_value(); }

    // The view the state refreshes; none while no page shows it.
    void attach(MusicPage* view) { m_view = view; }
    // The view is still there to refresh.
    bool shown() const;
    void refresh();

private:
    MusicPageState(DevicePtr device, engine::Messenger& messenger, Clock& clock);

    // Sets every light to its earlier effect and power; needs no state.
    static QCoro::Task<> restoreLights(std::vector<SyncLight> lights);
    static QCoro::Task<> prepareLight(SyncLight* light, QString fx);
    // The start after the permission; false when it ended early.
    QCoro::Task<bool> startTogether(std::uint64_t run);
    QCoro::Task<bool> startAlone(std::uint64_t run);
    // Whether the start `run` was overtaken by a stop or a close.
    bool overtaken(std::uint64_t run) const { return m_disposed || run != m_run; }
    // When the start `run` was overtaken, undoes what it did so far and
    // answers true.
    bool gaveUp(std::uint64_t run)
    {
        if (!overtaken(run))
            return false;
        undoStart();
        return true;
    }
    void undoStart();

    engine::Messenger& m_messenger;
    Clock& m_clock;
    engine::MethodChannel m_mic;
    engine::MethodChannel m_screen;
    engine::EventStream m_pcm;
    std::unique_ptr<ClockTimer> m_watchdog;
    int m_tick = 0;
    std::optional<QuitHooks::Id> m_quitHook;
    QPointer<MusicPage> m_view;
    bool m_disposed = false;
    bool m_starting = false;
    // The way the running sync was started in (together or not).
    bool m_runTogether = false;
    // Bumped by every stop: a start that sees another number gives up.
    std::uint64_t m_run = 0;
};

class MusicPage : public ui::Page {
    Q_OBJECT
public:
    // Starts the probe at once.
    MusicPage(DevicePtr device, QString title, DeviceTitle titleOf, engine::Messenger* messenger = nullptr,
              Clock* clock = nullptr, QWidget* parent = nullptr);
    ~MusicPage() override;

    // Opens the page over `navigator` and ends when it is closed.
    static QCoro::Task<> open(ui::Navigator& navigator, DevicePtr device, QString title, DeviceTitle titleOf);

    const std::shared_ptr<MusicPageState>& state() const { return m_state; }
    const QString& title() const { return m_title; }

    // Updates the screen from the state.
    void build();
    // Shows one level (0..1) on a meter's bar.
    static void meter(MeterBar* bar, double value);

    // The widgets tests look at and press.
    struct View;
    View& view() const { return *m_v; }

protected:
    void onDispose() override;

private:
    void makeWidgets();
    void buildLights();

    std::shared_ptr<MusicPageState> m_state;
    const QString m_title;
    const DeviceTitle m_titleOf;
    std::unique_ptr<View> m_v;
};

} // namespace lumavex
