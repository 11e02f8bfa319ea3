#include "app/core/cloud_config.h"

#include <QSslSocket>

namespace lumavex::cloud_config {

QString baseUrl()
{
    return QStringLiteral("https://cloud.lumavex.com");
}

QSslConfiguration tls()
{
    // The system's trusted authorities, as Qt loads them.
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    c.setProtocol(QSsl::SecureProtocols);
    return c;
}

} // namespace lumavex::cloud_config
