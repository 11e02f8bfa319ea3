#pragma once
// Long press on the desktop: holding the left button for timing::longPress
// without moving away, or a right click (the context-menu gesture). A
// button that was long-pressed does not also report a click.

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

class QWidget;

namespace lumavex::ui {

class LongPress : public QObject {
    Q_OBJECT
public:
    // Watches the widget; the handler runs on each long press. Lives as a
    // child of the widget.
    static LongPress* attach(QWidget* widget, std::function<void()> handler);

    // Whether the press that is going on (or just ended) became a long press.
    bool fired() const { return m_fired; }

signals:
    void longPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LongPress(QWidget* widget, std::function<void()> handler);
    void fire();

    QWidget* m_widget;
    std::function<void()> m_handler;
    QTimer m_timer;
    QPoint m_start;
    bool m_fired = false;
};

} // namespace lumavex::ui
