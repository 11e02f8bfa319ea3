// The members screen against the fake cloud (a real HTTPS server on
// 127.0.0.1): what admins and members see, the confirmations, failed loads
// and actions, members and places the screen cannot act on, and the invite
// code dialog with its copy button.

#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/home/home_pages.h"
#include "app/home/members_page.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/disc.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/snack_bar.h"
#include "tests/support/cloud_session.h"
#include "tests/support/page_stack.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace lumavex;
using test::CloudSession;
using test::FixtureReply;

// Lets a whole server reply be a column of test data, as in actionOutcomes_data(). It has to stand
// outside every namespace.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

namespace {

// The 7 matches the default id in Members. With a slash added it is also the prefix of the
// requests about a single member, which memberWithoutUserId() relies on.
const QByteArray kList = "/v1/homes/7/members";

// The user (me), another admin and a member whose address looks like markup.
const QByteArray kThree = R"([
    {"user_id":11,"email":"ann@example.com","role":"admin","me":true},
    {"user_id":12,"email":"bob@example.com","role":"admin","me":false},
    {"user_id":13,"email":"<b>cy</b>@example.com","role":"member","me":false}])";

// Takes the reply by value, so the caller's own is left alone. A delayed answer keeps an action
// running long enough for invite() to look at the disabled controls.
FixtureReply late(FixtureReply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

// The members screen of a place over a navigator, opened as the home screen
// opens it.
struct Members : test::PageStack {
    // Holds the task that openMembers() returns for as long as the screen is in use. It is empty
    // until the constructor body runs, because the call needs the root page of the base, and it
    // goes before the navigator does.
    std::optional<QCoro::Task<>> opened;

    // Opening starts the first load at once, so a test sets up the server's replies and signs in
    // before it makes one of these. The role goes into the Place, apart from the roles in the
    // member list.
    Members(Cloud& cloud, const QString& role, const QString& id = QStringLiteral("7"))
    {
        opened.emplace(openMembers(root, std::make_shared<Place>(id, QStringLiteral("Home"), role), &cloud));
    }

    // Gives nullptr once another page is on top, for example after leaving the place. s(), v() and
    // shows() all go through it, so they may only be used while the members screen is the top
    // page.
    MembersPage* page() const { return qobject_cast<MembersPage*>(nav.top()); }
    MembersPageState* s() const { return page()->state(); }
    const MembersView& v() const { return s()->view(); }
    // Asks whether the widget would be visible with the page shown: a hidden parent inside the
    // page counts, the state of the window does not.
    bool shows(const QWidget* w) const { return w->isVisibleTo(page()); }
    // The tests take an empty text to mean that no snack bar is up.
    QString snack() const { return test::snackText(nav); }

    // Searched for anew on each call, so nothing here keeps a row across a reload of the list.
    QList<QWidget*> rows() const { return v().list->findChildren<QWidget*>(QStringLiteral("member")); }
    QWidget* row(const QString& email) const
    {
        // A row carries its member's address as its accessible name. With no match the result is
        // nullptr, which choose() turns into a plain false.
        for (QWidget* r : rows())
            if (r->accessibleName() == email)
                return r;
        return nullptr;
    }
    // One line per row: avatar letter and colour | title | role | menu entries.
    QStringList described() const
    {
        QStringList out;
        for (QWidget* r : rows()) {
            auto* disc = r->findChild<ui::Disc*>();
            QString title = r->findChild<ui::Label*>(QStringLiteral("email"))->text();
            // The "(you)" is a label of its own and is found only on the user's row; its text is
            // added to the address as it stands.
            if (auto* me = r->findChild<ui::Label*>(QStringLiteral("me")))
                title += me->text();
            QStringList entries;
            if (auto* menu = r->findChild<ui::Menu*>())
                for (QAction* a : menu->actions())
                    entries << a->text();
            out << QStringList{r->findChild<ui::Label*>(QStringLiteral("avatar"))->text() + QLatin1Char(' ')
                                   + QLatin1String(ui::roleName(disc->role())),
                               title, r->findChild<ui::Label*>(QStringLiteral("role"))->text(),
                               entries.join(QLatin1Char(','))}
                       .join(QStringLiteral(" | "));
        }
        return out;
    }
    // Chooses a row menu's entry (by its text key).
    bool choose(const QString& email, const char* entry) const
    {
        // Triggers the action itself, without opening the menu on screen. False means there is no
        // such row, no menu on it or no such entry, so a test wraps the call in QVERIFY. Entries
        // are matched by object name, which does not change with the wording shown.
        QWidget* r = row(email);
        auto* menu = r ? r->findChild<ui::Menu*>() : nullptr;
        if (!menu)
            return false;
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String(entry)) {
                a->trigger();
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Except for homeId(), each test starts its own server and is skipped, with the reason, when that
// cannot be done. The order is then the same: sign in, set the replies, open the screen, wait for
// the list or the error. A reply set later for the same method and path takes the place of the
// first.
class TestMembersPage : public QObject {
    Q_OBJECT

private slots:
    // The home id is the place id in decimal digits; anything else sends no
    // request rather than a wrong one.
    void homeId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qlonglong>("home"); // -1: none
        QTest::newRow("plain") << "7" << 7LL;
        QTest::newRow("leading zeros") << "007" << 7LL;
        // 9223372036854775807 is the largest signed 64-bit number; the next row is one more and
        // has to be refused rather than wrap round.
        QTest::newRow("largest") << "9223372036854775807" << 9223372036854775807LL;
        QTest::newRow("too large") << "9223372036854775808" << -1LL;
        QTest::newRow("empty") << "" << -1LL;
        QTest::newRow("local place id") << "p1715000000000000" << -1LL;
        QTest::newRow("negative") << "-7" << -1LL;
        // Qt's own number conversion takes a plus sign and blanks around the digits, so these rows
        // hold only if the characters are checked as well.
        QTest::newRow("plus sign") << "+7" << -1LL;
        QTest::newRow("blanks") << " 7 " << -1LL;
        // A digit outside ASCII is refused too, although it is a digit to Unicode.
        QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa7") << -1LL;
    }

    void homeId()
    {
        QFETCH(QString, id);
        QFETCH(qlonglong, home);
        const auto got = MembersPageState::homeId(id);
        // Presence is compared first, so the value is read only when there is one; -1 in the table
        // stands for none.
        QCOMPARE(got.has_value(), home >= 0);
        if (got)
            QCOMPARE(qlonglong(*got), home);
    }

    // Admins get the invite and cancel buttons and a menu on every row but
    // their own, offering the other role and removal; members get none of
    // them. Leaving is offered from two members on.
    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QByteArray>("list");
        // One string per row in the form that described() makes.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("leave");
        // The third avatar letter is "<", the first character of the address as sent. Ann's own
        // row has no menu; the other admin is offered "Make member" and the member "Make admin".
        QTest::newRow("admin") << "admin" << kThree
                               << QStringList{"A primary | ann@example.com (you) | Admin | ",
                                              "B primary | bob@example.com | Admin | Make member,Remove",
                                              "< secondary | <b>cy</b>@example.com | Member | Make admin,Remove"}
                               << true;
        // Bob's entry has no "me" at all and counts as someone else. The viewer is a member, so
        // neither row has a menu.
        QTest::newRow("member") << "member"
                                << QByteArray(R"([{"user_id":11,"email":"ann@example.com","role":"member","me":true},
                                    {"user_id":12,"email":"bob@example.com","role":"admin"}])")
                                << QStringList{"A secondary | ann@example.com (you) | Member | ",
                                               "B primary | bob@example.com | Admin | "}
                                << true;
        // A single row means nobody would be left behind, so leaving is not offered. In the last
        // case four entries come in, the 7 and the null are dropped, and the two that remain allow
        // it. There an unknown role reads as Member and a missing address gives the letter "?".
        QTest::newRow("admin alone") << "admin"
                                     << QByteArray(
                                            R"([{"user_id":11,"email":"ann@example.com","role":"admin","me":true}])")
                                     << QStringList{"A primary | ann@example.com (you) | Admin | "} << false;
        // Whatever the service sends besides member objects is left out.
        QTest::newRow("no e-mail, odd entries")
            << "member" << QByteArray(R"([{"user_id":5,"email":"","role":"owner"},7,null,{"user_id":6}])")
            << QStringList{"? secondary |  | Member | ", "? secondary |  | Member | "} << true;
    }

    void roles()
    {
        QFETCH(QString, role);
        QFETCH(QByteArray, list);
        QFETCH(QStringList, rows);
        QFETCH(bool, leave);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // Has to come before the screen is made, since opening it sends the request.
        cloud.server().on("GET", kList, FixtureReply::json(list));
        Members screen(cloud.cloud, role);
        QCOMPARE(screen.page()->appBar()->title(), QStringLiteral("Members · Home"));
        // Checked without waiting, while the first load is still under way: only the spinner is up
        // and leaving is not offered yet.
        QVERIFY(screen.shows(screen.v().spinner));
        QVERIFY(!screen.shows(screen.v().leave));
        QTRY_VERIFY(screen.shows(screen.v().list));
        QVERIFY(!screen.shows(screen.v().spinner));
        QVERIFY(!screen.shows(screen.v().error));

        QCOMPARE(screen.described(), rows);
        const bool admin = role == QLatin1String("admin");
        // Both buttons go by the role in the place, which the data keeps in step with the user's
        // entry in the list.
        QCOMPARE(screen.shows(screen.v().invite), admin);
        QCOMPARE(screen.shows(screen.v().cancelInvites), admin);
        QCOMPARE(screen.shows(screen.v().leave), leave);
        // One of the addresses looks like markup and must be drawn as plain text.
        for (auto* label : screen.v().list->findChildren<ui::Label*>(QStringLiteral("email")))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Every control shown has a name; a row's menu names its member.
        for (auto* b : test::shownChildren<QAbstractButton>(screen.page()->body()))
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        // Rows without a menu, the user's own and all of them for a member, are passed over.
        for (QWidget* r : screen.rows()) {
            if (auto* menu = r->findChild<ui::IconButton*>(QStringLiteral("memberMenu")))
                QCOMPARE(menu->accessibleName(), QStringLiteral("More · ") + r->accessibleName());
        }
    }

    // Cancelling a removal or the leaving sends nothing; confirming sends it:
    // a removal reloads the list, leaving closes the screen.
    void confirmations_data()
    {
        QTest::addColumn<QString>("action");
        // "Remove" and "Leave this place" are the confirming answers; anything else has to leave
        // things as they were.
        QTest::addColumn<QString>("answer"); // the button pressed, "" to dismiss
        QTest::newRow("remove, cancel") << "remove"
                                        << "Cancel";
        QTest::newRow("remove, dismissed") << "remove"
                                           << "";
        QTest::newRow("remove") << "remove"
                                << "Remove";
        QTest::newRow("leave, cancel") << "leave"
                                       << "Cancel";
        QTest::newRow("leave, dismissed") << "leave"
                                          << "";
        QTest::newRow("leave") << "leave"
                               << "Leave this place";
    }

    void confirmations()
    {
        QFETCH(QString, action);
        QFETCH(QString, answer);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // The list stays the same for the whole test, so Bob is still in it after his removal.
        // What is checked is how often each path was asked for, not the rows.
        cloud.server().on("GET", kList, FixtureReply::json(kThree));
        cloud.server().on("DELETE", "/v1/homes/7/members/12", FixtureReply::json("{}"));
        cloud.server().on("POST", "/v1/homes/7/leave", FixtureReply::json("{}"));
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().list));
        const bool removing = action == QLatin1String("remove");
        if (removing)
            QVERIFY(screen.choose(QStringLiteral("bob@example.com"), "remove"));
        else
            QTest::mouseClick(screen.v().leave, Qt::LeftButton);
        QTRY_VERIFY(screen.dialog());
        // Kept to tell this dialog from a later one. After it closes, the pointer is only
        // compared, not used.
        ui::Dialog* dialog = screen.dialog();
        if (removing) {
            // Both texts name what they are about, the member's address and the place, so the user
            // sees what is being confirmed.
            QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Remove bob@example.com from “Home”?"));
            QCOMPARE(dialog->textLabel()->text(), QStringLiteral("They can no longer use these lights, from now on."));
        } else {
            QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Leave “Home”?"));
            QCOMPARE(dialog->textLabel()->text(),
                     QStringLiteral("Its lights disappear from your app. To come back you need a new invite code."));
        }
        if (answer.isEmpty()) {
            // Closes the dialog without pressing a button, which has to count as a no.
            dialog->dismiss();
        } else {
            ui::Button* button = screen.dialogButton(answer);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(screen.nav.topModal() != dialog);
        const QByteArray path = removing ? "/v1/homes/7/members/12" : "/v1/homes/7/leave";
        if (answer != QLatin1String("Remove") && answer != QLatin1String("Leave this place")) {
            // Nothing tells when a request is not sent, so a wrong one is given 100 ms to arrive.
            // The list was then loaded once, at the opening, and busy is not left set.
            QTest::qWait(100);
            QCOMPARE(cloud.asked(path), 0);
            QVERIFY(!screen.s()->busy);
            QCOMPARE(cloud.asked(kList), 1);
            return;
        }
        QTRY_COMPARE(cloud.asked(path), 1);
        if (removing) {
            // One load at the opening and one after the removal. A removal that works says nothing
            // in a snack bar; the new list is the answer.
            QTRY_COMPARE(cloud.asked(kList), 2);
            QTRY_VERIFY(!screen.s()->busy);
            QCOMPARE(screen.snack(), QString());
        } else {
            // Looks at the navigator itself, since page() gives nullptr once the screen has
            // closed. The list has been asked for a second time by then, so leaving also reloads
            // before it closes.
            QTRY_COMPARE(screen.nav.top(), screen.root);
            QCOMPARE(cloud.asked(kList), 2);
        }
    }

    // A failed first load shows its error in place of the list; a later
    // action's reload that works brings the list.
    void failedFirstLoad()
    {
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", kList, CloudSession::refusal(503, "<i>maintenance</i>"));
        cloud.server().on("DELETE", "/v1/homes/7/invites", FixtureReply::json("{}"));
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().error));
        // The service's status and words are shown together, and as plain text, since the message
        // may hold tags.
        QCOMPARE(screen.v().error->text(), QStringLiteral("503 <i>maintenance</i>"));
        QCOMPARE(screen.v().error->textFormat(), Qt::PlainText);
        QVERIFY(!screen.shows(screen.v().list));
        QVERIFY(!screen.shows(screen.v().spinner));
        QVERIFY(!screen.shows(screen.v().leave));
        // The invite button is there although no list came: the user's role is known from the
        // place, not from the loaded members.
        QVERIFY(screen.shows(screen.v().invite));

        // From here on the same request succeeds, so the reload that follows the next action can
        // bring the list.
        cloud.server().on("GET", kList, FixtureReply::json(kThree));
        QTest::mouseClick(screen.v().cancelInvites, Qt::LeftButton);
        QTRY_COMPARE(screen.snack(), QStringLiteral("Unused codes no longer work"));
        QCOMPARE(cloud.asked("/v1/homes/7/invites"), 1);
        // Checked without waiting: once the snack bar is up, the reload has to be done, with the
        // list in place of the error and the controls free again.
        QVERIFY(screen.shows(screen.v().list));
        QVERIFY(!screen.shows(screen.v().error));
        QCOMPARE(screen.rows().size(), 3);
        QVERIFY(!screen.s()->busy);
    }

    // A failed action tells in a snack bar in the user's words and keeps the
    // list without reloading it; a call that works reloads it.
    void actionOutcomes_data()
    {
        QTest::addColumn<FixtureReply>("reply");
        // An empty text marks the case that works; actionOutcomes() derives the expected number of
        // list loads from it.
        QTest::addColumn<QString>("snack");
        // The server cuts the connection instead of answering, so the action fails without any
        // status.
        FixtureReply drop;
        drop.drop = true;
        QTest::newRow("no connection") << drop << "Can't reach the server. Check the internet connection.";
        // The service's own words, "only an admin may", do not reach the user; the status is
        // turned into the screen's text. The 409 below is treated the same way.
        QTest::newRow("not an admin") << CloudSession::refusal(403, "only an admin may")
                                      << "Only an admin of this place can do that";
        QTest::newRow("last admin") << CloudSession::refusal(409, "the home needs an admin")
                                    << "A place needs an admin: make someone else admin first";
        QTest::newRow("done") << FixtureReply::json("{}") << "";
    }

    void actionOutcomes()
    {
        QFETCH(FixtureReply, reply);
        QFETCH(QString, snack);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", kList, FixtureReply::json(kThree));
        cloud.server().on("PATCH", "/v1/homes/7/members/13", reply);
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().list));
        const QStringList before = screen.described();
        QVERIFY(screen.choose(QStringLiteral("<b>cy</b>@example.com"), "makeAdmin"));
        // Set before the call returns to the event loop, so a second action cannot slip in
        // between.
        QVERIFY(screen.s()->busy);
        QTRY_VERIFY(!screen.s()->busy);
        // At least one, since a request whose connection was cut may be sent again; the body is
        // therefore read from the first.
        QVERIFY(cloud.asked("/v1/homes/7/members/13") >= 1);
        QCOMPARE(cloud.server().requestsTo("/v1/homes/7/members/13")[0].body, QByteArray(R"({"role":"admin"})"));
        QCOMPARE(screen.snack(), snack);
        // Two loads after success, the opening and the reload, and one after a failure.
        QCOMPARE(cloud.asked(kList), snack.isEmpty() ? 2 : 1);
        // Holds in the successful case as well, because the server still lists cy as a member when
        // asked again.
        QCOMPARE(screen.described(), before);
        QVERIFY(!screen.shows(screen.v().error));
        for (auto* menu : screen.v().list->findChildren<ui::IconButton*>(QStringLiteral("memberMenu")))
            QVERIFY(menu->isEnabled());
    }

    // A member without an integer "user_id" cannot be acted on: the action
    // fails with a message and sends nothing.
    void memberWithoutUserId_data()
    {
        // A piece of JSON with its comma, put in front of the e-mail; an empty one leaves the
        // field out altogether.
        QTest::addColumn<QByteArray>("id");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("\"user_id\":\"13\",");
        // A fraction must not be cut down to 13, which could name another member.
        QTest::newRow("real") << QByteArray("\"user_id\":13.5,");
        QTest::newRow("null") << QByteArray("\"user_id\":null,");
    }

    void memberWithoutUserId()
    {
        QFETCH(QByteArray, id);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // The second member has no "me", so it counts as someone else and gets a menu; only its id
        // varies between the rows.
        cloud.server().on(
            "GET", kList,
            FixtureReply::json("[{\"user_id\":11,\"email\":\"ann@example.com\",\"role\":\"admin\",\"me\":true},{" + id
                               + "\"email\":\"cy@example.com\",\"role\":\"member\"}]"));
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().list));
        const QString message = QStringLiteral("member: no integer \"user_id\"");

        QVERIFY(screen.choose(QStringLiteral("cy@example.com"), "makeAdmin"));
        QTRY_COMPARE(screen.snack(), message);
        QVERIFY(!screen.s()->busy);
        // Both actions fail with the same words. The first snack bar has to be gone, or the second
        // check would pass on the old one.
        ui::SnackBar::current(&screen.nav)->dismiss();
        QTRY_COMPARE(screen.snack(), QString());
        // The question still comes first; the missing id matters only once the removal is
        // confirmed.
        QVERIFY(screen.choose(QStringLiteral("cy@example.com"), "remove"));
        QTRY_VERIFY(screen.dialog());
        QTest::mouseClick(screen.dialogButton(QStringLiteral("Remove")), Qt::LeftButton);
        QTRY_COMPARE(screen.snack(), message);
        QVERIFY(!screen.s()->busy);
        // Any request about a single member begins with the list's path and a slash, whatever its
        // method. The list itself was asked for once, so a failed action does not reload it.
        for (const auto& r : cloud.server().requests())
            QVERIFY2(!r.path.startsWith(kList + '/'), r.path.constData());
        QCOMPARE(cloud.asked(kList), 1);
    }

    // A place whose id is no cloud home id loads nothing and acts on
    // nothing: every call fails with a message instead of going out.
    void placeIdNotAHome()
    {
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // The reason goes to the log, the user reads the screen's own words.
        QTest::ignoreMessage(QtWarningMsg, "refused before sending: place: the id is not a decimal integer");
        // An id of the kind a local place has; homeId() gives nothing for it, so the load is
        // refused before anything is sent.
        Members screen(cloud.cloud, QStringLiteral("admin"), QStringLiteral("p1715000000000000"));
        const QString message = QStringLiteral("That could not be done; nothing was sent or changed.");
        QTRY_VERIFY(screen.shows(screen.v().error));
        QCOMPARE(screen.v().error->text(), message);
        // The button is still there and can be pressed; the action ends in the same message and no
        // dialog, and the server has seen no request at all.
        QTest::mouseClick(screen.v().invite, Qt::LeftButton);
        QTRY_COMPARE(screen.snack(), message);
        QVERIFY(!screen.dialog());
        QVERIFY(!screen.s()->busy);
        QCOMPARE(cloud.server().requests().size(), 0);
    }

    // An invite disables the controls while it runs, then shows the code
    // alone in a dialog; Copy puts it on the clipboard and keeps the dialog
    // open, OK closes it. A refused invite shows no dialog.
    void invite()
    {
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", kList, FixtureReply::json(kThree));
        // The 300 ms leave time to look at the screen while the call is running.
        cloud.server().on("POST", "/v1/homes/7/invites", late(FixtureReply::json(R"({"code":"K7PQ-M2XD"})"), 300));
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().list));
        // A known text to start from, so finding the code there later proves that Copy put it
        // there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        QTest::mouseClick(screen.v().invite, Qt::LeftButton);
        QVERIFY(screen.s()->busy);
        // The casts give the list one element type; the three are different widget classes.
        for (QWidget* w : {static_cast<QWidget*>(screen.v().invite), static_cast<QWidget*>(screen.v().cancelInvites),
                           static_cast<QWidget*>(screen.v().leave)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        for (auto* menu : screen.v().list->findChildren<ui::IconButton*>(QStringLiteral("memberMenu")))
            QVERIFY(!menu->isEnabled());
        // A second press meanwhile asks for no second code.
        screen.s()->_invite();

        QTRY_VERIFY(screen.dialog());
        // One request for two presses. The second went straight to _invite(), because a click on a
        // disabled button would not have reached it.
        QCOMPARE(cloud.asked("/v1/homes/7/invites"), 1);
        // An invite that works reloads the list like the other actions, and busy is cleared while
        // the dialog is still open.
        QCOMPARE(cloud.asked(kList), 2);
        QVERIFY(!screen.s()->busy);
        ui::Dialog* dialog = screen.dialog();
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Invite code for “Home”"));
        auto* code = dialog->findChild<ui::Label*>(QStringLiteral("code"));
        QVERIFY(code);
        QCOMPARE(code->text(), QStringLiteral("K7PQ-M2XD"));
        QCOMPARE(code->textFormat(), Qt::PlainText);
        // The code can be marked with the mouse as well as copied by the button, and the wider
        // letter spacing makes it easier to read out.
        QVERIFY(code->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(code->font().letterSpacing() > 0);
        // The explanation is looked for by its opening words among all the labels of the dialog.
        bool explained = false;
        for (auto* label : dialog->findChildren<ui::Label*>())
            explained = explained || label->text().startsWith(QStringLiteral("Send it to one family member"));
        QVERIFY(explained);

        ui::Button* copy = screen.dialogButton(QStringLiteral("Copy"));
        QVERIFY(copy);
        QCOMPARE(copy->iconName(), QStringLiteral("content_copy"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("K7PQ-M2XD"));
        QCOMPARE(screen.snack(), QStringLiteral("Code copied"));
        // Time for the dialog to close if Copy were to close it; the pointer then shows that it is
        // the same dialog and not a new one.
        QTest::qWait(50);
        QCOMPARE(screen.dialog(), dialog);
        QTest::mouseClick(screen.dialogButton(QStringLiteral("OK")), Qt::LeftButton);
        QTRY_VERIFY(!screen.dialog());

        // Takes the place of the reply that gave a code. After the refusal the count of list loads
        // stays at two.
        cloud.server().on("POST", "/v1/homes/7/invites", CloudSession::refusal(403, "only an admin"));
        QTest::mouseClick(screen.v().invite, Qt::LeftButton);
        QTRY_COMPARE(screen.snack(), QStringLiteral("Only an admin of this place can do that"));
        QVERIFY(!screen.dialog());
        QCOMPARE(cloud.asked(kList), 2);
    }

    // Pictures of an admin's list and of the invite code, light and dark.
    void pictures_data() { test::pictures::schemes(); }

    void pictures()
    {
        QFETCH(bool, dark);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        const QString scheme = test::pictures::useScheme(dark);
        cloud.signIn();
        cloud.server().on("GET", kList, FixtureReply::json(kThree));
        cloud.server().on("POST", "/v1/homes/7/invites", FixtureReply::json(R"({"code":"K7PQ-M2XD"})"));
        Members screen(cloud.cloud, QStringLiteral("admin"));
        QTRY_VERIFY(screen.shows(screen.v().list));
        // The change of scheme runs over time in this program, so the picture waits for its end;
        // otherwise it would catch colours halfway.
        QTRY_VERIFY(!ui::Theme::instance().isChanging());
        QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("members-admin-") + scheme));
        QTest::mouseClick(screen.v().invite, Qt::LeftButton);
        QTRY_VERIFY(screen.dialog());
        QTest::qWait(50);
        QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("members-invite-") + scheme));
        // This class has no cleanup(), so the light scheme is put back here.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

// The moc output is included below because the test class is declared in this .cpp file.
QTEST_MAIN(TestMembersPage)
#include "tst_members_page.moc"
