/*
 * Runs an asynchronous refresh from a button or F5 and shows a spinner meanwhile. Both routes end
 * in trigger(), which marks the action busy and starts the coroutine run(); when the handler ends,
 * run() clears the busy state and emits finished(). m_busy is the one guard against overlapping
 * runs.
 */
#include "app/ui/refresh.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedWidget>

#include <exception>

#include "app/ui/app_bar.h"
#include "app/ui/icon_button.h"
#include "app/ui/metrics.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/progress.h"
#include "app/ui/ui_logging.h"

namespace lumavex::ui {

RefreshAction::RefreshAction(QWidget* owner, Handler handler, const QString& tooltip)
    : QObject(owner),
      m_owner(owner),
      m_handler(std::move(handler)),
      m_slot(new QStackedWidget),
      m_button(new IconButton(QStringLiteral("refresh"), tooltip)),
      m_spinner(nullptr)
{
    m_slot->setFixedSize(metrics::iconButtonSize, metrics::iconButtonSize);
    auto* spinnerBox = new QWidget;
    auto* centre = new QHBoxLayout(spinnerBox);
    centre->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(24, spinnerBox);
    centre->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_slot->addWidget(m_button);
    m_slot->addWidget(spinnerBox);
    connect(m_button, &IconButton::clicked, this, &RefreshAction::trigger);

    // F5 anywhere in the window while the owner is shown (a hidden page's
    // shortcut does not fire).
    m_shortcut = new QShortcut(QKeySequence(Qt::Key_F5), owner);
    m_shortcut->setContext(Qt::WindowShortcut);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        // Not under a sheet or dialog: F5 belongs to what has the focus.
        if (auto* nav = Navigator::of(m_owner); nav && nav->topModal())
            return;
        trigger();
    });

    // The slot was created without a parent; both branches place it, through the app bar or
    // directly under the owner.
    if (auto* page = qobject_cast<Page*>(owner))
        page->appBar()->addActionWidget(m_slot);
    else
        m_slot->setParent(owner);
}

QWidget* RefreshAction::widget() const
{
    return m_slot;
}

void RefreshAction::trigger()
{
    if (m_busy || !m_handler)
        return;
    // Set before the handler starts, so a trigger() from within the handler is ignored.
    setBusy(true);
    run(this, m_handler);
}

// Static, with its arguments taken by value: the coroutine keeps its own handler and a guarded
// pointer, since the action may be deleted while the handler is awaited.
QCoro::Task<> RefreshAction::run(QPointer<RefreshAction> self, Handler handler)
{
    // Exceptions end here as log entries, so the busy state is cleared after a failure too.
    try {
        co_await handler();
    } catch (const std::exception& e) {
        qCWarning(lcUi, "the refresh failed: %s", e.what());
    } catch (...) {
        qCWarning(lcUi, "the refresh failed");
    }
    if (self) {
        self->setBusy(false);
        emit self->finished();
    }
}

void RefreshAction::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // The indices follow the order of insertion in the constructor: 0 is the button, 1 the
    // spinner.
    m_slot->setCurrentIndex(busy ? 1 : 0);
    emit busyChanged(busy);
}

} // namespace lumavex::ui
