// The account screen against the fake cloud (a real HTTPS server on
// 127.0.0.1): the form's modes and their requests, the busy action, the
// signed-in view with its sync line, log and bound lights, joining and
// deleting, and the screen opened from the home screen's account button.

#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/home/about_page.h"
#include "app/home/account_page.h"
#include "app/home/home_lights.h"
#include "app/home/home_pages.h"
#include "app/home/home_screen.h"
#include "app/home/maker_site.h"
#include "app/platform/settings_store.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/segmented_control.h"
#include "app/ui/snack_bar.h"
#include "app/ui/text_field.h"
#include "app/ui/web_page.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/cloud_session.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/page_stack.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;
using Mode = AccountPageState::Mode;

namespace {

// Each test scripts replies on a local fake server, opens the account page on a session's cloud,
// drives its widgets by mouse and key, then checks the request bodies that arrived and what the
// page shows. Replies are registered before the action that needs them, and a page opened signed
// in may ask for its lights at once, so those come before the page. Most waits are on the cloud's
// first read, a request count or the end of the busy state. The places report is static state
// shared between tests, so a session saves and restores it.
const QString kEmail = QStringLiteral("ann@example.com");

// The reply scripted for signing in and for confirming a code. It carries no e-mail, so the
// address the page shows afterwards has to come from what was typed.
FixtureReply tokens()
{
    return FixtureReply::json(R"({"access":"a1","refresh":"r1","expires_in":3600})");
}

using test::CloudSession;
// A pointer to the static helper, so that tests can write refusal(403, "...") without naming the
// class.
constexpr auto refusal = &CloudSession::refusal;

// Takes the reply by value and returns it with a delay, which gives a test time to look at the
// page, or close it, while the request is still unanswered.
FixtureReply late(FixtureReply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

// What the places store reports, put back after each test.
struct PlacesLog {
    // The member initialisers copy the static report at construction, so this object has to exist
    // before a test changes any of the three values.
    QStringList steps = Places::steps;
    std::optional<QDateTime> lastSync = Places::lastSync;
    std::exception_ptr lastError = Places::lastError;
    // Restoring in the destructor also covers a failing test: QVERIFY and QCOMPARE return from the
    // test function at once, which would skip clean-up code at its end.
    ~PlacesLog()
    {
        Places::steps = steps;
        Places::lastSync = lastSync;
        Places::lastError = lastError;
    }
};

// The fake cloud and one session, with the places store's report put back.
struct Session : CloudSession {
    // As a member of the derived struct it takes its copy after the CloudSession base is set up
    // and writes it back before that base is destroyed.
    PlacesLog placesLog;
};

// The account screen over a navigator, opened as the home screen opens it.
struct Screen : test::PageStack {
    // Optional because the task can only be created in the constructor body, once the base has its
    // navigator and root page. It is kept for as long as the screen.
    std::optional<QCoro::Task<>> opened;

    explicit Screen(Cloud& cloud) : PageStack(480, 1100) { opened.emplace(openAccount(root, &cloud)); }

    // Null when another page, such as a web page, is on top. The helpers below dereference the
    // result, so they may only be called while the account page is the top one.
    AccountPage* page() const { return qobject_cast<AccountPage*>(nav.top()); }
    AccountPageState* s() const { return page()->state(); }
    // A reference into the page's state: it must not be used after the page has been deleted.
    const AccountView& v() const { return s()->view(); }
    // Asks whether the widget would be visible if the page were, so the answer depends on the
    // page's own layout and not on the window or on a page lying over it.
    bool shows(const QWidget* w) const { return w->isVisibleTo(page()); }

    void type(ui::TextField* field, const QString& text) const
    {
        // Sets the whole text at once in place of single key strokes, so leading and trailing
        // blanks arrive in the field exactly as the test gives them.
        field->edit()->setFocus();
        field->edit()->setText(text);
    }
    // Empty whenever the error box is hidden, even if its label still holds an old text. Comparing
    // with QString() therefore checks that no error is shown.
    QString error() const { return shows(v().errorBox) ? v().errorText->text() : QString(); }
    QString snack() const
    {
        // There may be no snack bar at all; that reads as an empty text.
        ui::SnackBar* bar = ui::SnackBar::current(page());
        return bar ? bar->text() : QString();
    }
    QStringList lights() const
    {
        // Gives one string per row, such as "Hall / offline", so that a single comparison covers
        // the number of rows, their order, titles and subtitles.
        QStringList out;
        for (auto* row : v().lightsCard->findChildren<ui::ListRow*>(QStringLiteral("light")))
            out << row->title() + QStringLiteral(" / ") + row->subtitle();
        return out;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. The tests declare the session before the screen or navigator: locals are
// destroyed in reverse order, so the pages go first, while the cloud they point to is still alive.
class TestAccountPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // An opener that does nothing. The tests that open a web page read the address from the
        // page object instead.
        ui::WebPage::setUrlOpener([](const QString&) {});
    }

    // New passwords shorter than 10 characters are refused before any
    // request, as the service words it; 10 go out as typed, with the e-mail
    // trimmed and, for a new account, the screen's language.
    void newPasswordLength_data()
    {
        // The emoji row at the end repeats one four-byte UTF-8 character nine times. In a QString
        // that is 18 units, so a check on size() would let it pass as long enough.
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sent");
        QTest::newRow("register, 9") << false << "123456789" << false;
        QTest::newRow("register, 10") << false << "1234567890" << true;
        // One blank, seven digits and one blank make nine characters, still one short.
        QTest::newRow("register, 9 with blanks") << false << " 2345678 " << false;
        // One blank, eight digits and one blank make ten. A check on the trimmed text would count
        // eight and refuse it, so this row proves that blanks in a password count and are sent.
        QTest::newRow("register, blanks kept") << false << " 23456789 " << true;
        QTest::newRow("reset, 9") << true << "123456789" << false;
        QTest::newRow("reset, 10") << true << "1234567890" << true;
        // Characters count, not UTF-16 units: nine emoji are still nine.
        QTest::newRow("register, 9 emoji") << false << QString::fromUtf8("\xF0\x9F\x92\xA1").repeated(9) << false;
    }

    void newPasswordLength()
    {
        QFETCH(bool, reset);
        QFETCH(QString, password);
        QFETCH(bool, sent);
        Session cloud;
        // Without a running server there is nothing to test against, so the test is skipped with
        // the session's reason and does not fail. The other tests start the same way.
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // Both routes would succeed if asked. In the refused rows a count of zero therefore shows
        // that the page itself held the request back.
        cloud.server().on("POST", "/v1/auth/register", FixtureReply::json("{}"));
        cloud.server().on("POST", "/v1/auth/reset", FixtureReply::json("{}"));
        Screen screen(cloud.cloud);
        // Opening the page also fills the e-mail field from the stored sign-in. Typing before that
        // read has finished could be overwritten by it.
        QTRY_VERIFY(cloud.cloud.readDone);
        // A locale other than the default makes two things visible: the page's own messages come
        // in French, and the register request carries the bare language "fr" without the country.
        screen.page()->setLocale(QLocale(QLocale::French, QLocale::France));
        // Two blanks before and one after the address; the expected body below has none of them.
        screen.type(screen.v().email, QStringLiteral("  ") + kEmail + QStringLiteral(" "));
        // Switches the mode directly, without going through the links or the mode switch. The
        // address typed before has to survive this, since it is expected in the request.
        screen.s()->_go(reset ? Mode::reset : Mode::register_);
        if (reset)
            screen.type(screen.v().code, QStringLiteral("123456"));
        screen.type(screen.v().password, password);
        QTest::mouseClick(screen.v().submit, Qt::LeftButton);
        const QByteArray path = reset ? "/v1/auth/reset" : "/v1/auth/register";

        if (!sent) {
            // The refusal is local, so the error is there as soon as the page is idle. The short
            // wait after it gives a request sent by mistake time to reach the server before the
            // count is checked.
            QTRY_VERIFY(!screen.s()->busy);
            QCOMPARE(screen.error(), QStringLiteral("Au moins 10 caractères"));
            QTest::qWait(50);
            QCOMPARE(cloud.asked(path), 0);
            return;
        }
        QTRY_COMPARE(cloud.asked(path), 1);
        // The body is compared byte for byte, so the fields are added in the order the request is
        // expected to have them: email, code, password for a reset, and email, password, locale
        // for a new account.
        Json expected = Json::object();
        expected["email"] = "ann@example.com";
        if (reset)
            expected["code"] = "123456";
        expected["password"] = password.toStdString();
        if (!reset)
            expected["locale"] = "fr";
        QCOMPARE(cloud.server().requestsTo(path)[0].body, json::dumpBytes(expected));
        QTRY_VERIFY(!screen.s()->busy);
        QCOMPARE(screen.error(), QString());
        if (reset) {
            // Back to signing in, with the new password to be typed.
            QCOMPARE(screen.s()->mode, Mode::signIn);
            QCOMPARE(screen.v().password->text(), QString());
            QCOMPARE(screen.snack(), QStringLiteral("Mot de passe modifié. Connectez-vous avec le nouveau."));
        } else {
            // Registering leads on to the code form and keeps the typed password in its field,
            // unlike a reset, which empties it.
            QCOMPARE(screen.s()->mode, Mode::code);
            QCOMPARE(screen.v().password->text(), password);
        }
    }

    // A sign-in refused for an unconfirmed address sends the code again and
    // opens the code form naming the address, without an error; any other
    // refusal shows.
    void unverifiedSignIn()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // The wording matters as well as the status: in deleteAccount a 403 with other words is
        // shown as an error.
        cloud.server().on("POST", "/v1/auth/login", refusal(403, "email not verified"));
        cloud.server().on("POST", "/v1/auth/resend", FixtureReply::json("{}"));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        // Address and password both end in a blank. The login body below shows the difference: the
        // address is trimmed, the password goes out as typed.
        screen.type(screen.v().email, kEmail + QStringLiteral(" "));
        screen.type(screen.v().password, QStringLiteral("secret pass "));
        // Return in the password field submits the form just as the button does.
        QTest::keyClick(screen.v().password->edit(), Qt::Key_Return);
        QTRY_COMPARE(screen.s()->mode, Mode::code);
        // The resend is counted without retrying, so the whole action has to be over first; the
        // change of mode alone does not prove that.
        QTRY_VERIFY(!screen.s()->busy);
        QCOMPARE(cloud.asked("/v1/auth/resend"), 1);
        QCOMPARE(cloud.server().requestsTo("/v1/auth/resend")[0].body, QByteArray(R"({"email":"ann@example.com"})"));
        QCOMPARE(cloud.server().requestsTo("/v1/auth/login")[0].body,
                 QByteArray(R"({"email":"ann@example.com","password":"secret pass "})"));
        QCOMPARE(screen.error(), QString());
        QVERIFY(screen.shows(screen.v().codeNotice));
        QCOMPARE(screen.v().codeNotice->text(),
                 QStringLiteral("We sent a 6-digit code to ann@example.com. It is valid for 30 minutes (check the "
                                "spam folder too)."));
        QVERIFY(screen.shows(screen.v().code));
        // The address stays in view but locked while its code is awaited.
        QVERIFY(!screen.v().email->isEnabled());
        QVERIFY(!screen.shows(screen.v().password));
        // The code field starts empty and counts towards six digits.
        QCOMPARE(screen.v().code->counterText(), QStringLiteral("0/6"));

        // A failing resend shows; the code form stays.
        cloud.server().on("POST", "/v1/auth/resend", refusal(429, "slow down"));
        QTest::mouseClick(screen.v().resend, Qt::LeftButton);
        QTRY_COMPARE(screen.error(), QStringLiteral("Too many tries. Wait a minute and try again."));
        QCOMPARE(screen.s()->mode, Mode::code);
        // Cancel goes back to signing in: error and code gone, address kept.
        screen.type(screen.v().code, QStringLiteral("12"));
        QTest::mouseClick(screen.v().cancel, Qt::LeftButton);
        QCOMPARE(screen.s()->mode, Mode::signIn);
        QCOMPARE(screen.error(), QString());
        QCOMPARE(screen.v().code->text(), QString());
        // The trailing blank is still there: trimming applies to what is sent, and the field keeps
        // what the user typed.
        QCOMPARE(screen.v().email->text(), kEmail + QStringLiteral(" "));

        // Another refusal is shown, in the service's words where it has none of ours.
        cloud.server().on("POST", "/v1/auth/login", refusal(401, "wrong email or password"));
        // Nothing is typed again here; the form is submitted with the fields as they stand after
        // cancelling.
        QTest::mouseClick(screen.v().submit, Qt::LeftButton);
        QTRY_COMPARE(screen.error(), QStringLiteral("Wrong e-mail or password"));
        // One resend came from the refused sign-in and one from the resend button. A third would
        // mean that this 401 had been taken for an unconfirmed address.
        QCOMPARE(cloud.asked("/v1/auth/resend"), 2);
        // For this refusal the page shows the status followed by the service's text. The markup in
        // it must appear as characters, which is why the label has to be plain text.
        cloud.server().on("POST", "/v1/auth/login", refusal(500, "<b>down</b>"));
        QTest::mouseClick(screen.v().submit, Qt::LeftButton);
        QTRY_COMPARE(screen.error(), QStringLiteral("500 <b>down</b>"));
        QCOMPARE(screen.v().errorText->textFormat(), Qt::PlainText);
        QVERIFY(!cloud.cloud.signedIn());
    }

    // Closing the screen while the refused sign-in is still on its way: no
    // code goes out for a screen the user has left, and nothing of the
    // closed screen is touched when the answer comes.
    void closedWhileSigningIn()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // The 300 ms delay leaves time to close the page between the arrival of the request and
        // its answer.
        cloud.server().on("POST", "/v1/auth/login", late(refusal(403, "email not verified"), 300));
        cloud.server().on("POST", "/v1/auth/resend", FixtureReply::json("{}"));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        screen.type(screen.v().email, kEmail);
        screen.type(screen.v().password, QStringLiteral("secret pass"));
        QTest::mouseClick(screen.v().submit, Qt::LeftButton);
        // The page may only be closed once the server has the request; otherwise the test would
        // cover closing before sending.
        QTRY_COMPARE(cloud.asked("/v1/auth/login"), 1);
        // A QPointer turns null when the page is deleted, so the test can check the deletion
        // without touching freed memory.
        QPointer<AccountPage> page = screen.page();
        page->pop();
        // Carries out the queued deletion now. The answer then finds the page really gone and not
        // merely taken off the navigator.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page);
        // Twice the reply's delay, so the refusal has arrived and been handled before the test
        // checks that no code was requested.
        QTest::qWait(600);
        QCOMPARE(cloud.asked("/v1/auth/resend"), 0);
    }

