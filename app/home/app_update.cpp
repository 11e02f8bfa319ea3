/*
 * Finds out whether the maker offers a newer build and hands its download address to the browser.
 * A check runs from check() through fromJson(), which filters the address and compares versions,
 * and leaves its result in the statics `last` and `answered`. forBanner() wraps it: it asks
 * appUpdateCheck() first and drops the skipped version last. A download goes through open(), with
 * the clipboard as the way out when the browser does not start.
 */
#include "app/home/app_update.h"

#include "app/core/l10n.h"
#include "app/home/maker_site.h"
#include "app/platform/settings_store.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/web_page.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace lumavex {

namespace {

// Empty until appUpdateCheck() reads the environment or setAppUpdateCheck() stores a value; from
// then on the environment is not looked at again.
std::optional<bool>& checkingOverride()
{
    static std::optional<bool> on;
    return on;
}

// An empty function stands for openWithDesktop(): open() chooses at every call, so setting an
// empty opener brings the default back.
AppUpdate::Opener& opener()
{
    static AppUpdate::Opener current;
    return current;
}

// The desktop's handler of the scheme, started without a shell; whether it
// could be started is the answer.
bool openWithDesktop(const QString& url)
{
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

// A piece of a version as a whole number in decimal digits without leading
// zeros ("" for zero); a piece that is not a whole number counts as zero.
// Kept as text so that no piece is too long to compare.
QString numberOf(const QString& piece)
{
    if (piece.isEmpty())
        return {};
    // One other character makes the whole piece zero: "3rc1" is not read as 3.
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    qsizetype zeros = 0;
    while (zeros < piece.size() && piece[zeros] == QLatin1Char('0'))
        ++zeros;
    return piece.mid(zeros);
}

// "0.20.3+7" gives the parts "", "20" and "3".
QStringList partsOf(const QString& version)
{
    const QString core = version.section(QLatin1Char('+'), 0, 0).trimmed();
    QStringList parts;
    for (const QString& piece : core.split(QLatin1Char('.')))
        parts << numberOf(piece);
    return parts;
}

// Needs pieces from numberOf(): without leading zeros the longer text is the larger number, so "9"
// comes before "10", and texts of equal length sort as their digits do.
int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool appUpdateCheck()
{
    std::optional<bool>& on = checkingOverride();
    if (!on)
        on = !qEnvironmentVariableIsSet(kTestRunVariable);
    return *on;
}

void setAppUpdateCheck(bool on)
{
    checkingOverride() = on;
}

QString appVersion()
{
    return QStringLiteral(LUMAVEX_VERSION);
}

bool versionNewer(const QString& version, const QString& than)
{
    const QStringList mine = partsOf(version);
    const QStringList theirs = partsOf(than);
    // value() gives an empty text past the end, the same that numberOf() gives for zero, so "1.0"
    // and "1" are equal. For "0.21" against "0.20.3" the second position decides, "21" over "20".
    const qsizetype n = std::max(mine.size(), theirs.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int order = compareNumbers(mine.value(i), theirs.value(i));
        if (order != 0)
            return order > 0;
    }
    return false;
}

bool versionNewer(const QString& version)
{
    return versionNewer(version, appVersion());
}

std::function<AppUpdate::Client()> AppUpdate::newClient = [] { return AppUpdate::Client(&http::send); };
std::optional<AppUpdate> AppUpdate::last;
bool AppUpdate::answered = false;

QCoro::Task<std::optional<AppUpdate>> AppUpdate::check()
{
    const Client client = newClient ? newClient() : Client(&http::send);
    http::Request request;
    request.url = QUrl(maker_site::versionFileUrl());
    request.maxBodyBytes = kMaxFileBytes;
    std::optional<AppUpdate> found;
    try {
        auto sending = client(std::move(request), kCheckTimeout);
        const http::Response response = co_await std::move(sending);
        if (response.status != 200)
            co_return std::nullopt;
        const std::optional<Json> decoded = json::parse(response.body);
        if (!decoded)
            co_return std::nullopt;
        found = fromJson(*decoded);
    } catch (const std::exception&) {
        // A client that throws ends like one without an answer; `last` and `answered` have not
        // been touched yet.
        co_return std::nullopt;
    }
    // The one that finishes last wins when two checks overlap.
    last = found.value_or(AppUpdate{});
    answered = true;
    co_return found;
}

std::optional<AppUpdate> AppUpdate::fromJson(const Json& value)
{
    const Json* windows = json::getObject(value, "windows");
    if (!windows)
        return std::nullopt;
    const std::optional<std::string> version = json::getString(*windows, "version");
    const std::optional<std::string> url = json::getString(*windows, "url");
    if (!version || !url || version->empty())
        return std::nullopt;
    const QString text = QString::fromStdString(*url);
    const QUrl parsed(text, QUrl::StrictMode);
    if (!ui::WebPage::isWebAddress(text) || parsed.scheme() != QLatin1String("https") || !_ours(parsed.host()))
        return std::nullopt;
    const QString offered = QString::fromStdString(*version);
    if (!versionNewer(offered))
        return std::nullopt;
    // The address in the form that was checked: what the browser gets names
    // the same host.
    return AppUpdate{offered, parsed.toString(QUrl::FullyEncoded)};
}

bool AppUpdate::_ours(const QString& host)
{
    for (const QString& domain : {maker_site::domain(), maker_site::secondDomain()}) {
        // The added dot keeps out a host that merely ends in the same letters: for a domain "a.b"
        // the host "x.a.b" passes and "xa.b" does not.
        if (host.compare(domain, Qt::CaseInsensitive) == 0
            || host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QCoro::Task<std::optional<AppUpdate>> AppUpdate::forBanner(SettingsStore& settings)
{
    if (!appUpdateCheck())
        co_return std::nullopt;
    auto checking = check();
    std::optional<AppUpdate> update = co_await std::move(checking);
    // A skipped version is held back from the bar only: check() has already put it into `last`.
    if (!update || settings.getString(skipKey()) == update->version)
        co_return std::nullopt;
    co_return update;
}

QCoro::Task<> AppUpdate::skip(AppUpdate update, SettingsStore& settings)
{
    settings.setString(skipKey(), update.version);
    co_return;
}

void AppUpdate::setOpener(Opener o)
{
    opener() = std::move(o);
}

QCoro::Task<bool> AppUpdate::open(QString url)
{
    if (!ui::WebPage::isWebAddress(url))
        co_return false;
    const Opener start = opener() ? opener() : Opener(&openWithDesktop);
    co_return start(url);
}

QCoro::Task<> downloadUpdate(QWidget* context, AppUpdate update)
{
    // Taken before the wait, since the screen may be gone when it ends. The clipboard is filled
    // either way; only the message needs the screen.
    const ui::ScreenGuard shown(context);
    auto opening = AppUpdate::open(update.url);
    if (co_await std::move(opening))
        co_return;
    QGuiApplication::clipboard()->setText(update.url);
    if (shown)
        ui::showSnackBar(context, lumavex::tr(context, QStringLiteral("upd.copied")));
}

} // namespace lumavex
