// The about screen: its update tile against the fixture over https standing
// in for the maker's site, the firewall tile over a real mDNS listener with
// its clock replaced, the website, privacy, terms and licence tiles, and its
// pictures in light and dark.

#include "app/core/api_device.h"
#include "app/core/lan_scan.h"
#include "app/home/about_page.h"
#include "app/home/app_update.h"
#include "app/home/home_pages.h"
#include "app/ui/app_bar.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/snack_bar.h"
#include "app/ui/web_page.h"
#include "tests/home/app_update_gear.h"
#include "tests/support/page_stack.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QTest>

using namespace lumavex;
using namespace std::chrono_literals;

namespace {

// The same address is served by the fixture, put into AppUpdate::last and expected in m_downloads,
// so a tile that altered it on the way would fail the comparison.
const QString kOffer = QStringLiteral("https://dl.lumavex.com/LUMAVEX-0.21.0.exe");

// Before the screen opens: no check answered, nothing found, an update found.
enum class Before { Nothing, NothingNewer, Update };

// A navigator with the about screen pushed over a root page.
struct AboutRig : test::PageStack {
    // The page is made and pushed while the rig is being constructed, so a test sets the update
    // check, the last answer, the lights and the listener's clock before it declares its rig.
    AboutPage* page = new AboutPage;

    AboutRig() : PageStack(420, 900) { nav.push(page); }
};

// The listener binds 5353 and joins the mDNS group: only inside a network
// namespace of the test's own (tests/support/private_net.sh), with the group
// routed over loopback there.
bool multicastOnLoopback(QString* why)
{
    // An unset variable reads as an empty string and is refused too. This comes before the ip
    // commands, which would otherwise change the loopback and routes of the machine itself.
    if (qEnvironmentVariable("LUMAVEX_PRIVATE_NET") != QLatin1String("1")) {
        *why = QStringLiteral("a real mDNS listener needs a network namespace of its own (root)");
        return false;
    }
    for (const QStringList& args : {QStringList{"link", "set", "lo", "multicast", "on"},
                                    QStringList{"route", "replace", "224.0.0.0/4", "dev", "lo"}}) {
        // execute() blocks until the command ends and gives a negative number when it could not
        // start or crashed, so a missing ip tool ends here as well as a refused command.
        if (QProcess::execute(QStringLiteral("ip"), args) != 0) {
            *why = QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(" failed");
            return false;
        }
    }
    return true;
}

} // namespace

// Lets QTest carry the enum in a data column. It has to stand at global scope, after the enum and
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Before)

class TestAboutPage : public QObject {
    Q_OBJECT

    QStringList m_browser; // addresses the web page screen handed on
    // Kept apart from m_browser, so that a test can tell which of the two openers was called.
    QStringList m_downloads; // addresses the update tile handed on

private slots:
    void initTestCase()
    {
        // Default-constructed QLocale objects follow this and not the machine's settings; the
        // texts compared below are English.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // Set once for the whole run. It captures this object, so cleanupTestCase() takes it out
        // again.
        ui::WebPage::setUrlOpener([this](const QString& url) { m_browser << url; });
    }
    void init()
    {
        // init() runs before each data row too, so the lists hold what the current row handed on
        // and can be compared whole.
        m_browser.clear();
        m_downloads.clear();
        AppUpdate::setOpener([this](const QString& url) {
            m_downloads << url;
            return true;
        });
    }
    void cleanup()
    {
        // Runs after each row, also after one that failed or was skipped. The listener and the
        // time its clock reads are locals of the test, so the static pointer and the clock
        // function must not be left for the next one.
        test::VersionSite::reset();
        MdnsListener::setCurrent(nullptr);
        MdnsListener::setClock({});
        KnownLights::all = {};
    }
    void cleanupTestCase() { ui::WebPage::setUrlOpener({}); }

