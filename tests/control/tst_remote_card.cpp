// The remote control card of a local control page against a fixture
// controller and the fake cloud, under a driven clock: what it shows for each
// cloud status and account, turning remote control on (the press wait, the
// bind, its report) with every way that ends, a cancel, a second press,
// turning it off, signing in from the card; a page for a bare address shows
// no card; pictures of each state in the light and the dark scheme.

#include "app/control/control_page.h"
#include "app/control/control_page_view.h"
#include "app/control/remote_card.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/progress.h"
#include "app/ui/theme.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/english.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"
#include "tests/support/widget_finders.h"

#include <QPointer>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// Runs a shown control page against two scripted HTTP sides: the controller, whose answers follow
// plain fields a test sets, and the account service, played by a local fake. A test starts the
// fake cloud, sets the answers, opens the page, clicks the card's button, and compares the card's
// text, the snack message and the requests each side logged. The page's timed waits hang on a
// clock that the test advances, so a turn-on must be moved along by hand. The first status read
// comes with opening the page, so answers meant for it must be set earlier. The id below is
// repeated literally in the device list and request paths, which must change with it.
constexpr const char* kId = "rv-aabbccddee01";

// A controller with a light, its cloud status and press-to-unlock; the
// status answers the queue first, then `status` (404 when empty).
struct Controller {
    FakeController fake;
    FixtureServer& server = fake.server;
    QByteArray status = R"({"credentials":"ok"})";
    QList<QByteArray> statusQueue;
    int pressAt = 0; // the unlock poll that sees the press (0: never)
    int gaveUpAt = 0; // the unlock poll at which the controller stops waiting
    QByteArray token = "tok-1";
    int unlockStatus = 200; // of GET /api/unlock
    int bindStatus = 200;
    int unlockPolls = 0;

    Controller()
    {
        // The light's own answers are the fake's; these paths come here.
        server.onUnrouted([this](const LoggedRequest& r) {
            if (r.path == "/api/cloud") {
                // One queued answer goes to each request, whoever asks. A queue filled before the
                // page opens would lose its first entry to the page's own first read.
                if (!statusQueue.isEmpty())
                    return FixtureReply::json(statusQueue.takeFirst());
                return status.isEmpty() ? FixtureReply::json("{}", 404) : FixtureReply::json(status);
            }
            // Tested before the path-only branch below, which would otherwise count the starting
            // POST as a poll.
            if (r.path == "/api/unlock" && r.method == "POST")
                return FixtureReply::json(R"({"ok":true})");
            if (r.path == "/api/unlock") {
                // Counted before the comparisons, so poll numbers start at 1 and a poll answered
                // with an error counts as well.
                ++unlockPolls;
                if (unlockStatus != 200)
                    return FixtureReply::json("{}", unlockStatus);
                // From this poll on, each answer carries the token; with pressAt 3, polls 1 and 2
                // say pending and poll 3 brings it. The press is looked at before gaveUpAt, so it
                // wins when both are reached. The token goes into the JSON unescaped, so a test
                // must write special characters as JSON escapes.
                if (pressAt && unlockPolls >= pressAt)
                    return FixtureReply::json(R"({"token":")" + token + R"("})");
                if (gaveUpAt && unlockPolls >= gaveUpAt)
                    return FixtureReply::json(R"({"pending":false})");
                return FixtureReply::json(R"({"pending":true})");
            }
            // The body says ok whatever bindStatus is, so a refusal can be told only by the HTTP
            // status.
            if (r.path == "/api/cloud/bind")
                return FixtureReply::json(R"({"ok":true})", bindStatus);
            return FixtureReply::json("{}", 404);
        });
    }
    QString host() const { return fake.host(); }
    // The log is looked up by path alone; the method has to be compared here to keep the POST that
    // starts an unlock apart from the GETs that poll it.
    int count(const QByteArray& method, const QByteArray& path) const
    {
        int n = 0;
        for (const LoggedRequest& r : server.requestsTo(path))
            n += r.method == method;
        return n;
    }
};

// A page for the controller over a navigator, with the fake cloud.
struct View : ControlPageRig {
    // Members are destroyed in reverse order after the destructor's body: the navigator with its
    // pages goes before the controller and the fake cloud. The base class goes last, so the cloud
    // and clock the page points to outlive it.
    LocalCloud local;
    Controller controller;
    ui::Navigator nav;
    // Turns null when the page is deleted, which lets card() answer null instead of reading a dead
    // widget.
    QPointer<ControlPage> page;
    // Set by open(). runOut() reads through it without a check, so a page must have been opened
    // first.
    ControlPageState* s = nullptr;

