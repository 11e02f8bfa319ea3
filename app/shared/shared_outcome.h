#pragma once
// One piece of work whose outcome any number of coroutines can await.
//
// A QCoro::Task hands its result to a single awaiter (it is moved out on the
// first resume), but the session shares one read of the secret store and one
// token renewal among every caller that arrives while it runs. This runs the
// task once, keeps its value or its failure, and gives each awaiter a copy.

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumavex {

// The value of work that has none (QCoro's tasks keep std::monostate for
// themselves).
struct Done {};

template<typename T>
class SharedOutcome {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
        std::function<void()> onSettled;
    };

public:
    SharedOutcome() = default;

    // Starts `task` at once. It may already be settled on return when the
    // task finished without waiting.
    static SharedOutcome start(QCoro::Task<T>&& task)
    {
        SharedOutcome out;
        out.m_state = std::make_shared<State>();
        drive(std::move(task), out.m_state);
        return out;
    }

    bool valid() const { return m_state != nullptr; }
    bool done() const { return m_state && m_state->done; }

    // Runs once the outcome is known, before any awaiter resumes, so the
    // owner can let go of it first. Not called when already settled.
    void whenSettled(std::function<void()> callback)
    {
        if (m_state && !m_state->done)
            m_state->onSettled = std::move(callback);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        T await_resume() const
        {
            if (state->failure)
                std::rethrow_exception(state->failure);
            return *state->value;
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
        if (auto settled = std::exchange(state->onSettled, {}))
            settled();
        const auto waiters = std::exchange(state->waiters, {});
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace lumavex
