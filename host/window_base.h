#pragma once
// The base of the program's top-level window: it creates the window hidden at
// a logical position and outer size, keeps one child (the application's view)
// filling the client area and focused, gives the title bar the desktop's light
// or dark look, and ends the event loop when the window is destroyed if told to.
//
// Messages reach ProcessMessage, which a derived window overrides; what it
// passes on gets the base's handling. A close request that reaches the base
// destroys the window.

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace lumavex {

class Win32Window : public QWidget {
    Q_OBJECT
public:
    Win32Window();
    // Tears the window down; a derived window tears down first in its own
    // destructor, so that its OnDestroying runs.
    ~Win32Window() override;

    // Creates the native window hidden, with `title`, at `origin` with the
    // outer size `size`, both in logical pixels (the window system scales them
    // by the DPI of the monitor under `origin`). A window made earlier by this
    // object is destroyed first. False when the window could not be created;
    // otherwise what OnCreated answers.
    bool CreateAt(const QString& title, QPoint origin, QSize size);
    // Shows the window in its normal state; true when it was visible before.
    bool ShowNormal();
    // Runs OnDestroying and destroys the window if it exists.
    void Teardown();
    // The window while it exists, else null.
    QWidget* WindowHandle() const;
    QRect ClientRect() const { return rect(); }
    // Puts `child` into the client area, filling it, and focuses it.
    void EmbedContent(QWidget* child);
    // Ends the event loop when the window is destroyed.
    void SetCloseQuits(bool quits) { m_closeQuits = quits; }

    // Follows the desktop's light or dark setting; a desktop that tells
    // nothing leaves the title bar as it is. The setting is asked for without
    // waiting (the window is made and drawn meanwhile); when it changes again
    // before the answer, only the newest answer counts.
    static void ApplyTitleBarTheme(QWidget* window);

signals:
    // The desktop answered (or did not) and the title bar follows the answer.
    void titleBarThemeRead();
    // The window was destroyed (after OnDestroying).
    void windowDestroyed();

protected:
    // Answers whether the message was handled; the base handles what it knows
    // and passes the rest to QWidget.
    virtual bool ProcessMessage(QEvent* event);
    // The native window exists; the base answers true.
    virtual bool OnCreated() { return true; }
    // The window is being torn down; the base does nothing.
    virtual void OnDestroying() {}

    bool event(QEvent* event) final;

private:
    void adoptOuterSize();

    bool m_closeQuits = false;
    // The native window exists (created and not yet destroyed).
    bool m_handle = false;
    QPointer<QWidget> m_content;
    QPoint m_origin;
    QSize m_outerSize;
    bool m_outerSizeAdopted = false;
};

} // namespace lumavex
