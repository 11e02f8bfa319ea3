// The group card of the control page against fixture controllers, under a
// driven clock: which view each group answer gives, dissolving and leaving
// after a press, the test flash without one, the editor and the leader's
// page it opens, closing its page in the middle of a press, a press that
// outlasts another group answer on its page, and pictures of its three views
// in the light and the dark scheme.

#include "app/control/link_card.h"
#include "app/core/l10n.h"
#include "app/effects/link_page.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "tests/control/card_host.h"
#include "tests/support/english.h"
#include "tests/support/link_controller.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;
using Button = LinkController::Button;

namespace {

// The card of one controller on a page of its own over a navigator.
struct CardView : CardHost {
    // The controller that the card belongs to. Its name comes back in the token it hands out,
    // "tok-Desk", which the write tests look for.
    LinkController controller{"Desk", "aabbccddee01"};

    CardView() { controller.server.on("GET", "/api/state", FixtureReply::json(R"({"on":true,"type":"rgb"})")); }

    // Hands out the addresses of this view's own members, so the view has to live longer than the
    // card and the tasks the card starts.
    ControlServices services() { return ControlServices{&cloud, &clock, &memory}; }
    // The card for the group answer (nothing: the controller answered 404).
    QWidget* show(const std::optional<Json>& link, QWidget* context = nullptr, std::function<void()> reload = {})
    {
        // No answer becomes a null pointer, while any JSON value, even null, becomes an answer.
        extras.link = link ? std::make_shared<Json>(*link) : nullptr;
        return place(linkCard(input(controller.host(), context, std::move(reload)), services()), context);
    }
    // Text that does not parse turns into a JSON null and not into "no answer", so a typo in a
    // test is not taken for a 404.
    QWidget* show(const char* link) { return show(json::parse(std::string_view(link)).value_or(Json())); }
    QString text(const char* name) const
    {
        // A missing label gives a text of its own, which differs from an empty label and makes a
        // failed comparison readable.
        auto* l = find<ui::Label>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    bool tick(std::chrono::milliseconds step = 1s)
    {
        // Waits until the code under test has set a timer and only then moves the clock. Moved
        // earlier, the clock would pass before the timer exists, and the timer would stay pending.
        // False after 5 s means that nothing is waiting.
        if (!QTest::qWaitFor([this] { return clock.pendingOnce() > 0; }, 5000))
            return false;
        clock.advance(step);
        return true;
    }
};

} // namespace

// Each test builds its own view with its own controller, clock and navigator, so a press or a
// reload counted in one does not show up in another.
class TestLinkCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void views_data()
    {
        QTest::addColumn<QByteArray>("link"); // "404" for no answer
        QTest::addColumn<QString>("summary"); // "" for no card
        QTest::addColumn<bool>("restarting");
        QTest::addColumn<QStringList>("chips"); // text:online
        QTest::addColumn<QStringList>("buttons"); // name:enabled, in order