    View()
    {
        memory.load();
        ui::Theme::instance().apply(&nav);
        // A root page underneath lets the control page be a pushed one, which the destructor can
        // pop again.
        nav.setRoot(new ui::Page);
        nav.resize(480, 1000);
        nav.show();
    }
    ~View()
    {
        // Pushed pages are closed first, while the clock and both servers still exist for whatever
        // the pages have running.
        while (nav.depth() > 1)
            nav.pop(nav.top());
        // A wait on the driven clock ends only when the clock moves, so what is left is run out
        // here. The limit of 100 rounds, 200 seconds of driven time, stops the loop if each step
        // starts another wait.
        for (int i = 0; i < 100 && clock.pendingOnce() > 0; ++i)
            clock.advance(2s);
        QTest::qWait(20);
        QCoreApplication::processEvents();
        // processEvents() called outside an event loop does not carry out deferred deletions, so
        // they are sent explicitly, before the members they may refer to go away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The account screen is global and a test's handler may hold a reference to this View, so
        // it must not stay installed after it.
        setAccountScreen({});
    }
    bool startCloud()
    {
        if (!local.start())
            return false;
        cloud.headerTimeout = 3s;
        // Default answers for each test. A later on() for the same method and path takes over,
        // which is how tests script a failing or slow reply.
        local.server().on("POST", "/v1/bind-codes", FixtureReply::json(R"({"code":"BC-1"})"));
        listed(false);
        return true;
    }
    FakeCloud& service() { return local.server(); }
    // The account lists the controller, or lists nothing.
    void listed(bool yes)
    {
        service().on("GET", "/v1/devices",
                     FixtureReply::json(yes ? QByteArray(R"([{"id":"rv-aabbccddee01","name":"Desk","online":true}])")
                                            : QByteArray("[]")));
    }
    void signIn()
    {
        // Puts a session in place without going through a sign-in: the stored refresh token is
        // loaded, then the tokens are set directly. The expiry an hour ahead keeps the access
        // token valid for the whole test.
        secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
        test::run(cloud.load());
        cloud.refresh = QStringLiteral("r0"); // also after an earlier read found none
        cloud.access = QStringLiteral("tok");
        cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    }
    // Opens the page for a controller with an id (none: a bare address).
    ControlPageState* open(std::optional<std::int64_t> homeId = std::nullopt, bool withId = true)
    {
        auto device = std::make_shared<Device>(controller.host());
        if (withId)
            device->id = QString::fromLatin1(kId);
        // The page gets pointers to this View's own cloud, clock and memory, so it must not
        // outlive the View.
        page = new ControlPage(device, {}, QStringLiteral("Desk"), std::nullopt, homeId,
                               ControlServices{&cloud, &clock, &memory});
        nav.push(page);
        s = page->state();
        return s;
    }
    QWidget* card() const { return page ? shownChild<QWidget>(page, QStringLiteral("remoteCard")) : nullptr; }
    QString text() const
    {
        QWidget* c = card();
        auto* l = c ? shownChild<ui::Label>(c, QStringLiteral("remoteText")) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Found by type alone, whatever its action is; tests read its object name to learn which
    // action the card offers. Null while there is no card or no shown button, so tests wait for a
    // text first.
    ui::Button* button() const
    {
        QWidget* c = card();
        return c ? shownChild<ui::Button>(c) : nullptr;
    }
    // Waits for the card to show `words`.
    bool shows(const QString& words) const
    {
        // The text is looked up anew at each try, so it does not matter if the card replaces its
        // widgets meanwhile. These 5 seconds are real time; the driven clock does not move here.
        return QTest::qWaitFor([&] { return text() == words; }, 5000);
    }
    // Moves the clock on while turning on or off runs; false when it does not end.
    bool runOut(int rounds = 400)
    {
        // Each round first lets real events run until a timed wait is pending or the work has
        // ended, and only then moves the clock by one press wait. Advancing at once could move
        // time on while an HTTP reply is still under way and no wait exists yet. The 400 rounds
        // leave ample room for the longest rows, with 65 unlock polls or 20 status polls.
        for (int i = 0; i < rounds; ++i) {
            (void)QTest::qWaitFor([this] { return clock.pendingOnce() > 0 || !s->_remoteBusy; }, 3000);
            if (!s->_remoteBusy)
                return true;
            clock.advance(ControlPageState::kPressWait);
        }
        return false;
    }
};

} // namespace

