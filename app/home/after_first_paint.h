#pragma once
// The work of the start that the first frame does not need, run once the
// window has painted that frame on the screen, or after its latest time when
// it is not shown (a start hidden in the tray).

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace lumavex {

class AfterFirstPaint : public QObject {
public:
    static constexpr std::chrono::milliseconds kAtLatest{1000};

    // Waits for the first paint on the screen of `view` or of any widget in
    // it: a view covered whole by its children (the shell under its opaque
    // page) gets no paint of its own. The work added before waits too. The
    // picture the engine draws of the view before it is shown does not
    // count: the window is still to be mapped and painted. `atLatest` is
    // how long a view that is never shown is waited for.
    void watch(QWidget* view, std::chrono::milliseconds atLatest = kAtLatest);
    // Runs `work` now when the frame is on the screen, else once it is.
    void add(std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QPointer<QWidget> m_view;
    QTimer m_late;
    std::vector<std::function<void()>> m_work;
    bool m_queued = false;
    bool m_done = false;
};

} // namespace lumavex
