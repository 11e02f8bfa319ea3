/*
 * Shows a panel over a scrim that fills a navigator, and hands an answer to whoever awaits open().
 * A modal goes one way: open() attaches it to the navigator and shows it, done() detaches it,
 * returns the focus, gives the answer and schedules its deletion. Subclasses decide only where the
 * panel sits, through place(), which runs on opening and after each resize while open.
 */
#include "app/ui/modal.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/accessible.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/paint.h"
#include "app/ui/ui_logging.h"

namespace lumavex::ui {

ModalPanel::ModalPanel(Role role, int radius, bool topCornersOnly, QWidget* parent)
    : QWidget(parent),
      m_role(role),
      m_radius(radius),
      m_topOnly(topCornersOnly)
{
    followTheme(this);
    installAccessible();
}

void ModalPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = rect();
    // With a radius of 28, a panel 300 high is drawn 328 high; the lower curves start at 300,
    // where the clip cuts them off.
    if (m_topOnly)
        r.adjust(0, 0, 0, m_radius); // the bottom corners run off the edge
    QPainterPath path;
    path.addRoundedRect(r, m_radius, m_radius);
    p.setClipRect(rect());
    p.fillPath(path, Theme::color(m_role));
}

Modal::Modal(Role panelRole, int radius, bool topCornersOnly, QWidget* parent)
    : QWidget(parent),
      m_panel(new ModalPanel(panelRole, radius, topCornersOnly, this))
{
    setFocusPolicy(Qt::NoFocus);
    hide();
    followTheme(this);
}

Navigator* Modal::nav() const
{
    // The cast also gives null once the navigator's own destructor has run, as the object is then
    // a plain QWidget.
    return qobject_cast<Navigator*>(m_nav.data());
}

Modal::~Modal()
{
    if (Navigator* n = nav())
        n->removeModal(this);
    // A modal deleted without done() still answers its waiter, with nothing.
    m_answer.give();
}

QCoro::Task<QVariant> Modal::open(QWidget* context)
{
    Answer answer = m_answer;
    Navigator* nav = Navigator::of(context);
    // A modal that is already open stays as it is, and this call waits for the same answer.
    // Otherwise the modal cannot be shown: it is answered with nothing and deleted.
    if (!nav || m_open || m_closed) {
        if (!nav)
            qCWarning(lcUi, "no navigator to open the modal in");
        if (!m_open) {
            m_closed = true;
            m_answer.give();
            deleteLater();
        }
        return waitFor(answer);
    }
    m_nav = nav;
    // Read before focusFirst() moves the focus, so that done() can give it back.
    m_previousFocus = QApplication::focusWidget();
    setParent(nav);
    setGeometry(nav->rect());
    nav->installEventFilter(this);
    // Registered before it takes the focus: with another modal open below, trapFocus() would
    // otherwise pull the focus back to that one.
    nav->addModal(this);
    m_open = true;
    QWidget::show();
    raise();
    place(rect());
    focusFirst();
    return waitFor(answer);
}

void Modal::done(const QVariant& answer)
{
    if (m_closed)
        return;
    // Set first, so that a call arriving while the rest runs returns at once.
    m_closed = true;
    m_open = false;
    if (Navigator* n = nav()) {
        n->removeEventFilter(this);
        // Unregistered before the focus goes back, or trapFocus() would return it to this modal.
        n->removeModal(this);
    }
    m_nav = nullptr;
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    m_answer.give(answer);
    emit finished(answer);
    deleteLater();
}

void Modal::focusFirst()
{
    // A text field takes the focus at once; otherwise the panel holds it, so
    // that no button looks chosen before the user moves.
    for (QWidget* w : m_panel->findChildren<QWidget*>()) {
        if (w->testAttribute(Qt::WA_InputMethodEnabled) && w->isVisibleTo(m_panel) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_panel->setFocusPolicy(Qt::StrongFocus);
    m_panel->setFocus(Qt::OtherFocusReason);
}

void Modal::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), withAlpha(Theme::color(Role::scrim), metrics::scrimOpacity));
}

void Modal::mousePressEvent(QMouseEvent* event)
{
    m_scrimPressed = !m_panel->geometry().contains(event->position().toPoint());
    event->accept();
}

void Modal::mouseReleaseEvent(QMouseEvent* event)
{
    const bool outside = !m_panel->geometry().contains(event->position().toPoint());
    // Both press and release must be on the scrim, so dragging a text selection out of the panel
    // does not dismiss.
    if (std::exchange(m_scrimPressed, false) && outside && m_dismissible)
        dismiss();
    event->accept();
}

bool Modal::eventFilter(QObject* watched, QEvent* event)
{
    if (m_nav && watched == m_nav.data() && event->type() == QEvent::Resize)
        setGeometry(m_nav->rect());
    return QWidget::eventFilter(watched, event);
}

void Modal::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_open)
        place(rect());
}

} // namespace lumavex::ui
