// QCoro 0.8.0 does not export the awaiter of `co_await timer` from its
// Windows DLL (a nested class of an exported one), so the MinGW build
// defines it here, as QCoro's own qcorotimer.cpp does
// (SPDX-FileCopyrightText: 2021 Daniel Vrátil; SPDX-License-Identifier: MIT).

#include <qcoro/qcorotimer.h>

#include <QObject>

using QCoro::detail::QCoroTimer;

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer* timer) : mTimer(timer) {}

QCoroTimer::WaitForTimeoutOperation::WaitForTimeoutOperation(QTimer& timer) : WaitForTimeoutOperation(&timer) {}

bool QCoroTimer::WaitForTimeoutOperation::await_ready() const noexcept
{
    return !mTimer || !mTimer->isActive();
}

void QCoroTimer::WaitForTimeoutOperation::await_suspend(std::coroutine_handle<> awaitingCoroutine)
{
    if (mTimer && mTimer->isActive()) {
        mConn = QObject::connect(mTimer, &QTimer::timeout, [this, awaitingCoroutine]() mutable {
            QObject::disconnect(mConn);
            awaitingCoroutine.resume();
        });
    } else {
        awaitingCoroutine.resume();
    }
}

void QCoroTimer::WaitForTimeoutOperation::await_resume() const {}
