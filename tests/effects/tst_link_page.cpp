// The group editor on a real navigator (offscreen) against fixture
// controllers, under a driven clock: a leader whose peers are two of the
// maker's own controllers, a WLED one, one leading another group and one too
// old to answer the group endpoint. What opening shows, the candidates,
// collecting by button presses, the save and its body, releasing members
// that are not kept, and pictures in the light and the dark scheme.

#include "app/core/l10n.h"
#include "app/effects/link_page.h"
#include "app/ui/button.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/reorder_list.h"
#include "app/ui/segmented_control.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/support/english.h"
#include "tests/support/link_controller.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"
#include "tests/support/widget_finders.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;
using Button = LinkController::Button;

namespace {

// Bare lower-case hex, as device() puts it behind "rv-" to make the leader's id. The leader and
// the alias share it, which is how a second address can be known as the same controller.
const char* kLeaderMac = "aabbccddee00";

// Members of loaded groups live at addresses where nothing answers.
QString sub(QString text)
{
    static const QString first = closedHost();
    static const QString second = closedHost();
    return text.replace(QLatin1String("10.0.0.9"), first).replace(QLatin1String("10.0.0.8"), second);
}

Json parsed(const QString& text)
{
    // Text that does not parse becomes an empty object, so a typing mistake in a fixture shows up
    // as missing fields and not as a parse error.
    return json::parse(sub(text).toUtf8()).value_or(Json::object());
}
Json parsed(const char* text)
{
    return parsed(QString::fromUtf8(text));
}

// Every message the program logs while the tests run: no token may be in one.
QStringList g_logged;
// The handler that was in place before the tests. keepMessage passes messages on to it, so they
// are still printed, and cleanupTestCase puts it back.
QtMessageHandler g_previous = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_logged << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Waits for the page's result beside the test, which goes on at once. The result is held by a
// shared pointer taken by value, so an answer that comes after the Group is gone still has
// somewhere to go. An empty optional means the page has not ended yet.
QCoro::Task<> keepAnswer(QCoro::Task<QVariant> pushing, std::shared_ptr<std::optional<QVariant>> out)
{
    *out = co_await std::move(pushing);
}

// The leader, its peers, and a navigator to open its editor on.
struct Group {
    LinkController leader{"Leader", kLeaderMac};
    LinkController alpha{"Alpha", "aaaaaaaaaa01"};
    LinkController beta{"Beta", "aaaaaaaaaa02"};
    // An upper-case MAC and a length of 90, unlike the 60 of the others, so that a segment's
    // length can be traced back to this light.
    LinkController wled{"Wled", "AAAAAAAAAA03", "WLED", 90};
    LinkController busy{"Busy", "aaaaaaaaaa04"};
    LinkController old{"Old", "aaaaaaaaaa05"};
    // The leader once more, at another address.
    LinkController alias{"Leader again", kLeaderMac};

    ManualClock clock;
    // Declared after the controllers and the clock and so destroyed before them: widgets that go
    // with the navigator never outlive what they talk to.
    ui::Navigator nav;
    // Turns null when the page is deleted, which is what lets find() return nothing after a close.
    QPointer<LinkPage> page;
    std::shared_ptr<std::optional<QVariant>> answer = std::make_shared<std::optional<QVariant>>();

