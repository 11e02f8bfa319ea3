// The secret store where no Secret Service runs: run once with no session
// bus at all and once on a private bus without one (see
// tst_secret_store_fallback.cmake). The values live in memory for the run,
// the program says so once with a warning (which Qt writes to the standard
// error stream unless told otherwise), and nothing reaches the disk.

#include "app/core/cloud.h"
#include "plugins/secret_store/secret_store_backend.h"
#include "tests/plugins/secret_store_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;

namespace {

// The warnings of the secret store while the first backends are made; every
// other message goes on to the test log.
QByteArray g_warned;
QtMessageHandler g_testLog = nullptr;

void catchSecretStoreWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) && qstrcmp(context.category, "lumavex.plugin.secretstore") == 0)
        g_warned += message.toUtf8() + '\n';
    else if (g_testLog)
        g_testLog(type, context, message);
}

} // namespace

class TestSecretStoreFallback : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray said; // what the first backends warned
    QDateTime since;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        since = QDateTime::currentDateTime().addSecs(-2);
        const QString session = qEnvironmentVariable("LUMAVEX_SECRET_SESSION");
        if (session.isEmpty() && qEnvironmentVariableIsSet("LUMAVEX_SECRET_SESSION_SKIP"))
            QSKIP(qPrintable("no private bus: " + qEnvironmentVariable("LUMAVEX_SECRET_SESSION_SKIP")));
        if (session != QLatin1String("bare")) {
            // No session bus at all, and a HOME of our own to look into.
            qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.filePath("no-bus")).toUtf8());
            for (const char* var :
                 {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
                const QString path = dir.filePath(QString::fromLatin1(var).toLower());
                QDir().mkpath(path);
                qputenv(var, path.toUtf8());
            }
        }

        // What the first backends of the run say, with the logging rules as
        // they are by default: a line hidden by them would not be caught.
        g_testLog = qInstallMessageHandler(catchSecretStoreWarnings);
        bool persistent = true;
        {
            SecretStoreBackend first;
            SecretStoreBackend second;
            first.write(QStringLiteral("email"), QStringLiteral("x@y.z"));
            persistent = first.persistent() || second.persistent();
        }
        qInstallMessageHandler(g_testLog);
        said = g_warned;
        QVERIFY(!persistent);
    }

    void warnsOnce()
    {
        QCOMPARE(said.count("no Secret Service is running"), 1);
        QVERIFY2(said.contains("in memory for this run only"), said.constData());
        // Later backends say nothing more (the handler is the test log's
        // again: nothing to catch, so only the count above shows it).
    }

    void valuesLiveInMemoryForTheRun()
    {
        {
            SecretStoreBackend backend;
            backend.write(QStringLiteral("refresh"), QStringLiteral("memory-only"));
        }
        SecretStoreBackend again;
        QCOMPARE(again.read(QStringLiteral("refresh")), std::optional(QStringLiteral("memory-only")));
        again.remove(QStringLiteral("refresh"));
        QVERIFY(!again.read(QStringLiteral("refresh")));
        again.remove(QStringLiteral("refresh"));
    }

    void nothingReachesTheDisk()
    {
        const QByteArray secret = "never-on-disk-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        test::SecretStoreHub h;
        test::run(h.store.write(QStringLiteral("refresh"), QString::fromLatin1(secret)));
        QCOMPARE(test::run(h.store.read(QStringLiteral("refresh"))), std::optional(QString::fromLatin1(secret)));

        // The cloud session keeps its sign-in there too.
        test::LocalCloud local;
        if (local.available()) {
            QVERIFY2(local.start(), qPrintable(local.why()));
            test::FakeCloud& server = local.server();
            server.on("POST", "/v1/auth/login",
                      FixtureReply::json(R"({"access":"a","refresh":")" + secret + R"(-r","expires_in":3600})"));
            {
                Cloud cloud(h.store);
                test::run(cloud.login(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
            }
            Cloud later(h.store);
            test::run(later.load());
            QCOMPARE(later.refresh, std::optional(QString::fromLatin1(secret + "-r")));
        }

        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString root = qEnvironmentVariable(var);
            if (!root.isEmpty())
                QCOMPARE(test::filesHolding(root, secret), QStringList());
        }
        QCOMPARE(test::filesHolding(QDir::currentPath(), secret, since), QStringList());
        QCOMPARE(test::filesHolding(dir.path(), secret), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreFallback)
#include "tst_secret_store_fallback.moc"