    // A renewal that the service refuses signs out: the screen, which opened
    // signed in, shows the form once the load of the lights has ended.
    void refusedRenewalShowsTheForm()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // Signing in before the screen is built makes the page open in its signed-in view and
        // start loading the lights.
        cloud.signIn();
        // The access token ran out a minute ago, so loading the lights has to renew it first, and
        // that renewal is refused.
        cloud.cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(-60);
        cloud.server().on("POST", "/v1/auth/refresh", refusal(401, "expired"));
        // The list would be served if asked for. The count of zero at the end shows that the load
        // stopped at the failed renewal.
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        Screen screen(cloud.cloud);
        QTRY_COMPARE(cloud.asked("/v1/auth/refresh"), 1);
        QTRY_VERIFY(!cloud.cloud.signedIn());
        QTRY_VERIFY(screen.shows(screen.v().form));
        QVERIFY(!screen.shows(screen.v().account));
        // The badge is back to its signed-out icon; signed in it is "cloud_done".
        QCOMPARE(screen.v().badge->name(), QStringLiteral("cloud"));
        QCOMPARE(cloud.asked("/v1/devices"), 0);
        // Being signed out this way shows the form without an error message.
        QCOMPARE(screen.error(), QString());
    }

    // The register form's terms links open the very pages the about screen
    // opens.
    void termsLinksOpenTheAboutPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("terms of use") << QStringLiteral("termsOfUse");
        QTest::newRow("privacy policy") << QStringLiteral("privacyPolicy");
    }

    void termsLinksOpenTheAboutPages()
    {
        QFETCH(QString, link);
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        screen.s()->_go(Mode::register_);
        // Clicks a link, notes the address of the web page that opened and closes it again. If
        // something other than a web page is on top, it returns an empty string and closes
        // nothing, so the page under test stays in place.
        const auto opened = [&](QWidget* button) {
            QTest::mouseClick(button, Qt::LeftButton);
            auto* web = qobject_cast<ui::WebPage*>(screen.nav.top());
            const QString url = web ? web->url : QString();
            if (web)
                web->pop();
            // Lets the closing finish before the next click or page.
            QCoreApplication::processEvents();
            return url;
        };
        // The button is looked up before the click, while the account page is still on top;
        // afterwards screen.v() would go through a null page.
        const QString fromAccount =
            opened(link == QLatin1String("termsOfUse") ? screen.v().termsOfUse : screen.v().privacyPolicy);
        auto* about = new AboutPage;
        screen.nav.push(about);
        // The click needs a page that is really shown, so the test waits for it to appear.
        QTRY_VERIFY(about->isVisible());
        const QString fromAbout =
            opened(link == QLatin1String("termsOfUse") ? about->termsTile() : about->privacyTile());
        // Two links that open nothing would both give an empty string and compare equal, hence
        // this check first.
        QVERIFY(!fromAccount.isEmpty());
        QCOMPARE(fromAccount, fromAbout);
        // Equality alone would also hold if both screens opened the same wrong page, so the end of
        // the address is checked for each link.
        QVERIFY2(fromAccount.endsWith(link == QLatin1String("termsOfUse") ? QStringLiteral("/terms.html")
                                                                          : QStringLiteral("/privacy.html")),
                 qPrintable(fromAccount));
    }

    // Enter in the code field confirms the code in the code form, but not in
    // the reset form, where the new password is still to come.
    void enterInCodeField_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("code") << false;
        QTest::newRow("reset") << true;
    }

    void enterInCodeField()
    {
        QFETCH(bool, reset);
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.server().on("POST", "/v1/auth/verify", tokens());
        cloud.server().on("POST", "/v1/auth/reset", FixtureReply::json("{}"));
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        screen.type(screen.v().email, kEmail);
        screen.s()->_go(reset ? Mode::reset : Mode::code);
        // The code form hides this field. It is filled all the same so that the test can see it
        // being emptied by the sign-in.
        screen.type(screen.v().password, QStringLiteral("long enough!"));
        // The blank after the digits must not reach the service; the body below has "654321".
        screen.type(screen.v().code, QStringLiteral("654321 "));
        QTest::keyClick(screen.v().code->edit(), Qt::Key_Return);
        if (reset) {
            // Nothing should happen here, and that cannot be waited for as a condition. The pause
            // gives an unwanted request time to arrive.
            QTest::qWait(100);
            QCOMPARE(cloud.asked("/v1/auth/reset"), 0);
            QVERIFY(!screen.s()->busy);
            return;
        }
        QTRY_COMPARE(cloud.asked("/v1/auth/verify"), 1);
        QCOMPARE(cloud.server().requestsTo("/v1/auth/verify")[0].body,
                 QByteArray(R"({"email":"ann@example.com","code":"654321"})"));
        // Signed in: the password is gone, the lights load, the view switches.
        QTRY_VERIFY(screen.shows(screen.v().account));
        QVERIFY(!screen.shows(screen.v().form));
        QCOMPARE(screen.v().password->text(), QString());
        // This line appears once the load has returned an empty list.
        QTRY_VERIFY(screen.shows(screen.v().noBound));
        QCOMPARE(screen.v().noBound->text(),
                 QStringLiteral("None yet. Open a light at home and turn on Remote control."));
        // The mode stays: after signing out the form comes back in it.
        QTest::mouseClick(screen.v().signOut, Qt::LeftButton);
        QTRY_VERIFY(screen.shows(screen.v().form));
        QCOMPARE(screen.s()->mode, Mode::code);
    }

    // While an action runs the submit button is a spinner and the links and
    // account buttons are disabled; the mode switch and the fields stay
    // usable. Busy ends with the action, success or failure.
    void whileBusy()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // The delay of 400 ms keeps the action running while the checks below look at the page.
        cloud.server().on("POST", "/v1/auth/login", late(refusal(401, "wrong email or password"), 400));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        const AccountView& v = screen.v();
        screen.type(v.email, kEmail);
        screen.type(v.password, QStringLiteral("whatever it is"));
        QTest::mouseClick(v.submit, Qt::LeftButton);
        // Checked without waiting: the click itself has to set the busy state, or a quick second
        // click could start another action.
        QVERIFY(screen.s()->busy);
        QVERIFY(v.submit->isBusy());
        QVERIFY(!v.submit->isEnabled());
        QVERIFY(v.submit->findChild<ui::Spinner*>());
        // The spinner takes the place of the caption, so the accessible name has to keep saying
        // what the button does.
        QCOMPARE(v.submit->accessibleName(), QStringLiteral("Sign in"));
        QVERIFY(!v.forgot->isEnabled());
        QVERIFY(v.modeSwitch->isEnabled());
        QVERIFY(v.email->isEnabled() && v.password->isEnabled());
        // Enter does not send a second sign-in meanwhile.
        QTest::keyClick(v.password->edit(), Qt::Key_Return);
        QTRY_VERIFY(!screen.s()->busy);
        // Only now is the count final: the first action has ended, and a second sign-in from the
        // Return key would show up here.
        QCOMPARE(cloud.asked("/v1/auth/login"), 1);
        QCOMPARE(screen.error(), QStringLiteral("Wrong e-mail or password"));
        QVERIFY(v.submit->isEnabled() && !v.submit->isBusy());
        QCOMPARE(v.submit->text(), QStringLiteral("Sign in"));
        QVERIFY(v.forgot->isEnabled());

        // The code form's links too.
        cloud.server().on("POST", "/v1/auth/resend", late(FixtureReply::json("{}"), 400));
        // The mode is changed directly to reach the resend and cancel links, and the same page is
        // used on.
        screen.s()->_go(Mode::code);
        QTest::mouseClick(v.resend, Qt::LeftButton);
        QVERIFY(screen.s()->busy);
        QVERIFY(!v.resend->isEnabled() && !v.cancel->isEnabled());
        QVERIFY(v.code->isEnabled());
        QTRY_VERIFY(!screen.s()->busy);
        QCOMPARE(screen.error(), QString());
        QVERIFY(v.resend->isEnabled() && v.cancel->isEnabled());

        // Signed in, the account buttons; the voice button stays.
        cloud.signIn();
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        cloud.server().on("POST", "/v1/auth/logout", late(FixtureReply::json("{}"), 400));
        // The session was signed in without the page taking part, so the page has to be rebuilt
        // before its account buttons can be clicked.
        screen.s()->build();
        QTest::mouseClick(v.signOut, Qt::LeftButton);
        QVERIFY(screen.s()->busy);
        QVERIFY(!v.signOut->isEnabled() && !v.join->isEnabled() && !v.deleteAccount->isEnabled());
        // The voice button is the exception among the account buttons and stays enabled.
        QVERIFY(v.voice->isEnabled());
        QTRY_VERIFY(!screen.s()->busy);
        QVERIFY(screen.shows(v.form));
    }

    // Signed in from the home screen's account button: the signed-in view
    // lists the account's controllers; signing out brings the form back.
    void signInFromHome()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.server().on("POST", "/v1/auth/login", tokens());
        // Three cases for the row texts. Without a name, or with an empty one, the title is made
        // from the last four characters of the id in capitals: "rv-aabbccddeeff" gives "LED
        // Controller EEFF". A firmware version follows the online state, as in "Online · 2.4.1",
        // and an empty one adds nothing. The markup in the second name has to stay visible as
        // text.
        cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"([
            {"id":"rv-aabbccddeeff","online":true,"fw":"2.4.1"},
            {"id":"rv-000000000001","name":"Desk <i>lamp</i>","online":false},
            {"id":"rv-000000000002","name":"","online":false,"fw":""}])"));

        // The settings live in a temporary directory that is removed with the test.
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        // The clock and the two fakes are handed on by pointer or by reference into lambdas. They
        // are declared before the navigator so that they outlive the pages using them.
        test::ManualClock clock;
        test::FakeFind find;
        test::FakeListen listen;
        HomeServices services;
        services.settings = &settings;
        services.cloud = &cloud.cloud;
        services.places = std::make_shared<Places>(settings, cloud.cloud);
        services.updates = std::make_shared<test::FakeUpdates>();
        services.clock = &clock;
        services.find = [&find](HomeServices::Found f) { return find.run(std::move(f)); };
        services.listen = [&listen](HomeServices::Found f) { return listen.run(std::move(f)); };
        services.browse = &test::noBrowse;
        ui::Navigator nav;
        nav.resize(480, 1100);
        auto* home = new DeviceListPage(services);
        nav.setRoot(home);
        nav.show();

        auto* button = home->findChild<ui::IconButton*>(QStringLiteral("account"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        auto* page = qobject_cast<AccountPage*>(nav.top());
        QVERIFY(page);
        AccountPageState* s = page->state();
        const AccountView& v = s->view();
        QTRY_VERIFY(cloud.cloud.readDone);
        // A leading blank and capitals: the account view below shows the address trimmed and in
        // lower case.
        v.email->edit()->setText(QStringLiteral(" Ann@Example.com"));
        v.password->edit()->setText(QStringLiteral("correct horse"));
        QTest::mouseClick(v.submit, Qt::LeftButton);
        QTRY_VERIFY(v.account->isVisibleTo(page));
        QVERIFY(!v.form->isVisibleTo(page));
        QCOMPARE(v.badge->name(), QStringLiteral("cloud_done"));
        QCOMPARE(v.avatar->text(), QStringLiteral("A"));
        QCOMPARE(v.address->text(), kEmail);
        QTRY_VERIFY(v.lightsCard->isVisibleTo(page));
        QVERIFY(!v.lightsSpinner->isVisibleTo(page));
        // Gathers the rows as the Screen helper does; this test has its own navigator and so
        // cannot use that helper.
        QStringList rows;
        for (auto* row : v.lightsCard->findChildren<ui::ListRow*>(QStringLiteral("light")))
            rows << row->title() + QStringLiteral(" / ") + row->subtitle();
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("LED Controller EEFF / Online · 2.4.1"),
                              QStringLiteral("Desk <i>lamp</i> / offline"),
                              QStringLiteral("LED Controller 0002 / offline")}));
        for (auto* row : v.lightsCard->findChildren<ui::ListRow*>(QStringLiteral("light")))
            QCOMPARE(row->titleLabel()->textFormat(), Qt::PlainText);

        QTest::mouseClick(v.signOut, Qt::LeftButton);
        QTRY_VERIFY(v.form->isVisibleTo(page));
        QVERIFY(!cloud.cloud.signedIn());
        // Signing out also tells the service, once.
        QCOMPARE(cloud.asked("/v1/auth/logout"), 1);
        QCOMPARE(v.badge->name(), QStringLiteral("cloud"));

        // Closing it returns to the home screen, which loads its places again
        // when the sign-in differs from what they were loaded for.
        cloud.cloud.refresh = QStringLiteral("r1");
        // Emptied first so that the line waited for below can only come from the load that follows
        // the closing.
        Places::steps.clear();
        page->pop();
        QTRY_COMPARE(nav.top(), static_cast<ui::Page*>(home));
        QTRY_VERIFY(test::noted(QStringLiteral("list: loaded true, cloud false, signed in true")));
        // That load talks to this test's cloud: it ends here, not in the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!home->state()->lights()._placesLoad.valid(), 15000);
        // Winds down while everything is still alive: the sign-in is removed, the closed page is
        // deleted, held searches are let go and the event loop runs a little, so that no leftover
        // work meets destroyed locals.
        cloud.cloud.refresh.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        find.releaseAll();
        QTest::qWait(50);
    }

    // Signing in from the home screen runs one places load: the upload's
    // read of the homes and the load's own (both without a tag, the first
    // time this account is seen here), then the refresh cycle asks with the
    // tag it got; no second load joins in.
    void oneLoadAfterSignIn()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.server().on("POST", "/v1/auth/login", tokens());
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        // A handler in place of a fixed reply, because the answer needs an ETag header. It sends
        // the full list with the same tag every time, even to a request that names the tag.
        cloud.server().on("GET", "/v1/homes", [](const test::LoggedRequest&) {
            FixtureReply r = FixtureReply::json(
                R"({"homes":[{"id":7,"name":"Home","role":"admin","members":1,"rooms":[],"lights":[]}]})");
            r.header("ETag", "\"e1\"");
            return r;
        });
        test::FreshHomeWorld world;
        // The world's own cloud is not this test's: the home screen talks to the session's.
        HomeServices services = world.services();
        services.cloud = &cloud.cloud;
        // The places store has to use the same cloud as the page. With the world's own store the
        // signing in would not be seen and no request would reach this server.
        services.places = std::make_shared<Places>(world.settings, cloud.cloud);
        ui::Navigator nav;
        nav.resize(480, 1100);
        auto* home = new DeviceListPage(services);
        nav.setRoot(home);
        nav.show();
        // The first load, made signed out, must be over before the sign-in; otherwise it could mix
        // with the one counted below.
        QTRY_VERIFY(home->state()->lights()._placesLoaded);
        QTest::mouseClick(home->findChild<ui::IconButton*>(QStringLiteral("account")), Qt::LeftButton);
        auto* page = qobject_cast<AccountPage*>(nav.top());
        QVERIFY(page);
        const AccountView& v = page->state()->view();
        QTRY_VERIFY(cloud.cloud.readDone);
        v.email->edit()->setText(kEmail);
        v.password->edit()->setText(QStringLiteral("correct horse"));
        QTest::mouseClick(v.submit, Qt::LeftButton);
        QTRY_VERIFY(v.account->isVisibleTo(page));
        // Drops the lines of the earlier load, so exactly one "list: loaded" line is expected
        // further down.
        Places::steps.clear();
        page->pop();
        QTRY_COMPARE(cloud.asked("/v1/homes"), 3);
        // The third request may not be the last. This pause gives a surplus load time to show up,
        // as a fourth tag or as a second log line.
        QTest::qWait(200);
        // A request without the header gives an empty string, so the list shows both the number of
        // requests and which of them carried the tag.
        QStringList tags;
        for (const auto& r : cloud.server().requestsTo("/v1/homes"))
            tags << QString::fromLatin1(r.header("If-None-Match"));
        QCOMPARE(tags, (QStringList{QString(), QString(), QStringLiteral("\"e1\"")}));
        QCOMPARE(Places::steps.filter(QStringLiteral("list: loaded")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!home->state()->lights()._placesLoad.valid(), 15000);
        world.find.releaseAll();
        QTest::qWait(50);
    }

    // Opening reads the stored sign-in into the e-mail field; a failing load
    // of the lights shows no error and keeps the spinner (never loaded) or
    // the list (loaded before).
    void lightsLoad()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // The first load fails, so the page has never had a list to show.
        cloud.server().on("GET", "/v1/devices", refusal(503, "busy"));
        Screen screen(cloud.cloud);
        QTRY_COMPARE(cloud.asked("/v1/devices"), 1);
        QCOMPARE(screen.v().email->text(), kEmail);
        // The server counts a request on arrival, before the page has dealt with the answer. The
        // pause lets the refusal take effect before the checks.
        QTest::qWait(100);
        QVERIFY(screen.shows(screen.v().lightsSpinner));
        QCOMPARE(screen.error(), QString());

        // There is no "online" field in this entry, and the row then reads as offline.
        cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"([{"id":"rv-1234abcd","name":"Hall"}])"));
        // Runs the load to its end on the open page, so the result can be checked without waiting.
        test::run(screen.s()->_loadLights());
        QCOMPARE(screen.lights(), QStringList{QStringLiteral("Hall / offline")});
        // A successful status with an object where a list belongs counts as a failed load too: the
        // earlier row stays and no error is shown.
        cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"({"not":"a list"})"));
        test::run(screen.s()->_loadLights());
        QCOMPARE(screen.lights(), QStringList{QStringLiteral("Hall / offline")});
        QCOMPARE(screen.error(), QString());
    }

    // The sync line and, while no sync worked in this run, the log under it.
    void syncLine()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        // Set before the screen is created, because the page reads these values while building its
        // view.
        Places::lastSync.reset();
        Places::lastError = nullptr;
        Places::steps = {QStringLiteral("10:00:01 load: cloud"), QStringLiteral("10:00:02 homes: 200")};
        Screen screen(cloud.cloud);
        const AccountView& v = screen.v();
        QTRY_VERIFY(screen.shows(v.account));
        QCOMPARE(v.syncLine->text(), QStringLiteral("Places not synced yet"));
        QVERIFY(screen.shows(v.log));
        QCOMPARE(v.log->text(), QStringLiteral("10:00:01 load: cloud\n10:00:02 homes: 200"));
        // Depending on the platform, either the requested font says it is fixed-pitch or only the
        // font actually chosen does; one of the two is enough.
        QVERIFY(v.log->font().fixedPitch() || QFontInfo(v.log->font()).fixedPitch());

        // Status 0 stands for no answer at all. The line then gives the page's own words about the
        // connection and not the error's text, "timeout".
        Places::lastError = std::make_exception_ptr(CloudError(0, QStringLiteral("timeout")));
        // The static values do not announce a change, so each step rebuilds the page by hand.
        screen.s()->build();
        QCOMPARE(v.syncLine->text(),
                 QStringLiteral("Places not synced: Can't reach the server. Check the internet connection."));
        QCOMPARE(v.syncLine->role(), ui::Role::error);
        QVERIFY(screen.shows(v.log));

        Places::lastError = nullptr;
        // The time is 09:07:30. The text has to contain "07" and must not contain "30": minutes
        // are shown, seconds are not. The hour is left unchecked, as its form can differ by
        // locale.
        Places::lastSync = QDateTime(QDate(2026, 5, 4), QTime(9, 7, 30));
        screen.s()->build();
        QVERIFY2(v.syncLine->text().startsWith(QStringLiteral("Places synced at ")), qPrintable(v.syncLine->text()));
        QVERIFY2(v.syncLine->text().contains(QStringLiteral("07"))
                     && !v.syncLine->text().contains(QStringLiteral("30")),
                 qPrintable(v.syncLine->text()));
        // After a successful sync the log is hidden although its lines are still there.
        QVERIFY(!screen.shows(v.log));

        // Without log lines nothing shows either.
        Places::lastSync.reset();
        // With the last sync unset again, the missing lines are the only reason left for the log
        // to stay hidden.
        Places::steps.clear();
        screen.s()->build();
        QVERIFY(!screen.shows(v.log));
    }

    // Joining by invite code: cancelled or empty sends nothing; a code is
    // sent trimmed, the joined place is named and the lights reload; a
    // refused code shows.
    void join()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        // The code is part of the path, so each scripted path answers for just one code.
        cloud.server().on("POST", "/v1/invites/ABCDEFGH/accept", FixtureReply::json(R"({"name":"Gran and Pa"})"));
        cloud.server().on("POST", "/v1/invites/USED-CODE/accept", refusal(404, "bad or expired code"));
        Screen screen(cloud.cloud);
        QTRY_COMPARE(cloud.asked("/v1/devices"), 1);

        // Opens the dialog, types a code and either confirms with Return or dismisses it. It then
        // waits until the dialog is no longer on top, so that the next call meets a fresh one. A
        // failing check inside leaves only this lambda; the test goes on but is still recorded as
        // failed.
        const auto answer = [&](const QString& typed, bool confirm) {
            QTest::mouseClick(screen.v().join, Qt::LeftButton);
            auto* dialog = qobject_cast<ui::Dialog*>(screen.nav.topModal());
            QVERIFY(dialog);
            auto* field = dialog->findChild<ui::TextField*>(QStringLiteral("inviteCode"));
            QVERIFY(field);
            QCOMPARE(field->edit()->maxLength(), AccountPageState::kInviteLength);
            // The field limits its length but shows no counter for it, unlike the six-digit code
            // field.
            QCOMPARE(field->counterText(), QString());
            field->edit()->setText(typed);
            if (confirm)
                QTest::keyClick(field->edit(), Qt::Key_Return);
            else
                dialog->dismiss();
            // Only the pointer's value is compared here, because the dialog may already be
            // deleted.
            QTRY_VERIFY(screen.nav.topModal() != dialog);
        };

        // The first call types a plausible code and cancels; the second confirms blanks, which are
        // empty once trimmed.
        answer(QStringLiteral("ABCD-EFGH"), false);
        answer(QStringLiteral("   "), true);
        QTest::qWait(100);
        QVERIFY(!screen.s()->busy);
        // All requests are searched, since a code sent by mistake could turn up under any invite
        // path.
        for (const auto& r : cloud.server().requests())
            QVERIFY2(!r.path.startsWith("/v1/invites/"), r.path.constData());

        // The leading blank is gone from the path that is expected next.
        answer(QStringLiteral(" ABCDEFGH"), true);
        QTRY_COMPARE(cloud.asked("/v1/invites/ABCDEFGH/accept"), 1);
        QTRY_VERIFY(!screen.s()->busy);
        QCOMPARE(screen.snack(), QStringLiteral("You joined “Gran and Pa”"));
        // One request came from opening the page, the second from the reload after joining.
        QCOMPARE(cloud.asked("/v1/devices"), 2);

        answer(QStringLiteral("USED-CODE"), true);
        QTRY_COMPARE(screen.error(), QStringLiteral("The code is wrong, used or expired"));
        QVERIFY(!screen.s()->busy);

        // A code that would name another path is refused before any
        // request, in the screen's words; the reason is in the log.
        const int asked = int(cloud.server().requests().size());
        for (const QString& dots : {QStringLiteral("."), QStringLiteral("..")}) {
            // Has to be announced before the warning is logged. Qt Test also fails the test if the
            // expected message never comes, so this checks that the reason is logged.
            QTest::ignoreMessage(QtWarningMsg, "refused before sending: a cloud path segment cannot be a dot segment");
            // Both rounds end with the same error text. Clearing it first makes sure that the
            // comparison sees a new error and not the one left from the round before.
            screen.s()->error.reset();
            screen.s()->build();
            answer(dots, true);
            QTRY_COMPARE(screen.error(), QStringLiteral("That could not be done; nothing was sent or changed."));
            QTRY_VERIFY(!screen.s()->busy);
        }
        QCOMPARE(int(cloud.server().requests().size()), asked);
    }

    // Deleting asks for the password (hidden) and sends it as typed; a
    // refusal shows and keeps the user signed in; a success signs out.
    void deleteAccount()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        cloud.server().on("DELETE", "/v1/me", refusal(403, "wrong email or password"));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(screen.shows(screen.v().account));

        // A QPointer, because the field may be deleted together with its dialog while the lambda
        // still wants to look at it.
        QPointer<ui::TextField> field;
        const auto answer = [&](const QString& typed, bool confirm) {
            QTest::mouseClick(screen.v().deleteAccount, Qt::LeftButton);
            // The cast gives null if no dialog is open, which the next check reports.
            auto* dialog = qobject_cast<ui::Dialog*>(screen.nav.topModal());
            QVERIFY(dialog);
            field = dialog->findChild<ui::TextField*>(QStringLiteral("deletePassword"));
            QVERIFY(field);
            QCOMPARE(field->edit()->echoMode(), QLineEdit::Password);
            field->edit()->setText(typed);
            if (confirm)
                QTest::keyClick(field->edit(), Qt::Key_Return);
            else
                dialog->dismiss();
            // What was typed does not stay in the dialog.
            QVERIFY(!field || field->text().isEmpty() || !confirm);
            // Waits until this dialog has made way, so the following step starts from the page
            // itself.
            QTRY_VERIFY(screen.nav.topModal() != dialog);
        };

        answer(QStringLiteral("mine"), false);
        QTest::qWait(100);
        // A password typed into a cancelled dialog is not sent.
        QCOMPARE(cloud.asked("/v1/me"), 0);

        answer(QStringLiteral(" wrong one "), true);
        QTRY_COMPARE(screen.error(), QStringLiteral("Wrong e-mail or password"));
        // The blanks around the password are kept, as they are at sign-in.
        QCOMPARE(cloud.server().requestsTo("/v1/me")[0].body, QByteArray(R"({"password":" wrong one "})"));
        QVERIFY(cloud.cloud.signedIn());
        QVERIFY(screen.shows(screen.v().account));

        // The new reply takes the place of the refusal for the same route, so the second attempt
        // succeeds.
        cloud.server().on("DELETE", "/v1/me", FixtureReply::json("{}"));
        answer(QStringLiteral("right one"), true);
        QTRY_VERIFY(!cloud.cloud.signedIn());
        QTRY_VERIFY(screen.shows(screen.v().form));
        QCOMPARE(screen.error(), QString());
    }

    // The eye shows what is typed; changing the mode keeps the e-mail and
    // the password; closing the screen empties the fields.
    void fieldsAndClosing()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        const AccountView& v = screen.v();
        // The password is hidden until the eye is pressed; a second press hides it again.
        QCOMPARE(v.password->edit()->echoMode(), QLineEdit::Password);
        QCOMPARE(v.eye->accessibleName(), QStringLiteral("Show password"));
        QTest::mouseClick(v.eye, Qt::LeftButton);
        QCOMPARE(v.password->edit()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(v.eye, Qt::LeftButton);
        QCOMPARE(v.password->edit()->echoMode(), QLineEdit::Password);

        screen.type(v.email, kEmail);
        screen.type(v.password, QStringLiteral("typed secret"));
        // Clicks the middle of the second segment, which is the one for registering.
        QTest::mouseClick(v.modeSwitch, Qt::LeftButton, {}, v.modeSwitch->segmentRect(1).center());
        QCOMPARE(screen.s()->mode, Mode::register_);
        QVERIFY(screen.shows(v.terms));
        QCOMPARE(v.password->supportingText(), QStringLiteral("At least 10 characters"));
        QCOMPARE(v.email->text(), kEmail);
        QCOMPARE(v.password->text(), QStringLiteral("typed secret"));

        // A terms link opens the web page titled with its text.
        QTest::mouseClick(v.termsOfUse, Qt::LeftButton);
        auto* web = qobject_cast<ui::WebPage*>(screen.nav.top());
        QVERIFY(web);
        QCOMPARE(web->title, QStringLiteral("Terms of Use"));
        QCOMPARE(web->url, maker_site::termsUrl());
        web->pop();
        // The helpers need the account page on top again, so the test waits until the web page has
        // gone.
        QTRY_VERIFY(screen.page());

        // Copied out of the view first: v refers into the page's state and cannot be used once the
        // page is deleted.
        QPointer<ui::TextField> password = v.password;
        QPointer<ui::TextField> email = v.email;
        screen.page()->pop();
        // Checked straight after closing, before any deletion: the fields have to be emptied by
        // the closing itself, as the widgets live on until the deferred deletion runs.
        QVERIFY(password && password->text().isEmpty());
        QVERIFY(email && email->text().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The deletion has now run and taken the field with it.
        QVERIFY(!password);
    }

    // Every control shown has an accessible name; text fields expose their label.
    void accessibleNames()
    {
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"([{"id":"rv-1234abcd","online":true}])"));
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        // Covers what the page shows at the moment of the call, so it is called again after each
        // change of mode. The text passed in tells a failure's place.
        const auto check = [&](const QString& where) {
            for (auto* b : screen.page()->body()->findChildren<QAbstractButton*>()) {
                // Controls belonging to other modes stay in the page but hidden, and they are not
                // judged here.
                if (!b->isVisibleTo(screen.page()))
                    continue;
                // A button without an accessible name of its own is known by its caption, so the
                // caption counts. Icon buttons have none and need the name.
                const QString name = b->accessibleName().isEmpty() ? b->text() : b->accessibleName();
                QVERIFY2(!name.isEmpty(), qPrintable(where + QStringLiteral(": ") + b->objectName()));
            }
            for (auto* f : screen.page()->body()->findChildren<ui::TextField*>()) {
                if (f->isVisibleTo(screen.page()))
                    QCOMPARE(f->edit()->accessibleName(), f->label());
            }
        };
        for (Mode m : {Mode::signIn, Mode::register_, Mode::code, Mode::forgot, Mode::reset}) {
            screen.s()->_go(m);
            check(QString::number(int(m)));
        }
        cloud.signIn();
        // Loads the list so that the signed-in view is checked with a light in it.
        test::run(screen.s()->_loadLights());
        check(QStringLiteral("signed in"));
    }

    // Pictures of each form and of the signed-in view, light and dark.
    void pictures_data() { test::pictures::schemes(); }

    void pictures()
    {
        QFETCH(bool, dark);
        Session cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // The colour scheme is set before the page is created, so the page is built in it from the
        // start.
        const QString scheme = test::pictures::useScheme(dark);
        Screen screen(cloud.cloud);
        QTRY_VERIFY(cloud.cloud.readDone);
        // Typed once for all the forms, since changing the mode keeps both fields.
        screen.type(screen.v().email, kEmail);
        screen.type(screen.v().password, QStringLiteral("hunter2hunter2"));
        // Pairs each mode with the name used in its picture's file name.
        const std::pair<Mode, const char*> forms[] = {{Mode::signIn, "signin"},
                                                      {Mode::register_, "register"},
                                                      {Mode::code, "code"},
                                                      {Mode::forgot, "forgot"},
                                                      {Mode::reset, "reset"}};
        for (const auto& [mode, name] : forms) {
            screen.s()->_go(mode);
            if (mode == Mode::reset)
                screen.s()->error = QStringLiteral("Wrong or expired code");
            // The error is written straight into the state, so the page has to be rebuilt before
            // it shows in the picture.
            screen.s()->build();
            QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("account-%1-%2").arg(name, scheme)));
        }

        cloud.server().on("GET", "/v1/devices", FixtureReply::json(R"([
            {"id":"rv-aabbccddeeff","name":"Living room","online":true,"fw":"2.4.1"},
            {"id":"rv-000000000001","online":false}])"));
        // A failed sync with log lines makes the signed-in picture include the error line and the
        // log under it.
        Places::lastSync.reset();
        Places::lastError = std::make_exception_ptr(CloudError(503, QStringLiteral("maintenance")));
        Places::steps = {QStringLiteral("21:04:10 load: cloud"), QStringLiteral("21:04:11 homes: 503 maintenance")};
        cloud.signIn();
        test::run(screen.s()->_loadLights());
        // The error set for the reset form is still there and would otherwise appear in the
        // signed-in picture.
        screen.s()->error.reset();
        screen.s()->build();
        QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("account-signedin-") + scheme));
    }
};

// Provides main() with an application object and runs the slots. The generated moc code is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
