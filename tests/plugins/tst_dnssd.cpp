// The DNS-SD plugin and the app's browse over the engine's channels, against
// a real avahi-daemon: tests/support/mdns_netns.sh runs this in a namespace
// whose avahi-daemon (on the system bus address it exports) sees the peer's
// avahi-daemon over a veth pair; services are published on the peer.

#include "app/platform/dnssd.h"
#include "app/platform/host_messenger.h"
#include "engine/messenger.h"
#include "plugins/dnssd/dnssd_plugin.h"
#include "tests/support/netns.h"
#include "tests/support/task.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace lumavex;

namespace {

const QString kOwnType = QStringLiteral("_ravenlume-led._tcp");
const QString kEspType = QStringLiteral("_esphomelib._tcp");

struct Report {
    DnssdService service;
    DnssdStatus status;
};

// Collects what a browse reports.
struct Reports {
    // Kept in order of arrival and never pruned, so a Found entry still matches after the service
    // was lost.
    QList<Report> all;

    DnssdBrowse::Listener listener()
    {
        // The lambda holds a pointer to this object, so reports land in the very instance that the
        // test searches later.
        return [this](const DnssdService& s, DnssdStatus st) { all.append(Report{s, st}); };
    }
    std::optional<Report> find(const QString& name, DnssdStatus status) const
    {
        for (const Report& r : all) {
            if (r.service.name == name && r.status == status)
                return r;
        }
        return std::nullopt;
    }
    bool has(const QString& name, DnssdStatus status) const { return find(name, status).has_value(); }
};

// Gives the error code of a failed start, or nullopt when the start succeeds. A browse that does
// start is dropped at once, as nothing holds the returned pointer.
std::optional<QString> startError(const QString& type)
{
    try {
        test::run(DnssdBrowse::start(type));
    } catch (const DnssdError& e) {
        return e.code();
    }
    return std::nullopt;
}

} // namespace

// The cases share one hub, one plugin and one daemon, so a service of one case may still be known
// in the next. Each case therefore publishes under names of its own.
class TestDnssd : public QObject {
    Q_OBJECT
    std::unique_ptr<engine::MessengerHub> hub;
    // Declared after the hub, so it is destroyed before the hub whose end it was given.
    std::unique_ptr<DnssdPlugin> plugin;

    // Returns a bool so that the caller can wrap it in QVERIFY: a failing QVERIFY leaves only the
    // function it stands in, and here that would let the test case run on.
    bool publish(test::PeerService& service, const QString& name, const QString& type, quint16 port,
                 const QStringList& txt = {})
    {
        QString error;
        if (service.publish(name, type, port, txt, 10000, &error))
            return true;
        qWarning("%s", qPrintable(error));
        return false;
    }

private slots:
    void initTestCase()
    {
        QString why;
        // A skip in initTestCase() skips all the cases, so none runs without the hub and plugin
        // made below.
        if (!test::inTestNamespaces(&why))
            QSKIP(qPrintable(why));
        hub = std::make_unique<engine::MessengerHub>();
        plugin = std::make_unique<DnssdPlugin>(hub->hostEnd());
        // DnssdBrowse::start() takes only a type, so it finds the plugin through the messenger
        // installed here.
        setHostMessenger(&hub->appEnd());
    }

    void cleanupTestCase()
    {
        // Taken down in reverse order of setup: the slot lets go of the hub's end first, then the
        // plugin goes, then the hub. After a skip both pointers are null and the resets do
        // nothing.
        setHostMessenger(nullptr);
        plugin.reset();
        hub.reset();
    }

