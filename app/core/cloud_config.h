#pragma once
// Where the cloud service is and how its certificate is checked: fixed values
// of the build. The program links core/cloud_config.cpp, which has no way to
// trust another certificate or reach another address; the tests link a
// variant of their own that points at a local fake cloud.

#include <QSslConfiguration>
#include <QString>

namespace lumavex::cloud_config {

// The service's https origin, without a path or a trailing "/".
QString baseUrl();

// The TLS settings of every cloud request: the peer's certificate and name
// are always checked.
QSslConfiguration tls();

} // namespace lumavex::cloud_config
