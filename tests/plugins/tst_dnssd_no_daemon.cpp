// A host whose system bus runs without an Avahi daemon: starting a browse
// fails at once with "no_daemon", it does not hang. The test runs its own
// bus (never the machine's) and points the system bus address at it.

#include "app/platform/dnssd.h"
#include "app/platform/host_messenger.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "plugins/dnssd/dnssd_plugin.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;

class TestDnssdNoDaemon : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QProcess bus;
    std::unique_ptr<engine::MessengerHub> hub;
    std::unique_ptr<DnssdPlugin> plugin;

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath(QStringLiteral("bus"));
        // A bus that lets anyone in and starts no services: nothing owns the
        // Avahi name on it, and nothing can be activated to.
        QFile conf(dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>system</type>\n"
                   "  <listen>unix:path="
                   + socket.toUtf8()
                   + "</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow user=\"*\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "    <allow send_type=\"method_call\"/>\n"
                     "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
                     "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
                     "    <allow send_type=\"signal\"/>\n"
                     "    <allow receive_type=\"method_call\"/>\n"
                     "    <allow receive_type=\"method_return\"/>\n"
                     "    <allow receive_type=\"error\"/>\n"
                     "    <allow receive_type=\"signal\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n");
        conf.close();
        bus.start(daemon,
                  {QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog")});
        QVERIFY(bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
        // Read once by the D-Bus library, at its first connection.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=") + socket.toLocal8Bit());

        hub = std::make_unique<engine::MessengerHub>();
        plugin = std::make_unique<DnssdPlugin>(hub->hostEnd());
        setHostMessenger(&hub->appEnd());
    }

    void cleanupTestCase()
    {
        setHostMessenger(nullptr);
        plugin.reset();
        hub.reset();
        if (bus.state() != QProcess::NotRunning) {
            bus.terminate();
            bus.waitForFinished(3000);
        }
    }

    void aPluginThatDoesNotAnswerInTimeFails()
    {
        // A program end that answers the first browse and holds the others.
        engine::MessengerHub slow;
        engine::MethodChannel plugin(slow.hostEnd(), QString::fromLatin1(kDnssdChannel));
        QList<engine::MethodCall> calls;
        QList<engine::MethodResponder> held;
        plugin.setMethodCallHandler([&](const engine::MethodCall& call, engine::MethodResponder responder) {
            calls << call;
            if (calls.size() == 1 || call.method == QLatin1String("stop"))
                responder.success(call.method == QLatin1String("stop") ? engine::Value() : engine::Value::int64(1));
            else
                held << responder;
        });
        setHostMessenger(&slow.appEnd());
        std::unique_ptr<DnssdBrowse> running = test::run(DnssdBrowse::start(QStringLiteral("_ravenlume-led._tcp")));
        QString code;
        try {
            test::run(DnssdBrowse::start(QStringLiteral("_ravenlume-led._tcp"), std::chrono::milliseconds(200)));
        } catch (const DnssdError& e) {
            code = e.code();
        }
        QCOMPARE(code, QStringLiteral("timeout"));

        // Its answer comes after all: the browse it started is stopped again.
        QCOMPARE(calls.size(), 2);
        held.takeFirst().success(engine::Value::int64(7));
        QTRY_COMPARE(calls.size(), 3);
        QCOMPARE(calls[2].method, QStringLiteral("stop"));
        QCOMPARE(calls[2].arguments[QStringLiteral("id")].asInt(), 7);

        // The one that did start is stopped when it goes.
        running.reset();
        QTRY_COMPARE(calls.size(), 4);
        QCOMPARE(calls[3].method, QStringLiteral("stop"));
        QCOMPARE(calls[3].arguments[QStringLiteral("id")].asInt(), 1);
        setHostMessenger(&hub->appEnd());
    }

    void browseFailsWithNoDaemon()
    {
        // Twice: a failed start leaves nothing behind that a retry trips on.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString code;
            QString message;
            try {
                test::run(DnssdBrowse::start(QStringLiteral("_ravenlume-led._tcp")));
            } catch (const DnssdError& e) {
                code = e.code();
                message = QString::fromStdString(e.what());
            }
            // The plugin's own answer, not the app's time limit running out.
            QCOMPARE(code, QStringLiteral("no_daemon"));
            QVERIFY2(message.contains(QStringLiteral("Avahi")), qPrintable(message));
        }
    }
};

QTEST_GUILESS_MAIN(TestDnssdNoDaemon)
#include "tst_dnssd_no_daemon.moc"
