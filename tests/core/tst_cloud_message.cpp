// The sentence a cloud failure reads as: the codes first, then the service's
// phrases in their order (exact case, anywhere in the message), then the
// error's own text; a failure of another kind shows its own text.

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

using namespace lumavex;

class TestCloudMessage : public QObject {
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        const QString noNet = QStringLiteral("Can't reach the server. Check the internet connection.");
        QTest::newRow("no answer") << 0 << "" << noNet;
        // Code 0 wins over any phrase in the message.
        QTest::newRow("no answer, with a phrase") << 0 << "wrong email or password" << noNet;
        QTest::newRow("too many") << 429 << "email not verified"
                                  << "Too many tries. Wait a minute and try again.";
        QTest::newRow("wrong login") << 401 << "wrong email or password"
                                     << "Wrong e-mail or password";
        QTest::newRow("phrase inside a longer message") << 401 << "login: wrong email or password (3 left)"
                                                        << "Wrong e-mail or password";
        QTest::newRow("not verified") << 403 << "email not verified"
                                      << "The e-mail address is not confirmed yet: enter the code we sent.";
        QTest::newRow("bad code") << 400 << "bad code"
                                  << "Wrong or expired code";
        QTest::newRow("bad or expired code") << 404 << "bad or expired code"
                                             << "The code is wrong, used or expired";
        QTest::newRow("only an admin") << 403 << "only an admin may rename"
                                       << "Only an admin of this place can do that";
        QTest::newRow("needs an admin") << 409 << "the home needs an admin"
                                        << "A place needs an admin: make someone else admin first";
        QTest::newRow("only member") << 409 << "you are the only member"
                                     << "You are its only member: delete the place instead";
        QTest::newRow("short password") << 400 << "password: 10"
                                        << "At least 10 characters";
        // The first phrase in the table's order wins, not the first in the text.
        QTest::newRow("two phrases") << 400 << "password: 10, bad code"
                                     << "Wrong or expired code";
        QTest::newRow("case differs") << 403 << "Email not verified"
                                      << "403 Email not verified";
        QTest::newRow("otherwise") << 500 << "database down"
                                   << "500 database down";
        // Shown as it comes: the box is plain text.
        QTest::newRow("markup stays text") << 502 << "<b>gateway</b>"
                                           << "502 <b>gateway</b>";
    }

    void table()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(cloudMessage(nullptr, std::make_exception_ptr(CloudError(code, message))), expected);
    }

    // A failure that is no CloudError shows its own text, untranslated.
    void otherFailures()
    {
        QCOMPARE(cloudMessage(nullptr, std::make_exception_ptr(std::runtime_error("device list: not a list"))),
                 QStringLiteral("device list: not a list"));
        QCOMPARE(cloudMessage(nullptr, std::make_exception_ptr(42)), QStringLiteral("unknown error"));
        QCOMPARE(cloudMessage(nullptr, nullptr), QString());
    }

    // A request refused before it went out reads as the screen's failure
    // text in the screen's language; its reason is logged, not shown.
    void refusalsBeforeSending()
    {
        QTest::ignoreMessage(QtWarningMsg, "refused before sending: \"l17\" is not a cloud home");
        const auto refused = std::make_exception_ptr(CloudRefusal("\"l17\" is not a cloud home"));
        QCOMPARE(cloudMessage(nullptr, refused),
                 QStringLiteral("That could not be done; nothing was sent or changed."));
        QWidget french;
        french.setLocale(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(cloudMessage(&french, refused),
                 QString::fromUtf8(
                     "Impossible de faire cela\u202f; rien n\u2019a \u00e9t\u00e9 envoy\u00e9 ni modifi\u00e9."));
    }

    // The sentence is in the language of the screen that shows it.
    void followsTheScreen()
    {
        QWidget french;
        french.setLocale(QLocale(QLocale::French, QLocale::France));
        QCOMPARE(cloudMessage(&french, std::make_exception_ptr(CloudError(401, "wrong email or password"))),
                 QStringLiteral("E-mail ou mot de passe incorrect"));
    }
};

QTEST_MAIN(TestCloudMessage)
#include "tst_cloud_message.moc"
