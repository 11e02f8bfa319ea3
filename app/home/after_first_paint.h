#pragma once
// The work of the start that the first frame does not need, run once the
// window has painted that frame on the screen, or after kAtLatest when it is
// not shown (a start hidden in the tray).

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace lumavex {

class AfterFirstPaint : public QObject {
public:
    static constexpr std::chrono::milliseconds kAtLatest{1000};

    // Waits for the window's first paint on the screen; the work added
    // before waits too. The picture the engine draws of the window before it
    // is shown does not count: the window is still to be mapped and painted.
    void watch(QWidget* window);
    // Runs `work` now when the frame is on the screen, else once it is.
    void add(std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QTimer m_late;
    std::vector<std::function<void()>> m_work;
    bool m_queued = false;
    bool m_done = false;
};

} // namespace lumavex
