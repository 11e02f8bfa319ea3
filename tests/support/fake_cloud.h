#pragma once
// The fake cloud: the fixture server speaking HTTPS on 127.0.0.1 with a
// certificate of a test authority made when the test runs (openssl), and the
// test build's cloud address pointed at it. Also a secret store in memory
// that counts what is asked of it.

#include "app/platform/secret_store.h"
#include "tests/support/fixture_server.h"

#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lumavex::test {

// A certificate and its key, PEM.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A certificate authority of its own, made with the openssl program.
class TestAuthority {
public:
    // `name` is the authority's common name. Check ok() after.
    explicit TestAuthority(const QString& name = QStringLiteral("LUMAVEX test authority"));
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    const QSslCertificate& certificate() const { return m_ca.certificate; }
    // A server certificate for the given subject alternative names, such as
    // "IP:127.0.0.1,DNS:localhost". Empty on failure (see error()).
    std::optional<TestCertificate> issue(const QString& altNames);

private:
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    TestCertificate m_ca;
    int m_serial = 0;
    bool m_ok = false;
    QString m_error;
};

class FakeCloud : public FixtureServer {
    Q_OBJECT
public:
    explicit FakeCloud(TestCertificate server, QObject* parent = nullptr);

    // "https://127.0.0.1:port".
    QString baseUrl() const;

protected:
    QTcpServer* makeServer() override;

private:
    TestCertificate m_server;
};

// Points the test build's cloud address at `baseUrl`, trusting only the given
// authorities. Tests that do not call it reach nothing.
void pointCloudAt(const QString& baseUrl, const QList<QSslCertificate>& trusted);

// A fake cloud on 127.0.0.1 with a certificate of the process's test
// authority, and the test build's cloud address pointed at it:
//
//     test::LocalCloud local;
//     START_LOCAL_CLOUD(local);
//     test::FakeCloud& cloud = local.server();
//
// Every fake cloud of a test program has the same authority and certificate.
// The app's HTTP client keeps its connection to a host and port, with the
// trust it was opened with, for a while after the last answer; a fake cloud
// that the system gives a port an earlier one had then meets that same trust.
class LocalCloud {
public:
    LocalCloud();
    // Whether the test authority could be made (the openssl program).
    bool available() const { return m_why.isEmpty(); }
    // Listens and points the cloud address at the server; false with why()
    // set when a step fails.
    bool start();
    QString why() const { return m_why; }
    FakeCloud& server() { return *m_server; }

private:
    std::unique_ptr<FakeCloud> m_server;
    QString m_why;
};

// Starts `local` in a test function, or skips the test (with the reason)
// where the fake cloud cannot run here.
#define START_LOCAL_CLOUD(local)                                                                                       \
    do {                                                                                                               \
        if (!(local).available())                                                                                      \
            QSKIP(qPrintable((local).why()));                                                                          \
        QVERIFY2((local).start(), qPrintable((local).why()));                                                          \
    } while (false)

// A secret store in memory that counts calls and can be made to fail or to
// answer late.
class MemorySecretStore : public SecretStore {
public:
    QHash<QString, QString> values;
    int reads = 0;
    int writes = 0;
    int deletes = 0;
    bool failReads = false;
    bool failWrites = false;
    int delayMs = 0; // each call answers after this long

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> delete_(QString key) override;

private:
    QCoro::Task<> pause();
};

} // namespace lumavex::test
