// The firmware update banner against a fixture controller under a driven
// clock: what it shows for each update answer and UI language, the
// confirmation, the install request and the poll that follows the install
// through the restart until the controller runs the newest version, the
// poll's overlapping answers, the banner kept by its page while it installs
// and stopped with it, and pictures of its states in both schemes.

#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/control/update_banner.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/progress.h"
#include "app/ui/theme.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/english.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"
#include "tests/support/widget_finders.h"

#include <QAccessible>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// The delay passes in real time on the fixture's side, so the manual clock neither shortens it nor
// sees it. Tests that use it have to wait for real milliseconds.
FixtureReply delayed(const QByteArray& body, int status, int ms)
{
    FixtureReply r = FixtureReply::json(body, status);
    r.delayMs = ms;
    return r;
}

// A controller that answers the install request and then each poll from a
// queue, and `after` once the queue is empty.
struct Controller {
    FakeController fake;
    // An alias into `fake`, so `fake` has to be declared first. The members below and the handler
    // are reached through the server as well.
    FixtureServer& server = fake.server;
    // The default says the install is accepted and already downloading at 0, which is why tests
    // expect a bar at 0 right after the dialog is confirmed.
    FixtureReply install = FixtureReply::json(R"({"available":true,"state":"downloading","progress":0,
        "current":"1.0","latest":"2.0"})");
    // Taken from the front, one for each GET in the order the requests arrive, not the order in
    // which their answers get back.
    QList<FixtureReply> polls;
    // Stands for a controller that can't be reached. A test whose poll should end on a settled
    // state sets its own.
    FixtureReply after = FixtureReply::json("{}", 503);

    // The handler keeps `this`, so a Controller has to stay where it was built. It reads the
    // replies at request time, so a test may still change them after construction.
    Controller()
    {
        // The light's own answers are the fake's; these paths come here.
        server.onUnrouted([this](const LoggedRequest& r) {
            // The POST is matched before the bare path; the other way round, an install request
            // would use up a poll answer.
            if (r.path == "/api/update" && r.method == "POST")
                return install;
            if (r.path == "/api/update")
                return polls.isEmpty() ? after : polls.takeFirst();
            return FixtureReply::json("{}", 404);
        });
    }
    QString host() const { return fake.host(); }
    // Counts from the server's own log, so it includes requests whose answer is still on its way.
    // The page's first load of the update path counts too, when a whole page is under test.
    int gets() const
    {
        int n = 0;
        for (const LoggedRequest& r : server.requestsTo("/api/update"))
            n += r.method == "GET";
        return n;
    }
    QList<LoggedRequest> installs() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& r : server.requestsTo("/api/update"))
            if (r.method == "POST")
                out << r;
        return out;
    }
};

// A banner on a page of its own over a navigator.
struct BannerView {
    // The clock and the controller come before the navigator because members are destroyed in
    // reverse order: the banner is given a pointer to the clock and must be gone first.
    ManualClock clock;
    Controller controller;
    ui::Navigator nav;
    // Both widgets are held by QPointer, which reads null once they are deleted, so the helpers
    // below can test for a banner instead of following a stale pointer.
    QPointer<ui::Page> page = new ui::Page;
    QVBoxLayout* column = nullptr;
    QPointer<QWidget> banner;

