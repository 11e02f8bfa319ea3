// The tests' cloud address and trust, in place of app/core/cloud_config.cpp:
// the fake cloud on 127.0.0.1 with the test's own certificate authority.

#include "app/core/cloud_config.h"
#include "tests/support/fake_cloud.h"

#include <QSslSocket>

namespace {

struct Target {
    // Nothing listens on the discard port: a test that never pointed the
    // cloud anywhere fails fast with no connection.
    QString baseUrl = QStringLiteral("https://127.0.0.1:9");
    QList<QSslCertificate> trusted;
};

Target& target()
{
    static Target t;
    return t;
}

} // namespace

namespace lumavex::cloud_config {

QString baseUrl()
{
    return target().baseUrl;
}

QSslConfiguration tls()
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    c.setProtocol(QSsl::SecureProtocols);
    // Only the test's authorities, never the system's.
    c.setCaCertificates(target().trusted);
    return c;
}

} // namespace lumavex::cloud_config

namespace lumavex::test {

void pointCloudAt(const QString& baseUrl, const QList<QSslCertificate>& trusted)
{
    target().baseUrl = baseUrl;
    target().trusted = trusted;
}

} // namespace lumavex::test
