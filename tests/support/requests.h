#pragma once
// Waiting for the requests under way to end, before a fixture takes down
// what their callers use (a settings store, a cloud session, a fake server):
// an answer read later, in the next test, would land in an object that is
// gone.

#include "app/shared/http.h"

#include <QTest>

namespace lumavex::test {

// Spins the event loop until no request is under way (http::requestsUnderWay),
// at most `ms`; each request has a deadline of its own, so the wait ends.
inline bool waitForRequests(int ms = 5000)
{
    return QTest::qWaitFor([] { return http::requestsUnderWay() == 0; }, ms);
}

} // namespace lumavex::test
