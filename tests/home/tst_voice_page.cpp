// The voice assistants screen against the fake cloud (a real HTTPS server on
// 127.0.0.1): each assistant's card from the service's answer, the language
// note, loading failures and the refresh, unlinking, and the screen opened
// from the account screen.

#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/account_page.h"
#include "app/home/home_pages.h"
#include "app/home/voice_page.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/error_box.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "tests/support/cloud_session.h"
#include "tests/support/page_stack.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QAbstractButton>
#include <QTest>

using namespace lumavex;
using test::CloudSession;
using test::FixtureReply;

namespace {

// Serves both as the fixture's route and as the key for cloud.asked(), which counts the requests
// for one path.
const QByteArray kVoice = "/v1/me/voice";
// Both assistants are offered but only Google is linked, so one answer gives a linked card and a
// card with the how-to.
const QByteArray kGoogleLinked = "{\"available\":[{\"client\":\"google\"},{\"client\":\"alexa\"}],"
                                 "\"linked\":[{\"client\":\"google\",\"since\":\"2026-05-04T12:00:00Z\"}]}";

// The default locale for one test, put back after it.
struct DefaultLocale {
    // A default-constructed QLocale is a copy of the current default, and members are initialised
    // before the constructor body runs, so this holds the old locale by the time setDefault()
    // replaces it.
    QLocale before;
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Runs on early exits too: QVERIFY, QCOMPARE and QSKIP return from the test function, and the
    // next test must not inherit the locale.
    ~DefaultLocale() { QLocale::setDefault(before); }
};

// The voice assistants screen over a navigator.
struct Voice : test::PageStack {
    // Keeps the task of the opened screen for as long as the fixture lives.
    std::optional<QCoro::Task<>> opened;

    // The page works through a pointer to the cloud, so the tests declare the CloudSession before
    // the Voice: locals are destroyed in reverse order and the screen goes first.
    explicit Voice(Cloud& cloud) { opened.emplace(openVoice(root, &cloud)); }