    void findsResolvesAndLosesAService()
    {
        std::unique_ptr<DnssdBrowse> browse = test::run(DnssdBrowse::start(kOwnType));
        QVERIFY(browse && browse->isRunning());
        QCOMPARE(browse->type(), kOwnType);
        Reports reports;
        browse->addListener(reports.listener());

        const QString name = QStringLiteral("Küche – Lamp");
        test::PeerService service;
        QVERIFY(publish(service, name, kOwnType, 8080, {QStringLiteral("fw=1.2.3"), QStringLiteral("flag")}));

        // The macro runs the event loop while it polls, which lets the reports come in.
        QTRY_VERIFY_WITH_TIMEOUT(reports.has(name, DnssdStatus::Found), 10000);
        // The optional can be dereferenced because the line above has just seen this entry, and
        // entries are not removed.
        const DnssdService found = reports.find(name, DnssdStatus::Found)->service;
        QCOMPARE(found.type, kOwnType);
        QCOMPARE(found.domain, QStringLiteral("local"));
        QVERIFY2(found.host.startsWith(QStringLiteral("lmx-peer-")) && found.host.endsWith(QStringLiteral(".local")),
                 qPrintable(found.host));
        QCOMPARE(found.ipv4(), std::optional<QHostAddress>(test::kPeerAddr));
        // The daemon here sees the peer over the first link only.
        QCOMPARE(found.interfaceName, test::selfIf());
        QCOMPARE(found.port, 8080);
        QCOMPARE(found.txt.value(QStringLiteral("fw")), QByteArray("1.2.3"));
        // "flag" was published without an equals sign. value() gives an empty array for a missing
        // key too, so contains() is what proves that the key arrived.
        QVERIFY(found.txt.contains(QStringLiteral("flag")));
        QCOMPARE(found.txt.value(QStringLiteral("flag")), QByteArray());
        QCOMPARE(browse->services().size(), 1);

        service.withdraw();
        QTRY_VERIFY_WITH_TIMEOUT(reports.has(name, DnssdStatus::Lost), 10000);
        QVERIFY(browse->services().isEmpty());
        // Losing the last service empties the list but does not end the browse.
        QVERIFY(browse->isRunning());
    }

    void aLateListenerHearsWhatWasFound()
    {
        test::PeerService service;
        QVERIFY(publish(service, QStringLiteral("Early"), kOwnType, 8081));
        std::unique_ptr<DnssdBrowse> browse = test::run(DnssdBrowse::start(kOwnType));
        QSignalSpy changed(browse.get(), &DnssdBrowse::serviceChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!browse->services().isEmpty(), 10000);
        // At least one, not exactly one: a service left over from an earlier case may be signalled
        // as well.
        QVERIFY(changed.count() >= 1);

        Reports reports;
        browse->addListener(reports.listener());
        // There is no wait here, so addListener() itself must replay the services already found
        // before it returns.
        QVERIFY(reports.has(QStringLiteral("Early"), DnssdStatus::Found));
    }

    void eachBrowseHearsItsOwnType()
    {
        std::unique_ptr<DnssdBrowse> own = test::run(DnssdBrowse::start(kOwnType));
        std::unique_ptr<DnssdBrowse> esp = test::run(DnssdBrowse::start(kEspType));
        Reports ownReports;
        Reports espReports;
        own->addListener(ownReports.listener());
        esp->addListener(espReports.listener());

        test::PeerService node;
        QVERIFY(publish(node, QStringLiteral("kitchen-sensor"), kEspType, 6053));
        test::PeerService lamp;
        QVERIFY(publish(lamp, QStringLiteral("Hall"), kOwnType, 8082));
        QTRY_VERIFY_WITH_TIMEOUT(espReports.has(QStringLiteral("kitchen-sensor"), DnssdStatus::Found), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ownReports.has(QStringLiteral("Hall"), DnssdStatus::Found), 10000);
        // The two negative checks come after both services were seen by their own browse; made
        // earlier, they could pass just because nothing had arrived yet.
        QVERIFY(!ownReports.has(QStringLiteral("kitchen-sensor"), DnssdStatus::Found));
        QVERIFY(!espReports.has(QStringLiteral("Hall"), DnssdStatus::Found));
        QCOMPARE(espReports.find(QStringLiteral("kitchen-sensor"), DnssdStatus::Found)->service.port, 6053);
    }

    void aStoppedBrowseReportsNothing()
    {
        std::unique_ptr<DnssdBrowse> browse = test::run(DnssdBrowse::start(kOwnType));
        Reports reports;
        // A listener hears at once of what the browse has found so far: an
        // earlier case's service can still be in the daemon's cache.
        browse->addListener(reports.listener());
        // The baseline for the last check: if one cached service was replayed, this is 1 and must
        // still be 1 at the end.
        const qsizetype heard = reports.all.size();
        test::run(browse->stop());
        QVERIFY(!browse->isRunning());
        // Stopping twice is fine.
        test::run(browse->stop());

        // A browse still running sees the service, so it did go out.
        std::unique_ptr<DnssdBrowse> witness = test::run(DnssdBrowse::start(kOwnType));
        Reports witnessed;
        witness->addListener(witnessed.listener());
        test::PeerService service;
        QVERIFY(publish(service, QStringLiteral("After stop"), kOwnType, 8083));
        QTRY_VERIFY_WITH_TIMEOUT(witnessed.has(QStringLiteral("After stop"), DnssdStatus::Found), 10000);
        // The witness having heard does not prove that a stray report to the stopped browse would
        // have come by now, so the event loop gets a little longer.
        QTest::qWait(200);
        QCOMPARE(reports.all.size(), heard);
    }

