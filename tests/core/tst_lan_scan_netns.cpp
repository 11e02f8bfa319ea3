// The own mDNS search and listener on real links, against real avahi-daemons:
// tests/support/mdns_netns.sh runs this inside a namespace joined by veth
// pairs to a peer namespace, with avahi on both ends (see the script).

#include "app/core/lan_scan.h"
#include "tests/support/netns.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace lumavex;
using namespace std::chrono_literals;

namespace {

const QByteArray kType = "_ravenlume-led._tcp.local";

const QHostAddress& group()
{
    static const QHostAddress g(QString::fromLatin1(mdns::kGroup));
    return g;
}

int socketOption(QUdpSocket* socket, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(socket->socketDescriptor()), level, name, &value, &size) != 0)
        return -1;
    return value;
}

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class TestLanScanNetns : public QObject {
    Q_OBJECT

    // Sends from the peer: `near` from its address on the shared link,
    // `far` from its address on the second link, which is off-link there.
    std::unique_ptr<QUdpSocket> near;
    std::unique_ptr<QUdpSocket> far;

    std::unique_ptr<QUdpSocket> peerSocket(const test::NetnsSocketOptions& options)
    {
        QString error;
        auto socket = test::udpSocketIn(test::peerNs(), options, &error);
        if (!socket)
            qWarning("peer socket: %s", qPrintable(error));
        return socket;
    }

    void sendNear(const QByteArray& instance = "Near")
    {
        near->writeDatagram(test::fakeResponse(kType, instance), group(), mdns::kPort);
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!test::inTestNamespaces(&why))
            QSKIP(qPrintable(why));
        near = peerSocket({test::kPeerAddr, 0, {}, test::peerIf()});
        far = peerSocket({test::kPeerAddr2, 0, {}, test::peerIf2()});
        QVERIFY(near && far);
    }

    void cleanup()
    {
        mdns::setInterfaceLister({});
        MdnsListener::setClock({});
        MdnsListener::setCurrent(nullptr);
    }

    void findReportsThePeerOnce()
    {
        QString error;
        test::PeerService service;
        QVERIFY2(
            service.publish(QStringLiteral("lmx-find"), QStringLiteral("_ravenlume-led._tcp"), 8080, {}, 10000, &error),
            qPrintable(error));

        // A second responder on the peer, listening on both links, answers
        // every query of ours with a matching response from its off-link
        // address; none of those may count.
        auto responder = peerSocket({QHostAddress::AnyIPv4, mdns::kPort, {test::peerIf(), test::peerIf2()}, {}});
        QVERIFY(responder);
        QHash<QString, int> queries;
        QList<int> hopLimits;
        QList<QByteArray> wrongQueries;
        connect(responder.get(), &QUdpSocket::readyRead, this, [&] {
            while (responder->hasPendingDatagrams()) {
                const QNetworkDatagram d = responder->receiveDatagram();
                // avahi's own traffic comes from port 5353.
                if (d.senderPort() == mdns::kPort)
                    continue;
                if (d.data() != mdns::query())
                    wrongQueries << d.data();
                queries[d.senderAddress().toString()] += 1;
                hopLimits << d.hopLimit();
                far->writeDatagram(test::fakeResponse(kType, "Impostor"), d.senderAddress(), d.senderPort());
            }
        });

        QElapsedTimer clock;
        clock.start();
        qint64 firstReport = -1;
        QStringList found;
        const QSet<QString> answer = test::run(mdnsFind([&](const QString& host) {
            if (firstReport < 0)
                firstReport = clock.elapsed();
            found << host;
        }));
        const qint64 total = clock.elapsed();

        QCOMPARE(found, QStringList{QStringLiteral("10.200.0.2")});
        QCOMPARE(answer, QSet<QString>{QStringLiteral("10.200.0.2")});
        // Three sends from each LAN address, the 43 bytes each time, one hop.
        QCOMPARE(queries.value(QStringLiteral("10.200.0.1")), 3);
        QCOMPARE(queries.value(QStringLiteral("10.202.0.1")), 3);
        QCOMPARE(queries.size(), 2);
        QVERIFY(wrongQueries.isEmpty());
        for (int hop : hopLimits)
            QCOMPARE(hop, 1);
        QVERIFY(total >= 3000);
        qInfo("mdnsFind: first report after %lld ms, answered after %lld ms", firstReport, total);
    }

    void listenerHearsAnnouncementBesideAvahi()
    {
        // avahi-daemon holds the port here: a bind that does not share it fails.
        QUdpSocket exclusive;
        QVERIFY(!exclusive.bind(QHostAddress::AnyIPv4, mdns::kPort, QAbstractSocket::DontShareAddress));

        const int onLink1 = test::groupMembers(test::selfIf());
        const int onLink2 = test::groupMembers(test::selfIf2());
        const int onLoopback = test::groupMembers(QStringLiteral("lo"));
        const QDateTime before = QDateTime::currentDateTime();
        QStringList heard;
        std::unique_ptr<MdnsListener> listener =
            test::run(MdnsListener::start([&](const QString& host) { heard << host; }));
        QVERIFY(listener);
        QVERIFY(listener->started() >= before && listener->started() <= QDateTime::currentDateTime());
        QCOMPARE(listener->heard(), 0);

        QUdpSocket* socket = listener->socket();
        QCOMPARE(socket->localPort(), mdns::kPort);
        QCOMPARE(socket->localAddress(), QHostAddress(QHostAddress::AnyIPv4));
        QCOMPARE(socketOption(socket, SOL_SOCKET, SO_REUSEADDR), 1);
        QCOMPARE(socketOption(socket, SOL_SOCKET, SO_REUSEPORT), 0);
        QCOMPARE(socketOption(socket, IPPROTO_IP, IP_MULTICAST_TTL), 1);
        // One join on each interface with a LAN address, none on loopback.
        QCOMPARE(test::groupMembers(test::selfIf()), onLink1 + 1);
        QCOMPARE(test::groupMembers(test::selfIf2()), onLink2 + 1);
        QCOMPARE(test::groupMembers(QStringLiteral("lo")), onLoopback);

        // Goodbyes of services withdrawn by earlier tests may still be on the way.
        QTest::qWait(1000);
        heard.clear();
        QString error;
        test::PeerService service;
        QVERIFY2(service.publish(QStringLiteral("lmx-announce"), QStringLiteral("_ravenlume-led._tcp"), 8081, {}, 10000,
                                 &error),
                 qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("10.200.0.2")), 5000);
        QVERIFY(listener->heard() >= 1);
        QCOMPARE(asSet(heard), QSet<QString>{QStringLiteral("10.200.0.2")});
        QVERIFY(!listener->blockedFor({true}));
    }

    void listenerCountsOnlyOnLinkSenders()
    {
        QStringList heard;
        std::unique_ptr<MdnsListener> listener =
            test::run(MdnsListener::start([&](const QString& host) { heard << host; }));
        QVERIFY(listener);

        // A second socket on the port sees every datagram the listener is
        // given, so the test knows what reached it.
        QUdpSocket witness;
        QVERIFY(witness.bind(QHostAddress::AnyIPv4, mdns::kPort, QAbstractSocket::ShareAddress));
        QVERIFY(witness.joinMulticastGroup(group(), QNetworkInterface::interfaceFromName(test::selfIf())));
        QVERIFY(witness.joinMulticastGroup(group(), QNetworkInterface::interfaceFromName(test::selfIf2())));
        QSet<QString> witnessed;
        connect(&witness, &QUdpSocket::readyRead, this, [&] {
            while (witness.hasPendingDatagrams())
                witnessed << witness.receiveDatagram().senderAddress().toString();
        });

        // Our own query, looped back to us.
        QUdpSocket own;
        QVERIFY(own.bind(test::kSelfAddr, 0));
        own.setMulticastInterface(QNetworkInterface::interfaceFromName(test::selfIf()));
        own.writeDatagram(mdns::query(), group(), mdns::kPort);
        // A matching response from a sender that is not on the link it comes in by.
        far->writeDatagram(test::fakeResponse(kType, "Far"), group(), mdns::kPort);
        // The peer on the link, last, twice: each response counts.
        sendNear();
        sendNear();

        QTRY_VERIFY_WITH_TIMEOUT(witnessed.contains(QStringLiteral("10.200.0.1"))
                                     && witnessed.contains(QStringLiteral("10.201.0.2"))
                                     && witnessed.contains(QStringLiteral("10.200.0.2")),
                                 5000);
        QTRY_VERIFY_WITH_TIMEOUT(heard.count(QStringLiteral("10.200.0.2")) >= 2, 5000);
        QCOMPARE(asSet(heard), QSet<QString>{QStringLiteral("10.200.0.2")});
        QCOMPARE(listener->heard(), heard.size());
    }

    void listenerFallsBackToOneJoin()
    {
        mdns::setInterfaceLister([] { return std::nullopt; });
        const int onLink = test::groupMembers(test::selfIf());
        QStringList heard;
        std::unique_ptr<MdnsListener> listener =
            test::run(MdnsListener::start([&](const QString& host) { heard << host; }));
        QVERIFY(listener);
        // The kernel picks the interface of the group's route.
        QCOMPARE(test::groupMembers(test::selfIf()), onLink + 1);
        sendNear();
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("10.200.0.2")), 5000);
    }

    void closeAndCurrent()
    {
        QStringList heardA;
        QStringList heardB;
        std::unique_ptr<MdnsListener> a = test::run(MdnsListener::start([&](const QString& h) { heardA << h; }));
        std::unique_ptr<MdnsListener> b = test::run(MdnsListener::start([&](const QString& h) { heardB << h; }));
        QVERIFY(a && b);

        MdnsListener::setCurrent(a.get());
        b->close();
        QCOMPARE(MdnsListener::current(), a.get());
        a->close();
        QCOMPARE(MdnsListener::current(), nullptr);

        // Closed listeners hear nothing more; a fresh one does.
        QStringList heardC;
        std::unique_ptr<MdnsListener> c = test::run(MdnsListener::start([&](const QString& h) { heardC << h; }));
        QVERIFY(c);
        sendNear();
        QTRY_VERIFY_WITH_TIMEOUT(!heardC.isEmpty(), 5000);
        QTest::qWait(100);
        QVERIFY(heardA.isEmpty());
        QVERIFY(heardB.isEmpty());
        QCOMPARE(a->heard(), 0);

        // Going away closes too.
        MdnsListener::setCurrent(c.get());
        c.reset();
        QCOMPARE(MdnsListener::current(), nullptr);
    }

    void blockedFor_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<bool>("heardOne");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("fresh, a light online") << qint64(0) << QList<bool>{true} << false << false;
        QTest::newRow("just short of ten minutes") << qint64(599'999'999) << QList<bool>{true} << false << false;
        QTest::newRow("ten minutes, a light online")
            << qint64(600'000'000) << QList<bool>{false, true} << false << true;
        QTest::newRow("ten minutes, every light offline")
            << qint64(600'000'000) << QList<bool>{false, false} << false << false;
        QTest::newRow("ten minutes, no lights") << qint64(600'000'000) << QList<bool>{} << false << false;
        QTest::newRow("an hour after one response") << qint64(3'600'000'000) << QList<bool>{true} << true << false;
    }

    void blockedFor()
    {
        QFETCH(qint64, micros);
        QFETCH(QList<bool>, flags);
        QFETCH(bool, heardOne);
        QFETCH(bool, blocked);

        MdnsListener::Clock::time_point now{std::chrono::hours(5)};
        MdnsListener::setClock([&] { return now; });
        std::unique_ptr<MdnsListener> listener = test::run(MdnsListener::start([](const QString&) {}));
        QVERIFY(listener);
        if (heardOne) {
            sendNear();
            QTRY_VERIFY_WITH_TIMEOUT(listener->heard() > 0, 5000);
        } else {
            // Nothing is read outside the event loop, so nothing can have been heard.
            QCOMPARE(listener->heard(), 0);
        }
        now += std::chrono::microseconds(micros);
        QCOMPARE(listener->blockedFor(flags), blocked);
    }
};

QTEST_GUILESS_MAIN(TestLanScanNetns)
#include "tst_lan_scan_netns.moc"