    Group()
    {
        leader.link = parsed(R"({"role":"none","pixels":300})");
        alpha.link = parsed(R"({"role":"none","pixels":60})");
        // Beta follows some other leader already. That does not keep it from being listed and
        // collected.
        beta.link = parsed(R"({"role":"member","leader_host":"10.9.9.9"})");
        busy.link = parsed(R"({"role":"leader","total":100})");
        // Not in name order, so a sorted candidate list proves that the page sorted it. The last
        // two entries are the leader itself, once by another address and once by its own. Old has
        // no link set and gets the role "old".
        leader.peers = Json::array({beta.asPeer(), old.asPeer(), alpha.asPeer(), wled.asPeer("wled"), busy.asPeer(),
                                    alias.asPeer(), leader.asPeer()});
        ui::Theme::instance().apply(&nav);
        nav.resize(460, 1400);
        // An empty page at the bottom gives the editor something to be popped from; close() stops
        // when only this one is left.
        nav.setRoot(new ui::Page);
        nav.show();
    }
    ~Group()
    {
        // First, while the controllers and the clock still exist: closing may send releases, and
        // these need both ends alive.
        close();
        // Work still waiting on the clock runs to its end.
        for (int i = 0; i < 200 && clock.pendingOnce() > 0; ++i)
            clock.advance(2s);
        QTest::qWait(20);
        // Objects given to deleteLater() may outlast the waiting above, as a nested event loop can
        // leave them for an outer one. They are deleted here, before the members of the group go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without an id the page has to work out the leader's id from the MAC in /api/info, which
    // leaderIdWithoutADeviceId relies on.
    DevicePtr device(bool withId = true) const
    {
        auto d = std::make_shared<Device>(leader.host());
        d->customName = QStringLiteral("Wall");
        if (withId)
            d->id = QStringLiteral("rv-") + QString::fromLatin1(kLeaderMac);
        return d;
    }
    // Pushes the editor and returns its state without waiting for the search for candidates. The
    // group comes from `link`, not from a read of the leader, so the counts of GET /api/link start
    // at zero. The state is not to be used after close().
    LinkPageState* open(DevicePtr d, const Json& link)
    {
        page = new LinkPage(std::move(d), link, LinkServices{&clock});
        keepAnswer(nav.push(page), answer);
        return page->state();
    }
    LinkPageState* open() { return open(device(), *leader.link); }
    // Opened, with its search done.
    LinkPageState* searched(DevicePtr d, const Json& link)
    {
        LinkPageState* s = open(std::move(d), link);
        return QTest::qWaitFor([s] { return s->candidates.has_value(); }, 5000) ? s : nullptr;
    }
    LinkPageState* searched() { return searched(device(), *leader.link); }
    // Pops all that lies above the root. With the page gone already it does nothing, so a test may
    // call it and the destructor again.
    void close()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
    }
    // Moves the clock by `step` once something waits on it.
    bool tick(std::chrono::milliseconds step = 1s)
    {
        if (!QTest::qWaitFor([this] { return clock.pendingOnce() > 0; }, 5000))
            return false;
        clock.advance(step);
        return true;
    }
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return page ? shownChild<T>(page, name) : nullptr;
    }
    // Goes by the id kept on the row, since names can be anything. Null tells that the controller
    // is not listed, or no longer. The page must be open.
    QWidget* candidateRow(const LinkController& c) const
    {
        for (QWidget* row : shownChildren<QWidget>(page, QStringLiteral("candidate")))
            if (row->property("candidateId").toString() == c.id())
                return row;
        return nullptr;
    }
    // A null row gives an empty text, so a missing candidate fails the comparison instead of
    // crashing the test.
    QString detailOf(QWidget* row) const
    {
        auto* d = row ? row->findChild<ui::Label*>(QStringLiteral("detail")) : nullptr;
        return d ? d->text() : QString();
    }
    // Reads the state's order, not the widgets'; where the two must agree a test looks at the
    // list's items as well.
    QStringList segmentIds(const LinkPageState* s) const
    {
        QStringList out;
        for (const LinkPageState::Seg& seg : s->segments)
            out << seg.id;
        return out;
    }
    // Tiles follow the order of the segments, so index 0 is the leader only where it comes first.
    // The page must be open, as the list that is found is used unchecked.
    QWidget* tile(int i) const { return find<ui::ReorderList>(QStringLiteral("segments"))->item(i); }
};

// An empty leader id, sent to /api/link/member, lets a member go. The tests tell it from a join by
// this exact text.
QString releaseBody()
{
    return QStringLiteral(R"({"leader":""})");
}

} // namespace

