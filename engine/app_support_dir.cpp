#include "engine/app_support_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#endif

namespace lumavex {

namespace {

// The program's own names; the host sets them on the application object.
constexpr auto kDefaultCompany = "Lumavex";
constexpr auto kDefaultProduct = "LUMAVEX";

#ifdef Q_OS_WIN
// The user's roaming application data as the system knows it; "" when it
// does not.
QString roamingAppData()
{
    PWSTR path = nullptr;
    QString out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        out = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return out;
}
#endif

bool makePrivateDir(const QString& path)
{
    QDir dir;
    if (!dir.mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString safePathSegment(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' || u == '"'
            || u == '<' || u == '>' || u == '|';
        out.append(bad ? QChar('_') : c);
    }
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && (out[start] == '.' || out[start] == ' '))
        ++start;
    while (end > start && (out[end - 1] == '.' || out[end - 1] == ' '))
        --end;
    out = out.mid(start, end - start);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString appSupportDir()
{
#ifdef Q_OS_WIN
    // The roaming application data: the folder follows the user from machine
    // to machine. Without APPDATA (a program that starts this one with an
    // environment of its own) the system still knows where it is; Qt's
    // generic data folder would be the local one.
    QString base = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (base.isEmpty())
        base = roamingAppData();
#else
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    if (base.isEmpty())
        return {};
    // Qt fills in the application name from the executable when nobody set
    // it, so the names count only when the host set them (with the company).
    const bool named = !QCoreApplication::organizationName().isEmpty();
    const QString company = named ? QCoreApplication::organizationName() : QString::fromLatin1(kDefaultCompany);
    const QString product = named && !QCoreApplication::applicationName().isEmpty()
        ? QCoreApplication::applicationName()
        : QString::fromLatin1(kDefaultProduct);
    const QString companyDir = base + '/' + safePathSegment(company);
    const QString dir = companyDir + '/' + safePathSegment(product);
    if (!QDir(dir).exists()) {
        if (!makePrivateDir(companyDir) || !makePrivateDir(dir))
            return {};
    }
    return dir;
}

} // namespace lumavex
