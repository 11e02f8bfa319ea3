#pragma once
// What bottom sheets and dialogs share: a panel over a scrim that covers the
// navigator, which answers a value or nothing when it closes. A click on the
// scrim and Escape dismiss it (answer nothing) unless it is made
// non-dismissible. Focus stays inside while it is open.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "app/ui/answer.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

class Navigator;

// The panel's painted surface: a role's colour with rounded corners.
class ModalPanel : public QWidget {
    Q_OBJECT
public:
    ModalPanel(Role role, int radius, bool topCornersOnly, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role m_role;
    int m_radius;
    bool m_topOnly;
};

class Modal : public QWidget {
    Q_OBJECT
public:
    ~Modal() override;

    // Shows it over the navigator of the context widget (it takes
    // ownership) and answers what it was closed with, or nothing.
    QCoro::Task<QVariant> open(QWidget* context);
    template<typename T>
    QCoro::Task<std::optional<T>> open(QWidget* context)
    {
        return answerAs<T>(open(context));
    }

    // Closes it with the answer (nothing by default). Only the first counts.
    void done(const QVariant& answer = {});
    void dismiss() { done(); }
    bool isOpen() const { return m_open; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }

    ModalPanel* panel() const { return m_panel; }
    // Puts the focus on the first widget inside that takes it.
    void focusFirst();

signals:
    void finished(const QVariant& answer);

protected:
    Modal(Role panelRole, int radius, bool topCornersOnly, QWidget* parent);
    // Sets the panel's geometry within the area it covers.
    virtual void place(const QRect& area) = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ModalPanel* m_panel;
    // Held as a QWidget: the navigator may be part way through its destruction.
    Navigator* nav() const;
    QPointer<QWidget> m_nav;
    QPointer<QWidget> m_previousFocus;
    Answer m_answer;
    bool m_open = false;
    bool m_closed = false;
    bool m_dismissible = true;
    bool m_scrimPressed = false;
};

} // namespace lumavex::ui