    // Null when another page is on top. The helpers below use the result unchecked, so call them
    // only while the voice screen is the top page.
    VoicePage* page() const { return qobject_cast<VoicePage*>(nav.top()); }
    VoicePageState* s() const { return page()->state(); }
    const VoiceView& v() const { return s()->view(); }
    // Asks whether the widget would be visible if the page were, so a hidden parent inside the
    // page counts as hidden while the state of the window itself does not matter.
    bool shows(const QWidget* w) const { return w->isVisibleTo(page()); }
    // The order of the view's cards is fixed: Google first, Alexa second, whatever order the
    // service lists them in.
    const VoiceCardView& google() const { return v().cards[0]; }
    const VoiceCardView& alexa() const { return v().cards[1]; }
    // On a fresh screen this turning true marks the first answer as handled. After that the cards
    // stay up, so later loads need another sign to wait for.
    bool cards() const { return shows(google().card) && shows(alexa().card); }
    // An empty string means the box is hidden, which lets one comparison check both the visibility
    // and the text.
    QString error() const { return shows(v().errorBox) ? v().errorText->text() : QString(); }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name.
class TestVoicePage : public QObject {
    Q_OBJECT

private slots:
    // Each card from the answer: linked (with the date, or none when it
    // cannot be read), not linked with the how-to, or coming soon. Other
    // clients and entries that are not objects are left out.
    void cards_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("google");
        QTest::addColumn<QString>("alexa");
        QTest::addColumn<bool>("googleHow");
        QTest::addColumn<bool>("alexaHow");
        // Offered without a link gives the how-to. Alexa is in neither list, so it is coming soon
        // and has no how-to.
        QTest::newRow("only google offered") << QByteArray("{\"available\":[{\"client\":\"google\"}]}") << "Not linked"
                                             << "Coming soon" << true << false;
        // May 4, 2026 is a Monday, and noon UTC is still that day at any offset from UTC-12 to
        // just below UTC+12.
        QTest::newRow("google linked") << kGoogleLinked << "Linked since Mon, May 4"
                                       << "Not linked" << false << true;
        // The service writes its times as Python does: microseconds and an offset.
        QTest::newRow("since with microseconds")
            << QByteArray("{\"linked\":[{\"client\":\"google\",\"since\":\"2026-05-04T12:00:00.123456+00:00\"}]}")
            << "Linked since Mon, May 4"
            << "Coming soon" << false << false;
        // The text keeps its trailing space where the date would be, and the comparison is exact.
        QTest::newRow("no since") << QByteArray("{\"linked\":[{\"client\":\"alexa\"}]}") << "Coming soon"
                                  << "Linked since " << false << false;
        QTest::newRow("since not a date")
            << QByteArray("{\"linked\":[{\"client\":\"alexa\",\"since\":\"yesterday\"}]}") << "Coming soon"
            << "Linked since " << false << false;
        // A number is not read as a time. The card still counts as linked, only without a date.
        QTest::newRow("since not text") << QByteArray("{\"linked\":[{\"client\":\"alexa\",\"since\":1714824000}]}")
                                        << "Coming soon"
                                        << "Linked since " << false << false;
        // The second entry has a readable date, but the first one decides, so the expected text
        // ends without a date instead of showing May 4.
        QTest::newRow("the first link counts")
            << QByteArray("{\"linked\":[{\"client\":\"google\",\"since\":\"bad\"},"
                          "{\"client\":\"google\",\"since\":\"2026-05-04T12:00:00Z\"}]}")
            << "Linked since "
            << "Coming soon" << false << false;
        // The bare strings "google" and "alexa" name real assistants but are not objects, 7 is not
        // text and siri has no card, so nothing here changes either card.
        QTest::newRow("other clients, odd entries")
            << QByteArray("{\"available\":[\"google\",{\"client\":\"siri\"},{\"client\":7},null],"
                          "\"linked\":[{\"client\":\"siri\",\"since\":\"2026-05-04T12:00:00Z\"},\"alexa\"]}")
            << "Coming soon"
            << "Coming soon" << false << false;
        // An object or a string in place of a list counts as an empty list. It is not a loading
        // error: cards() also expects the error box to be hidden.
        QTest::newRow("lists of another kind")
            << QByteArray("{\"available\":{\"client\":\"google\"},\"linked\":\"alexa\"}") << "Coming soon"
            << "Coming soon" << false << false;
    }

    void cards()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, google);
        QFETCH(QString, alexa);
        QFETCH(bool, googleHow);
        QFETCH(bool, alexaHow);
        const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // Registered before the screen is built, because opening it starts the first load.
        cloud.server().on("GET", kVoice, FixtureReply::json(answer));
        Voice screen(cloud.cloud);
        // Checked before the test runs the event loop again, so the answer cannot have been
        // handled yet.
        QVERIFY(screen.shows(screen.v().spinner));
        QTRY_VERIFY(screen.cards());
        QVERIFY(!screen.shows(screen.v().spinner));
        QCOMPARE(screen.error(), QString());