    // First, before anything turns the check on: under CTest there is no
    // update tile and nothing is asked.
    void noUpdateTileUnderTests()
    {
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        AboutRig rig;
        QTRY_VERIFY(rig.page->isVisible());
        QVERIFY(!rig.page->updateTile());
        QVERIFY(!rig.page->findChild<UpdateTile*>());
        // Gives the event loop time to send a request that should not exist; without the wait the
        // zero counts below could pass too early.
        QTest::qWait(50);
        QCOMPARE(site.clients, 0);
        QCOMPARE(site.server().requests().size(), 0);
    }

    void updateTile_data()
    {
        QTest::addColumn<Before>("before");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("icon");
        // Both counts are totals since the site started, not steps: 1 then 2 means the tap asked
        // once more, 1 then 1 means it asked nothing.
        QTest::addColumn<int>("askedAtOpen");
        QTest::addColumn<int>("askedAfterTap");
        QTest::addColumn<bool>("downloads");
        const QString latest = QStringLiteral("You have the newest version");
        const QString failed = QStringLiteral("Could not check: tap to try again");
        const QString available = QStringLiteral("Version 0.21.0 is available: tap to download");
        // The rows rest on the app taking 0.20.3 as not newer than itself and 0.21.0 as newer. A
        // version bump past 0.21.0 would need new numbers here.
        QTest::newRow("nothing newer; a tap checks again")
            << Before::Nothing << 200 << "0.20.3" << latest << "update" << 1 << 2 << false;
        QTest::newRow("an update; a tap downloads it")
            << Before::Nothing << 200 << "0.21.0" << available << "download" << 1 << 1 << true;
        // The offered version would be newer, but the 404 counts first, and with no earlier answer
        // to fall back on the tile says that the check failed.
        QTest::newRow("unreadable at the first opening; a tap retries")
            << Before::Nothing << 404 << "0.21.0" << failed << "update" << 1 << 2 << false;
        QTest::newRow("opened again after an answer: no new request")
            << Before::NothingNewer << 200 << "0.20.3" << latest << "update" << 0 << 1 << false;
        // The site serves 0.20.3 while the tile must show 0.21.0, which proves that the text comes
        // from the kept answer. The tap goes straight to the download, so the count stays 0.
        QTest::newRow("opened again after an update was found")
            << Before::Update << 200 << "0.20.3" << available << "download" << 0 << 0 << true;
        // The opening asks nothing and the tap gets the 500. The text is compared before and after
        // the tap, so the failure must not replace the earlier answer.
        QTest::newRow("a failed check after an answer shows the answer")
            << Before::NothingNewer << 500 << "0.21.0" << latest << "update" << 0 << 1 << false;
    }
    void updateTile()
    {
        QFETCH(Before, before);
        QFETCH(int, status);
        QFETCH(QString, version);
        QFETCH(QString, shown);
        QFETCH(QString, icon);
        QFETCH(int, askedAtOpen);
        QFETCH(int, askedAfterTap);
        QFETCH(bool, downloads);
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        setAppUpdateCheck(true);
        // This state is static and outlives a page, which is how an earlier opening is played.
        // Before::Nothing leaves it alone and so counts on no answer lingering from the row
        // before.
        if (before != Before::Nothing) {
            AppUpdate::answered = true;
            // An empty AppUpdate together with answered means that a check succeeded and found
            // nothing newer.
            AppUpdate::last = before == Before::Update ? AppUpdate{QStringLiteral("0.21.0"), kOffer} : AppUpdate{};
        }
        // Has to come before the rig, as opening the screen can already send the request.
        site.serve(version, kOffer, status);

        AboutRig rig;
        UpdateTile* tile = rig.page->updateTile();
        QVERIFY(tile);
        QTRY_COMPARE(site.asked(), askedAtOpen);
        // A counted request has only reached the site; the tile's text is settled once its answer
        // has been read, so this wait comes before the comparisons.
        QTRY_VERIFY(!tile->checking());
        QCOMPARE(tile->title(), QStringLiteral("App updates"));
        QCOMPARE(tile->subtitle(), shown);
        QCOMPARE(tile->leadingIcon()->name(), icon);
        QCOMPARE(tile->accessibleName(), QStringLiteral("App updates"));
        QVERIFY(!tile->trailing());

        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_COMPARE(site.asked(), askedAfterTap);
        QTRY_VERIFY(!tile->checking());
        // The whole list is compared, so a second hand-over of the address would fail as well as a
        // missing one.
        QCOMPARE(m_downloads, downloads ? QStringList{kOffer} : QStringList{});
        QCOMPARE(tile->subtitle(), shown);
    }

