#include "app/core/api_esphome.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;

Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

namespace {

using Pieces = QList<QByteArray>;

QByteArray state(const QByteArray& data)
{
    return "event: state\ndata: " + data + "\n\n";
}

QStringList show(const TextMap& map)
{
    QStringList out;
    for (const auto& e : map.entries())
        out << e.first + '=' + e.second;
    return out;
}

FixtureReply stream(const Pieces& pieces, int gapMs = 20)
{
    FixtureReply r;
    r.header("Content-Type", "text/event-stream");
    for (const QByteArray& p : pieces)
        r.pieces.append(qMakePair(gapMs, p));
    return r;
}

} // namespace

class TestEspHome : public QObject {
    Q_OBJECT
    FixtureServer server;

    EspHomeDevicePtr device() const { return std::make_shared<EspHomeDevice>(server.host(), QStringLiteral("svc")); }

private slots:
    void initTestCase() { QVERIFY(server.listen()); }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
    }
    void cleanup() { server.closeAll(); }

    void eventStream_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("online");

        const QByteArray ping = "event: ping\ndata: {\"title\":\"Porch node\"}\n\n";
        const QByteArray temp = state("{\"id\":\"sensor/Temp\",\"name\":\"Temp\",\"state\":\"21.5 \xc2\xb0" "C\"}");
        const QString tempValue = QString::fromUtf8("Temp=21.5 \xc2\xb0" "C");
        const QByteArray relay = state("{\"id\":\"switch/relay\",\"state\":true}");

        QTest::newRow("LF") << Pieces{ping + temp + relay} << QStringList{tempValue, "relay=true"}
                            << QStringList{tempValue} << "Porch node" << true;
        QByteArray crlf = ping + temp + relay;
        crlf.replace("\n", "\r\n");
        QTest::newRow("CRLF") << Pieces{crlf} << QStringList{tempValue, "relay=true"} << QStringList{tempValue}
                              << "Porch node" << true;
        QByteArray cr = ping + temp + relay;
        cr.replace("\n", "\r");
        QTest::newRow("CR") << Pieces{cr} << QStringList{tempValue, "relay=true"} << QStringList{tempValue}
                            << "Porch node" << true;
        QTest::newRow("line split across chunks")
            << Pieces{"event: sta", "te\ndata: {\"id\":\"sensor/Temp\",\"na", "me\":\"Temp\",\"state\":\"21.5 \xc2\xb0" "C\"}\n"}
            << QStringList{tempValue} << QStringList{tempValue} << "svc" << true;
        QTest::newRow("UTF-8 character split across chunks")
            << Pieces{"event: state\ndata: {\"id\":\"sensor/Temp\",\"name\":\"Temp\",\"state\":\"21.5 \xc2", "\xb0" "C\"}\n"}
            << QStringList{tempValue} << QStringList{tempValue} << "svc" << true;
        QTest::newRow("CRLF split across chunks") << Pieces{"event: state\r", "\ndata: {\"id\":\"sensor/a\",\"state\":1}\r\n"}
                                                  << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;

        QTest::newRow("data before any event line") << Pieces{"data: {\"id\":\"sensor/a\",\"state\":1,\"title\":\"x\"}\n"}
                                                    << QStringList{} << QStringList{} << "svc" << true;
        QTest::newRow("unknown event") << Pieces{"event: log\ndata: {\"id\":\"sensor/a\",\"state\":1}\n"}
                                       << QStringList{} << QStringList{} << "svc" << true;
        QTest::newRow("event name trimmed") << Pieces{"event:   state \t\ndata:{\"id\":\"sensor/a\",\"state\":1}\n"}
                                            << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;
        // The current event name lasts until the next event line.
        QTest::newRow("two data lines of one event")
            << Pieces{"event: state\ndata: {\"id\":\"sensor/a\",\"state\":1}\n\ndata: {\"id\":\"sensor/b\",\"state\":2}\n"}
            << QStringList{"a=1", "b=2"} << QStringList{"a=1", "b=2"} << "svc" << true;
        QTest::newRow("other lines ignored")
            << Pieces{": hello\nid: 4\nretry: 1000\nevent: state\nDATA: {\"id\":\"sensor/x\",\"state\":1}\n"
                      "data: {\"id\":\"sensor/a\",\"state\":1}\n"}
            << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;

        // Keys and domains, in both id forms.
        QTest::newRow("id only, current form") << Pieces{state("{\"id\":\"sensor/outdoor_temp\",\"state\":\"4\"}")}
                                               << QStringList{"outdoor_temp=4"} << QStringList{"outdoor_temp=4"}
                                               << "svc" << true;
        QTest::newRow("id only, older form") << Pieces{state("{\"id\":\"sensor-outdoor_temp\",\"state\":\"4\"}")}
                                             << QStringList{"outdoor_temp=4"} << QStringList{"outdoor_temp=4"}
                                             << "svc" << true;
        QTest::newRow("id of a sub-device") << Pieces{state("{\"id\":\"sensor/Porch/Temp\",\"state\":\"4\"}")}
                                            << QStringList{"Temp=4"} << QStringList{"Temp=4"} << "svc" << true;
        QTest::newRow("name wins over id") << Pieces{state("{\"id\":\"sensor/t\",\"name\":\"Outdoor\",\"state\":\"4\"}")}
                                           << QStringList{"Outdoor=4"} << QStringList{"Outdoor=4"} << "svc" << true;
        QTest::newRow("empty name falls back to id") << Pieces{state("{\"id\":\"sensor/t\",\"name\":\"\",\"state\":\"4\"}")}
                                                     << QStringList{"t=4"} << QStringList{"t=4"} << "svc" << true;
        QTest::newRow("switch, current form") << Pieces{state("{\"id\":\"switch/relay\",\"state\":\"ON\"}")}
                                              << QStringList{"relay=ON"} << QStringList{} << "svc" << true;
        QTest::newRow("switch, older form") << Pieces{state("{\"id\":\"switch-relay\",\"state\":\"ON\"}")}
                                            << QStringList{"relay=ON"} << QStringList{} << "svc" << true;
        QTest::newRow("binary sensor is no reading")
            << Pieces{state("{\"id\":\"binary_sensor/door\",\"state\":\"OFF\"}") + state("{\"id\":\"binary_sensor-window\",\"state\":\"OFF\"}")}
            << QStringList{"door=OFF", "window=OFF"} << QStringList{} << "svc" << true;
        QTest::newRow("text sensor is no reading") << Pieces{state("{\"id\":\"text_sensor/ip\",\"state\":\"10.0.0.9\"}")}
                                                   << QStringList{"ip=10.0.0.9"} << QStringList{} << "svc" << true;
        QTest::newRow("name without id") << Pieces{state("{\"name\":\"Lamp\",\"state\":\"ON\"}")}
                                         << QStringList{"Lamp=ON"} << QStringList{} << "svc" << true;

        // Lines that change nothing; the stream goes on after them.
        const QByteArray after = state("{\"id\":\"sensor/a\",\"state\":1}");
        QTest::newRow("neither id nor name") << Pieces{state("{\"state\":\"1\"}") + after} << QStringList{"a=1"}
                                             << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("id not text") << Pieces{state("{\"id\":5,\"name\":\"x\",\"state\":\"1\"}") + after}
                                     << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("name not text") << Pieces{state("{\"id\":\"sensor/x\",\"name\":[],\"state\":\"1\"}") + after}
                                       << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("no state") << Pieces{state("{\"id\":\"sensor/x\"}") + state("{\"id\":\"sensor/y\",\"state\":null}") + after}
                                  << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("data not JSON") << Pieces{state("{\"id\":") + after} << QStringList{"a=1"} << QStringList{"a=1"}
                                       << "svc" << true;
        QTest::newRow("data not an object") << Pieces{state("[\"sensor/x\"]") + after} << QStringList{"a=1"}
                                            << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("empty key") << Pieces{state("{\"id\":\"sensor/\",\"state\":\"1\"}") + after}
                                   << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("ping title not text") << Pieces{"event: ping\ndata: {\"title\":3}\n"} << QStringList{}
                                             << QStringList{} << "svc" << true;

        // State text forms.
        QTest::newRow("state kinds")
            << Pieces{state("{\"id\":\"sensor/i\",\"state\":21}") + state("{\"id\":\"sensor/r\",\"state\":21.5}")
                      + state("{\"id\":\"sensor/b\",\"state\":false}") + state("{\"id\":\"sensor/t\",\"state\":\"\"}")
                      + state("{\"id\":\"sensor/o\",\"state\":{\"v\":1}}")}
            << QStringList{"i=21", "r=21.5", "b=false", "t=", "o={\"v\":1}"}
            << QStringList{"i=21", "r=21.5", "b=false", "t=", "o={\"v\":1}"} << "svc" << true;
        QTest::newRow("later value wins, first place kept")
            << Pieces{state("{\"id\":\"sensor/a\",\"state\":1}") + state("{\"id\":\"sensor/b\",\"state\":2}")
                      + state("{\"id\":\"sensor/a\",\"state\":3}")}
            << QStringList{"a=3", "b=2"} << QStringList{"a=3", "b=2"} << "svc" << true;

        // How the stream ends.
        QTest::newRow("last line without ending, then a clean end")
            << Pieces{"event: state\ndata: {\"id\":\"sensor/a\",\"state\":1}"} << QStringList{"a=1"}
            << QStringList{"a=1"} << "svc" << true;
        QTest::newRow("no events, then a clean end") << Pieces{": nothing to tell\n"} << QStringList{} << QStringList{}
                                                     << "svc" << true;
        QTest::newRow("malformed UTF-8 ends the read offline")
            << Pieces{after + "event: state\ndata: {\"id\":\"sensor/b\",\"state\":\"\xff\"}\n" + state("{\"id\":\"sensor/c\",\"state\":1}")}
            << QStringList{"a=1"} << QStringList{"a=1"} << "svc" << false;
    }
    void eventStream()
    {
        QFETCH(Pieces, pieces);
        QFETCH(QStringList, states);
        QFETCH(QStringList, readings);
        QFETCH(QString, title);
        QFETCH(bool, online);
        server.on("GET", "/events", stream(pieces));
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(show(d->states), states);
        QCOMPARE(show(d->readings), readings);
        QCOMPARE(d->title, title);
        QCOMPARE(d->online, online);

        QCOMPARE(server.requests().size(), 1);
        const auto& r = server.requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target(), QByteArray("/events"));
        QVERIFY(r.body.isEmpty());
    }

    void listedReadings()
    {
        EspHomeDevice d(QStringLiteral("10.0.0.9"), QStringLiteral("svc"));
        for (const char* key : {"Temp", "Wi-Fi Signal", "Uptime", "Blank", "WiFi Signal", "Humidity", "uptime"})
            d.readings.insert(key, QString::fromUtf8(key) == "Blank" ? QString() : QStringLiteral("v"));
        const QList<TextMap::Entry> expected = {qMakePair(QStringLiteral("Temp"), QStringLiteral("v")),
                                                qMakePair(QStringLiteral("Humidity"), QStringLiteral("v")),
                                                qMakePair(QStringLiteral("uptime"), QStringLiteral("v"))};
        QCOMPARE(d.listedReadings(), expected);
        QCOMPARE(d.readings.size(), 7); // stored all the same
    }

    void quietDeviceEndsTheRead()
    {
        FixtureReply r = stream({"event: state\ndata: {\"id\":\"sensor/a\",\"state\":1}\n\n"}, 0);
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto d = device();
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 1450 && ms < 2500, qPrintable(QString::number(ms)));
        QVERIFY(d->online);
        QCOMPARE(show(d->readings), QStringList{"a=1"});
    }

    void talkingDeviceKeepsTheReadGoing()
    {
        // A line every second: the read runs as long as the device talks,
        // then ends 1.5 s after its last line.
        Pieces pieces;
        for (int i = 1; i <= 4; ++i)
            pieces << state("{\"id\":\"sensor/n\",\"state\":" + QByteArray::number(i) + "}");
        FixtureReply r = stream(pieces, 1000);
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto d = device();
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        // The fixture's timers for the pieces may fire up to 5 % early.
        QVERIFY2(ms >= 3800 + 1450 && ms < 4000 + 2500, qPrintable(QString::number(ms)));
        QCOMPARE(show(d->readings), QStringList{"n=4"});
        QVERIFY(d->online);
    }

    void failedRefreshKeepsTheReadings_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        FixtureReply notFound = FixtureReply::json("{}", 404);
        QTest::newRow("404") << notFound;
        FixtureReply dropped;
        dropped.drop = true;
        QTest::newRow("dropped") << dropped;
    }
    void failedRefreshKeepsTheReadings()
    {
        QFETCH(FixtureReply, answer);
        server.on("GET", "/events", stream({"event: ping\ndata: {\"title\":\"Node\"}\n" + state("{\"id\":\"sensor/a\",\"state\":1}")}));
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(d->online);
        server.on("GET", "/events", answer);
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(!d->online);
        QCOMPARE(show(d->states), QStringList{"a=1"});
        QCOMPARE(show(d->readings), QStringList{"a=1"});
        QCOMPARE(d->title, QStringLiteral("Node"));
    }

    void brokenConnectionMidStream()
    {
        // Chunked, as a device's web server sends it, so that a connection
        // lost in the middle of the answer can be told from its end.
        const QByteArray line = state("{\"id\":\"sensor/a\",\"state\":1}");
        FixtureReply r = stream({QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n"}, 0);
        r.header("Transfer-Encoding", "chunked");
        r.keepOpen = true;
        server.on("GET", "/events", r);
        QTimer::singleShot(300, &server, [this] { server.closeAll(); });
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(show(d->readings), QStringList{"a=1"});
        QVERIFY(!d->online);
    }

    void headersLateFailsAtTheWait()
    {
        FixtureReply r = stream({state("{\"id\":\"sensor/a\",\"state\":1}")});
        r.delayMs = 5000;
        server.on("GET", "/events", r);
        auto d = device();
        d->online = true;
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 3900 && ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY(!d->online);
        QVERIFY(d->states.isEmpty());
    }

    void unreachableDevice()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        auto d = std::make_shared<EspHomeDevice>(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("svc"));
        d->online = true;
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(!d->online);
    }
};

QTEST_GUILESS_MAIN(TestEspHome)
#include "tst_api_esphome.moc"
