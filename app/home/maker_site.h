#pragma once
// The maker's web site as this build knows it: fixed values of the build,
// like the cloud's address.

#include <QString>

namespace lumavex::maker_site {

// The web site's domain, shown on the about screen; the first of the two
// domains a download may lie on.
inline QString domain()
{
    return QStringLiteral("lumavex.com");
}
// The maker's second web domain.
inline QString secondDomain()
{
    return QStringLiteral("lumavex.io");
}

// A page of the web site, over https.
inline QString page(const QString& path)
{
    return QStringLiteral("https://") + domain() + path;
}

inline QString homeUrl()
{
    return page(QStringLiteral("/"));
}
inline QString privacyUrl()
{
    return page(QStringLiteral("/privacy.html"));
}
inline QString termsUrl()
{
    return page(QStringLiteral("/terms.html"));
}

// The file that names the newest build and where to download it.
inline QString versionFileUrl()
{
    return page(QStringLiteral("/app/version.json"));
}

} // namespace lumavex::maker_site