    void checkingShowsTheRing()
    {
        test::VersionSite site;
        if (!site.start())
            QSKIP(qPrintable(site.why()));
        setAppUpdateCheck(true);
        test::FixtureReply slow =
            test::FixtureReply::json(json::dumpBytes(Json{{"windows", {{"version", "0.21.0"}, {"url", "x"}}}}));
        // Holds the answer back for 300 ms, long enough to see the tile while it is checking and
        // to tap it.
        slow.delayMs = 300;
        site.serve(slow);
        AboutRig rig;
        UpdateTile* tile = rig.page->updateTile();
        QTRY_VERIFY(tile->checking());
        QCOMPARE(tile->subtitle(), QStringLiteral("Checking…"));
        QVERIFY(qobject_cast<ui::Spinner*>(tile->trailing()));
        // A tap while checking does nothing.
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(!tile->checking());
        // Still one request after the answer is in, so the tap during the check neither started a
        // second one nor queued it.
        QCOMPARE(site.asked(), 1);
        // The file answered, with an address off the maker's domains.
        QCOMPARE(tile->subtitle(), QStringLiteral("You have the newest version"));
        QVERIFY(!tile->trailing());
        QVERIFY(m_downloads.isEmpty());
    }

    // The version file's text is shown as it is, never as markup.
    void offeredVersionIsPlainText()
    {
        setAppUpdateCheck(true);
        // With an answer already kept, the tile has its text as soon as it is made and needs
        // neither a site nor a page.
        AppUpdate::answered = true;
        AppUpdate::last = AppUpdate{QStringLiteral("1.0<img src=x>"), kOffer};
        UpdateTile tile;
        QCOMPARE(tile.subtitle(), QStringLiteral("Version 1.0<img src=x> is available: tap to download"));
        // The subtitle's string would be the same either way, so the format is checked too: with
        // Qt's automatic format a text with tags in it may be drawn as rich text.
        QCOMPARE(tile.subtitleLabel()->textFormat(), Qt::PlainText);
    }

