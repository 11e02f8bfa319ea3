#pragma once
// Display-frame ticking for animations that draw themselves (strip previews).
//
// A FrameClock is the seam: the app's clock fires about every 16 ms while any
// ticker listens and reads a monotonic clock; tests put in a DrivenFrameClock
// and step its time by hand. A FrameTicker calls its function on every frame
// with the time since it was started, but only while its view can be seen
// (shown, and not scrolled or clipped out of sight). Its time keeps running
// while nothing is called, so it stays monotonic across hide and show.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>

class QWidget;

namespace lumavex::ui {

class FrameClock : public QObject {
    Q_OBJECT
public:
    // Microseconds on a monotonic clock.
    virtual std::int64_t nowUs() const = 0;

    // The clock every ticker uses unless told otherwise.
    static FrameClock* shared();
    // Replaces the shared clock (tests); null brings back the display clock.
    static void setShared(FrameClock* clock);

    // Tickers say when they start and stop listening, so that an idle clock
    // costs nothing.
    virtual void attach() {}
    virtual void detach() {}

signals:
    void frame();

protected:
    using QObject::QObject;
};

// The display clock: a precise timer at about 60 frames a second.
class DisplayFrameClock : public FrameClock {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;
    explicit DisplayFrameClock(QObject* parent = nullptr);
    std::int64_t nowUs() const override;
    void attach() override;
    void detach() override;

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_listeners = 0;
};

// A clock that moves only when told: each step sets the time and fires one frame.
class DrivenFrameClock : public FrameClock {
    Q_OBJECT
public:
    using FrameClock::FrameClock;
    std::int64_t nowUs() const override { return m_now; }
    void frameAt(std::int64_t us)
    {
        m_now = us;
        emit frame();
    }

private:
    std::int64_t m_now = 0;
};

class FrameTicker : public QObject {
    Q_OBJECT
public:
    using Tick = std::function<void(std::int64_t elapsedUs)>;

    // Ticks for `view` (its child: it goes with the view).
    FrameTicker(QWidget* view, Tick onTick, FrameClock* clock = nullptr);
    ~FrameTicker() override;

    // Starts the ticker's time at 0; a running ticker carries on.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // Time since start, in µs.
    std::int64_t elapsedUs() const;

    // Whether a frame now would be drawn: the view is shown and some part of
    // it is on screen.
    bool viewSeen() const;

private:
    void onFrame();

    QPointer<QWidget> m_view;
    Tick m_onTick;
    QPointer<FrameClock> m_clock;
    std::int64_t m_start = 0;
    bool m_active = false;
};

} // namespace lumavex::ui
