// The app update check: which version files offer an update, the check
// against the fixture over https standing in for the maker's site, the home
// screen's bar with a skipped version, and the download's fallback to the
// clipboard.

#include "app/home/about_page.h"
#include "app/home/app_update.h"
#include "app/home/home_services.h"
#include "app/platform/settings_store.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/snack_bar.h"
#include "tests/home/app_update_gear.h"
#include "tests/support/task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;

namespace {

// Newer than 0.20.3 and https on a subdomain of lumavex.com, so a version file with this address
// passes the host rule tested in fromJson_data. A change that breaks either rule would turn the
// offers below into no update.
const QString kOffer = QStringLiteral("https://dl.lumavex.com/LUMAVEX-0.21.0.exe");

// A version file with one build for Windows.
QByteArray versionFile(const QString& version, const QString& url)
{
    // A nested pair list whose first items are text becomes an object, so the result is
    // {"windows":{"version":...,"url":...}}. No check is made here: empty or malformed values go
    // into the file as given, which the refusal rows rely on.
    return json::dumpBytes(Json{{"windows", {{"version", version.toStdString()}, {"url", url.toStdString()}}}});
}

// JSON text written with single quotes.
QByteArray quoted(const char* text)
{
    // Every single quote is replaced, so the text itself can't hold an apostrophe. It serves the
    // files versionFile can't build, such as a missing key or a version that is a number.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// QFETCH and addColumn pass values through QVariant, which needs the type registered. The macro
// has to stand at global scope and before checkFails_data uses the type.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

class TestAppUpdate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The texts compared below are English, so the default locale is fixed before the first
        // test instead of being taken from the machine.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // If this fails, Qt Test runs none of the test functions; two of them keep their settings
        // files in this directory.
        QVERIFY(m_dir.isValid());
    }
    // Qt Test calls this after each test function and after each data row, also when the row
    // failed or was skipped. AppUpdate::last, AppUpdate::answered and the opener are static and
    // outlive the row that set them.
    void cleanup() { test::VersionSite::reset(); }

    // First, before anything turns the check on: CTest marks the run, and
    // then the bar never asks.
    void noRequestUnderTests()
    {
        // Started by hand without the variable, the test stops here with a clear message instead
        // of failing further down.
        QVERIFY2(qEnvironmentVariableIsSet(kTestRunVariable), "CTest sets the test-run variable");
        test::VersionSite site;
        // Without a running fixture the test is skipped with the fixture's reason, not failed.
        // QSKIP returns from the function, so nothing below runs without a server.
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        // A newer version is on offer, so the empty result below can't be explained by a file with
        // nothing in it.
        site.serve(QStringLiteral("0.21.0"), kOffer);
        QCOMPARE(appUpdateCheck(), false);
        SettingsStore store(m_dir.filePath(QStringLiteral("quiet.json")));
        QCOMPARE(test::run(AppUpdate::forBanner(store)), std::nullopt);
        QCOMPARE(site.clients, 0);
        QCOMPARE(site.server().requests().size(), 0);
        // A check that was answered sets this flag even when it finds nothing newer (see
        // checkAnswered), so false here means that no check got an answer.
        QVERIFY(!AppUpdate::answered);
    }

