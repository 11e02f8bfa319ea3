#include "app/core/cloud_message.h"

#include "app/core/cloud.h"
#include "app/core/l10n.h"

#include <array>
#include <utility>

namespace lumavex {

namespace {

// The service's phrases in the order they are tried; the first one that the
// message holds decides.
constexpr std::array<std::pair<const char*, const char*>, 8> kPhrases{{
    {"wrong email or password", "wrongLogin"},
    {"email not verified", "notVerified"},
    {"bad code", "badCode"},
    {"bad or expired code", "badInvite"},
    {"only an admin", "adminOnly"},
    {"needs an admin", "needAdmin"},
    {"only member", "onlyMember"},
    {"password: 10", "pwShort"},
}};

} // namespace

QString cloudMessage(const QWidget* context, std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& e) {
        if (e.code == 0)
            return lumavex::tr(context, QStringLiteral("cloudNoNet"));
        if (e.code == 429)
            return lumavex::tr(context, QStringLiteral("tooMany"));
        for (const auto& [phrase, key] : kPhrases) {
            if (e.message.contains(QLatin1String(phrase), Qt::CaseSensitive))
                return lumavex::tr(context, QLatin1String(key));
        }
        return e.toString();
    } catch (const CloudRefusal&) {
        // Refused before anything went out: the reason is a developer's and
        // went to the log; the user reads what the screen says of a failure.
        return lumavex::tr(context, QStringLiteral("cloudRefused"));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace lumavex
