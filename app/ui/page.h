#pragma once
// A page of the navigator: an app bar over a body. A page owns its state
// (make state objects and timers children of the page): when it is closed,
// onDispose() runs, every timer under it stops, disposed() is emitted and
// the page is deleted later. Screens test a ScreenGuard after each co_await.

#include <qcoro/qcorotask.h>

#include <QVariant>
#include <QWidget>

#include "app/ui/answer.h"

class QScrollArea;
class QVBoxLayout;

namespace lumavex::ui {

class AppBar;
class Navigator;

class Page : public QWidget {
    Q_OBJECT
public:
    enum class Scroll { None, Vertical };

    explicit Page(QWidget* parent = nullptr);
    ~Page() override;

    AppBar* appBar() const { return m_appBar; }
    void setTitle(const QString& title);
    // The content under the app bar (takes ownership; replaces the old one).
    // A vertical body scrolls and takes the page's width.
    void setBody(QWidget* body, Scroll scroll = Scroll::Vertical);
    QWidget* body() const { return m_body; }
    QScrollArea* scrollArea() const { return m_scroll; }

    Navigator* navigator() const;
    // Closes the page with an answer for whoever pushed it (none: nothing).
    void pop(const QVariant& answer = {});
    // Closed (or being closed): nothing may touch its view any more.
    bool isDisposed() const { return m_disposed; }

signals:
    void disposed();

protected:
    // Asked before the back button or Escape close the page; answer false to
    // stay (for instance after a "Leave without saving?" question).
    virtual QCoro::Task<bool> mayLeave();
    // Runs once when the page is closed, before its timers are stopped.
    virtual void onDispose() {}
    // The page's own keys, while it holds the focus: they scroll its body.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class Navigator;
    void dispose();

    AppBar* m_appBar;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    Answer m_answer;
    bool m_disposed = false;
    bool m_leaving = false;
};

} // namespace lumavex::ui
