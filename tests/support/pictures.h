#pragma once
// Pictures of screens for checking their look by eye: one folder for all of
// them under the build folder, the light and the dark scheme as table rows,
// and a grab-and-save that fails the test naming the file it could not write.
// Header only: the tests that draw screens link app/ui, this library does not.

#include "app/ui/theme.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

#include <source_location>

namespace lumavex::test::pictures {

// <build folder>/gallery, made on first use.
inline QString folder()
{
    const QString dir = qEnvironmentVariable("LUMAVEX_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}

// The rows "light" and "dark" of a bool column `dark`, for a _data() slot.
inline void schemes()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Switches the theme to the row's scheme and answers its name.
inline QString useScheme(bool dark)
{
    ui::Theme::instance().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// `name` followed by the scheme drawn in now: "fx-gallery-dark".
inline QString inScheme(const QString& name)
{
    return name + (ui::Theme::instance().isDark() ? QStringLiteral("-dark") : QStringLiteral("-light"));
}

// Writes `img` as <folder>/<name>.png. A failure fails the test at the
// caller's line with the path and answers false, so that the caller can stop.
inline bool save(const QImage& img, const QString& name, std::source_location at = std::source_location::current())
{
    const QString path = folder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return QTest::qVerify(img.save(path), "save(picture)", qPrintable(path), at.file_name(), int(at.line()));
}

// Grabs `w` as it is drawn now and writes it as above.
inline bool save(QWidget* w, const QString& name, std::source_location at = std::source_location::current())
{
    return save(w->grab().toImage(), name, at);
}

// The bytes of a picture as a PNG file (a photo for a screen to read).
inline QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace lumavex::test::pictures