// Each test builds its own Group, so no controller, count or page carries over. Two kinds of time
// are at work: polls, deadlines and reads after a save follow the manual clock and move by tick(),
// while requests and the delays of fixture replies take real time and are waited for with QTRY_ or
// qWait().
class TestLinkPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        g_previous = qInstallMessageHandler(keepMessage);
    }
    void cleanupTestCase()
    {
        // Put back before the check, so the list no longer grows while it is walked.
        qInstallMessageHandler(g_previous);
        for (const QString& m : std::as_const(g_logged))
            QVERIFY2(!m.contains(QLatin1String("tok-")), qPrintable(m));
    }

    // The expected tiles keep the placeholder addresses; opening() swaps them just as the loaded
    // text is swapped.
    void opening_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QStringList>("tiles"); // name | detail, per segment
        QTest::addColumn<QString>("fps"); // the selected choice
        QTest::addColumn<QString>("total");

        // With no segments the group is the leader alone, with its length taken from "pixels". A
        // missing frame rate gives 40 and a missing "max" gives 2000.
        QTest::newRow("no segments") << QByteArray(R"({"role":"none","pixels":300})")
                                     << QStringList{"Wall · this one|300 LEDs"} << "40"
                                     << "300 of at most 2000 LEDs (gaps included)";
        // The leader need not come first, and its length is "pixels", not a "len". A missing "len"
        // counts as 1, and a member not marked online shows as offline. The total is 80 + 4 for
        // the first, 120 + 2 for the leader and 1 for the last, which makes 207.
        QTest::newRow("a leader's segments") << QByteArray(
            R"({"role":"leader","pixels":120,"fps":25,"max":3000,"segments":[{"id":"rv-cccccccccc01","host":"10.0.0.9","len":80,"gap":4,"online":true},{"id":"self","gap":2,"reverse":true},{"id":"wl-dddddddddd01","host":"10.0.0.8"}]})")
                                             << QStringList{"10.0.0.9|80 LEDs", "Wall · this one|120 LEDs",
                                                            "10.0.0.8|1 LEDs · WLED · offline"}
                                             << "25"
                                             << "207 of at most 3000 LEDs (gaps included)";
        // 30 is none of the choices, so none is selected, but the save still has to write 30 and
        // not the default.
        QTest::newRow("a frame rate not offered")
            << QByteArray(R"({"pixels":10,"fps":30})") << QStringList{"Wall · this one|10 LEDs"} << ""
            << "10 of at most 2000 LEDs (gaps included)";
    }
    void opening()
    {
        QFETCH(QByteArray, link);
        QFETCH(QStringList, tiles);
        QFETCH(QString, fps);
        QFETCH(QString, total);
        Group g;
        LinkPageState* s = g.open(g.device(), parsed(QString::fromUtf8(link)));
        QStringList shown;
        for (int i = 0; i < int(s->segments.size()); ++i)
            shown << g.tile(i)->findChild<ui::Label*>("name")->text() + '|'
                    + g.tile(i)->findChild<ui::Label*>("detail")->text();
        for (QString& t : tiles)
            t = sub(t);
        QCOMPARE(shown, tiles);
        QCOMPARE(g.find<ui::SegmentedControl>("fps")->selectedKey(), fps);
        QCOMPARE(g.find<ui::Label>("total")->text(), total);
        // Whatever is not offered is saved as it came.
        QCOMPARE(json::getInt(s->saveBody(), "fps").value_or(-1),
                 json::getInt(json::parse(link).value_or(Json::object()), "fps").value_or(40));
        // Lets the search finish, so that the group is not taken down with requests still under
        // way.
        QVERIFY(QTest::qWaitFor([s] { return s->candidates.has_value(); }, 5000));
    }

    // A gap is a whole number from 0 to 500. A larger one is cut to 500, and whatever does not
    // read as a whole number, or is negative, counts as 0.
    void gapText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("gap");
        QTest::newRow("number") << "12" << qint64(12);
        QTest::newRow("letters") << "abc" << qint64(0);
        QTest::newRow("above the limit") << "900" << qint64(500);
        QTest::newRow("negative") << "-3" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("fraction") << "2.5" << qint64(0);
        // This does not fit the integer type, so it fails to read and gives 0. It is not treated
        // like 900, which reads well and is cut to 500.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(0);
    }
    void gapText()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, gap);
        Group g;
        LinkPageState* s = g.open();
        auto* field = g.tile(0)->findChild<ui::TextField*>("gap");
        field->edit()->clear();
        // Typed key by key, so the state takes in each step: "900" passes through 9 and 90 before
        // it is cut to 500. The text must not be rewritten on the way, or later keys would land in
        // a changed field.
        QTest::keyClicks(field->edit(), typed);
        QCOMPARE(qint64(s->segments[0].gap), gap);
        // The field keeps what was typed.
        QCOMPARE(field->text(), typed);
    }

    void candidates()
    {
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        QStringList got;
        for (const LinkCandidate& c : *s->candidates)
            got << c.name + ':' + c.role;
        // By name; the leader is left out at its own address and under its id.
        QCOMPARE(got, (QStringList{"Alpha:none", "Beta:member", "Busy:leader", "Old:old", "Wled:none"}));
        // Each kind of controller is asked in its own way: the WLED light is not asked for a
        // group, which it does not have, and the leader is not asked for WLED's info.
        QCOMPARE(g.leader.count("GET", "/json/info"), 0);
        QCOMPARE(g.wled.count("GET", "/api/link"), 0);

        // Busy's group has a total of 100, yet the row shows the 60 of the controller itself.
        // Beta, a member elsewhere, gets no remark, as it can still join.
        QCOMPARE(g.detailOf(g.candidateRow(g.busy)), QStringLiteral("60 LEDs · leads another linked strip"));
        QCOMPARE(g.detailOf(g.candidateRow(g.old)), QStringLiteral("60 LEDs · needs firmware 1.3.0"));
        QCOMPARE(g.detailOf(g.candidateRow(g.beta)), QStringLiteral("60 LEDs"));
        QVERIFY(g.candidateRow(g.wled));
        QVERIFY(g.find<ui::Button>("collect")->isEnabled());
        QCOMPARE(g.find<ui::Button>("collect")->text(), en("lkCollect"));

        // A WLED light goes in at the end by a tap and leaves the list.
        g.candidateRow(g.wled)->findChild<QAbstractButton*>("add")->click();
        QCOMPARE(g.segmentIds(s), (QStringList{"self", g.wled.id()}));
        // The length found by the search goes into the segment, so no further question to the
        // light is needed.
        QCOMPARE(s->segments[1].len, std::int64_t(90));
        QTRY_VERIFY(!g.candidateRow(g.wled));
    }

    // A controller's name that looks like markup shows as it is, in the
    // segment's drag handle's tool tip too.
    void namesArePlainText()
    {
        Group g;
        g.wled.info["name"] = "<b>Wled</b>";
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.candidateRow(g.wled)->findChild<QAbstractButton*>("add")->click();
        QTRY_COMPARE(g.segmentIds(s), (QStringList{"self", g.wled.id()}));
        QWidget* handle = g.find<ui::ReorderList>(QStringLiteral("segments"))->handle(1);
        // A tool tip is shown as rich text when it looks like it. The test makes the same choice
        // and compares what a reader would see: an unescaped name would come out as "Wled",
        // without its tags.
        QTextDocument tip;
        if (Qt::mightBeRichText(handle->toolTip()))
            tip.setHtml(handle->toolTip());
        else
            tip.setPlainText(handle->toolTip());
        QCOMPARE(tip.toPlainText(), QStringLiteral("<b>Wled</b>"));
        QCOMPARE(shownChild<ui::Label>(g.tile(1), QStringLiteral("name"))->text(), QStringLiteral("<b>Wled</b>"));
    }

    void aLeaderAnsweringNothingHasNoCandidates()
    {
        Group g;
        // Has to be set before the page opens, as the search starts with it.
        g.leader.peers = Json::array();
        LinkPageState* s = g.searched();
        QVERIFY(s);
        QVERIFY(g.find<ui::Label>("noCandidates"));
        QVERIFY(!g.find<ui::Button>("collect"));
    }

    void theSearchAsksAtMostSixtyFourPeers()
    {
        Group g;
        g.leader.peers = Json::array();
        // The same light 70 times over: the limit is on peers asked, and repeats are not merged
        // before asking, so one controller gets all 64 requests.
        for (int i = 0; i < 70; ++i)
            g.leader.peers.push_back(g.wled.asPeer("wled"));
        QVERIFY(g.searched());
        QCOMPARE(g.wled.count("GET", "/json/info"), 64);
    }

    void collectJoinsPressesInNameOrder()
    {
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.find<ui::Button>("collect")->click();
        QVERIFY(s->collecting);
        QCOMPARE(g.find<ui::Button>("collect")->text(), en("lkStop"));
        // The click only starts the collect; the requests go out on their own, so they are waited
        // for.
        QTRY_COMPARE(g.alpha.unlockRequests(), 1);
        QTRY_COMPARE(g.beta.unlockRequests(), 1);
        // Neither the busy leader nor the old one is asked.
        QCOMPARE(g.busy.unlockRequests(), 0);
        QCOMPARE(g.old.unlockRequests(), 0);
        QCOMPARE(g.detailOf(g.candidateRow(g.alpha)), QStringLiteral("60 LEDs · blinking, waiting for a press"));

        // The first second ends in one poll of each controller. No button is pressed yet, so
        // nobody joins.
        QVERIFY(g.tick());
        QTRY_COMPARE(g.alpha.polls(), 1);
        QTRY_COMPARE(g.beta.polls(), 1);
        QCOMPARE(s->segments.size(), std::size_t(1));

        // Both within one second, Beta first: they go in by the listed order.
        g.beta.button = Button::Pressed;
        g.alpha.button = Button::Pressed;
        QVERIFY(g.tick());
        QTRY_COMPARE(g.segmentIds(s), (QStringList{"self", g.alpha.id(), g.beta.id()}));
        // With no one left to wait for, the collect ends by itself, long before its deadline.
        QTRY_VERIFY(!s->collecting);
        // A member is told both the leader's id and the address to find it at. The fields are
        // compared as text, so their order counts too.
        const QString join = QStringLiteral(R"({"leader":"rv-%1","host":"%2"})").arg(kLeaderMac, g.leader.host());
        QCOMPARE(g.alpha.bodies("/api/link/member"), QStringList{join});
        QCOMPARE(g.beta.bodies("/api/link/member"), QStringList{join});
        QCOMPARE(g.alpha.writes("/api/link/member")[0].header("X-Auth"), QByteArray("tok-Alpha"));
        QCOMPARE(g.beta.writes("/api/link/member")[0].header("X-Auth"), QByteArray("tok-Beta"));
        // The token is kept with the segment, because letting the member go later needs it again.
        QCOMPARE(s->segments[1].token.value_or(QString()), QStringLiteral("tok-Alpha"));
        QVERIFY(!g.find<ui::Button>("collect")->isEnabled()); // no one left who can join

        // Dragging by keyboard: Beta up one place.
        auto* list = g.find<ui::ReorderList>("segments");
        // Handle 2 is Beta's, since the order is now the leader, Alpha, Beta.
        QWidget* handle = list->handle(2);
        handle->setFocus();
        QTest::keyClick(handle, Qt::Key_Up);
        QCOMPARE(g.segmentIds(s), (QStringList{"self", g.beta.id(), g.alpha.id()}));
        QCOMPARE(list->item(1)->property("segmentId").toString(), g.beta.id());

        // Leaving without a save lets both go again, each with its own token.
        g.close();
        QTRY_COMPARE(g.alpha.bodies("/api/link/member"), (QStringList{join, releaseBody()}));
        QTRY_COMPARE(g.beta.bodies("/api/link/member"), (QStringList{join, releaseBody()}));
        QCOMPARE(g.alpha.writes("/api/link/member")[1].header("X-Auth"), QByteArray("tok-Alpha"));
        QCOMPARE(g.beta.writes("/api/link/member")[1].header("X-Auth"), QByteArray("tok-Beta"));
    }

    // "Done", then "Add by pressing buttons" again within the second: the
    // first collect ends when its second is up and leaves the marks of the
    // second one alone, so its controllers still show that they blink and
    // wait before its first poll.
    void aCollectEndedByDoneLeavesTheNextOnesMarks()
    {
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.find<ui::Button>("collect")->click();
        QTRY_COMPARE(g.alpha.unlockRequests(), 1);
        QTRY_COMPARE(g.beta.unlockRequests(), 1);
        // The clock may only move once this wait has begun, or the first collect's second would
        // end later than the 1000 ms the test counts on.
        QTRY_COMPARE(g.clock.pendingOnce(), 1); // the first collect waits for its second
        g.clock.advance(500ms);
        g.find<ui::Button>("collect")->click(); // Done
        QVERIFY(!s->collecting);
        g.find<ui::Button>("collect")->click(); // and again
        QVERIFY(s->collecting);
        QTRY_COMPARE(g.alpha.unlockRequests(), 2);
        QTRY_COMPARE(g.beta.unlockRequests(), 2);
        // "Done" does not cut the first wait short, so both are running: one is due at 1000 ms,
        // the other, begun at 500 ms, at 1500 ms.
        QTRY_COMPARE(g.clock.pendingOnce(), 2);
        g.clock.advance(500ms); // the first one's second is up
        QTRY_COMPARE(g.clock.pendingOnce(), 1);
        // Some real time for a poll or a cleared mark that should not come to show itself.
        QTest::qWait(50);
        QCOMPARE(g.alpha.polls(), 0);
        QVERIFY(s->collecting);
        for (const LinkController* c : {&g.alpha, &g.beta}) {
            // Had the first collect cleared the marks on its way out, both would be false by now.
            QVERIFY(s->candidateById(c->id())->pending);
            QVERIFY(shownChild<ui::Spinner>(g.candidateRow(*c)));
            QCOMPARE(g.detailOf(g.candidateRow(*c)), QStringLiteral("60 LEDs · blinking, waiting for a press"));
        }
        // The second collect goes on: a press joins.
        g.alpha.button = Button::Pressed;
        // Now at 1500 ms, where the second collect makes its first poll and finds the press.
        g.clock.advance(500ms);
        QTRY_COMPARE(g.segmentIds(s), (QStringList{"self", g.alpha.id()}));
    }

    // Failing polls are not taken as an answer, so Alpha stays marked until the time is up, while
    // a controller that reports it gave up is dropped at once. One tick above the loop and sixty
    // in it make 61 polls; the 62nd second brings one more poll and then the end.
    void aFailedUnlockStaysPendingUntilTheDeadline()
    {
        Group g;
        g.alpha.unlockFails = true;
        g.alpha.button = Button::Failing;
        g.beta.button = Button::GaveUp;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.find<ui::Button>("collect")->click();
        QVERIFY(g.tick());
        // Beta stopped waiting at its first poll; Alpha's polls fail.
        QTRY_VERIFY(!s->candidateById(g.beta.id())->pending);
        for (int second = 2; second <= 61; ++second)
            QVERIFY2(g.tick(), qPrintable(QString::number(second)));
        // Waited for, since the last tick only starts the request.
        QTRY_COMPARE(g.alpha.polls(), 61);
        QVERIFY(s->collecting);
        QVERIFY(s->candidateById(g.alpha.id())->pending);
        QVERIFY(shownChild<ui::Spinner>(g.candidateRow(g.alpha)));
        QVERIFY(g.tick()); // the 62nd second
        QTRY_VERIFY(!s->collecting);
        QVERIFY(!s->candidateById(g.alpha.id())->pending);
        QCOMPARE(g.alpha.polls(), 62);
        QCOMPARE(g.find<ui::Button>("collect")->text(), en("lkCollect"));
        QCOMPARE(s->segments.size(), std::size_t(1));
    }

    void saveWritesTheGroupAndWaitsForTheLeader()
    {
        Group g;
        // The leader and one loaded member, which has no token here. The WLED light is added
        // behind them as the third segment.
        Json link = parsed(
            R"({"role":"leader","pixels":300,"segments":[{"id":"self"},{"id":"rv-cccccccccc01","host":"10.0.0.9","len":100,"gap":5,"online":true}]})");
        LinkPageState* s = g.searched(g.device(), link);
        QVERIFY(s);
        g.candidateRow(g.wled)->findChild<QAbstractButton*>("add")->click();
        auto* selfGap = g.tile(0)->findChild<ui::TextField*>("gap");
        selfGap->edit()->clear();
        QTest::keyClicks(selfGap->edit(), "abc");
        auto* memberGap = g.tile(1)->findChild<ui::TextField*>("gap");
        memberGap->edit()->clear();
        QTest::keyClicks(memberGap->edit(), "900");
        g.tile(2)->findChild<ui::Switch*>("reverse")->click();
        // Sends the control's signal directly, so the test does not depend on where the choice is
        // drawn.
        emit g.find<ui::SegmentedControl>("fps")->chosen("50");

        // A leader with a total of 0 does not count as one that has taken up its group, so the
        // page keeps on reading.
        g.leader.link = parsed(R"({"role":"leader","total":0})");
        g.find<ui::Button>("save")->click();
        QCOMPARE(g.find<ui::Label>("busyText")->text(), en("lkPressLeader"));
        QVERIFY(!g.find<ui::Button>("save"));
        QTRY_COMPARE(g.leader.unlockRequests(), 1);
        g.leader.button = Button::Pressed;
        // One poll finds the leader's button pressed, which gives the token for the write.
        QVERIFY(g.tick());
        QTRY_COMPARE(g.leader.writes("/api/link").size(), 1);
        QCOMPARE(g.leader.writes("/api/link")[0].header("X-Auth"), QByteArray("tok-Leader"));
        // The gap typed as "abc" goes out as 0 and the one typed as "900" as 500. The leader's own
        // segment carries neither host nor length. The numbered places are filled by number, so %3
        // may stand before %1.
        QCOMPARE(g.leader.bodies("/api/link")[0],
                 QStringLiteral(R"({"fps":50,"segments":[{"id":"self","gap":0,"reverse":false},)"
                                R"({"id":"rv-cccccccccc01","host":"%3","len":100,"gap":500,"reverse":false},)"
                                R"({"id":"%1","host":"%2","len":90,"gap":0,"reverse":true}]})")
                     .arg(g.wled.id(), g.wled.host(), sub(QStringLiteral("10.0.0.9"))));
        QTRY_COMPARE(g.find<ui::Label>("busyText")->text(), en("lkRestarting"));

        // The leader never reports back: the page still ends after 25 reads.
        for (int read = 1; read <= 25; ++read) {
            // After the write the leader is read every two seconds, so 25 reads cover 50 seconds
            // of the clock.
            QVERIFY(g.tick(2s));
            QTRY_COMPARE(g.leader.count("GET", "/api/link"), read);
        }
        QTRY_VERIFY(g.answer->has_value());
        // The write was accepted, so the page ends as saved even though no read confirmed it.
        QCOMPARE(g.answer->value(), QVariant(true));
        QCOMPARE(snackText(g.nav), en("lkSaved"));
        QCOMPARE(g.leader.count("GET", "/api/link"), 25);
    }

    void saveEndsWhenTheLeaderReportsItsGroup()
    {
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.candidateRow(g.wled)->findChild<QAbstractButton*>("add")->click();
        g.leader.button = Button::Pressed;
        // 300 of the leader and 90 of the light make the 390 reported here, so the very first read
        // is enough.
        g.leader.link = parsed(R"({"role":"leader","total":390})");
        g.find<ui::Button>("save")->click();
        QVERIFY(g.tick());
        QVERIFY(g.tick(2s));
        QTRY_VERIFY(g.answer->has_value());
        QCOMPARE(g.leader.count("GET", "/api/link"), 1);
    }

    // The status and answer matter only where the button was pressed; without a press nothing is
    // written.
    void saveFailures_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");

        QTest::newRow("no press") << false << 200 << QByteArray("{}") << en("remoteNoPress");
        // The code is turned into a readable text, with the limit of 2000 that holds when the
        // leader names none.
        QTest::newRow("too long") << true << 400 << QByteArray(R"({"code":"link_too_long"})")
                                  << en("lkErr", {{"e", en("lkTooLong", {{"max", 2000}})}});
        // The body is not JSON, so the message falls back on the status, as http_500.
        QTest::newRow("refused without a code")
            << true << 500 << QByteArray("nope") << en("lkErr", {{"e", QStringLiteral("http_500")}});
    }
    void saveFailures()
    {
        QFETCH(bool, pressed);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        g.candidateRow(g.wled)->findChild<QAbstractButton*>("add")->click();
        // A controller that gave up ends the wait at the first poll, so one tick serves both
        // cases.
        g.leader.button = pressed ? Button::Pressed : Button::GaveUp;
        g.leader.linkWriteReply = FixtureReply::json(answer, status);
        g.find<ui::Button>("save")->click();
        QVERIFY(g.tick());
        QTRY_VERIFY(!s->busyText);
        QCOMPARE(snackText(g.nav), message);
        QVERIFY(!s->saved);
        // The page is as it was, with its save button back.
        QCOMPARE(g.segmentIds(s), (QStringList{"self", g.wled.id()}));
        QVERIFY(g.find<ui::Button>("save")->isEnabled());
        // A refused save was sent once and is not tried again.
        QCOMPARE(g.leader.writes("/api/link").size(), pressed ? 1 : 0);
    }

    void aGroupTooLongCannotBeSaved()
    {
        Group g;
        // 1200 of the leader and 900 of the member make 2100, over the 2000 that hold without a
        // "max".
        LinkPageState* s = g.open(
            g.device(),
            parsed(
                R"({"role":"leader","pixels":1200,"segments":[{"id":"self"},{"id":"rv-cccccccccc01","host":"10.0.0.9","len":900}]})"));
        auto* total = g.find<ui::Label>("total");
        QCOMPARE(total->text(), QStringLiteral("2100 of at most 2000 LEDs (gaps included)"));
        QCOMPARE(total->role(), ui::Role::error);
        QVERIFY(!g.find<ui::Button>("save")->isEnabled());
        // Lengths beyond any strip add up to the limit's far end, not round.
        s->segments[1].len = std::numeric_limits<std::int64_t>::max();
        // The length was changed behind the page's back, so the page is brought up to date by
        // hand.
        s->build();
        QCOMPARE(s->_total(), std::numeric_limits<std::int64_t>::max());
        QVERIFY(!g.find<ui::Button>("save")->isEnabled());
    }

    // The id is "rv-" and the MAC in lower case without its colons. An empty or non-hex MAC, or a
    // failed request, gives no id at all.
    void leaderIdWithoutADeviceId_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("leaderId"); // "" for none

        QTest::newRow("MAC with colons") << 200 << QByteArray(R"({"mac":"AA:BB:CC:DD:EE:00"})") << "rv-aabbccddee00";
        QTest::newRow("plain MAC") << 200 << QByteArray(R"({"mac":"aabbccddee00"})") << "rv-aabbccddee00";
        QTest::newRow("empty MAC") << 200 << QByteArray(R"({"mac":""})") << "";
        QTest::newRow("not hex") << 200 << QByteArray(R"({"mac":"zzbbccddee00"})") << "";
        QTest::newRow("no MAC") << 200 << QByteArray("{}") << "";
        QTest::newRow("no info") << 404 << QByteArray("{}") << "";
    }
    void leaderIdWithoutADeviceId()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, info);
        QFETCH(QString, leaderId);
        Group g;
        // Set before the page opens, as it asks for the info while opening. The loaded group is
        // the same for every row, so only the id can change what the buttons allow.
        g.leader.server.on("GET", "/api/info", FixtureReply::json(info, status));
        LinkPageState* s = g.searched(
            g.device(false),
            parsed(
                R"({"role":"leader","pixels":300,"segments":[{"id":"self"},{"id":"wl-dddddddddd01","host":"10.0.0.8","len":5}]})"));
        QVERIFY(s);
        QCOMPARE(s->leaderId.value_or(QString()), leaderId);
        // Without an id neither a save nor a collect may start: a member
        // would be told to follow nobody.
        QCOMPARE(g.find<ui::Button>("save")->isEnabled(), !leaderId.isEmpty());
        QCOMPARE(g.find<ui::Button>("collect")->isEnabled(), !leaderId.isEmpty());
        if (leaderId.isEmpty()) {
            g.find<ui::Button>("collect")->click();
            // A click on a disabled button does nothing, so the method is also called directly: it
            // has to refuse by itself.
            s->_collect();
            QVERIFY(!s->collecting);
            QTest::qWait(50);
            QCOMPARE(g.alpha.unlockRequests(), 0);
        }
    }

    void removingAMember()
    {
        Group g;
        LinkPageState* s = g.searched(
            g.device(),
            parsed(
                R"({"role":"leader","pixels":300,"segments":[{"id":"self"},{"id":"rv-cccccccccc01","host":"10.0.0.9","len":100}]})"));
        QVERIFY(s);
        g.find<ui::Button>("collect")->click();
        g.alpha.button = Button::Pressed;
        QVERIFY(g.tick());
        // The leader, the loaded member and Alpha, in this order, so Alpha is tile 2.
        QTRY_COMPARE(s->segments.size(), std::size_t(3));
        // A member this page joined goes with its token; a loaded one (no
        // token here) is only dropped.
        shownChild<QAbstractButton>(g.tile(2), "remove")->click();
        // The first body was the join, the second is the release, sent on removal without waiting
        // for the page to close.
        QTRY_COMPARE(g.alpha.bodies("/api/link/member").size(), 2);
        QCOMPARE(g.alpha.bodies("/api/link/member")[1], releaseBody());
        QCOMPARE(g.alpha.writes("/api/link/member")[1].header("X-Auth"), QByteArray("tok-Alpha"));
        shownChild<QAbstractButton>(g.tile(1), "remove")->click();
        QCOMPARE(g.segmentIds(s), QStringList{"self"});
        // The leader cannot be taken out of its own group.
        QVERIFY(!shownChild<QAbstractButton>(g.tile(0), "remove"));
        g.close();
        QTest::qWait(100);
        // Still two: closing does not release Alpha a second time.
        QCOMPARE(g.alpha.bodies("/api/link/member").size(), 2);
    }

    void aMemberJoinedAfterClosingIsReleased()
    {
        Group g;
        LinkPageState* s = g.searched();
        QVERIFY(s);
        // Real milliseconds, long enough for the page to be closed while the join is still
        // unanswered.
        g.alpha.memberReply.delayMs = 300;
        g.find<ui::Button>("collect")->click();
        g.alpha.button = Button::Pressed;
        QVERIFY(g.tick());
        // The join must have reached the controller before the page closes; otherwise it might not
        // be sent at all, and there would be nothing to release.
        QTRY_COMPARE(g.alpha.writes("/api/link/member").size(), 1);
        g.close();
        QTRY_COMPARE(g.alpha.bodies("/api/link/member").size(), 2);
        QCOMPARE(g.alpha.bodies("/api/link/member")[1], releaseBody());
        QCOMPARE(g.alpha.writes("/api/link/member")[1].header("X-Auth"), QByteArray("tok-Alpha"));
    }

    void aMemberLeftOutOfTheSavedGroupIsReleased()
    {
        Group g;
        LinkPageState* s = g.searched(
            g.device(),
            parsed(
                R"({"role":"leader","pixels":300,"segments":[{"id":"self"},{"id":"rv-cccccccccc01","host":"10.0.0.9","len":100}]})"));
        QVERIFY(s);
        // Alpha's join is still out when the leader's save goes.
        g.alpha.memberReply.delayMs = 3000;
        g.find<ui::Button>("collect")->click();
        g.alpha.button = Button::Pressed;
        QVERIFY(g.tick());
        QTRY_COMPARE(g.alpha.writes("/api/link/member").size(), 1);
        g.find<ui::Button>("save")->click();
        g.leader.button = Button::Pressed;
        // 300 and 100 make 400: the group as it is written, without Alpha.
        g.leader.link = parsed(R"({"role":"leader","total":400})");
        QVERIFY(g.tick());
        QTRY_COMPARE(g.leader.writes("/api/link").size(), 1);
        QVERIFY(!g.leader.bodies("/api/link")[0].contains(g.alpha.id()));
        // The usual five seconds of QTRY_ outlast the reply's three.
        QTRY_COMPARE(s->segments.size(), std::size_t(3)); // the join came back after the write
        QVERIFY(g.tick(2s));
        QTRY_VERIFY(g.answer->has_value());
        QTRY_COMPARE(g.alpha.bodies("/api/link/member").size(), 2);
        // What counts is the body that was written, not the list on the page: Alpha stands among
        // the segments by now, but the leader does not know of it.
        QCOMPARE(g.alpha.bodies("/api/link/member")[1], releaseBody());
    }

    void closingDuringTheSaveWrite()
    {
        // Closed while the write is out: a group that the leader took keeps
        // its members; one it refused lets them go.
        for (const bool taken : {true, false}) {
            Group g;
            LinkPageState* s = g.searched();
            QVERIFY(s);
            g.find<ui::Button>("collect")->click();
            g.alpha.button = Button::Pressed;
            QVERIFY(g.tick());
            QTRY_COMPARE(s->segments.size(), std::size_t(2));
            // Done: Beta is not waited for any longer.
            g.find<ui::Button>("collect")->click();
            // Uses up the second the collect is still waiting for. Left over, it would satisfy the
            // tick() of the save before the save itself waits.
            QVERIFY(g.tick());
            QTRY_VERIFY(!s->candidateById(g.beta.id())->pending);
            g.leader.button = Button::Pressed;
            g.leader.linkWriteReply = FixtureReply::json(taken ? "{}" : R"({"code":"link_count"})", taken ? 200 : 400);
            // Keeps the write open for 300 ms, so that the close falls between the request and its
            // answer.
            g.leader.linkWriteReply.delayMs = 300;
            g.find<ui::Button>("save")->click();
            QVERIFY(g.tick());
            QTRY_COMPARE(g.leader.writes("/api/link").size(), 1);
            g.close();
            // Longer than the delay, so the answer is in and any release it leads to has been
            // sent.
            QTest::qWait(600);
            // One body is the join alone; two are the join and the release.
            QCOMPARE(g.alpha.bodies("/api/link/member").size(), taken ? 1 : 2);
        }
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Before the group is built, as its constructor applies the theme to the navigator.
        pictures::useScheme(dark);
        Group g;
        LinkPageState* s = g.searched(
            g.device(),
            parsed(
                R"({"role":"leader","pixels":300,"segments":[{"id":"self"},{"id":"rv-cccccccccc01","host":"10.0.0.9","len":150,"gap":10,"online":false}]})"));
        QVERIFY(s);
        g.find<ui::Button>("collect")->click();
        QTRY_COMPARE(g.beta.unlockRequests(), 1);
        // Lets the blinking rows be drawn before the picture is taken.
        QTest::qWait(50);
        pictures::save(g.page, pictures::inScheme(QStringLiteral("link-editor-collecting")));
        // Ends the collect without a click. The tick then runs out its wait, and the cleared mark
        // shows that it is over before the group goes.
        s->collecting = false;
        QVERIFY(g.tick());
        QTRY_VERIFY(!s->candidateById(g.alpha.id())->pending);
    }
};

// Builds the application object that widgets need and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLinkPage)
#include "tst_link_page.moc"