    explicit BannerView(const QString& locale = QStringLiteral("en_US"))
    {
        auto* body = new QWidget;
        column = new QVBoxLayout(body);
        // The stretch takes the spare height, and the banner is later inserted above it at index
        // 0, so it keeps its natural height at the top.
        column->addStretch(1);
        page->setBody(body);
        // Set before any banner is built. The UI language of a row comes from here, while the
        // application's default locale stays English.
        page->setLocale(QLocale(locale));
        ui::Theme::instance().apply(&nav);
        nav.resize(440, 700);
        // An empty root below the page under test leaves something to return to when the
        // destructor pops.
        nav.setRoot(new ui::Page);
        nav.show();
        nav.push(page);
    }
    // Pops down to the root, then gives the event loop a moment and flushes deferred deletions by
    // hand, so that page and banner are destroyed while the clock and the controller still exist.
    ~BannerView()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Empty bytes mean no update answer at all and pass a null map, which is a different case from
    // an answer with nothing to offer. The result is null when there is nothing to show, and then
    // the layout is left alone.
    QWidget* show(const QByteArray& update)
    {
        JsonPtr map;
        if (!update.isEmpty())
            map = std::make_shared<Json>(json::parse(update).value());
        banner = updateBanner(page, controller.host(), map, &clock);
        if (banner)
            column->insertWidget(0, banner);
        return banner;
    }
    // Null when there is no banner or it has been deleted, so callers first make sure one is
    // there.
    UpdateBannerState* state() const
    {
        auto* b = qobject_cast<UpdateBanner*>(banner.data());
        return b ? b->state() : nullptr;
    }
    template<typename T = QWidget>
    T* find(const char* name) const
    {
        return banner ? shownChild<T>(banner, QString::fromLatin1(name)) : nullptr;
    }
    QString text(const char* name) const
    {
        auto* l = find<ui::Label>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    bool visible() const { return banner && banner->isVisible(); }
    // Gives no value both without a bar and for a bar that has no value set. The bar holds a
    // fraction, so 0.6 reads as 60; rounding matters because 0.29 * 100 in double lies just under
    // 29 and would be cut to 28.
    std::optional<int> progress() const
    {
        auto* bar = find<ui::LinearProgress>("updateProgress");
        if (!bar || !bar->value())
            return std::nullopt;
        return int(std::lround(*bar->value() * 100));
    }
    ui::Dialog* dialog() const { return qobject_cast<ui::Dialog*>(nav.topModal()); }
    // Finds the button by its visible text, in English. A dialog must be open, since it is
    // dereferenced here; without a matching text the result is null.
    ui::Button* dialogButton(const QString& text) const
    {
        for (ui::Button* b : dialog()->findChildren<ui::Button*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Presses Update and answers the dialog.
    bool install(bool yes = true)
    {
        auto* b = find<ui::Button>("update");
        if (!b)
            return false;
        b->click();
        if (!QTest::qWaitFor([this] { return dialog() != nullptr; }, 3000))
            return false;
        dialogButton(en(yes ? "update" : "cancel"))->click();
        return QTest::qWaitFor([this] { return !nav.topModal(); }, 3000);
    }
    // One tick of the poll, and its answer in.
    void tick(int answersAfter)
    {
        clock.advance(UpdateBanner::kPollEvery);
        (void)QTest::qWaitFor([&] { return controller.gets() >= answersAfter; }, 3000);
        // The count rises when the request is logged, before its answer is back, so this leaves
        // time for the banner to take the answer in.
        QTest::qWait(60);
    }
};

} // namespace

// Two kinds of time run side by side: the poll follows the manual clock, while requests, dialogs
// and deletions need the real event loop. Tests therefore advance the clock first and then wait.
// Each row builds its own banner and controller, so no answers carry over.
class TestUpdateBanner : public QObject {
    Q_OBJECT

private slots:
    // The `en` texts the tests compare with must not depend on the language of the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void views_data()
    {
        QTest::addColumn<QByteArray>("update"); // "" for no answer
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("rolledBack");
        QTest::addColumn<int>("progress"); // -1: no bar
        QTest::addColumn<QString>("below"); // the text under the bar, or the restarting text
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("error");

        const QString none = QStringLiteral("<none>");
        const QString enUs = QStringLiteral("en_US");
        QTest::newRow("no answer") << QByteArray() << enUs << false << none << false << -1 << none << false << none;
        QTest::newRow("not available, idle") << QByteArray(R"({"available":false,"state":"idle","latest":"2.0"})")
                                             << enUs << false << none << false << -1 << none << false << none;
        // A running download is enough to show the banner, even where the answer says nothing is
        // available.
        QTest::newRow("not available, downloading")
            << QByteArray(R"({"available":false,"state":"downloading","progress":42,"latest":"2.0"})") << enUs << true
            << none << false << 42 << en("downloading", {{QStringLiteral("p"), 42}}) << false << none;
        // Out-of-range progress is held to 0..100 in both the bar and its text: 140 gives 100, and
        // -5 in the next row gives 0. A value that is not a number counts as 0, not as a missing
        // bar.
        QTest::newRow("progress above 100")
            << QByteArray(R"({"state":"downloading","progress":140,"latest":"2.0"})") << enUs << true << none << false
            << 100 << en("downloading", {{QStringLiteral("p"), 100}}) << false << none;
        QTest::newRow("progress below 0")
            << QByteArray(R"({"state":"downloading","progress":-5,"latest":"2.0"})") << enUs << true << none << false
            << 0 << en("downloading", {{QStringLiteral("p"), 0}}) << false << none;
        QTest::newRow("progress not a number")
            << QByteArray(R"({"state":"downloading","progress":"x","latest":"2.0"})") << enUs << true << none << false
            << 0 << en("downloading", {{QStringLiteral("p"), 0}}) << false << none;
        // Once installed, the bar gives way to the restarting text, and there is no button to
        // start again.
        QTest::newRow("installed") << QByteArray(R"({"state":"done","latest":"2.0"})") << enUs << true << none << false
                                   << -1 << en("restarting") << false << none;
        QTest::newRow("offer without notes") << QByteArray(R"({"available":true,"latest":"2.0"})") << enUs << true
                                             << none << false << -1 << none << true << none;
        // Without notes in the UI language the English ones are used, not whichever other language
        // the map has.
        QTest::newRow("English notes, Japanese UI")
            << QByteArray(R"({"available":true,"latest":"2.0","notes":{"en":"Fixes","fr":"Corrige"}})") << "ja_JP"
            << true << "Fixes" << false << -1 << none << true << none;
        QTest::newRow("Japanese notes") << QByteArray(
            R"({"available":true,"latest":"2.0","notes":{"en":"Fixes","ja":"修正"}})")
                                        << "ja_JP" << true << QString::fromUtf8("修正") << false << -1 << none << true
                                        << none;
        // The script is derived from the region: zh_TW takes `zh-Hant` and zh_CN `zh-Hans`, each
        // ahead of the plain `zh` entry.
        QTest::newRow("Traditional Chinese")
            << QByteArray(R"({"available":true,"latest":"2.0","notes":{"zh-Hant":"T","zh-Hans":"S","zh":"Z"}})")
            << "zh_TW" << true << "T" << false << -1 << none << true << none;
        QTest::newRow("Simplified Chinese")
            << QByteArray(R"({"available":true,"latest":"2.0","notes":{"zh-Hant":"T","zh-Hans":"S","zh":"Z"}})")
            << "zh_CN" << true << "S" << false << -1 << none << true << none;
        // Empty English notes give no label at all; the French entry is not used in their place.
        QTest::newRow("empty notes in the UI language")
            << QByteArray(R"({"available":true,"latest":"2.0","notes":{"en":"","fr":"x"}})") << enUs << true << none
            << false << -1 << none << true << none;
        QTest::newRow("notes not a map") << QByteArray(R"({"available":true,"latest":"2.0","notes":"Fixes"})") << enUs
                                         << true << none << false << -1 << none << true << none;
        QTest::newRow("markup in notes") << QByteArray(
            R"({"available":true,"latest":"2.0","notes":{"en":"<b>bold</b>"}})")
                                         << enUs << true << "<b>bold</b>" << false << -1 << none << true << none;
        // The rolled-back note depends on `failed` being equal to `latest`. Both are 2.0 here;
        // with 1.9 against 2.0, two rows further down, the offer is an ordinary one.
        QTest::newRow("rolled back") << QByteArray(R"({"available":true,"latest":"2.0","failed":"2.0"})") << enUs
                                     << true << none << true << -1 << none << true << none;
        QTest::newRow("rolled back, downloading")
            << QByteArray(R"({"available":true,"latest":"2.0","failed":"2.0","state":"downloading","progress":5})")
            << enUs << true << none << true << 5 << en("downloading", {{QStringLiteral("p"), 5}}) << false << none;
        QTest::newRow("failed another version") << QByteArray(R"({"available":true,"latest":"2.0","failed":"1.9"})")
                                                << enUs << true << none << false << -1 << none << true << none;
        // This code has a text of its own; other error strings are put into the general failure
        // text as they are, markup included. Either way Update stays, so the user can try again.
        QTest::newRow("no memory") << QByteArray(
            R"({"available":true,"latest":"2.0","state":"error","error":"no_memory"})")
                                   << enUs << true << none << false << -1 << none << true << en("updateNoMemory");
        QTest::newRow("another error") << QByteArray(
            R"({"available":true,"latest":"2.0","state":"error","error":"<i>flash</i>"})")
                                       << enUs << true << none << false << -1 << none << true
                                       << en("updateFailed", {{QStringLiteral("e"), "<i>flash</i>"}});
        QTest::newRow("empty error") << QByteArray(R"({"available":true,"latest":"2.0","state":"error","error":""})")
                                     << enUs << true << none << false << -1 << none << true << none;
        QTest::newRow("no error text") << QByteArray(R"({"available":true,"latest":"2.0","state":"error"})") << enUs
                                       << true << none << false << -1 << none << true << none;
        // An error code counts only together with the state `error`; left over in an idle answer
        // it is not shown.
        QTest::newRow("error code while idle") << QByteArray(R"({"available":true,"latest":"2.0","error":"no_memory"})")
                                               << enUs << true << none << false << -1 << none << true << none;
    }
    void views()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, locale);
        QFETCH(bool, shown);
        QFETCH(QString, notes);
        QFETCH(bool, rolledBack);
        QFETCH(int, progress);
        QFETCH(QString, below);
        QFETCH(bool, button);
        QFETCH(QString, error);
        BannerView v(locale);
        QCOMPARE(v.show(update) != nullptr, shown);
        // Hidden rows end here, as there is no banner left to look into.
        if (!shown)
            return;
        QCOMPARE(v.text("updateTitle"),
                 lumavex::tr(QLocale(locale), QStringLiteral("newFirmware"), {{QStringLiteral("v"), "2.0"}}));
        QCOMPARE(v.text("updateNotes"), notes);
        // Plain text format is what makes `<b>bold</b>` appear literally; comparing the text alone
        // would also pass for a label that renders it as markup.
        if (auto* l = v.find<ui::Label>("updateNotes"))
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(v.text("updateRolledBack"),
                 rolledBack ? en("updateRolledBack", {{QStringLiteral("v"), "2.0"}}) : QStringLiteral("<none>"));
        QCOMPARE(v.progress().value_or(-1), progress);
        const QString underBar = progress >= 0 ? v.text("updateDownloading") : v.text("updateRestarting");
        QCOMPARE(underBar, below);
        if (progress >= 0) {
            auto* bar = v.find<ui::LinearProgress>("updateProgress");
            // The bar is named by the same text that stands under it, and its accessible value is
            // the whole percentage, 42 for example, rather than the fraction the bar itself holds.
            QCOMPARE(bar->accessibleName(), below);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
            QVERIFY(a && a->valueInterface());
            QCOMPARE(a->role(), QAccessible::ProgressBar);
            QCOMPARE(a->valueInterface()->currentValue().toInt(), progress);
        }
        // A missing button is compared first, so its name is read only where there is one.
        auto* b = v.find<ui::Button>("update");
        QCOMPARE(b != nullptr, button);
        if (b)
            QCOMPARE(b->accessibleName(), lumavex::tr(QLocale(locale), QStringLiteral("update")));
        QCOMPARE(v.text("updateError"), error);
    }

