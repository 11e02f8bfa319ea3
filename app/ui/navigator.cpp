/*
 * Keeps a list of pages, the root first and the visible one last, alongside the stacked widget
 * that shows them, and a second list of open modals. push() shows a page and waits on its answer;
 * pop() takes pages off and gives the answers that resume the waiters. The back button and Escape
 * meet in maybePop(), which asks the page before closing it, but an open modal gets Escape first.
 * Both lists hold guarded pointers, so an entry can turn null when its widget is deleted
 * elsewhere.
 */
#include "app/ui/navigator.h"

#include <QApplication>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/app_bar.h"
#include "app/ui/modal.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_stack(new QStackedWidget(this))
{
    // Queued connections to pushed() and popped() need the pointer type registered.
    qRegisterMetaType<lumavex::ui::Page*>();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works wherever the focus is in the window, not only inside the navigator.
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &Navigator::escape);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { trapFocus(now); });
    Theme::instance().apply(this);
}

Navigator::~Navigator()
{
    // Closing the window while QWidget tears down moves the focus; this
    // object is no Navigator by then.
    disconnect(m_focusWatch);
    // Modals tell their navigator when they go: delete them while it can
    // still listen. Pages answer nothing to their waiters when Qt deletes them.
    const auto modals = m_modals;
    for (const auto& m : modals)
        delete m.data();
    m_modals.clear();
}

Navigator* Navigator::of(const QWidget* widget)
{
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    }
    return nullptr;
}

void Navigator::setRoot(Page* page)
{
    // Closes the old pages from the top down and answers each with nothing. The list must be empty
    // before showPage(), which treats the first page as the root.
    while (!m_pages.isEmpty()) {
        Page* p = m_pages.takeLast();
        if (!p)
            continue;
        m_stack->removeWidget(p);
        p->dispose();
        p->m_answer.give();
        p->deleteLater();
    }
    showPage(page);
}

Page* Navigator::root() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.first().data();
}

Page* Navigator::top() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.last().data();
}

QList<Page*> Navigator::pages() const
{
    QList<Page*> out;
    for (const auto& p : m_pages)
        if (p)
            out.push_back(p);
    return out;
}

void Navigator::showPage(Page* page)
{
    const bool isRoot = m_pages.isEmpty();
    m_pages.push_back(page);
    m_stack->addWidget(page);
    page->appBar()->setBackVisible(!isRoot);
    page->appBar()->setBackTooltip(m_backTooltip);
    connect(page->appBar(), &AppBar::backClicked, this, [this, p = QPointer<Page>(page)] {
        // A back click counts only while its page is on top.
        if (p && p == top())
            maybePop();
    });
    m_stack->setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    if (!isRoot)
        emit pushed(page);
}

QCoro::Task<QVariant> Navigator::push(Page* page)
{
    // Taken before the page is shown, so the wait does not depend on the page still being there.
    Answer answer = page->m_answer;
    showPage(page);
    return waitFor(answer);
}

void Navigator::pop(Page* page, const QVariant& answer)
{
    const int at = m_pages.indexOf(QPointer<Page>(page));
    // With root, A, B and C open, pop(A, x) finds index 1: C and B are answered with nothing, A
    // with x, and the root shows again.
    if (at <= 0)
        return; // not ours, or the root
    while (m_pages.size() > at) {
        // Removed from the list before its answer is given, so a resumed waiter no longer finds
        // the page in it.
        Page* p = m_pages.takeLast();
        if (!p)
            continue;
        m_stack->removeWidget(p);
        p->dispose();
        p->m_answer.give(p == page ? answer : QVariant());
        emit popped(p);
        p->hide();
        p->deleteLater();
    }
    if (Page* t = top()) {
        m_stack->setCurrentWidget(t);
        t->setFocus(Qt::OtherFocusReason);
    }
}

void Navigator::maybePop()
{
    Page* page = top();
    // While a page is still deciding, a second Escape or back click does not ask it again.
    if (depth() <= 1 || !page || page->m_leaving)
        return;
    leave(this, page);
}

// Static, with guarded pointers, because the navigator or the page may be gone when mayLeave()
// answers.
QCoro::Task<> Navigator::leave(QPointer<Navigator> nav, QPointer<Page> page)
{
    page->m_leaving = true;
    const bool ok = co_await page->mayLeave();
    if (!page || page->isDisposed())
        co_return;
    // Cleared after a refusal too, so the page can be asked again later.
    page->m_leaving = false;
    if (ok && nav)
        nav->pop(page);
}

void Navigator::setBackTooltip(const QString& tooltip)
{
    m_backTooltip = tooltip;
    for (auto* p : pages())
        p->appBar()->setBackTooltip(tooltip);
}

Modal* Navigator::topModal() const
{
    for (auto it = m_modals.rbegin(); it != m_modals.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

void Navigator::addModal(Modal* modal)
{
    m_modals.push_back(modal);
}

void Navigator::removeModal(Modal* modal)
{
    m_modals.removeAll(QPointer<Modal>(modal));
    // Also drops entries whose modal has been deleted.
    m_modals.removeAll(QPointer<Modal>());
}

void Navigator::escape()
{
    if (Modal* modal = topModal()) {
        // A modal that may not be dismissed still uses up the key, so the page beneath it stays.
        if (modal->isDismissible())
            modal->dismiss();
        return;
    }
    maybePop();
}

void Navigator::trapFocus(QWidget* now)
{
    Modal* modal = topModal();
    // Focus in another window, or no focus at all, is left alone. When focusFirst() moves the
    // focus inside, this runs once more and stops here.
    if (!modal || !now || now->window() != window() || modal == now || modal->isAncestorOf(now))
        return;
    modal->focusFirst();
}

} // namespace lumavex::ui
