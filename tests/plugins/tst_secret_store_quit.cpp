// Quitting while the secret store first looks for the Secret Service: the
// session bus here takes the connection and never answers, as a hung bus
// does. The plugin's end cuts the look short instead of waiting for the bus.

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "plugins/secret_store/secret_store_plugin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumavex;

namespace {

// Longer than a quit may take, shorter than one bus call's time-out (5 s).
constexpr int kQuitWithinMs = 2000;

} // namespace

class TestSecretStoreQuit : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_bus = -1;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("bus")));
        m_bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QVERIFY(std::size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        QVERIFY(m_bus >= 0);
        QVERIFY(::bind(m_bus, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(m_bus, 8) == 0);
        // Set before anything of GLib's looks for the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    }

    void cleanupTestCase()
    {
        if (m_bus >= 0)
            ::close(m_bus);
    }

    void quitWhileTheBusDoesNotAnswer()
    {
        auto hub = std::make_unique<engine::MessengerHub>();
        {
            engine::PluginRegistrar registrar(hub->hostEnd(), nullptr);
            registerSecretStorePlugin(registrar);
        }
        auto channel = std::make_unique<engine::MethodChannel>(hub->appEnd(), QStringLiteral("lumavex/secret_store"));
        bool answered = false;
        channel->invokeMethod(QStringLiteral("read"), engine::ValueMap{{"key", "refresh"}},
                              [&](const engine::MethodResult&) { answered = true; });
        // The look is under way once the bus has a caller waiting.
        pollfd waiting{m_bus, POLLIN, 0};
        QTRY_VERIFY_WITH_TIMEOUT(::poll(&waiting, 1, 0) == 1, 10000);
        QVERIFY(!answered);

        QElapsedTimer quitting;
        quitting.start();
        channel.reset();
        hub.reset();
        QVERIFY2(quitting.elapsed() < kQuitWithinMs,
                 qPrintable(QStringLiteral("the secret store took %1 ms to end").arg(quitting.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreQuit)
#include "tst_secret_store_quit.moc"
