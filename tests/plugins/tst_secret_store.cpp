// The secret store against a real Secret Service: gnome-keyring on a private
// session bus (see tst_secret_store.cmake).

#include "app/core/cloud.h"
#include "engine/method_channel.h"
#include "plugins/secret_store/secret_store_backend.h"
#include "tests/plugins/secret_store_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QProcess>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;

namespace {

// What `secret-tool` finds for the key: proof the value is in the keyring
// itself. Nothing when the tool is missing or finds nothing.
std::optional<QString> secretTool(const QString& key)
{
    QProcess p;
    // Looks the item up by its "key" attribute and hands back the output untrimmed, so callers can
    // compare it exactly. A tool that cannot start, takes over 10 seconds or exits with an error
    // gives nullopt.
    p.start(QStringLiteral("secret-tool"), {"lookup", "key", key});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Turns a task into text: "ok", or the message of the exception it threw. A failed store call then
// shows its reason in the QCOMPARE output.
QString outcome(QCoro::Task<>&& task)
{
    try {
        test::run(std::move(task));
        return QStringLiteral("ok");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Writes and reads secrets at three levels: the backend directly, the method channel in front of
// it, and a Cloud session on top. The tests share one keyring and reuse the keys "refresh" and
// "email", so each writes the values it relies on, and a leftover from an earlier test may still
// be there when the next starts.
class TestSecretStore : public QObject {
    Q_OBJECT
    bool hasSecretTool = false;

private slots:
    void initTestCase()
    {
        // Only the exact value "keyring" lets the tests run. A skip here skips the whole class, so
        // nothing is written to whatever keyring the surrounding session has.
        if (qEnvironmentVariable("LUMAVEX_SECRET_SESSION") != QLatin1String("keyring")) {
            const QString why = qEnvironmentVariable("LUMAVEX_SECRET_SESSION_SKIP",
                                                     QStringLiteral("not run inside a private Secret Service session"));
            QSKIP(qPrintable("no Secret Service to test against: " + why));
        }
        QProcess probe;
        probe.start(QStringLiteral("secret-tool"), {"--version"});
        // True once the tool has started and finished, whatever its exit code. Without it the
        // lookups from outside are left out and the other checks still run.
        hasSecretTool = probe.waitForFinished(5000);
        SecretStoreBackend backend;
        // A store that keeps values in memory would pass plain write-and-read checks too, so the
        // keyring must be in use before the rest means anything.
        QVERIFY(backend.persistent());
    }

    void valuesSurviveANewStoreObject()
    {
        // Multi-byte characters and length in one value: 607 UTF-16 units, which are 610 bytes in
        // UTF-8 (5 ASCII, 2 for é, 3 for 家, 600 for the x's). Cut-off or wrongly encoded text
        // fails the comparison.
        const QString refresh = QString::fromUtf8("r-1.é家-") + QString(600, QLatin1Char('x'));
        {
            SecretStoreBackend backend;
            backend.write(QStringLiteral("refresh"), refresh);
            backend.write(QStringLiteral("email"), QStringLiteral("ann@example.com"));
        }
        // Made after the writing backend is gone, so the values cannot come from that object's own
        // state.
        SecretStoreBackend again;
        QCOMPARE(again.read(QStringLiteral("refresh")), std::optional(refresh));
        QCOMPARE(again.read(QStringLiteral("email")), std::optional(QStringLiteral("ann@example.com")));
        if (hasSecretTool)
            QCOMPARE(secretTool(QStringLiteral("refresh")), std::optional(refresh));
    }

    void overwriteAndDelete()
    {
        SecretStoreBackend backend;
        backend.write(QStringLiteral("refresh"), QStringLiteral("one"));
        backend.write(QStringLiteral("refresh"), QStringLiteral("two"));
        QCOMPARE(backend.read(QStringLiteral("refresh")), std::optional(QStringLiteral("two")));
        // A second key, to show that removing "refresh" leaves its neighbour alone.
        backend.write(QStringLiteral("email"), QStringLiteral("kept@example.com"));
        backend.remove(QStringLiteral("refresh"));
        QVERIFY(!backend.read(QStringLiteral("refresh")));
        // Removing what is not there is no failure.
        backend.remove(QStringLiteral("refresh"));
        QVERIFY(!backend.read(QStringLiteral("never-written")));
        QCOMPARE(backend.read(QStringLiteral("email")), std::optional(QStringLiteral("kept@example.com")));
        // A missing item may show as a failed lookup (nullopt) or as empty output; both count as
        // removed.
        if (hasSecretTool)
            QVERIFY(!secretTool(QStringLiteral("refresh")) || secretTool(QStringLiteral("refresh"))->isEmpty());
    }

    void nothingInTheClearOnDisk()
    {
        const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
        // The time in the text makes it differ from run to run, so a match on disk cannot stem
        // from an older run. It is plain ASCII, so its bytes are the same in Latin-1 and UTF-8.
        const QByteArray secret = "clear-text-check-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        {
            SecretStoreBackend backend;
            backend.write(QStringLiteral("refresh"), QString::fromLatin1(secret));
            QCOMPARE(backend.read(QStringLiteral("refresh")), std::optional(QString::fromLatin1(secret)));
        }
        // The keyring writes its file under the private HOME, encrypted.
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY(!home.isEmpty());
        // The keyring is another process and may write its file a little later, hence the retry.
        // Searching before a file exists would find no clear text simply because nothing had been
        // written.
        QTRY_VERIFY(!test::filesHolding(home + "/.local/share/keyrings", QByteArray(), since).isEmpty());
        QCOMPARE(test::filesHolding(home, secret), QStringList());
        QCOMPARE(test::filesHolding(qEnvironmentVariable("XDG_RUNTIME_DIR"), secret), QStringList());
    }

    // The channel as the application uses it.
    void channelRoundTrip()
    {
        test::SecretStoreHub h;
        QCOMPARE(outcome(h.store.write(QStringLiteral("email"), QStringLiteral("a@b.c"))), QStringLiteral("ok"));
        QCOMPARE(test::run(h.store.read(QStringLiteral("email"))), std::optional(QStringLiteral("a@b.c")));
        QCOMPARE(outcome(h.store.delete_(QStringLiteral("email"))), QStringLiteral("ok"));
        QVERIFY(!test::run(h.store.read(QStringLiteral("email"))));

        // Calls are carried out in the order they arrive: a read sent right
        // after a write, without waiting, reads what was written.
        auto write = h.store.write(QStringLiteral("refresh"), QStringLiteral("in order"));
        // Both reads are sent before any answer is awaited. This one must see "in order" although
        // the delete is already queued behind it, and the last must find nothing.
        auto read = h.store.read(QStringLiteral("refresh"));
        auto remove = h.store.delete_(QStringLiteral("refresh"));
        auto after = h.store.read(QStringLiteral("refresh"));
        test::run(std::move(write));
        QCOMPARE(test::run(std::move(read)), std::optional(QStringLiteral("in order")));
        test::run(std::move(remove));
        QVERIFY(!test::run(std::move(after)));
    }

    void channelRefusesBadCalls_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<bool>("withValue");
        QTest::addColumn<QString>("answer");
        // Without withKey the key is sent as the number 5, not left out. The last row has a good
        // key, so only its unknown method name can be the reason for the answer.
        QTest::newRow("read, key not text") << "read" << false << false << "error bad_arguments";
        QTest::newRow("write without value") << "write" << true << false << "error bad_arguments";
        QTest::newRow("delete, key not text") << "delete" << false << true << "error bad_arguments";
        QTest::newRow("another method") << "list" << true << false << "not implemented";
    }
    void channelRefusesBadCalls()
    {
        QFETCH(QString, method);
        QFETCH(bool, withKey);
        QFETCH(bool, withValue);
        QFETCH(QString, answer);
        test::SecretStoreHub h;
        // A bare channel on the same hub, because the typed store methods take text and could not
        // send a numeric key.
        engine::MethodChannel channel(h.hub.appEnd(), QString::fromLatin1(kSecretStoreChannel));
        engine::ValueMap args;
        if (withKey)
            args[QStringLiteral("key")] = QStringLiteral("refresh");
        else
            args[QStringLiteral("key")] = 5;
        if (withValue)
            args[QStringLiteral("value")] = QStringLiteral("v");
        const engine::MethodResult r = test::run(channel.call(method, engine::Value(args)));
        // No row expects "success", so a bad call that is accepted fails the comparison.
        const QString got = r.isNotImplemented() ? QStringLiteral("not implemented")
            : r.isError()                        ? "error " + r.errorCode()
                                                 : QStringLiteral("success");
        QCOMPARE(got, answer);
    }

    // The cloud session over the real store: the sign-in outlives the session
    // object, and a sign-out takes the refresh token out of the keyring.
    void cloudSessionOverTheKeyring()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& server = local.server();
        server.on("POST", "/v1/auth/login",
                  FixtureReply::json(R"({"access":"a1","refresh":"kept-refresh","expires_in":3600})"));
        server.on("POST", "/v1/auth/refresh",
                  FixtureReply::json(R"({"access":"a2","refresh":"renewed-refresh","expires_in":3600})"));
        server.on("GET", "/v1/devices", FixtureReply::json("[]"));

        // Outlives both Cloud objects below; the second gets its sign-in from this store alone.
        test::SecretStoreHub h;
        {
            Cloud cloud(h.store);
            test::run(cloud.login(QStringLiteral("Ann@Example.com"), QStringLiteral("pw")));
        }
        {
            // A new run: signed in from the store; the first call renews.
            Cloud cloud(h.store);
            test::run(cloud.load());
            QCOMPARE(cloud.refresh, std::optional(QStringLiteral("kept-refresh")));
            QCOMPARE(cloud.email, std::optional(QStringLiteral("ann@example.com")));
            test::run(cloud.lights());
            // The loaded session renews exactly once for its first request. The logout that
            // follows therefore has a renewed token to clear, not the one from the login.
            QCOMPARE(server.requestsTo("/v1/auth/refresh").size(), 1);
            test::run(cloud.logout());
        }
        // Reads past the Cloud and the channel. Signing out drops the token but keeps the email.
        SecretStoreBackend backend;
        QVERIFY(!backend.read(QStringLiteral("refresh")));
        QCOMPARE(backend.read(QStringLiteral("email")), std::optional(QStringLiteral("ann@example.com")));
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
