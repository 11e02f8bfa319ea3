#pragma once
// The logging categories of the core services. Discovery and cloud traffic
// are chatty: their debug and info lines are off unless QT_LOGGING_RULES
// turns them on (see README.md). Tokens, e-mail addresses, passwords and
// codes never go into a log line.

#include <QLoggingCategory>

namespace lumavex {

// Requests to the cloud service and their outcome.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
// Multicast DNS searches and the listener on the mDNS port.
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)

} // namespace lumavex