    void firewallTile_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<qint64>("quietMinutes");
        QTest::addColumn<QList<bool>>("online");
        QTest::addColumn<bool>("shown");
        // QTest wants the streamed type to match the column's, hence qint64(10): a bare 10 is an
        // int and would stop the test.
        QTest::newRow("no listener") << false << qint64(10) << QList<bool>{true} << false;
        QTest::newRow("quiet for a while, a light online") << true << qint64(9) << QList<bool>{true} << false;
        // Ten minutes exactly is enough, where nine in the row above is not, and one light online
        // among others offline is enough too.
        QTest::newRow("quiet for ten minutes, a light online")
            << true << qint64(10) << QList<bool>{false, true} << true;
        QTest::newRow("quiet for ten minutes, no light online")
            << true << qint64(10) << QList<bool>{false, false} << false;
        QTest::newRow("quiet for ten minutes, no lights") << true << qint64(10) << QList<bool>{} << false;
    }
    void firewallTile()
    {
        QFETCH(bool, listening);
        QFETCH(qint64, quietMinutes);
        QFETCH(QList<bool>, online);
        QFETCH(bool, shown);
        // The clock reads this variable by reference, so adding to it lets minutes pass without
        // waiting. It is declared before the listener and therefore outlives it.
        MdnsListener::Clock::time_point now{std::chrono::hours(3)};
        MdnsListener::setClock([&] { return now; });
        std::unique_ptr<MdnsListener> listener;
        if (listening) {
            QString why;
            // Asked just for rows with a listener, so the "no listener" row also runs outside a
            // private network namespace.
            if (!multicastOnLoopback(&why))
                QSKIP(qPrintable(why));
            listener = test::run(MdnsListener::start([](const QString&) {}));
            QVERIFY(listener);
            MdnsListener::setCurrent(listener.get());
        }
        KnownLights::all = [online] {
            std::vector<DevicePtr> lights;
            for (bool on : online) {
                auto light = std::make_shared<Device>(QStringLiteral("10.0.0.%1").arg(int(lights.size()) + 2));
                light->online = on;
                lights.push_back(light);
            }
            return lights;
        };
        // Moved after the listener started and before the page is built: started at 3:00, a page
        // built at 3:09 hides the tile and one built at 3:10 shows it.
        now += std::chrono::minutes(quietMinutes);
        AboutRig rig;
        // A child of a page not yet shown is never visible, so without this wait the rows that
        // expect no tile would pass for the wrong reason.
        QTRY_VERIFY(rig.page->isVisible());
        QCOMPARE(rig.page->firewallTile()->isVisible(), shown);
        if (shown) {
            QCOMPARE(rig.page->firewallTile()->accessibleName(),
                     QStringLiteral("Windows Firewall blocks the lights' announcements"));
        }
    }

    // The tile is worked out each time the screen is built, not once.
    void firewallTileFollowsTheListener()
    {
        QString why;
        if (!multicastOnLoopback(&why))
            QSKIP(qPrintable(why));
        MdnsListener::Clock::time_point now{std::chrono::hours(3)};
        MdnsListener::setClock([&] { return now; });
        std::unique_ptr<MdnsListener> listener = test::run(MdnsListener::start([](const QString&) {}));
        QVERIFY(listener);
        MdnsListener::setCurrent(listener.get());
        KnownLights::all = [] {
            auto light = std::make_shared<Device>(QStringLiteral("10.0.0.2"));
            light->online = true;
            return std::vector<DevicePtr>{light};
        };
        AboutRig rig;
        QTRY_VERIFY(rig.page->isVisible());
        // No time has passed on the replaced clock since the listener started, so it does not
        // count as quiet yet.
        QVERIFY(!rig.page->firewallTile()->isVisible());
        // Ten quiet minutes later, back from the privacy page.
        now += MdnsListener::kQuietLimit;
        QTest::mouseClick(rig.page->privacyTile(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ui::WebPage*>(rig.nav.top()));
        // Coming back to the about screen is what builds it again; moving the clock alone does not
        // change a tile that is already there.
        rig.nav.pop(rig.nav.top());
        QTRY_VERIFY(rig.page->firewallTile()->isVisible());
        // The listener stopped (the home screen closed it): gone again.
        listener.reset();
        // An empty page pushed and popped has the about screen built again, this time without a
        // listener.
        rig.nav.push(new ui::Page);
        rig.nav.pop(rig.nav.top());
        QTRY_VERIFY(rig.nav.top() == rig.page);
        QTRY_VERIFY(!rig.page->firewallTile()->isVisible());
    }

    void links_data()
    {
        // The tile column holds the row's object name, by which findChild() looks it up, while the
        // title is both its accessible name and the title of the page it opens.
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::newRow("privacy") << "privacyPolicy"
                                 << "Privacy Policy"
                                 << "https://lumavex.com/privacy.html";
        QTest::newRow("terms") << "termsOfUse"
                               << "Terms of Use"
                               << "https://lumavex.com/terms.html";
    }
    void links()
    {
        QFETCH(QString, tile);
        QFETCH(QString, title);
        QFETCH(QString, url);
        AboutRig rig;
        auto* row = rig.page->findChild<ui::ListRow*>(tile);
        QVERIFY(row);
        QCOMPARE(row->accessibleName(), title);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ui::WebPage*>(rig.nav.top()));
        auto* web = qobject_cast<ui::WebPage*>(rig.nav.top());
        QCOMPARE(web->appBar()->title(), title);
        QCOMPARE(web->url, url);
        // The address may be handed on after the page is on top, hence the wait. The opener set in
        // initTestCase() receives it, so no real browser starts.
        QTRY_COMPARE(m_browser, QStringList{url});
    }

    void websiteIsCopied()
    {
        // A known text first, so that an address left on the clipboard from earlier cannot make
        // the test pass.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        AboutRig rig;
        ui::ListRow* website = rig.page->websiteTile();
        QCOMPARE(website->title(), QStringLiteral("Website"));
        QCOMPARE(website->subtitle(), QStringLiteral("lumavex.com"));
        QTest::mouseClick(website, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://lumavex.com/"));
        ui::SnackBar* snack = ui::SnackBar::current(rig.page);
        QVERIFY(snack);
        QCOMPARE(snack->text(), QStringLiteral("Address copied"));
        // The tap copies the address and must not open it as well.
        QVERIFY(m_browser.isEmpty());
    }

    void licenses()
    {
        AboutRig rig;
        QTest::mouseClick(rig.page->licensesTile(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LicensesPage*>(rig.nav.top()));
        ui::Page* page = rig.nav.top();
        QCOMPARE(page->appBar()->title(), QStringLiteral("Open-source licenses"));
        auto* qt = page->findChild<ui::ListRow*>(QStringLiteral("qt"));
        QVERIFY(qt);
        // Just the major version is compared, so a newer Qt 6 does not break the test.
        QVERIFY(qt->title().startsWith(QStringLiteral("Qt 6.")));
        QVERIFY(qt->isClickable());
    }

    // The home screen's menu entry opens this screen.
    void openedFromTheHome()
    {
        ui::Navigator nav;
        auto* home = new ui::Page;
        nav.setRoot(home);
        nav.show();
        // The result is kept so that the end of the test can ask whether it finished: it becomes
        // ready once the about screen has been popped.
        auto opening = openAbout(home);
        QTRY_VERIFY(qobject_cast<AboutPage*>(nav.top()));
        QCOMPARE(nav.top()->appBar()->title(), QStringLiteral("About"));
        nav.pop(nav.top());
        QTRY_VERIFY(opening.isReady());
    }

    void pictures_data() { test::pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        if (!ui::Icons::available())
            QSKIP("no Material Icons font");
        const QString scheme = test::pictures::useScheme(dark);
        setAppUpdateCheck(true);
        // A kept answer makes the tile show the update in the picture without a request to a site.
        AppUpdate::answered = true;
        AppUpdate::last = AppUpdate{QStringLiteral("0.21.0"), kOffer};
        QString why;
        std::unique_ptr<MdnsListener> listener;
        MdnsListener::Clock::time_point now{std::chrono::hours(3)};
        MdnsListener::setClock([&] { return now; });
        // No skip here, unlike in the firewall tests: without a private network the pictures are
        // still taken, but with no listener and so without the firewall tile.
        if (multicastOnLoopback(&why)) {
            listener = test::run(MdnsListener::start([](const QString&) {}));
            MdnsListener::setCurrent(listener.get());
            KnownLights::all = [] {
                auto light = std::make_shared<Device>(QStringLiteral("10.0.0.2"));
                light->online = true;
                return std::vector<DevicePtr>{light};
            };
            now += MdnsListener::kQuietLimit;
        }
        AboutRig rig;
        // Taller than the rig's own 900, so that more of the list fits into the picture.
        rig.nav.resize(420, 1100);
        QTRY_VERIFY(rig.page->isVisible());
        // Lets the event loop finish layout and painting before the picture is taken.
        QTest::qWait(50);
        // The scheme is part of the name, so the dark picture does not overwrite the light one.
        QVERIFY(test::pictures::save(&rig.nav, QStringLiteral("about-") + scheme));
        QTest::mouseClick(rig.page->licensesTile(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<LicensesPage*>(rig.nav.top()));
        QTest::qWait(50);
        QVERIFY(test::pictures::save(&rig.nav, QStringLiteral("about-licenses-") + scheme));
    }
};

// Runs the private slots in the order they are declared, which the test that must come before the
// update check is turned on relies on.
QTEST_MAIN(TestAboutPage)
#include "tst_about_page.moc"