        QTest::newRow("no group feature") << QByteArray("404") << "" << false << QStringList() << QStringList();
        // Role none gives a card only together with a pixel count; without one there is nothing to
        // set up.
        QTest::newRow("in no group, no pixels")
            << QByteArray(R"({"role":"none"})") << "" << false << QStringList() << QStringList();
        QTest::newRow("in no group") << QByteArray(R"({"role":"none","pixels":300})") << en("lkNone") << false
                                     << QStringList() << QStringList{"setUp:1"};
        // A role that the card does not know is treated as being in no group, and here the card
        // shows even with 0 pixels.
        QTest::newRow("another role") << QByteArray(R"({"role":"old","pixels":0})") << en("lkNone") << false
                                      << QStringList() << QStringList{"setUp:1"};
        // The LED count is the sum of lengths and gaps, 300 + 150 + 10 = 460; the last segment has
        // no length and adds 0. The controller's own segment counts as online, and another one
        // without an online key as offline.
        QTest::newRow("leader") << QByteArray(
            R"({"role":"leader","total":460,"segments":[{"id":"self","len":300,"gap":0},{"id":"rv-c","host":"10.0.0.7","len":150,"gap":10,"online":true},{"id":"wl-d","host":"10.0.0.8"}]})")
                                << "Leads 3 segments, 460 LEDs" << false
                                << QStringList{"1. this one:1", "2. 10.0.0.7:1", "3. 10.0.0.8:0"}
                                << QStringList{"dissolve:1", "edit:1", "test:1"};
        // Without a total the leader counts as restarting. The 10 LEDs come from the segment, and
        // the test flash is disabled while dissolve and edit stay available.
        QTest::newRow("leader restarting")
            << QByteArray(R"({"role":"leader","segments":[{"id":"self","len":10}]})") << "Leads 1 segments, 10 LEDs"
            << true << QStringList{"1. this one:1"} << QStringList{"dissolve:1", "edit:1", "test:0"};
        // The sum of 1.8e19 is beyond a signed 64-bit integer and stops at its largest value
        // instead of wrapping round. The total of 1 shows that the count does not come from that
        // key. Segments without a host go by their id.
        QTest::newRow("leader of lengths beyond any strip")
            << QByteArray(R"({"role":"leader","total":1,"segments":[{"id":"a","len":9e18},{"id":"b","len":9e18}]})")
            << "Leads 2 segments, 9223372036854775807 LEDs" << false << QStringList{"1. a:0", "2. b:0"}
            << QStringList{"dissolve:1", "edit:1", "test:1"};
        QTest::newRow("member") << QByteArray(R"({"role":"member","leader_host":"10.0.0.5"})")
                                << "Part of a linked strip led by 10.0.0.5" << false << QStringList()
                                << QStringList{"leave:1", "openLeader:1"};
        QTest::newRow("member without leader") << QByteArray(R"({"role":"member"})") << "Part of a linked strip led by "
                                               << false << QStringList() << QStringList{"leave:1", "openLeader:0"};
        // The address is shown as it was sent, but it is not opened: it has to be a plain host
        // before the button is enabled.
        QTest::newRow("member of a leader that is no address")
            << QByteArray(R"({"role":"member","leader_host":"10.0.0.5/x?y=1"})")
            << "Part of a linked strip led by 10.0.0.5/x?y=1" << false << QStringList()
            << QStringList{"leave:1", "openLeader:0"};
    }
    void views()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, summary);
        QFETCH(bool, restarting);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, buttons);
        CardView v;
        QWidget* card = link == "404" ? v.show(std::nullopt) : v.show(link.constData());
        // An empty summary in the table stands for no card, and the remaining checks need one.
        QCOMPARE(card != nullptr, !summary.isEmpty());
        if (!card)
            return;
        QCOMPARE(v.text("summary"), summary);
        QCOMPARE(v.find("restarting") != nullptr, restarting);
        if (restarting)
            QCOMPARE(v.text("restarting"), en("lkRestarting"));
        QStringList shownChips;
        for (QWidget* chip : shownChildren<QWidget>(card, QStringLiteral("segmentChip")))
            shownChips << chip->accessibleName() + ':' + QString::number(chip->property("online").toBool());
        QCOMPARE(shownChips, chips);
        QStringList shownButtons;
        for (ui::Button* b : shownChildren<ui::Button>(card))
            shownButtons << b->objectName() + ':' + QString::number(b->isEnabled());
        // Names and states are compared as one ordered list, so an extra, missing or moved button
        // fails as well as a wrongly enabled one.
        QCOMPARE(shownButtons, buttons);
        QVERIFY(!v.find("busy"));
    }

    // Both actions take the same path: the click asks the controller to unlock, the card polls
    // until its button is pressed, and the token from that poll goes with the write. They differ
    // in the path and body written and in the closing message.
    void endAfterAPress_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        QTest::newRow("dissolve") << QByteArray(R"({"role":"leader","total":10,"segments":[{"id":"self"}]})")
                                  << "dissolve" << QByteArray("/api/link") << QByteArray(R"({"role":"none"})")
                                  << en("lkDissolved");
        QTest::newRow("leave") << QByteArray(R"({"role":"member","leader_host":"10.0.0.5"})") << "leave"
                               << QByteArray("/api/link/member") << QByteArray(R"({"leader":""})") << en("lkLeft");
    }
    void endAfterAPress()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, button);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        CardView v;
        v.show(link.constData());
        v.find<ui::Button>(button)->click();
        // The hint is there straight after the click, before any reply from the controller.
        QCOMPARE(v.text("busyText"), en("lkPressThis"));
        // Opening the leader's page writes nothing, so that button alone stays enabled while the
        // card waits.
        for (ui::Button* b : shownChildren<ui::Button>(v.card))
            QCOMPARE(b->isEnabled(), b->objectName() == QLatin1String("openLeader"));
        QTRY_COMPARE(v.controller.unlockRequests(), 1);
        QVERIFY(v.tick());
        QTRY_COMPARE(v.controller.polls(), 1);
        // The first poll finds the button not pressed: the card goes on waiting and does not
        // reload.
        QCOMPARE(v.changes, 0);
        v.controller.button = Button::Pressed;
        QVERIFY(v.tick());
        // The reload is the last sign of success to wait for; the write must be in the log by
        // then.
        QTRY_COMPARE(v.changes, 1);
        const QList<LoggedRequest> writes = v.controller.writes(path);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].body, body);
        // The write has to carry the token that the press released, not an empty header.
        QCOMPARE(writes[0].header("X-Auth"), QByteArray("tok-Desk"));
        QCOMPARE(snackText(v.nav), message);
        QVERIFY(!v.find("busy"));
        QCOMPARE(v.find<ui::Button>(button)->isEnabled(), true);
    }

    void endFailures_data()
    {
        QTest::addColumn<QString>("what");
        // The unlock failure ends in a detail that the table does not fix, so just the start of
        // the message is compared.
        QTest::addColumn<QString>("message"); // a prefix
        QTest::newRow("no press") << "gaveup" << en("remoteNoPress");
        // The code in the refusal is turned into a sentence, the same one that is shown when
        // nobody pressed.
        QTest::newRow("refused") << "refused" << en("lkErr", {{"e", en("remoteNoPress")}});
        // The body is no JSON and holds no code, so the message falls back to the HTTP status.
        QTest::newRow("refused without a code") << "status" << en("lkErr", {{"e", QStringLiteral("http_502")}});
        QTest::newRow("unlock request fails") << "unlock" << en("lkErr", {{"e", QString()}});
    }
    void endFailures()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        CardView v;
        v.show(R"({"role":"leader","total":10,"segments":[{"id":"self"}]})");
        // The button's state is set before the click, so the first poll already brings the
        // outcome.
        v.controller.button = what == QLatin1String("gaveup") ? Button::GaveUp : Button::Pressed;
        v.controller.unlockFails = what == QLatin1String("unlock");
        if (what == QLatin1String("refused"))
            v.controller.linkWriteReply = FixtureReply::json(R"({"code":"unlock_wrong"})", 403);
        if (what == QLatin1String("status"))
            v.controller.linkWriteReply = FixtureReply::json("<html>", 502);
        v.find<ui::Button>("dissolve")->click();
        // When the unlock request itself fails, polling does not begin. No timer is set, and
        // tick() would wait 5 s and return false.
        if (what != QLatin1String("unlock"))
            QVERIFY(v.tick());
        // A failure reloads the card once too, just like a success.
        QTRY_COMPARE(v.changes, 1);
        QVERIFY2(snackText(v.nav).startsWith(message), qPrintable(snackText(v.nav)));
        QVERIFY(!v.find("busy"));
        QVERIFY(v.find<ui::Button>("dissolve")->isEnabled());
        // A write is sent only after a poll has brought a token: once when the controller then
        // refuses it, and not at all without a press or an unlock.
        QCOMPARE(v.controller.writes("/api/link").size(),
                 what == QLatin1String("refused") || what == QLatin1String("status") ? 1 : 0);
    }

    void testFlashNeedsNoPress()
    {
        CardView v;
        v.show(R"({"role":"leader","total":10,"segments":[{"id":"self"}]})");
        v.find<ui::Button>("test")->click();
        QTRY_COMPARE(snackText(v.nav), en("lkTestHint"));
        const QList<LoggedRequest> writes = v.controller.writes("/api/link/test");
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].body, QByteArray("{}"));
        // Both checks are needed: the header has to be sent, and it has to be empty.
        QVERIFY(writes[0].hasHeader("X-Auth"));
        QCOMPARE(writes[0].header("X-Auth"), QByteArray());
        QCOMPARE(v.controller.unlockRequests(), 0);
        // The flash changes nothing in the group, so there is no reload.
        QCOMPARE(v.changes, 0);

        v.controller.testReply = FixtureReply::json("{}", 500);
        v.find<ui::Button>("test")->click();
        QTRY_COMPARE(snackText(v.nav), en("lkErr", {{"e", QStringLiteral("http_500")}}));
    }

    void closingThePageMidPress()
    {
        // The card on a real control page, with the page's own reload.
        CardView v;
        ControlPage* control = v.newPage(v.controller.host());
        v.nav.push(control);
        QTRY_VERIFY(v.controller.count("GET", "/api/state") >= 1);
        // The card gets the control page as its context and that page's own reload, so the host's
        // counter of changes is not used here.
        QWidget* card = v.show(json::parse(std::string_view(R"({"role":"member","leader_host":"10.0.0.5"})")).value(),
                               control, control->state()->reload());
        QVERIFY(card);
        card->findChild<ui::Button*>(QStringLiteral("leave"))->click();
        QTRY_COMPARE(v.controller.unlockRequests(), 1);
        QVERIFY(v.tick());
        QTRY_COMPARE(v.controller.polls(), 1);
        // Waits for the timer of the next poll, so that the page is closed between two polls.
        QTRY_VERIFY(v.clock.pendingOnce() > 0);

        v.nav.pop(control);
        // Counted after the page has closed, so any later read is one that the closed page caused.
        const int states = v.controller.count("GET", "/api/state");
        const int links = v.controller.count("GET", "/api/link");
        // The press comes after the page is gone, so the next poll does get a token that must not
        // be used.
        v.controller.button = Button::Pressed;
        // The result is ignored on purpose: once polling has stopped there is no timer, and tick()
        // returns false after its wait.
        for (int i = 0; i < 5; ++i)
            v.tick();
        QTest::qWait(100);
        // Only the attempt under way still polled (and got the token); then
        // polling stopped, nothing was written, and the reload of a closed
        // page reads nothing.
        QCOMPARE(v.controller.polls(), 2);
        QCOMPARE(v.controller.writes("/api/link/member").size(), 0);
        QCOMPARE(v.controller.count("GET", "/api/state"), states);
        QCOMPARE(v.controller.count("GET", "/api/link"), links);
    }

    // On its control page, a dissolve that waits for the press goes on when
    // the page's next load brings another group answer (a member gone
    // offline): the card stays until the press is in, writes and tells, and
    // then shows the new answer.
    void pressOutlastsANewAnswer()
    {
        CardView v;
        v.controller.server.on("GET", "/api/state", FixtureReply::json(R"({"on":true,"type":"ws2812"})"));
        // The %1 stands for the member's online flag, so that the two answers differ in nothing
        // else.
        const char* leading = R"({"role":"leader","total":310,"segments":[{"id":"self","len":300},)"
                              R"({"id":"rv-c","host":"10.0.0.7","len":10,"online":%1}]})";
        v.controller.link = json::parse(QByteArray(leading).replace("%1", "true")).value();
        ControlPage* control = v.newPage(v.controller.host());
        v.nav.push(control);
        QTRY_VERIFY(shownChild<ui::Button>(control, QStringLiteral("dissolve")));
        // A QPointer turns null when the card is deleted, so the check after the reload notices a
        // card that was replaced.
        QPointer<ui::Card> card = shownChild<ui::Card>(control, QStringLiteral("linkCard"));
        shownChild<ui::Button>(card, QStringLiteral("dissolve"))->click();
        QTRY_COMPARE(v.controller.unlockRequests(), 1);
        QVERIFY(v.tick());
        QTRY_COMPARE(v.controller.polls(), 1);

        v.controller.link = json::parse(QByteArray(leading).replace("%1", "false")).value();
        // Both counters are noted before the reload. The waits below need them to tell the new
        // read and the new build from earlier ones.
        const int reads = v.controller.count("GET", "/api/link");
        const int builds = control->state()->builds;
        // reload() returns the function that reloads, and the second pair of parentheses calls it.
        control->state()->reload()();
        QTRY_VERIFY(v.controller.count("GET", "/api/link") > reads);
        QTRY_VERIFY(control->state()->builds > builds);
        // Gives deferred deletions a chance to run; a card thrown away by the rebuild would be
        // gone after this.
        QTest::qWait(20);
        // The same card, still waiting.
        QVERIFY(card);
        QCOMPARE(shownChild<ui::Card>(control, QStringLiteral("linkCard")), card.data());
        auto* busy = shownChild<ui::Label>(card, QStringLiteral("busyText"));
        QVERIFY(busy);
        QCOMPARE(busy->text(), en("lkPressThis"));

        v.controller.button = Button::Pressed;
        QVERIFY(v.tick());
        // Compares the whole list of bodies, so a second dissolve would fail as well.
        QTRY_COMPARE(v.controller.bodies("/api/link"), QStringList{R"({"role":"none"})"});
        QTRY_COMPARE(snackText(v.nav), en("lkDissolved"));
        // The reload after the write makes the card from the controller's answer.
        QTRY_VERIFY(shownChild<ui::Card>(control, QStringLiteral("linkCard"))
                    && shownChild<ui::Card>(control, QStringLiteral("linkCard")) != card.data());
        ui::Card* now = shownChild<ui::Card>(control, QStringLiteral("linkCard"));
        QStringList chips;
        for (QWidget* chip : shownChildren<QWidget>(now, QStringLiteral("segmentChip")))
            chips << chip->accessibleName() + ':' + QString::number(chip->property("online").toBool());
        // The fixture goes on answering as a leader after the write, so the new card shows the
        // group again, now with the member offline.
        QCOMPARE(chips, (QStringList{"1. this one:1", "2. 10.0.0.7:0"}));
    }

    void editorAndReload_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("button");
        QTest::newRow("set up") << QByteArray(R"({"role":"none","pixels":300})") << "setUp";
        QTest::newRow("edit") << QByteArray(R"({"role":"leader","total":10,"segments":[{"id":"self"}]})") << "edit";
    }
    void editorAndReload()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, button);
        CardView v;
        v.show(link.constData());
        v.find<ui::Button>(button)->click();
        // The card's page is the second on the navigator, so a depth of 3 means that one page was
        // opened on top of it.
        QTRY_COMPARE(v.nav.depth(), 3);
        auto* editor = qobject_cast<LinkPage*>(v.nav.top());
        QVERIFY(editor);
        QCOMPARE(editor->device->host, v.controller.host());
        // The editor starts from the answer the card was made of, compared by value.
        QVERIFY(editor->link == *v.extras.link);
        QCOMPARE(v.changes, 0);
        v.nav.pop(editor);
        // Opening the editor does not reload; closing it does, once, even though nothing was
        // saved.
        QTRY_COMPARE(v.changes, 1);
    }

    void openLeader()
    {
        CardView v;
        // A second controller plays the leader, so its log tells a read from the leader apart from
        // one that goes to the member.
        LinkController leader{"Leader", "aabbccddee00"};
        leader.server.on("GET", "/api/state", FixtureReply::json(R"({"on":true,"type":"rgb"})"));
        v.show(
            json::parse(QStringLiteral(R"({"role":"member","leader_host":"%1"})").arg(leader.host()).toUtf8()).value());
        v.find<ui::Button>("openLeader")->click();
        QTRY_COMPARE(v.nav.depth(), 3);
        auto* opened = qobject_cast<ControlPage*>(v.nav.top());
        QVERIFY(opened);
        QCOMPARE(opened->device->host, leader.host());
        // The card knows no more than an address, so the page gets a minimal device: the first of
        // one light, not yet seen online, not added by hand, without neighbours or ids.
        QCOMPARE(opened->device->light, 0);
        QCOMPARE(opened->device->count, 1);
        QVERIFY(!opened->device->online);
        QVERIFY(!opened->device->manual);
        QVERIFY(opened->others.empty());
        QCOMPARE(opened->title, en("lkLeaderTitle"));
        QVERIFY(!opened->remoteId);
        QVERIFY(!opened->homeId);
        // The opened page reads its state from the leader itself.
        QTRY_VERIFY(leader.count("GET", "/api/state") >= 1);
        QCOMPARE(v.changes, 0);
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        // One answer for each view; the first of the pair becomes part of the picture's file name.
        const std::pair<const char*, const char*> views[] = {
            {"leader",
             R"({"role":"leader","total":0,"segments":[{"id":"self","len":300},{"id":"rv-c","host":"192.168.1.41","len":150,"gap":10,"online":true},{"id":"wl-d","host":"192.168.1.57","len":60}]})"},
            {"member", R"({"role":"member","leader_host":"192.168.1.20"})"},
            {"none", R"({"role":"none","pixels":300})"},
        };
        for (const auto& [name, link] : views) {
            // A fresh view for each picture, so that no card of the previous one is left on the
            // page.
            CardView v;
            QWidget* card = v.show(link);
            QVERIFY(card);
            // Lets layout and painting settle before the card is grabbed.
            QTest::qWait(30);
            pictures::save(card, pictures::inScheme(QStringLiteral("link-card-") + QString::fromLatin1(name)));
        }
    }
};

QTEST_MAIN(TestLinkCard)
#include "tst_link_card.moc"
