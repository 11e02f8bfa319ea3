// The fuzz targets' cloud, in place of app/core/cloud_config.cpp: the
// loopback server over plain HTTP, so that a cloud answer reaches the real
// request routines without a certificate in the way.

#include "app/core/cloud_config.h"
#include "tests/fuzz/fuzz_support.h"

namespace lumavex::cloud_config {

QString baseUrl()
{
    return QStringLiteral("http://") + fuzz::server().host();
}

QSslConfiguration tls()
{
    return QSslConfiguration::defaultConfiguration();
}

} // namespace lumavex::cloud_config