    void droppingABrowseStopsIt()
    {
        // Declared outside the inner scope, because the listener points to it and it is read after
        // the browse is gone.
        Reports reports;
        qsizetype heard = 0;
        {
            std::unique_ptr<DnssdBrowse> browse = test::run(DnssdBrowse::start(kOwnType));
            // What it has found so far, heard at once (see above).
            browse->addListener(reports.listener());
            // Taken just before the scope ends. The browse is then destroyed without a call to
            // stop(), which is the case under test.
            heard = reports.all.size();
        }
        std::unique_ptr<DnssdBrowse> witness = test::run(DnssdBrowse::start(kOwnType));
        Reports witnessed;
        witness->addListener(witnessed.listener());
        test::PeerService service;
        QVERIFY(publish(service, QStringLiteral("After drop"), kOwnType, 8084));
        QTRY_VERIFY_WITH_TIMEOUT(witnessed.has(QStringLiteral("After drop"), DnssdStatus::Found), 10000);
        QTest::qWait(200);
        QCOMPARE(reports.all.size(), heard);
    }

    void refusedTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("empty") << QString();
        QTest::newRow("not a service type") << QStringLiteral("no type at all");
    }

    void refusedTypes()
    {
        QFETCH(QString, type);
        // Had the start succeeded, startError() would give nullopt and the comparison would fail.
        QCOMPARE(startError(type), std::optional<QString>(QStringLiteral("bad_args")));
    }

    void aProgramWithoutThePluginSaysSo()
    {
        // Nothing is registered on this hub's host end, so the call that starts a browse finds no
        // handler.
        engine::MessengerHub bare;
        setHostMessenger(&bare.appEnd());
        const std::optional<QString> code = startError(kOwnType);
        // The shared hub goes back in before the comparison: a failing QCOMPARE returns at once
        // and would leave the slot pointing to the local hub.
        setHostMessenger(&hub->appEnd());
        QCOMPARE(code, std::optional<QString>(QStringLiteral("not_implemented")));
    }

    // Last: it stops this namespace's avahi-daemon (the one the script started).
    void theDaemonGoingAwayEndsTheBrowse()
    {
        // toInt() gives 0 for a missing or malformed value. kill() with pid 0 would signal this
        // test's whole process group, hence the check for a positive number below.
        const pid_t avahi = pid_t(test::netnsValue("LUMAVEX_NETNS_SELF_AVAHI_PID").toInt());
        QFile comm(QStringLiteral("/proc/%1/comm").arg(avahi));
        QVERIFY(avahi > 0 && comm.open(QIODevice::ReadOnly));
        // Makes sure that the pid still belongs to the daemon before it is signalled. The kernel
        // ends the name with a newline, which trimmed() removes.
        QCOMPARE(comm.readAll().trimmed(), QByteArray("avahi-daemon"));

        std::unique_ptr<DnssdBrowse> browse = test::run(DnssdBrowse::start(kOwnType));
        // The spy is in place before the signal is sent, so the end cannot be missed.
        QSignalSpy ended(browse.get(), &DnssdBrowse::ended);
        QVERIFY(::kill(avahi, SIGTERM) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        // The first argument of the first emission is the reason for the end, the same code that a
        // failed start gives below.
        QCOMPARE(ended.first().first().toString(), QStringLiteral("no_daemon"));
        QVERIFY(!browse->isRunning());
        // Stopping an ended browse asks nothing of the plugin and completes.
        test::run(browse->stop());

        // Without a daemon (its name left the bus before the browse ended),
        // the next browse says so.
        QCOMPARE(startError(kOwnType), std::optional<QString>(QStringLiteral("no_daemon")));
    }
};

QTEST_GUILESS_MAIN(TestDnssd)
#include "tst_dnssd.moc"