        QCOMPARE(screen.google().status->text(), google);
        QCOMPARE(screen.alexa().status->text(), alexa);
        QCOMPARE(screen.shows(screen.google().how), googleHow);
        QCOMPARE(screen.shows(screen.alexa().how), alexaHow);
        if (googleHow)
            QVERIFY(screen.google().how->text().startsWith(QStringLiteral("In the Google Home app: tap +")));
        if (alexaHow)
            QVERIFY(screen.alexa().how->text().startsWith(QStringLiteral("In the Alexa app: More")));
        for (const VoiceCardView* card : {&screen.google(), &screen.alexa()}) {
            // The match is on the start of the text and on case: "Linked since Mon, May 4" counts,
            // "Not linked" and "Coming soon" do not. Linked cards alone offer unlinking and use
            // the primary colour.
            const bool linked = card->status->text().startsWith(QStringLiteral("Linked"));
            QCOMPARE(screen.shows(card->unlink), linked);
            QCOMPARE(card->status->role(), linked ? ui::Role::primary : ui::Role::onSurfaceVariant);
            QVERIFY(!screen.shows(card->languageNote));
        }
    }

    // Alexa does not speak Chinese or Korean: its card says so where it is
    // offered and the screen speaks one of them. The date is in the
    // screen's language.
    void language_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("alexaOffered");
        QTest::addColumn<bool>("note");
        // Only a fragment of the status text, looked for with contains(), so the rows do not
        // depend on the wording around the date.
        QTest::addColumn<QString>("date");
        QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << true << true
                                << QString::fromUtf8("5월 4일");
        // The language alone does not bring up the note: Alexa is only coming soon here, so there
        // is nothing to warn about.
        QTest::newRow("Korean, no Alexa")
            << QLocale(QLocale::Korean, QLocale::SouthKorea) << false << false << QString::fromUtf8("5월 4일");
        QTest::newRow("Simplified Chinese")
            << QLocale(QLocale::Chinese, QLocale::China) << true << true << QString::fromUtf8("5月4日");
        QTest::newRow("Traditional Chinese")
            << QLocale(QLocale::Chinese, QLocale::Taiwan) << true << true << QString::fromUtf8("5月4日");
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << true << false
                                << QStringLiteral("4 mai");
        // The fragment ends in the opening bracket, so something in brackets has to follow the day
        // directly.
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << true << false
                                  << QString::fromUtf8("5月4日(");
    }

    void language()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, alexaOffered);
        QFETCH(bool, note);
        QFETCH(QString, date);
        const DefaultLocale speaking(locale);
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // Google stays linked in both answers, since its card is where the date is read. Only the
        // offer of Alexa changes.
        cloud.server().on("GET", kVoice,
                          FixtureReply::json(alexaOffered ? kGoogleLinked
                                                          : QByteArray("{\"available\":[{\"client\":\"google\"}],"
                                                                       "\"linked\":[{\"client\":\"google\","
                                                                       "\"since\":\"2026-05-04T12:00:00Z\"}]}")));
        Voice screen(cloud.cloud);
        QTRY_VERIFY(screen.cards());
        QCOMPARE(screen.shows(screen.alexa().languageNote), note);
        QVERIFY(!screen.shows(screen.google().languageNote));
        // The namespace is spelled out because inside a QObject class a plain tr() would find
        // QObject::tr instead.
        if (note)
            QCOMPARE(screen.alexa().languageNote->text(), lumavex::tr(locale, QStringLiteral("alexaLang")));
        QVERIFY2(screen.google().status->text().contains(date), qPrintable(screen.google().status->text()));
    }

    // A failed load shows in the error box, over the cards of an earlier
    // answer; a refresh that works clears it. A service without voice links
    // (404) is no error: both assistants are coming soon.
    void loading()
    {
        const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // The message carries markup on purpose: the box has to show the tags as they came, which
        // the plain text format below ensures.
        cloud.server().on("GET", kVoice, CloudSession::refusal(503, "<b>maintenance</b>"));
        Voice screen(cloud.cloud);
        QTRY_COMPARE(screen.error(), QStringLiteral("503 <b>maintenance</b>"));
        QCOMPARE(screen.v().errorText->textFormat(), Qt::PlainText);
        QVERIFY(!screen.shows(screen.v().spinner));
        // Nothing has loaded yet, so there are no earlier cards to keep under the error.
        QVERIFY(!screen.shows(screen.google().card));

        // Registering the same method and path again replaces the answer for the requests that
        // follow.
        cloud.server().on("GET", kVoice, FixtureReply::json(kGoogleLinked));
        screen.v().refresh->trigger();
        QTRY_VERIFY(screen.cards());
        QCOMPARE(screen.error(), QString());

        // A dropped connection has no HTTP status, so the expected text is a general one without a
        // number, unlike "503 ..." above.
        FixtureReply drop;
        drop.drop = true;
        cloud.server().on("GET", kVoice, drop);
        screen.v().refresh->trigger();
        QTRY_COMPARE(screen.error(), QStringLiteral("Can't reach the server. Check the internet connection."));
        // The cards still hold the previous answer, so a lost connection does not take away what
        // was already known.
        QVERIFY(screen.cards());
        QCOMPARE(screen.google().status->text(), QStringLiteral("Linked since Mon, May 4"));

        cloud.server().on("GET", kVoice, CloudSession::refusal(404, "not found"));
        screen.v().refresh->trigger();
        // The status texts below are read without waiting, so this relies on the old error staying
        // up until the 404 has been handled.
        QTRY_COMPARE(screen.error(), QString());
        QCOMPARE(screen.google().status->text(), QStringLiteral("Coming soon"));
        QCOMPARE(screen.alexa().status->text(), QStringLiteral("Coming soon"));
        QVERIFY(!screen.shows(screen.google().how));
    }

    // Unlinking asks first (anything but Unlink sends nothing), disables the
    // unlink buttons while it runs and loads again; a failed unlink shows its
    // error, keeps the cards and enables the buttons again.
    void unlink()
    {
        const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        // Both are linked so that both cards have an unlink button, and the test can see one
        // unlink disable the two of them.
        cloud.server().on("GET", kVoice,
                          FixtureReply::json("{\"available\":[{\"client\":\"google\"},{\"client\":\"alexa\"}],"
                                             "\"linked\":[{\"client\":\"google\",\"since\":\"2026-05-04T12:00:00Z\"},"
                                             "{\"client\":\"alexa\",\"since\":\"2026-05-04T12:00:00Z\"}]}"));
        FixtureReply slow = FixtureReply::json("{}");
        // Holds the request open long enough for the polling below to catch the busy state. An
        // instant reply could set and clear it between two polls.
        slow.delayMs = 300;
        cloud.server().on("DELETE", "/v1/me/voice/google", slow);
        Voice screen(cloud.cloud);
        QTRY_VERIFY(screen.cards());
        QVERIFY(screen.shows(screen.google().unlink) && screen.shows(screen.alexa().unlink));
        // The name includes the assistant, since two buttons that both said "Unlink" could not be
        // told apart by a screen reader.
        QCOMPARE(screen.google().unlink->accessibleName(), QStringLiteral("Unlink · Google Home"));

        // Clicks the card's unlink button, waits for the question, answers it and waits until that
        // dialog has gone. It returns nothing because the QTRY macros leave the function with a
        // bare return.
        const auto press = [&](const VoiceCardView& card, const QString& answer) {
            QTest::mouseClick(card.unlink, Qt::LeftButton);
            QTRY_VERIFY(screen.dialog());
            ui::Dialog* dialog = screen.dialog();
            if (answer.isEmpty())
                dialog->dismiss();
            else
                QTest::mouseClick(screen.dialogButton(answer), Qt::LeftButton);
            // Compares addresses only. The closed dialog may already be deleted, so it must not be
            // used after the answer.
            QTRY_VERIFY(screen.dialog() != dialog);
        };
        // The first question is opened by hand rather than through press(), so its title and text
        // can be read before it is dismissed.
        QTest::mouseClick(screen.google().unlink, Qt::LeftButton);
        QTRY_VERIFY(screen.dialog());
        QCOMPARE(screen.dialog()->titleLabel()->text(), QStringLiteral("Unlink Google Home?"));
        QCOMPARE(screen.dialog()->textLabel()->text(),
                 QStringLiteral("Google Home can no longer control your lights, and they leave its app. You can link "
                                "it again any time."));
        screen.dialog()->dismiss();
        QTRY_VERIFY(!screen.dialog());
        press(screen.google(), QStringLiteral("Cancel"));
        // That nothing was sent cannot be polled for, so a wrongly sent request gets a moment to
        // reach the server before the count is checked. The count covers both the dismissal and
        // Cancel.
        QTest::qWait(50);
        QCOMPARE(cloud.asked("/v1/me/voice/google"), 0);
        QVERIFY(!screen.s()->busy);

        press(screen.google(), QStringLiteral("Unlink"));
        QTRY_VERIFY(screen.s()->busy);
        QVERIFY(!screen.google().unlink->isEnabled() && !screen.alexa().unlink->isEnabled());
        QTRY_VERIFY(!screen.s()->busy);
        QCOMPARE(cloud.asked("/v1/me/voice/google"), 1);
        // One load on opening and one after the unlink. It is compared right after busy clears, so
        // busy has to last until the second request has reached the server.
        QCOMPARE(cloud.asked(kVoice), 2);
        // The fixture still answers that both are linked, so both cards keep their unlink buttons
        // after the reload.
        QVERIFY(screen.google().unlink->isEnabled() && screen.alexa().unlink->isEnabled());

        cloud.server().on("DELETE", "/v1/me/voice/alexa", CloudSession::refusal(500, "down"));
        press(screen.alexa(), QStringLiteral("Unlink"));
        QTRY_COMPARE(screen.error(), QStringLiteral("500 down"));
        QVERIFY(!screen.s()->busy);
        // Still 2: a failed unlink does not load again, and the cards on screen are the ones from
        // before.
        QCOMPARE(cloud.asked(kVoice), 2);
        QVERIFY(screen.cards());
        QVERIFY(screen.google().unlink->isEnabled() && screen.alexa().unlink->isEnabled());
        // The screen's controls all have names.
        for (auto* b : test::shownChildren<QAbstractButton>(screen.page()))
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
    }

    // The account screen's voice button opens the screen over the same session.
    void fromAccount()
    {
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        cloud.signIn();
        cloud.server().on("GET", "/v1/devices", FixtureReply::json("[]"));
        cloud.server().on("GET", kVoice, FixtureReply::json("{\"available\":[],\"linked\":[]}"));
        test::PageStack stack;
        auto opened = openAccount(stack.root, &cloud.cloud);
        // Read without waiting: openAccount() has to put its page on the navigator before it first
        // suspends.
        auto* account = qobject_cast<AccountPage*>(stack.nav.top());
        QVERIFY(account);
        // The voice button may appear only after the account screen has loaded, and a click before
        // that would miss it.
        QTRY_VERIFY(account->state()->view().voice->isVisibleTo(account));
        QTest::mouseClick(account->state()->view().voice, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<VoicePage*>(stack.nav.top()));
        // Waits for the request, which comes after the page is on top, and expects opening the
        // screen to load once.
        QTRY_COMPARE(cloud.asked(kVoice), 1);
    }

    // Pictures of the cards and of the error over them, light and dark.
    void pictures_data() { test::pictures::schemes(); }

    void pictures()
    {
        QFETCH(bool, dark);
        const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        CloudSession cloud;
        if (!cloud.start())
            QSKIP(qPrintable(cloud.why()));
        // Gives the scheme's part of the file names, so the light and dark runs do not overwrite
        // each other's pictures.
        const QString scheme = test::pictures::useScheme(dark);
        cloud.signIn();
        cloud.server().on("GET", kVoice, FixtureReply::json(kGoogleLinked));
        Voice screen(cloud.cloud);
        QTRY_VERIFY(screen.cards());
        // A picture taken while the theme is still changing could catch colours between the two
        // schemes.
        QTRY_VERIFY(!ui::Theme::instance().isChanging());
        QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("voice-") + scheme));
        cloud.server().on("GET", kVoice, CloudSession::refusal(503, "maintenance"));
        screen.v().refresh->trigger();
        // The cards of the first answer stay up under the error, so the second picture shows both
        // together.
        QTRY_VERIFY(!screen.error().isEmpty());
        QVERIFY(test::pictures::save(&screen.nav, QStringLiteral("voice-error-") + scheme));
        // The theme is one shared instance for the whole process, so a dark mode left on would
        // carry over into whatever runs next.
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

// Supplies main() with the application object. The moc file is included below it because a class
// with Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestVoicePage)
#include "tst_voice_page.moc"