// The fake cloud of a View, or the test skipped when it cannot run here.
#define START_CLOUD(v)                                                                                                 \
    do {                                                                                                               \
        if (!(v).local.available())                                                                                    \
            QSKIP(qPrintable((v).local.why()));                                                                        \
        QVERIFY2((v).startCloud(), qPrintable((v).local.why()));                                                       \
    } while (false)

// Each test that shows a page builds its own View, so answers, counts and the session start
// afresh. The English locale and the theme scheme are shared by the whole run.
class TestRemoteCard : public QObject {
    Q_OBJECT

private slots:
    // Set before a page is built, so that texts compared with en() do not depend on the machine's
    // language.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // Stale needs both halves: the account lists the controller, and its status says exactly
    // "none". A missing status, a missing key or a value that is not text is no proof of a reset,
    // so none of them counts as stale.
    void remoteStaleRule_data()
    {
        QTest::addColumn<QByteArray>("status"); // "" for none
        QTest::addColumn<bool>("bound");
        QTest::addColumn<bool>("stale");
        QTest::newRow("reset while listed") << QByteArray(R"({"credentials":"none"})") << true << true;
        QTest::newRow("reset, not listed") << QByteArray(R"({"credentials":"none"})") << false << false;
        QTest::newRow("credentials held") << QByteArray(R"({"credentials":"ok"})") << true << false;
        QTest::newRow("no credentials key") << QByteArray("{}") << true << false;
        QTest::newRow("credentials not text") << QByteArray(R"({"credentials":0})") << true << false;
        QTest::newRow("no status") << QByteArray() << true << false;
    }
    void remoteStaleRule()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, bound);
        QFETCH(bool, stale);
        // An empty row skips the parser and passes no status at all, which is a different case
        // from the empty object "{}".
        const std::optional<Json> s = status.isEmpty() ? std::nullopt : json::parse(status);
        QCOMPARE(remoteStale(s, bound), stale);
    }

    // The unlock token is sent as the X-Auth header of the bind request. A line break inside it
    // would end that header and begin another, so only plain visible ASCII passes; blanks, control
    // characters and "ö" do not.
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ascii") << "a1-B2_c3.~" << true;
        QTest::newRow("line break") << "tok\r\nX-Other: 1" << false;
        QTest::newRow("blank") << "tok en" << false;
        QTest::newRow("control") << QString::fromUtf8("tok\x01") << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("tök") << false;
    }
    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(bool, plain);
        QCOMPARE(plainToken(token), plain);
    }

    // What the card shows for the account and the controller's status.
    void views_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("status"); // "" for a 404
        QTest::addColumn<int>("devices"); // 0 lists nothing, 1 lists it, 500 fails
        QTest::addColumn<QString>("text"); // "<none>" for no card
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("iconOn");

        const QByteArray ok = R"({"credentials":"ok"})";
        const QByteArray reset = R"({"credentials":"none"})";
        // The service would list the controller in both signed-out rows, yet sign-in is what the
        // card must offer; views() also checks that the list was not asked for.
        QTest::newRow("signed out") << false << ok << 1 << en("remoteSignIn") << "signIn" << false;
        QTest::newRow("signed out, reset") << false << reset << 1 << en("remoteSignIn") << "signIn" << false;
        QTest::newRow("not bound") << true << ok << 0 << en("remoteIsOff") << "remoteEnable" << false;
        QTest::newRow("bound") << true << ok << 1 << en("remoteIsOn") << "remoteDisable" << true;
        QTest::newRow("stale") << true << reset << 1 << en("remoteStale") << "remoteReenable" << false;
        QTest::newRow("reset, not listed") << true << reset << 0 << en("remoteIsOff") << "remoteEnable" << false;
        // A failed list reads the same as an empty one: the card offers to turn on rather than
        // showing an error.
        QTest::newRow("device list fails") << true << ok << 500 << en("remoteIsOff") << "remoteEnable" << false;
        QTest::newRow("no cloud status") << true << QByteArray() << 1 << "<none>"
                                         << "" << false;
    }
    void views()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, status);
        QFETCH(int, devices);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(bool, iconOn);
        // The macro that follows holds QSKIP and QVERIFY2, which return from the function they
        // stand in. It must therefore be written directly in the test, not moved into a helper.
        View v;
        START_CLOUD(v);
        if (devices == 500)
            v.service().on("GET", "/v1/devices", FixtureReply::json(R"({"detail":"down"})", 500));
        else
            v.listed(devices == 1);
        if (signedIn)
            v.signIn();
        // Set before open(), because the page reads the status once while loading and the next
        // check expects exactly that one read.
        v.controller.status = status;
        ControlPageState* s = v.open();
        QTRY_VERIFY(s->state);
        QTRY_COMPARE(v.controller.count("GET", "/api/cloud"), 1);
        // No event tells that a card will not come, so the test gives it 100 ms to appear wrongly
        // after the 404 was served.
        if (text == QLatin1String("<none>")) {
            QTest::qWait(100);
            QVERIFY(!v.card());
            QVERIFY(!s->_cloud);
            return;
        }
        QVERIFY2(v.shows(text), qPrintable(v.text()));
        QCOMPARE(v.button()->objectName(), button);
        QCOMPARE(v.button()->accessibleName(), v.button()->text());
        auto* icon = v.card()->findChild<ui::IconView*>(QStringLiteral("remoteIcon"));
        QCOMPARE(icon->isEnabled(), iconOn);
        // rgb() leaves out the alpha, so only the hue of the role is compared and an opacity on
        // the icon does not matter.
        QCOMPARE(icon->shownColor().rgb(), ui::Theme::color(iconOn ? ui::Role::primary : ui::Role::onSurface).rgb());
        QCOMPARE(v.service().requestsTo("/v1/devices").size(), signedIn ? 1 : 0);
    }

    // Turning remote control on, each way it can end.
    void enable_data()
    {
        QTest::addColumn<qint64>("homeId"); // -1 for none
        QTest::addColumn<int>("pressAt");
        QTest::addColumn<int>("gaveUpAt");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("unlockStatus");
        QTest::addColumn<int>("bindStatus");
        // Once these are used up, the controller falls back to its default status, which is what
        // the closing reload then reads.
        QTest::addColumn<QByteArrayList>("bindStates"); // the status answers after the bind
        QTest::addColumn<int>("codeStatus"); // of the bind code request
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("unlockPolls");
        QTest::addColumn<int>("statusPolls"); // GET /api/cloud after the bind, before the last reload
        QTest::addColumn<bool>("bound"); // the account lists it afterwards

        // A status without a "bind" key: the controller has not yet reported on the bind, and the
        // card must go on asking as it does for "pending".
        const QByteArray none = R"({"credentials":"ok"})";
        const QByteArray ok = R"({"bind":{"state":"ok"}})";
        const QByteArray pending = R"({"bind":{"state":"pending"}})";
        // The last poll that still counts is the 65th. The three queued answers, no report,
        // pending and ok, make three status polls.
        QTest::newRow("pressed at the 65th poll")
            << qint64(7) << 65 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{none, pending, ok} << 200
            << en("remoteDone") << 65 << 3 << true;
        QTest::newRow("no home id") << qint64(-1) << 2 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{ok}
                                    << 200 << en("remoteDone") << 2 << 1 << true;
        // One poll beyond the limit: the card gives up after 65, so the press at 66 is not seen
        // and no bind is sent.
        QTest::newRow("pressed after the 65th poll")
            << qint64(7) << 66 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{} << 200
            << en("remoteNoPress") << 65 << 0 << false;
        // "pending": false without a token ends the wait at poll 3, with the same message as
        // running out of polls.
        QTest::newRow("the controller stops waiting")
            << qint64(7) << 0 << 3 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{} << 200
            << en("remoteNoPress") << 3 << 0 << false;
        QTest::newRow("failed without error") << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 200
                                              << QByteArrayList{R"({"bind":{"state":"failed"}})"} << 200
                                              << en("remoteFailed", {{QStringLiteral("e"), "?"}}) << 1 << 1 << false;
        // The markup must come through literally in the message, neither stripped nor escaped.
        QTest::newRow("failed with error")
            << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 200
            << QByteArrayList{R"({"bind":{"state":"failed","error":"<b>no_server</b>"}})"} << 200
            << en("remoteFailed", {{QStringLiteral("e"), "<b>no_server</b>"}}) << 1 << 1 << false;
        // Twenty pending answers use up the status polls and the message says "timeout". With the
        // read at opening and the closing reload, the controller sees 1 + 20 + 1 = 22 status
        // requests.
        QTest::newRow("no outcome in 20 polls")
            << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList(20, pending) << 200
            << en("remoteFailed", {{QStringLiteral("e"), "timeout"}}) << 1 << 20 << false;
        QTest::newRow("bind not an object")
            << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{R"({"bind":"ok"})"} << 200
            << en("remoteFailed", {{QStringLiteral("e"), "\"bind\" is not an object"}}) << 1 << 1 << false;
        QTest::newRow("bind refused") << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 403 << QByteArrayList{}
                                      << 200 << en("remoteFailed", {{QStringLiteral("e"), "HTTP 403"}}) << 1 << 0
                                      << false;
        QTest::newRow("unlock poll refused")
            << qint64(7) << 1 << 0 << QByteArray("tok-1") << 500 << 200 << QByteArrayList{} << 200
            << en("remoteFailed", {{QStringLiteral("e"), "HTTP 500"}}) << 1 << 0 << false;
        // The doubled backslashes put the JSON escapes \r\n into the reply, and the page's parser
        // turns them into a real line break. The press is seen at poll 1, but the token is refused
        // before a bind request is made.
        QTest::newRow("token that is no header value")
            << qint64(7) << 1 << 0 << QByteArray("tok\\r\\nX-Other: 1") << 200 << 200 << QByteArrayList{} << 200
            << en("remoteFailed", {{QStringLiteral("e"), "bad_token"}}) << 1 << 0 << false;
        // The bind code is fetched before the unlock starts, so this failure leaves the controller
        // untouched: no POST and no polls.
        QTest::newRow("no bind code") << qint64(7) << 1 << 0 << QByteArray("tok-1") << 200 << 200 << QByteArrayList{}
                                      << 500 << en("remoteFailed", {{QStringLiteral("e"), "500 boom"}}) << 0 << 0
                                      << false;
    }
    void enable()
    {
        QFETCH(qint64, homeId);
        QFETCH(int, pressAt);
        QFETCH(int, gaveUpAt);
        QFETCH(QByteArray, token);
        QFETCH(int, unlockStatus);
        QFETCH(int, bindStatus);
        QFETCH(QByteArrayList, bindStates);
        QFETCH(int, codeStatus);
        QFETCH(QString, message);
        QFETCH(int, unlockPolls);
        QFETCH(int, statusPolls);
        QFETCH(bool, bound);
        View v;
        START_CLOUD(v);
        if (codeStatus != 200)
            v.service().on("POST", "/v1/bind-codes", FixtureReply::json(R"({"detail":"boom"})", codeStatus));
        v.signIn();
        Controller& c = v.controller;
        c.pressAt = pressAt;
        c.gaveUpAt = gaveUpAt;
        c.token = token;
        c.unlockStatus = unlockStatus;
        c.bindStatus = bindStatus;
        ControlPageState* s = v.open(homeId < 0 ? std::nullopt : std::optional<std::int64_t>(homeId));
        QVERIFY(v.shows(en("remoteIsOff")));
        // Filled only once the card shows "off", when the page's first read is over; that read
        // would otherwise take the first bind answer.
        c.statusQueue = bindStates;
        // The fake cloud does not connect a bind with its device list, so the result is scripted
        // ahead. The card still shows "off" until its closing reload reads the list.
        if (bound)
            v.listed(true);
        v.button()->click();
        QVERIFY(v.runOut());
        QTRY_COMPARE(snackText(v.nav), message);
        // Every end reloads the status, after which the card is idle again.
        QTRY_COMPARE(c.count("GET", "/api/cloud"), 1 + statusPolls + 1);
        QVERIFY(v.shows(en(bound ? "remoteIsOn" : "remoteIsOff")));
        QVERIFY(!s->_remoteStep);

        const auto codes = v.service().requestsTo("/v1/bind-codes");
        QCOMPARE(codes.size(), 1);
        // Compared byte for byte: without a home id the request has no body at all, not an empty
        // object.
        QCOMPARE(codes[0].body, homeId < 0 ? QByteArray() : QByteArray(R"({"home_id":7})"));
        QCOMPARE(c.count("POST", "/api/unlock"), codeStatus == 200 ? 1 : 0);
        QCOMPARE(c.unlockPolls, unlockPolls);
        const auto binds = c.server.requestsTo("/api/cloud/bind");
        // A bind may follow only if the press fell within the polls made, the polls were answered
        // with 200 and the token is usable. With pressAt 66 and 65 polls this is false, so no bind
        // is expected.
        const bool pressed = pressAt && pressAt <= unlockPolls && unlockStatus == 200 && token == "tok-1";
        QCOMPARE(binds.size(), pressed ? 1 : 0);
        if (pressed) {
            QCOMPARE(binds[0].header("X-Auth"), QByteArray("tok-1"));
            QCOMPARE(binds[0].body, QByteArray(R"({"code":"BC-1"})"));
        }
    }

    // The steps show while they run; a cancel in the press wait ends it
    // without a message, at most one wait and one poll later.
    void cancelInThePressWait()
    {
        View v;
        START_CLOUD(v);
        v.signIn();
        ControlPageState* s = v.open();
        QVERIFY(v.shows(en("remoteIsOff")));
        v.button()->click();
        QVERIFY(v.shows(en("remotePress")));
        QVERIFY(shownChild<ui::Spinner>(v.card(), QStringLiteral("remoteSpinner")));
        // The first wait must exist before the clock moves, or the second would pass with nothing
        // to wake.
        QTRY_VERIFY(v.clock.pendingOnce() > 0);
        v.clock.advance(1s);
        QTRY_COMPARE(v.controller.unlockPolls, 1);
        QCOMPARE(v.button()->objectName(), QStringLiteral("cancel"));
        v.button()->click();
        // The click only raises a flag that the running step notices later; until then the button
        // stays disabled, so a cancel cannot be given twice.
        QVERIFY(s->_remoteCancelled);
        QVERIFY(!v.button()->isEnabled());
        QVERIFY(v.runOut());
        QVERIFY(v.controller.unlockPolls <= 2);
        QVERIFY(v.shows(en("remoteIsOff")));
        // Leaves a late message time to appear before its absence is checked.
        QTest::qWait(50);
        QCOMPARE(snackText(v.nav), QString());
        QCOMPARE(v.controller.server.requestsTo("/api/cloud/bind").size(), 0);
    }

    // "Turn on" again while its first calls run starts nothing.
    void secondPressStartsNothing()
    {
        View v;
        START_CLOUD(v);
        FixtureReply slow = FixtureReply::json(R"({"code":"BC-1"})");
        // Holds the first call open for 300 ms of real time, so that the calls below fall into it.
        slow.delayMs = 300;
        v.service().on("POST", "/v1/bind-codes", slow);
        v.signIn();
        ControlPageState* s = v.open();
        QVERIFY(v.shows(en("remoteIsOff")));
        v.button()->click();
        QTRY_VERIFY(!v.button() || !v.button()->isEnabled());
        // Called directly, because a disabled button would swallow a click and the methods' own
        // busy check would go untested. Turning off must be blocked as well, which the missing
        // device request at the end shows.
        s->_enableRemote();
        s->_disableRemote();
        QVERIFY(v.shows(en("remotePress")));
        v.button()->click(); // cancel
        QVERIFY(v.runOut());
        QCOMPARE(v.service().requestsTo("/v1/bind-codes").size(), 1);
        QCOMPARE(v.controller.count("POST", "/api/unlock"), 1);
        QCOMPARE(v.service().requestsTo("/v1/devices/rv-aabbccddee01").size(), 0);
    }

    void disable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("unbound") << 200 << en("remoteOffDone");
        QTest::newRow("refused") << 500 << en("remoteFailed", {{QStringLiteral("e"), "500 boom"}});
    }
    void disable()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        View v;
        START_CLOUD(v);
        v.listed(true);
        v.service().on("DELETE", "/v1/devices/rv-aabbccddee01",
                       status == 200 ? FixtureReply::json("") : FixtureReply::json(R"({"detail":"boom"})", status));
        v.signIn();
        v.open();
        QVERIFY(v.shows(en("remoteIsOn")));
        // Changed before the click, so that the reload after a successful DELETE finds the list
        // empty. In the refused row the controller stays listed and the card returns to "on".
        if (status == 200)
            v.listed(false);
        v.button()->click();
        QTRY_COMPARE(snackText(v.nav), message);
        QCOMPARE(v.service().requestsTo("/v1/devices/rv-aabbccddee01").size(), 1);
        QCOMPARE(v.service().requestsTo("/v1/devices/rv-aabbccddee01")[0].method, QByteArray("DELETE"));
        QVERIFY(v.shows(en(status == 200 ? "remoteIsOff" : "remoteIsOn")));
        // One read on opening and one after the request, on failure too.
        QTRY_COMPARE(v.controller.count("GET", "/api/cloud"), 2);
    }

    // Signed out: "Sign in" opens the account screen; back from it, the
    // card reads the account again.
    void signInFromTheCard()
    {
        View v;
        START_CLOUD(v);
        v.listed(true);
        int opened = 0;
        // Takes the place of the account screen: it signs in and returns at once, like a user
        // coming back. The sign-in happens only if the card passed a context and this View's
        // cloud, so wrong arguments leave the card signed out and fail the test.
        setAccountScreen([&v, &opened](QWidget* context, Cloud* cloud) -> QCoro::Task<> {
            ++opened;
            if (context && cloud == &v.cloud)
                v.signIn();
            co_return;
        });
        v.open();
        QVERIFY(v.shows(en("remoteSignIn")));
        v.button()->click();
        QVERIFY(v.shows(en("remoteIsOn")));
        QCOMPARE(opened, 1);
        QCOMPARE(v.controller.count("GET", "/api/cloud"), 2);
    }

    // A page for a bare address (the group card's leader: no id, no home
    // id) loads its light and shows no remote card; its reload takes no
    // arguments and reads the state and the extras again.
    void bareAddressPage()
    {
        // The controller's default status reports credentials, which is enough for a card on a
        // page with an id; here the missing id alone keeps it away.
        View v;
        ControlPageState* s = v.open(std::nullopt, false);
        QTRY_VERIFY(s->state);
        QTRY_COMPARE(v.controller.count("GET", "/api/cloud"), 1);
        QTest::qWait(50);
        QVERIFY(!v.card());
        // Taken as a base, since only the increase by one matters and not how many reads loading
        // needed.
        const int states = v.controller.count("GET", "/api/state");
        const int updates = v.controller.count("GET", "/api/update");
        // The typed variable makes the build itself check that the reload can be called without
        // arguments.
        const std::function<void()> reload = s->reload();
        reload();
        QTRY_COMPARE(v.controller.count("GET", "/api/state"), states + 1);
        QTRY_COMPARE(v.controller.count("GET", "/api/update"), updates + 1);
        QVERIFY(!v.card());
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        View v;
        START_CLOUD(v);
        v.nav.resize(420, 900);
        ControlPageState* s = v.open();
        QVERIFY(v.shows(en("remoteSignIn")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-signed-out"))));
        v.signIn();
        // Reads the status and the account again on the open page, so one page passes through all
        // the states without being reopened.
        test::run(s->_loadCloud());
        QVERIFY(v.shows(en("remoteIsOff")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-off"))));
        v.listed(true);
        test::run(s->_loadCloud());
        QVERIFY(v.shows(en("remoteIsOn")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-on"))));
        // Still listed from the step before, so the reset status now makes the card stale.
        v.controller.status = R"({"credentials":"none"})";
        test::run(s->_loadCloud());
        QVERIFY(v.shows(en("remoteStale")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-stale"))));
        v.button()->click();
        QVERIFY(v.shows(en("remotePress")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-press"))));
        // Pressed: the light is being registered.
        v.controller.pressAt = 1;
        // The clock has not moved since the click, so no poll was made yet. One press wait brings
        // poll 1, which sees the press, and the card goes on to the bind; the status has no bind
        // report, so it stays at "working" long enough for the picture.
        QTRY_VERIFY(v.clock.pendingOnce() > 0);
        v.clock.advance(ControlPageState::kPressWait);
        QVERIFY(v.shows(en("remoteWorking")));
        QVERIFY(pictures::save(v.card(), pictures::inScheme(QStringLiteral("remote-card-registering"))));
        // Cancelled; the last reload reads a status that tells it has ended,
        // so that no request is left out when the program ends.
        v.controller.status = R"({"credentials":"ok"})";
        v.button()->click();
        QVERIFY(v.runOut());
        QVERIFY(v.shows(en("remoteIsOn")));
    }
};

// Creates the QApplication that the widgets need and runs the slots. The include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestRemoteCard)
#include "tst_remote_card.moc"