    void versionNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch") << "0.20.4" << true;
        QTest::newRow("minor, two parts") << "0.21" << true;
        QTest::newRow("major") << "1.0" << true;
        QTest::newRow("a fourth part") << "0.20.3.1" << true;
        // As text, "10" sorts before "3"; as numbers, 10 is greater than 3.
        QTest::newRow("parts compare as numbers") << "0.20.10" << true;
        QTest::newRow("the same") << "0.20.3" << false;
        QTest::newRow("the same with a build number") << "0.20.3+99" << false;
        QTest::newRow("older") << "0.19.9" << false;
        QTest::newRow("a zero fourth part") << "0.20.3.0" << false;
        QTest::newRow("leading zeros") << "0.20.003" << false;
        QTest::newRow("spaces trimmed") << " \t0.20.4 " << true;
        // Cutting at the plus sign leaves "0.20.4 " with a blank at its end. Were the blank kept,
        // the last part could be taken for a non-number, count as 0 and lose against 3.
        QTest::newRow("spaces before the build number") << "0.20.4 +7" << true;
        QTest::newRow("a non-number as 0") << "0.x.9" << false;
        // The second part decides, 21 against 20, so it no longer matters that "beta" counts as 0.
        // In the row before, 0.x.9 reads as 0.0.9 and is older.
        QTest::newRow("a non-number after a newer part") << "0.21.beta" << true;
        QTest::newRow("a negative part as 0") << "0.20.-4" << false;
        // The last part is beyond 64 bits. A conversion that fails and yields 0 would make this
        // 0.20.0, which is older than 0.20.3.
        QTest::newRow("longer than any integer") << "0.20.99999999999999999999999" << true;
        QTest::newRow("only a build number") << "+0.30" << false;
    }
    void versionNewer()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        // The rows hold only against 0.20.3. When the app's version changes, this fails first and
        // shows that the table has to be adapted.
        QCOMPARE(appVersion(), QStringLiteral("0.20.3"));
        // The qualified name is needed: inside the class, the plain name finds this slot, which
        // takes no argument.
        QCOMPARE(lumavex::versionNewer(version), newer);
    }

    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("version"); // "" for no update
        QTest::addColumn<QString>("url");
        const auto file = [](const char* version, const char* url) {
            return versionFile(QString::fromUtf8(version), QString::fromUtf8(url));
        };
        QTest::newRow("the web site's domain") << file("0.21.0", "https://lumavex.com/dl/a.exe") << "0.21.0"
                                               << "https://lumavex.com/dl/a.exe";
        QTest::newRow("a subdomain") << file("0.21.0", "https://dl.lumavex.com/a.exe") << "0.21.0"
                                     << "https://dl.lumavex.com/a.exe";
        QTest::newRow("the second domain") << file("0.21.0", "https://lumavex.io/a.exe") << "0.21.0"
                                           << "https://lumavex.io/a.exe";
        QTest::newRow("deeper under the second domain") << file("1.0", "https://a.b.lumavex.io:8443/a.exe?x=1") << "1.0"
                                                        << "https://a.b.lumavex.io:8443/a.exe?x=1";
        // The address handed on is the parsed one, with scheme and host in lower case, not the
        // text from the file. The check and the later download thus work on the same form.
        QTest::newRow("upper-case host, handed on as checked")
            << file("0.21.0", "HTTPS://DL.LumaVex.COM/a.exe") << "0.21.0"
            << "https://dl.lumavex.com/a.exe";
        QTest::newRow("other keys ignored")
            << quoted("{'mac':{'version':'9.0'},'windows':{'url':'https://lumavex.com/a','version':'0.20.4',"
                      "'notes':'x'}}")
            << "0.20.4"
            << "https://lumavex.com/a";
        QTest::newRow("http") << file("0.21.0", "http://lumavex.com/a.exe") << ""
                              << "";
        QTest::newRow("ftp") << file("0.21.0", "ftp://lumavex.com/a.exe") << ""
                             << "";
        // Comparing only the end of the host would accept this one. The domain must be the whole
        // host or follow a dot.
        QTest::newRow("host only ends in the domain's letters") << file("0.21.0", "https://evillumavex.com/a") << ""
                                                                << "";
        QTest::newRow("the domain in front of another host")
            << file("0.21.0", "https://lumavex.com.evil.example/a") << ""
            << "";
        // What stands before the @ is the user part, so the host here is evil.example.
        QTest::newRow("the domain as user part before another host")
            << file("0.21.0", "https://lumavex.com@evil.example/a") << ""
            << "";
        // The C++ escape stands for one backslash. Browsers read it as a slash, which makes
        // evil.example the host, while a reader that takes all before the @ as the user part sees
        // lumavex.com. The address is refused, so the two readings can't differ after the check.
        QTest::newRow("a backslash before the user part")
            << file("0.21.0", "https://evil.example\\@lumavex.com/a") << ""
            << "";
        QTest::newRow("a blank before the scheme") << file("0.21.0", " https://lumavex.com/a") << ""
                                                   << "";
        QTest::newRow("not a URL") << file("0.21.0", "https://lumavex .com/a") << ""
                                   << "";
        // The address is a good one, so only the version can be the reason for the refusal.
        QTest::newRow("not newer") << file("0.20.3+99", "https://lumavex.com/a") << ""
                                   << "";
        QTest::newRow("empty version") << file("", "https://lumavex.com/a") << ""
                                       << "";
        QTest::newRow("version not a text") << quoted("{'windows':{'version':21,'url':'https://lumavex.com/a'}}") << ""
                                            << "";
        QTest::newRow("no url") << quoted("{'windows':{'version':'0.21.0'}}") << ""
                                << "";
        QTest::newRow("no windows") << quoted("{'linux':{'version':'0.21.0','url':'https://lumavex.com/a'}}") << ""
                                    << "";
        QTest::newRow("windows not an object") << quoted("{'windows':'0.21.0'}") << ""
                                               << "";
        QTest::newRow("not an object") << quoted("[{'windows':{}}]") << ""
                                       << "";
    }
    void fromJson()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, version);
        QFETCH(QString, url);
        const std::optional<Json> decoded = json::parse(file);
        // Each row has to be valid JSON, so that a refusal comes from fromJson and not from the
        // parser. Text that doesn't parse is covered in checkFails.
        QVERIFY(decoded);
        const std::optional<AppUpdate> update = AppUpdate::fromJson(*decoded);
        if (version.isEmpty()) {
            QCOMPARE(update, std::nullopt);
        } else {
            // QVERIFY returns from the function when it fails, so the lines below never read an
            // empty optional.
            QVERIFY(update);
            QCOMPARE(update->version, version);
            QCOMPARE(update->url, url);
        }
    }

    void ours_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("ours");
        QTest::newRow("the web site") << "lumavex.com" << true;
        QTest::newRow("the second domain") << "lumavex.io" << true;
        QTest::newRow("subdomains") << "dl.eu.lumavex.io" << true;
        QTest::newRow("case") << "Dl.LUMAVEX.com" << true;
        QTest::newRow("letters only") << "mylumavex.com" << false;
        QTest::newRow("in front") << "lumavex.com.example" << false;
        QTest::newRow("another ending") << "lumavex.co" << false;
        QTest::newRow("empty") << "" << false;
    }
    void ours()
    {
        QFETCH(QString, host);
        QFETCH(bool, ours);
        // The argument is a bare host, without scheme, port or path.
        QCOMPARE(AppUpdate::_ours(host), ours);
    }

    void checkAnswered_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("newer") << "0.21.0" << true;
        QTest::newRow("the same") << "0.20.3" << false;
        QTest::newRow("the same with a build number") << "0.20.3+99" << false;
    }
    void checkAnswered()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        site.serve(version, kOffer);
        const std::optional<AppUpdate> update = test::run(AppUpdate::check());
        // An answer without an offer is kept as an empty AppUpdate, not as nullopt. For 0.20.3,
        // check() gives nullopt while last holds AppUpdate{}, which tells "asked, nothing newer"
        // from "not answered yet".
        const AppUpdate expected = offered ? AppUpdate{version, kOffer} : AppUpdate{};
        QCOMPARE(update, offered ? std::optional<AppUpdate>(expected) : std::nullopt);
        QCOMPARE(AppUpdate::last, std::optional<AppUpdate>(expected));
        QVERIFY(AppUpdate::answered);
        QCOMPARE(site.clients, 1);
        const QList<test::LoggedRequest> asked = site.server().requestsTo("/app/version.json");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].method, QByteArray("GET"));
    }

    // Whatever goes wrong, no update, and what an earlier check found stays.
    void checkFails_data()
    {
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<test::FixtureReply>("reply");
        // The 404 and 500 rows carry this good offer as their body, so only the status can make
        // them fail.
        const QByteArray newer = versionFile(QStringLiteral("0.21.0"), kOffer);
        QTest::newRow("404 at the first check") << false << test::FixtureReply::json(newer, 404);
        QTest::newRow("500 after an answer") << true << test::FixtureReply::json(newer, 500);
        QTest::newRow("a redirect") << false << test::FixtureReply::json({}, 301).header("Location", kOffer.toUtf8());
        QTest::newRow("not JSON") << true << test::FixtureReply::json("<html>maintenance</html>");
        // The byte 0xff occurs nowhere in valid UTF-8. The hex escape ends at the backslash that
        // follows it.
        QTest::newRow("not UTF-8") << false << test::FixtureReply::json("{\"windows\":\"\xff\"}");
        test::FixtureReply dropped;
        dropped.drop = true;
        QTest::newRow("dropped") << true << dropped;
        // Valid JSON, one byte over the limit.
        QByteArray big = newer;
        // JSON allows blanks after the value, so the padding changes only the size. A body of 100
        // bytes gets the limit minus 99 blanks, which makes the limit plus one in total.
        big.append(QByteArray(AppUpdate::kMaxFileBytes + 1 - big.size(), ' '));
        QTest::newRow("over 64 KB") << false << test::FixtureReply::json(big);
    }
    void checkFails()
    {
        QFETCH(bool, answeredBefore);
        QFETCH(test::FixtureReply, reply);
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        // 0.20.9 differs from the 0.21.0 that some replies offer, so a failed check that overwrote
        // the earlier result would show up.
        const std::optional<AppUpdate> before =
            answeredBefore ? std::optional<AppUpdate>(AppUpdate{QStringLiteral("0.20.9"), kOffer}) : std::nullopt;
        AppUpdate::last = before;
        AppUpdate::answered = answeredBefore;
        site.serve(reply);
        QCOMPARE(test::run(AppUpdate::check()), std::nullopt);
        QCOMPARE(AppUpdate::last, before);
        QCOMPARE(AppUpdate::answered, answeredBefore);
        // Qt sends a request again whose connection closed before any answer.
        QVERIFY(site.asked() >= 1);
    }

    void bodyAtTheLimitIsRead()
    {
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        QByteArray file = versionFile(QStringLiteral("0.21.0"), kOffer);
        // Filled up to exactly the limit, this is the counterpart of the "over 64 KB" row:
        // together they pin the limit as inclusive.
        file.append(QByteArray(AppUpdate::kMaxFileBytes - file.size(), ' '));
        site.serve(test::FixtureReply::json(file));
        QCOMPARE(test::run(AppUpdate::check()), std::optional<AppUpdate>(AppUpdate{QStringLiteral("0.21.0"), kOffer}));
    }

    // The bar through the home screen's own update service: a skipped
    // version is not shown, a later one is, and the about tile still offers
    // the skipped one.
    void skippedVersion()
    {
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        // In a test run the check starts switched off, as noRequestUnderTests shows, and the bar
        // would then get nothing.
        setAppUpdateCheck(true);
        SettingsStore store(m_dir.filePath(QStringLiteral("skip.json")));
        HomeUpdates updates(&store);
        const AppUpdate first{QStringLiteral("0.21.0"), kOffer};
        site.serve(first.version, first.url);
        QCOMPARE(test::run(updates.forBanner()), std::optional<AppUpdate>(first));
        test::run(updates.skip(first));
        // Only the version is stored, not the address. That is why 0.21.1 below is offered again
        // although 0.21.0 was skipped.
        QCOMPARE(store.getString(QStringLiteral("app_update_skip")), std::optional<QString>(first.version));

        QCOMPARE(test::run(updates.forBanner()), std::nullopt);
        // Skipping silences the bar only. The check still records what it found, and the tile,
        // which is handed no update, can offer it.
        QCOMPARE(AppUpdate::last, std::optional<AppUpdate>(first));
        UpdateTile tile;
        QCOMPARE(tile.subtitle(), QStringLiteral("Version 0.21.0 is available: tap to download"));

        const AppUpdate second{QStringLiteral("0.21.1"), QStringLiteral("https://dl.lumavex.com/b.exe")};
        site.serve(second.version, second.url);
        QCOMPARE(test::run(updates.forBanner()), std::optional<AppUpdate>(second));
        // The bar asks every time; nothing is kept for it.
        QCOMPARE(site.asked(), 3);
    }

    void download_data()
    {
        QTest::addColumn<bool>("started");
        QTest::newRow("browser started") << true;
        QTest::newRow("cannot start") << false;
    }
    void download()
    {
        QFETCH(bool, started);
        QStringList opened;
        // The recorder stands in for the browser: it notes each address and reports the row's
        // result, so nothing is really opened.
        AppUpdate::setOpener([&](const QString& url) {
            opened << url;
            return started;
        });
        // A known text lets the row with a started browser prove that the clipboard was left
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        ui::Navigator nav;
        auto* page = new ui::Page;
        nav.setRoot(page);
        nav.resize(480, 640);
        nav.show();
        test::run(downloadUpdate(page, AppUpdate{QStringLiteral("0.21.0"), kOffer}));
        QCOMPARE(opened, QStringList{kOffer});
        QCOMPARE(QGuiApplication::clipboard()->text(), started ? QStringLiteral("before") : kOffer);
        ui::SnackBar* snack = ui::SnackBar::current(page);
        // The message appears only when the browser could not start, together with the address on
        // the clipboard. A started browser leaves neither.
        QCOMPARE(snack != nullptr, !started);
        if (snack)
            QCOMPARE(snack->text(), QStringLiteral("Download link copied"));
    }

    void onlyWebAddressesOpened()
    {
        QStringList opened;
        AppUpdate::setOpener([&](const QString& url) {
            opened << url;
            return true;
        });
        // The recorder would answer true, so false means the address was refused before it was
        // called. The list below confirms this: it holds only the https address.
        QCOMPARE(test::run(AppUpdate::open(QStringLiteral("file:///tmp/LUMAVEX.exe"))), false);
        QCOMPARE(test::run(AppUpdate::open(kOffer)), true);
        QCOMPARE(opened, QStringList{kOffer});
    }
};

// The clipboard and the widgets need an application object, which this macro creates before it
// runs the slots. They run in the order of their declaration, which keeps noRequestUnderTests
// ahead of skippedVersion.
QTEST_MAIN(TestAppUpdate)
#include "tst_app_update.moc"
