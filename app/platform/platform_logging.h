#pragma once
// The logging categories of the platform stores and channels. A settings
// file that could not be read is always reported; DNS-SD browse traffic only
// when QT_LOGGING_RULES turns its debug lines on (see README.md).

#include <QLoggingCategory>

namespace lumavex {

// The settings file.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
// The app's end of the DNS-SD browse channel.
Q_DECLARE_LOGGING_CATEGORY(lcDnssd)

} // namespace lumavex
