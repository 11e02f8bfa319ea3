#pragma once
// Files of the source tree that tests read (reference cases, golden hashes),
// found through LUMAVEX_SOURCE_DIR, which CTest sets for every test.

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

namespace lumavex::test {

inline QString sourcePath(const QString& relative)
{
    return qEnvironmentVariable("LUMAVEX_SOURCE_DIR", QStringLiteral(".")) + QStringLiteral("/") + relative;
}

// The whole file, or nothing when it cannot be read.
inline QByteArray readSourceFile(const QString& relative)
{
    QFile f(sourcePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A golden file: one "name hash" pair per line; lines starting with "#" and
// lines of another shape are left out.
inline QMap<QString, QByteArray> readGoldenHashes(const QString& relative)
{
    QMap<QString, QByteArray> hashes;
    for (const QByteArray& line : readSourceFile(relative).split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2 && !line.startsWith('#'))
            hashes.insert(QString::fromUtf8(parts[0]), parts[1]);
    }
    return hashes;
}

} // namespace lumavex::test
