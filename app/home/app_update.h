#pragma once
// The check for a newer build of the app. A small version file on the
// maker's web site names the newest build and its download address; the home
// screen's update bar and the about screen's update tile offer it.
//
// Only a download on one of the maker's own domains, over https, is ever
// offered, and it is only handed to the browser, never run. Every failure of
// a check (no answer, another status, a file that is not JSON or over
// kMaxFileBytes, nothing newer) ends in no update, never in a message.

#include "app/shared/http.h"
#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace lumavex {

class SettingsStore;

// The environment variable that marks a test run: with it set the app never
// looks for updates, so that no test reaches the maker's site. CTest sets it
// for every test.
inline constexpr char kTestRunVariable[] = "LUMAVEX_UNDER_TEST";

// Whether the app looks for updates at all: false when the environment holds
// kTestRunVariable. Read from the environment at first use.
bool appUpdateCheck();
// Tests of the check itself turn it on (and off again).
void setAppUpdateCheck(bool on);

// The build's own version, "0.20.3".
QString appVersion();

// Whether `version` is newer than `than`: the text before the first "+",
// trimmed, split at "."; each piece a whole number (0 when it is not one),
// compared as numbers position by position, a missing piece counting as 0.
bool versionNewer(const QString& version, const QString& than);
// Against the build's own version.
bool versionNewer(const QString& version);

// An offered build. The empty one (both texts empty) is what `last` holds
// after a check that read the version file and found nothing to offer.
struct AppUpdate {
    QString version;
    QString url;

    bool isEmpty() const { return version.isEmpty(); }
    friend bool operator==(const AppUpdate&, const AppUpdate&) = default;

    // What one check fetches the version file with: the whole exchange within
    // a deadline, like http::send. The client ends with the check.
    using Client = std::function<QCoro::Task<http::Response>(http::Request, std::chrono::milliseconds)>;
    // Makes the client of a check; by default the app's plain HTTP client.
    static std::function<Client()> newClient;

    // The result of the last check that got a 200 answer; nothing until then.
    static std::optional<AppUpdate> last;
    // Whether any check of this run got a 200 answer.
    static bool answered;

    static constexpr std::chrono::milliseconds kCheckTimeout{8000};
    // A longer version file is no answer.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    // The settings key of the version the user chose to skip.
    static QString skipKey() { return QStringLiteral("app_update_skip"); }

    // GETs the version file: the offered build, or nothing. Only a 200 answer
    // whose body is JSON sets `last` and `answered`; any other outcome leaves
    // both as they were.
    static QCoro::Task<std::optional<AppUpdate>> check();
    // The build a decoded version file offers, or nothing.
    static std::optional<AppUpdate> fromJson(const Json& value);
    // Whether a host is one of the maker's two domains or a subdomain of one.
    static bool _ours(const QString& host);

    // The update for the home screen's bar: a fresh check, unless updates are
    // not looked for, minus the version the user skipped.
    static QCoro::Task<std::optional<AppUpdate>> forBanner(SettingsStore& settings);
    // Remembers the update's version as skipped (only that exact text).
    static QCoro::Task<> skip(AppUpdate update, SettingsStore& settings);

    // What hands a download address to the browser; true once the program
    // that opens it has started. Tests put in a recorder.
    using Opener = std::function<bool(const QString& url)>;
    static void setOpener(Opener opener);
    // Hands a web address to the browser: true once started, false when
    // starting failed or the address is not a web address.
    static QCoro::Task<bool> open(QString url);
};

// Opens the update's download in the browser; when that fails, puts the
// address on the clipboard and, while the context's screen is shown, says so.
QCoro::Task<> downloadUpdate(QWidget* context, AppUpdate update);

} // namespace lumavex
