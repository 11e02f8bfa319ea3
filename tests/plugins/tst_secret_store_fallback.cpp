// The secret store where no Secret Service runs: run once with no session
// bus at all and once on a private bus without one (see
// tst_secret_store_fallback.cmake). The values live in memory for the run,
// the program says so once on the standard error stream, and nothing reaches
// the disk.

#include "app/core/cloud.h"
#include "plugins/secret_store/secret_store_backend.h"
#include "tests/plugins/secret_store_test_gear.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace lumavex;
using test::FixtureReply;

namespace {

QByteArray readAllOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSecretStoreFallback : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray said; // what the first backends wrote on the standard error stream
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

        // What the first backends of the run say, caught from the stream itself.
        const QString capture = dir.filePath("stderr.txt");
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int fd = ::open(capture.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(saved >= 0 && fd >= 0);
        ::dup2(fd, 2);
        ::close(fd);
        bool persistent = true;
        {
            SecretStoreBackend first;
            SecretStoreBackend second;
            first.write(QStringLiteral("email"), QStringLiteral("x@y.z"));
            persistent = first.persistent() || second.persistent();
        }
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        said = readAllOf(capture);
        QVERIFY(!persistent);
    }

    void saysSoOnceOnTheErrorStream()
    {
        QCOMPARE(said.count("no Secret Service is running"), 1);
        QVERIFY2(said.contains("in memory for this run only"), said.constData());
        // Later backends say nothing more (the stream is ours again: nothing
        // to catch, so only the count above shows it).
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
        test::TestAuthority authority;
        if (authority.ok()) {
            auto cert = authority.issue(QStringLiteral("IP:127.0.0.1"));
            QVERIFY(cert);
            test::FakeCloud server(*cert);
            QVERIFY(server.listen());
            test::pointCloudAt(server.baseUrl(), {authority.certificate()});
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
