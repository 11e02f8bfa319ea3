#include "tests/support/fake_cloud.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace lumavex::test {

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be read gives empty bytes, which load as a null certificate or key; the
    // callers test for that.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TestAuthority::TestAuthority(const QString& name)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString key = m_dir.filePath(QStringLiteral("ca.key"));
    const QString pem = m_dir.filePath(QStringLiteral("ca.pem"));
    // When this fails, openssl() has already stored the reason in m_error.
    if (!openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                  "-out", pem, "-days", "2", "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE",
                  "-addext", "keyUsage=critical,keyCertSign,cRLSign"}))
        return;
    m_ca.certificate = QSslCertificate(readFile(pem), QSsl::Pem);
    m_ca.key = QSslKey(readFile(key), QSsl::Ec, QSsl::Pem);
    m_ok = !m_ca.certificate.isNull() && !m_ca.key.isNull();
    if (!m_ok)
        m_error = QStringLiteral("the authority's certificate or key did not load");
}

std::optional<TestCertificate> TestAuthority::issue(const QString& altNames)
{
    if (!m_ok)
        return std::nullopt;
    // The serial also goes into the file names, so a second certificate does not overwrite the
    // files of the first.
    const QString n = QString::number(++m_serial);
    const QString key = m_dir.filePath("server" + n + ".key");
    const QString csr = m_dir.filePath("server" + n + ".csr");
    const QString pem = m_dir.filePath("server" + n + ".pem");
    const QString ext = m_dir.filePath("server" + n + ".ext");
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly))
        return std::nullopt;
    extFile.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
                  "subjectAltName="
                  + altNames.toUtf8() + "\n");
    // Closing writes out the buffered text, which the openssl process must find on disk.
    extFile.close();
    if (!openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                  csr, "-subj", "/CN=LUMAVEX test server"}))
        return std::nullopt;
    if (!openssl({"x509", "-req", "-in", csr, "-CA", m_dir.filePath("ca.pem"), "-CAkey", m_dir.filePath("ca.key"),
                  "-set_serial", n, "-days", "2", "-out", pem, "-extfile", ext}))
        return std::nullopt;
    TestCertificate out{QSslCertificate(readFile(pem), QSsl::Pem), QSslKey(readFile(key), QSsl::Ec, QSsl::Pem)};
    if (out.certificate.isNull() || out.key.isNull()) {
        m_error = QStringLiteral("the server certificate or key did not load");
        return std::nullopt;
    }
    return out;
}

bool TestAuthority::openssl(const QStringList& arguments)
{
    QProcess p;
    // openssl reports its errors on standard error; merging the channels brings them into the
    // readAll() below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    // Also false when the program could not be started, for example because openssl is not
    // installed; errorString() then tells why.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2 %3")
                      .arg(arguments.value(0), p.errorString(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

FakeCloud::FakeCloud(TestCertificate server, QObject* parent) : FixtureServer(parent), m_server(std::move(server)) {}

QString FakeCloud::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

namespace {

// The process's authority and the server certificate it issued, made once.
struct SharedTrust {
    QSslCertificate authority;
    std::optional<TestCertificate> server;
    // Why there is no authority (the test is skipped), or no server
    // certificate of it (the test fails).
    QString noAuthority;
    QString noServer;
};

const SharedTrust& sharedTrust()
{
    // Never destroyed: the certificates outlive the application object,
    // whose TLS back end would free them.
    static const SharedTrust* const trust = [] {
        auto* made = new SharedTrust;
        TestAuthority authority;
        if (!authority.ok()) {
            made->noAuthority = QStringLiteral("no test certificate authority (openssl): ") + authority.error();
            return made;
        }
        made->authority = authority.certificate();
        // The address must match the one in baseUrl(), or the client's check of the host would
        // reject the certificate.
        made->server = authority.issue(QStringLiteral("IP:127.0.0.1"));
        if (!made->server)
            made->noServer = QStringLiteral("no server certificate: ") + authority.error();
        return made;
    }();
    return *trust;
}

} // namespace

LocalCloud::LocalCloud() : m_why(sharedTrust().noAuthority) {}

bool LocalCloud::start()
{
    if (!available())
        return false;
    const SharedTrust& trust = sharedTrust();
    if (!trust.server) {
        m_why = trust.noServer;
        return false;
    }
    m_server = std::make_unique<FakeCloud>(*trust.server);
    if (!m_server->listen()) {
        m_why = QStringLiteral("the fake cloud cannot listen");
        return false;
    }
    // This comes after listen(), because the port in baseUrl() is known only then.
    pointCloudAt(m_server->baseUrl(), {trust.authority});
    return true;
}

QTcpServer* FakeCloud::makeServer()
{
    auto* server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(m_server.certificate);
    config.setPrivateKey(m_server.key);
    // This setting concerns the other side's certificate: the server asks clients for none. How
    // the client checks the server is not affected.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    return server;
}

QCoro::Task<> MemorySecretStore::pause()
{
    // Without a delay the coroutine ends at once and never waits for the event loop.
    if (delayMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
    }
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    // Counted before the pause, so a read still waiting is already visible, while failReads is
    // looked at only afterwards and may be changed in between.
    ++reads;
    co_await pause();
    if (failReads)
        throw SecretStoreError("the test store refuses to read");
    auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value)
{
    ++writes;
    co_await pause();
    if (failWrites)
        throw SecretStoreError("the test store refuses to write");
    values.insert(key, value);
}

QCoro::Task<> MemorySecretStore::delete_(QString key)
{
    ++deletes;
    co_await pause();
    // Removing a key that is not there does nothing, so deleting twice is no error.
    values.remove(key);
}

} // namespace lumavex::test
