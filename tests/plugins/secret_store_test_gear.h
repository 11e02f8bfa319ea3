#pragma once
// What the secret-store tests share: the plugin on a messenger hub with the
// app's end of its channel, and a search of the disk for a secret.

#include "app/platform/secret_store_channel.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"
#include "plugins/secret_store/secret_store_plugin.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace lumavex::test {

// The plugin registered on a hub of its own, as the program does it, and the
// app's store over the other end.
struct SecretStoreHub {
    engine::MessengerHub hub;
    ChannelSecretStore store{&hub.appEnd()};

    SecretStoreHub()
    {
        engine::PluginRegistrar registrar(hub.hostEnd(), nullptr);
        registerSecretStorePlugin(registrar);
    }
};

// The files under `root` (those changed since `since`, when given) whose
// bytes hold `needle`.
inline QStringList filesHolding(const QString& root, const QByteArray& needle, const QDateTime& since = {})
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (since.isValid() && info.lastModified() < since)
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            out << path;
    }
    return out;
}

} // namespace lumavex::test
