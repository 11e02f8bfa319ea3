#pragma once
// A one-shot answer that one coroutine awaits: what a page, a sheet or a
// dialog answers when it closes. An invalid QVariant is "nothing". The first
// answer given counts; the waiter resumes through the event loop, never
// inside the code that gave the answer.

#include <qcoro/qcorotask.h>

#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>

namespace lumavex::ui {

struct AnswerState {
    bool given = false;
    QVariant value;
    std::coroutine_handle<> waiter;
};

class Answer {
public:
    Answer();

    // Gives the answer (nothing by default); later calls change nothing.
    void give(const QVariant& value = {});
    bool isGiven() const { return m_state->given; }
    QVariant value() const { return m_state->value; }

    struct Awaiter {
        std::shared_ptr<AnswerState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        QVariant await_resume() const;
    };
    // One coroutine at a time may wait.
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<AnswerState> m_state;
};

// Reads an answer as a T: nothing when there was none or it is no T.
template<typename T>
std::optional<T> answerAs(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QVariant>) {
        return v;
    } else {
        if (v.metaType() == QMetaType::fromType<T>())
            return v.value<T>();
        // Only a conversion that succeeds counts ("abc" is no int).
        QVariant copy = v;
        if (!copy.convert(QMetaType::fromType<T>()))
            return std::nullopt;
        return copy.value<T>();
    }
}

template<typename T>
QCoro::Task<std::optional<T>> answerAs(QCoro::Task<QVariant> task)
{
    const QVariant v = co_await std::move(task);
    co_return answerAs<T>(v);
}

// Waits for the answer (a copy shares its state).
QCoro::Task<QVariant> waitFor(Answer answer);

} // namespace lumavex::ui
