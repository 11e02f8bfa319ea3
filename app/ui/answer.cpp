/*
 * Passes one value to a coroutine: copies of an Answer share one state, which give() fills and the
 * awaiter reads.
 */
#include "app/ui/answer.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace lumavex::ui {

Answer::Answer() : m_state(std::make_shared<AnswerState>()) {}

void Answer::give(const QVariant& value)
{
    auto& s = *m_state;
    if (s.given)
        return;
    s.given = true;
    s.value = value;
    // Emptying the waiter lets it resume only once; without one, a later co_await finds `given`
    // set and never suspends.
    if (auto h = std::exchange(s.waiter, {}))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

bool Answer::Awaiter::await_ready() const noexcept
{
    return state->given;
}

void Answer::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    state->waiter = waiter;
}

QVariant Answer::Awaiter::await_resume() const
{
    return state->value;
}

QCoro::Task<QVariant> waitFor(Answer answer)
{
    co_return co_await answer;
}

} // namespace lumavex::ui
