#pragma once
// Runs a coroutine to its end from a test, spinning the event loop meanwhile.
//
// QCoro::waitFor (0.8) never returns when the task ends with an exception
// and needs a default-constructible result; this one rethrows and does not.

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumavex::test {

namespace detail {

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& failure, bool& done,
                    QEventLoop& loop)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> driveVoid(QCoro::Task<> task, std::exception_ptr& failure, bool& done, QEventLoop& loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template<typename T>
T run(QCoro::Task<T>&& task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto driver = detail::drive(std::move(task), result, failure, done, loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void run(QCoro::Task<>&& task)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    auto driver = detail::driveVoid(std::move(task), failure, done, loop);
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

// As `run`, calling `idle` between short turns of the event loop until the
// task ends: a test moves a driven clock along there when something waits on it.
template<typename T>
T run(QCoro::Task<T>&& task, const std::function<void()>& idle)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto driver = detail::drive(std::move(task), result, failure, done, loop);
    while (!done) {
        idle();
        if (done)
            break;
        QEventLoop turn;
        QTimer::singleShot(2, &turn, &QEventLoop::quit);
        turn.exec();
    }
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace lumavex::test