    // The dialog's size in MB; only Update goes on.
    void confirmation_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QString>("mb");
        QTest::addColumn<bool>("yes");
        // A megabyte is 1048576 bytes here, so 1572864 gives 1.5. One decimal is kept even for
        // whole values, and a missing size reads as 0.0.
        QTest::newRow("1.5 MB") << QByteArray(R"({"available":true,"latest":"2.0","size":1572864})") << "1.5" << true;
        QTest::newRow("no size") << QByteArray(R"({"available":true,"latest":"2.0"})") << "0.0" << true;
        QTest::newRow("cancelled") << QByteArray(R"({"available":true,"latest":"2.0","size":1048576})") << "1.0"
                                   << false;
    }
    void confirmation()
    {
        QFETCH(QByteArray, update);
        QFETCH(QString, mb);
        QFETCH(bool, yes);
        BannerView v;
        v.show(update);
        // The button only opens the dialog; the request may not go out until that is answered.
        v.find<ui::Button>("update")->click();
        QTRY_VERIFY(v.dialog());
        QCOMPARE(v.dialog()->titleLabel()->text(), en("updateTo", {{QStringLiteral("v"), "2.0"}}));
        QCOMPARE(v.dialog()->textLabel()->text(), en("updateBody", {{QStringLiteral("mb"), mb}}));
        v.dialogButton(en(yes ? "update" : "cancel"))->click();
        QTRY_VERIFY(!v.nav.topModal());
        if (!yes) {
            // That no request comes can't be waited for as a condition, so a short fixed time lets
            // a stray one arrive before the log is checked.
            QTest::qWait(50);
            QVERIFY(v.controller.installs().isEmpty());
            QVERIFY(!v.state()->pollTimer);
            QVERIFY(v.find<ui::Button>("update"));
            return;
        }
        QTRY_COMPARE(v.controller.installs().size(), 1);
        const LoggedRequest post = v.controller.installs().front();
        // The query alone carries the instruction; the POST has neither a body nor a content type.
        QCOMPARE(post.query, QByteArray("install=1"));
        QCOMPARE(post.body, QByteArray());
        QVERIFY(!post.hasHeader("Content-Type"));
        // The 0 comes from the controller's default install answer, so the bar shows before the
        // first poll has run.
        QTRY_COMPARE(v.progress(), std::optional<int>(0));
        QVERIFY(v.state()->pollTimer);
    }

    // The install follows the controller: downloading, silent while it
    // restarts, then idle with the newest version current, where the poll
    // stops.
    void installThroughTheRestart()
    {
        BannerView v;
        Controller& c = v.controller;
        // One answer for each of the five ticks below: 60 percent, installed, two failures during
        // the restart, then idle with `current` equal to `latest`.
        c.polls = {FixtureReply::json(R"({"available":true,"state":"downloading","progress":60,"current":"1.0",
                       "latest":"2.0"})"),
                   FixtureReply::json(R"({"available":true,"state":"done","current":"1.0","latest":"2.0"})"),
                   FixtureReply::json("{}", 503), FixtureReply::json("{}", 503),
                   FixtureReply::json(R"({"available":false,"state":"idle","current":"2.0","latest":"2.0"})")};
        // Same as the last queued answer, so a poll that failed to stop would change nothing on
        // screen; the count of GETs at the end is what tells.
        c.after = FixtureReply::json(R"({"available":false,"state":"idle","current":"2.0","latest":"2.0"})");
        v.show(R"({"available":true,"current":"1.0","latest":"2.0","size":1048576})");
        QVERIFY(v.install());
        QTRY_COMPARE(v.progress(), std::optional<int>(0));
        v.tick(1);
        QTRY_COMPARE(v.progress(), std::optional<int>(60));
        v.tick(2);
        QTRY_COMPARE(v.text("updateRestarting"), en("restarting"));
        // Two failed polls in a row must leave the restarting text and the banner as they are,
        // since silence is expected during a restart.
        v.tick(3);
        v.tick(4);
        QCOMPARE(v.text("updateRestarting"), en("restarting"));
        QVERIFY(v.visible());
        v.tick(5);
        QTRY_VERIFY(!v.visible());
        // The poll is checked in three ways: its timer is gone, the clock has nothing running, and
        // advancing further brings no sixth request.
        QVERIFY(!v.state()->pollTimer);
        QCOMPARE(v.clock.running(), 0);
        v.clock.advance(5s);
        QTest::qWait(50);
        QCOMPARE(c.gets(), 5);
    }

    // Answers that come late, or for an install that never got under way.
    void pollFaults_data()
    {
        QTest::addColumn<int>("installStatus");
        QTest::addColumn<QByteArray>("installBody"); // "" for the downloading answer, "-" for none
        QTest::addColumn<QList<FixtureReply>>("polls");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QString>("restarting"); // the restarting text, or <none>
        QTest::addColumn<int>("progress");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("polling");

        const QByteArray idle = R"({"available":false,"state":"idle","current":"2.0","latest":"2.0"})";
        // Two failures, one for each tick of the rows that use them.
        const QList<FixtureReply> unreachable{FixtureReply::json("{}", 503), FixtureReply::json("{}", 503)};
        // After a refusal, silence is not taken for a restart: there is no restarting text and
        // Update stays, though the poll goes on.
        QTest::newRow("install refused, controller unreachable")
            << 500 << QByteArray(R"({"error":"busy"})") << unreachable << 2 << "<none>" << -1 << true << true;
        // The same two failures after an accepted install do mean a restart. The next rows show
        // that the status decides this, not the body.
        QTest::newRow("unreachable right after the install")
            << 200 << QByteArray() << unreachable << 2 << en("restarting") << -1 << true << true;
        // Accepted without a word on its state: the controller restarts all the same.
        QTest::newRow("accepted with an empty map, then unreachable")
            << 200 << QByteArray("{}") << unreachable << 2 << en("restarting") << -1 << true << true;
        QTest::newRow("accepted without a body, then unreachable")
            << 200 << QByteArray("-") << unreachable << 2 << en("restarting") << -1 << true << true;
        // The first poll's failure is held for 400 ms, so the second poll's idle answer arrives
        // first and ends the install. The late failure must not bring back the banner or the poll.
        QTest::newRow("late failure after the last poll")
            << 200 << QByteArray() << QList<FixtureReply>{delayed("{}", 503, 400), FixtureReply::json(idle)} << 2
            << "<none>" << -1 << false << false;
        // The answers cross: 80 arrives at once and 10 only after 400 ms. The bar has to stay at
        // 80, because answers count in the order of their requests.
        QTest::newRow("older answer after a newer one")
            << 200 << QByteArray()
            << QList<FixtureReply>{delayed(R"({"available":true,"state":"downloading","progress":10,"latest":"2.0"})",
                                           200, 400),
                                   FixtureReply::json(
                                       R"({"available":true,"state":"downloading","progress":80,"latest":"2.0"})")}
            << 2 << "<none>" << 80 << true << true;
    }
    void pollFaults()
    {
        QFETCH(int, installStatus);
        QFETCH(QByteArray, installBody);
        QFETCH(QList<FixtureReply>, polls);
        QFETCH(int, ticks);
        QFETCH(QString, restarting);
        QFETCH(int, progress);
        QFETCH(bool, shown);
        QFETCH(bool, polling);
        BannerView v;
        Controller& c = v.controller;
        if (!installBody.isEmpty())
            c.install = FixtureReply::json(installBody == "-" ? QByteArray() : installBody, installStatus);
        c.polls = polls;
        c.after = FixtureReply::json("{}", 503);
        v.show(R"({"available":true,"current":"1.0","latest":"2.0"})");
        QVERIFY(v.install());
        QTRY_COMPARE(c.installs().size(), 1);
        // The timer has to exist before the clock is moved, or the first advance would pass
        // without a poll and the number of GETs would fall short of the ticks.
        QTRY_VERIFY(v.state()->pollTimer);
        // The clock advances without waiting for answers in between, unlike `tick`, so that the
        // requests overlap.
        for (int i = 0; i < ticks; ++i)
            v.clock.advance(UpdateBanner::kPollEvery);
        QTRY_COMPARE(c.gets(), ticks);
        // Longer than the 400 ms delay of the slow rows, so the comparisons see the state after
        // both answers.
        QTest::qWait(700); // the slow answer is in
        QCOMPARE(v.text("updateRestarting"), restarting);
        QCOMPARE(v.progress().value_or(-1), progress);
        QCOMPARE(v.visible(), shown);
        QCOMPARE(bool(v.state()->pollTimer), polling);
        if (installStatus != 200)
            QVERIFY(v.find<ui::Button>("update"));
    }

    // On its page, the banner stays while it installs whatever the page's
    // later loads bring, and its poll ends with the page.
    void keptByItsPage()
    {
        // Declared ahead of the navigator, so that the cloud, clock and memory handed to the page
        // outlive it.
        ControlPageRig rig;
        rig.memory.load();
        Controller c;
        c.after = FixtureReply::json(R"({"available":true,"state":"downloading","progress":30,"latest":"2.0"})");
        // The single queued answer serves the page's own first load and makes the offer; every
        // later GET falls to `after` and reports a download at 30.
        c.polls = {FixtureReply::json(R"({"available":true,"current":"1.0","latest":"2.0"})")};
        ui::Navigator nav;
        nav.setRoot(new ui::Page);
        nav.resize(440, 900);
        nav.show();
        auto* page = new ControlPage(std::make_shared<Device>(c.host()), {}, QStringLiteral("Desk"), std::nullopt,
                                     std::nullopt, ControlServices{&rig.cloud, &rig.clock, &rig.memory});
        nav.push(page);
        // The banner appears only once the page's load has its update answer, so it is waited for.
        // The QPointer then tells whether this very object survives.
        QTRY_VERIFY(page->findChild<UpdateBanner*>());
        QPointer<UpdateBanner> banner = page->findChild<UpdateBanner*>();
        QTRY_VERIFY(shownChild<ui::Button>(banner, QStringLiteral("update")));
        shownChild<ui::Button>(banner, QStringLiteral("update"))->click();
        QTRY_VERIFY(qobject_cast<ui::Dialog*>(nav.topModal()));
        for (ui::Button* b : nav.topModal()->findChildren<ui::Button*>())
            if (b->text() == en("update"))
                b->click();
        QTRY_COMPARE(c.installs().size(), 1);
        QTRY_VERIFY(banner->state()->pollTimer);
        // A load of the extras brings another update answer.
        test::run(page->state()->_load(true));
        QCoreApplication::processEvents();
        // The same banner is still alive and is the only one: the new answer neither replaced it,
        // which would lose the running poll, nor added a second beside it.
        QVERIFY(banner);
        QCOMPARE(page->findChildren<UpdateBanner*>().size(), 1);
        QVERIFY(banner->state()->pollTimer);

        nav.pop(page);
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Popping the page has to destroy the banner too, and with nothing left running on the
        // clock no poll can outlive it.
        QTRY_VERIFY(!banner);
        QCOMPARE(rig.clock.running(), 0);
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Chosen before any view is built, as the view applies the theme to its navigator when it
        // is constructed.
        pictures::useScheme(dark);
        const QList<QPair<QString, QByteArray>> states = {
            {"offer",
             R"({"available":true,"latest":"2.1.0","notes":{"en":"Smoother fades and a steadier Wi-Fi connection."}})"},
            {"rolled-back-error",
             R"({"available":true,"latest":"2.1.0","failed":"2.1.0","state":"error","error":"no_memory"})"},
            {"downloading", R"({"available":true,"latest":"2.1.0","state":"downloading","progress":45})"},
            {"restarting", R"({"available":true,"latest":"2.1.0","state":"done"})"},
        };
        for (const auto& [name, update] : states) {
            // A new view for each state keeps one picture's banner out of the next, and the short
            // wait lets the layout settle before the picture is taken.
            BannerView v;
            QVERIFY(v.show(update));
            QTest::qWait(20);
            // The scheme goes into the name, so the light and dark runs don't overwrite each
            // other's pictures.
            QVERIFY(pictures::save(v.banner, pictures::inScheme(QStringLiteral("update-banner-") + name)));
        }
    }
};

QTEST_MAIN(TestUpdateBanner)
#include "tst_update_banner.moc"
