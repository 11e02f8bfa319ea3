/*
 * Feeds an ESPHome node's event stream to the reader from a local HTTP fixture server and checks
 * what a refresh leaves in the device: states, readings, title and the online flag. A test
 * registers a reply for GET /events, makes a device that points at the server, runs the refresh
 * coroutine to its end and then compares the device's fields, since a failed read shows up there
 * and not as an exception. One server lives for the whole run, and the reader's time bounds are
 * static, so routes, log and bounds are set before each test and put back after it.
 */
#include "app/core/api_esphome.h"
#include "app/shared/http.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;

// Lets a FixtureReply be a column of a test table, whose cells are stored by meta-type. The macro
// specialises a Qt template, so it stands outside the namespaces, with the full type name.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

namespace {

using Pieces = QList<QByteArray>;

// JSON written with single quotes, which read better in a table.
QByteArray q(QByteArray text)
{
    // Replaces every single quote, so a fixture text cannot hold an apostrophe. The parameter is a
    // copy; the caller's array stays as it was.
    return text.replace('\'', '"');
}

// One whole event with its blank line, ready to be joined to others. The data may be
// single-quoted; raw bytes such as \xff pass through unchanged, which the malformed UTF-8 row
// needs.
QByteArray state(const QByteArray& data)
{
    return "event: state\ndata: " + q(data) + "\n\n";
}

// Keeps the order of the entries, so a comparison checks order as well as content. An empty value
// shows as "t=".
QStringList show(const TextMap& map)
{
    QStringList out;
    for (const auto& e : map.entries())
        out << e.first + '=' + e.second;
    return out;
}

// The gap is stored with each piece, to spread the pieces in time so that they can reach the
// reader as separate chunks. Tests that measure time or send much pass 0.
FixtureReply stream(const Pieces& pieces, int gapMs = 20)
{
    FixtureReply r;
    r.header("Content-Type", "text/event-stream");
    for (const QByteArray& p : pieces)
        r.pieces.append(qMakePair(gapMs, p));
    return r;
}

} // namespace

// Qt Test runs the private slots in order, and a slot whose name ends in _data fills the table for
// its namesake. init() and cleanup() run around every row, not just around every function.
class TestEspHome : public QObject {
    Q_OBJECT
    FixtureServer server;

    // The title starts as "svc", so a row that expects "svc" expects that no ping renamed the
    // device. The test's own pointer keeps the device for the checks after the refresh.
    EspHomeDevicePtr device() const { return std::make_shared<EspHomeDevice>(server.host(), QStringLiteral("svc")); }

    // The read's bounds, shortened so that no test waits for seconds.
    static constexpr std::chrono::milliseconds kIdle{400};
    // Must stay well above kIdle: the tests tell an end by quiet from an end at the bound by the
    // time taken, under 1200 ms or about 1200 ms.
    static constexpr std::chrono::milliseconds kReadFor{1200};

private slots:
    // A failure here makes Qt Test leave out the other tests, which would have no server to read
    // from.
    void initTestCase() { QVERIFY(server.listen()); }
    void init()
    {
        // Request counts are compared exactly, so requests of an earlier row must not remain in
        // the log.
        server.clearRoutes();
        server.clearLog();
        EspHomeDevice::idleEnd = kIdle;
        EspHomeDevice::readFor = kReadFor;
    }
    void cleanup()
    {
        // Some replies hold their connection open, and a test that failed halfway may leave one
        // behind; the next test counts open connections from zero.
        server.closeAll();
        EspHomeDevice::idleEnd = EspHomeDevice::kIdleEnd;
        EspHomeDevice::readFor = EspHomeDevice::kReadFor;
        // Changed by one test alone, headersLateFailsAtTheWait(), and put back here because
        // cleanup() also runs after a failed check.
        EspHomeDevice::headerWait = EspHomeDevice::kHeaderWait;
    }

    void eventStream_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("online");
        // Most rows: the device keeps its name and stays online.
        const auto row = [](const char* name, const Pieces& pieces, const QStringList& states,
                            const QStringList& readings, const QString& title = "svc", bool online = true) {
            // Values go in by position, in the order of the addColumn() calls above; a wrong order
            // or type shows at run time, not when compiling.
            QTest::newRow(name) << pieces << states << readings << title << online;
        };

        const QByteArray ping = "event: ping\ndata: " + q("{'title':'Porch node'}") + "\n\n";
        // The literal is broken before the C because a hex escape takes every hex digit that
        // follows: "\xb0C" would be read as one number too large for a byte.
        const QByteArray temp = state("{'id':'sensor/Temp','name':'Temp','state':'21.5 \xc2\xb0"
                                      "C'}");
        const QString tempValue = QString::fromUtf8("Temp=21.5 \xc2\xb0"
                                                    "C");
        // A JSON boolean, stored as the text "true". A switch belongs to the states but not to the
        // readings.
        const QByteArray relay = state("{'id':'switch/relay','state':true}");
        const QStringList both = {tempValue, "relay=true"};
        // Made from the same bytes as the LF row, so the three rows differ in their line endings
        // and in nothing else.
        QByteArray crlf = ping + temp + relay;
        crlf.replace("\n", "\r\n");
        QByteArray cr = ping + temp + relay;
        // Without any LF in the stream, a reader that waited for one would find no line end at
        // all.
        cr.replace("\n", "\r");

        // Line endings and chunks.
        row("LF", {ping + temp + relay}, both, {tempValue}, "Porch node");
        row("CRLF", {crlf}, both, {tempValue}, "Porch node");
        row("CR", {cr}, both, {tempValue}, "Porch node");
        // The cuts fall inside the event name and inside a JSON key, so treating a chunk as whole
        // lines would lose the event. No blank line follows the data, yet the state counts.
        row("line split across chunks",
            {"event: sta", "te\ndata: " + q("{'id':'sensor/Temp','na"),
             q("me':'Temp','state':'21.5 \xc2\xb0"
               "C'}\n")},
            {tempValue}, {tempValue});
        // The degree sign is the two bytes C2 B0, and the chunk ends between them. Decoding each
        // chunk by itself would find malformed text and end the read offline.
        row("UTF-8 character split across chunks",
            {"event: state\ndata: " + q("{'id':'sensor/Temp','name':'Temp','state':'21.5 \xc2"),
             q("\xb0"
               "C'}\n")},
            {tempValue}, {tempValue});
        // CR and LF are one line ending even when they arrive apart; the second chunk's LF must
        // not become part of the "data" field name.
        row("CRLF split across chunks", {"event: state\r", "\ndata: " + q("{'id':'sensor/a','state':1}\r\n")}, {"a=1"},
            {"a=1"});

        // Which lines count.
        row("data before any event line", {"data: " + q("{'id':'sensor/a','state':1,'title':'x'}\n")}, {}, {});
        // Data has a meaning only under an event name the reader knows. Under another name, or
        // under none, it is skipped and the device still ends online.
        row("unknown event", {"event: log\ndata: " + q("{'id':'sensor/a','state':1}\n")}, {}, {});
        // Blanks and tabs around the name are dropped, and the data line needs no space after its
        // colon.
        row("event name trimmed", {"event:   state \t\ndata:" + q("{'id':'sensor/a','state':1}\n")}, {"a=1"}, {"a=1"});
        // The current event name lasts until the next event line.
        row("two data lines of one event",
            {"event: state\ndata: " + q("{'id':'sensor/a','state':1}\n\ndata: {'id':'sensor/b','state':2}\n")},
            {"a=1", "b=2"}, {"a=1", "b=2"});
        // Field names are case-sensitive: "DATA" is as unknown as "id" or "retry". None of these
        // lines disturbs the current event name.
        row("other lines ignored",
            {": hello\nid: 4\nretry: 1000\nevent: state\n"
             + q("DATA: {'id':'sensor/x','state':1}\ndata: {'id':'sensor/a','state':1}\n")},
            {"a=1"}, {"a=1"});

        // Keys and domains, in both id forms.
        row("id only, current form", {state("{'id':'sensor/outdoor_temp','state':'4'}")}, {"outdoor_temp=4"},
            {"outdoor_temp=4"});
        // The domain ends at a slash in the current form and at a hyphen in the older one; both
        // ids give the key "outdoor_temp" and the domain "sensor".
        row("id only, older form", {state("{'id':'sensor-outdoor_temp','state':'4'}")}, {"outdoor_temp=4"},
            {"outdoor_temp=4"});
        // Of several segments the first is the domain and the last the key, so "Porch" appears in
        // neither.
        row("id of a sub-device", {state("{'id':'sensor/Porch/Temp','state':'4'}")}, {"Temp=4"}, {"Temp=4"});
        // The name replaces only the key. The domain still comes from the id, which is why the
        // value is a reading too.
        row("name wins over id", {state("{'id':'sensor/t','name':'Outdoor','state':'4'}")}, {"Outdoor=4"},
            {"Outdoor=4"});
        row("empty name falls back to id", {state("{'id':'sensor/t','name':'','state':'4'}")}, {"t=4"}, {"t=4"});
        row("switch, current form", {state("{'id':'switch/relay','state':'ON'}")}, {"relay=ON"}, {});
        row("switch, older form", {state("{'id':'switch-relay','state':'ON'}")}, {"relay=ON"}, {});
        // The whole domain has to be "sensor". A search for "sensor/" or "sensor-" inside the id
        // would wrongly find these two.
        row("binary sensor is no reading",
            {state("{'id':'binary_sensor/door','state':'OFF'}") + state("{'id':'binary_sensor-window','state':'OFF'}")},
            {"door=OFF", "window=OFF"}, {});
        row("text sensor is no reading", {state("{'id':'text_sensor/ip','state':'10.0.0.9'}")}, {"ip=10.0.0.9"}, {});
        // Without an id there is no domain, so the value is kept as a state but not taken for a
        // reading.
        row("name without id", {state("{'name':'Lamp','state':'ON'}")}, {"Lamp=ON"}, {});

        // Lines that change nothing; the stream goes on after them.
        const QByteArray after = state("{'id':'sensor/a','state':1}");
        row("neither id nor name", {state("{'state':'1'}") + after}, {"a=1"}, {"a=1"});
        // A wrong type rejects the entity even where the other field could serve: the name "x" is
        // not used here, nor the id in the next row. Only an empty name falls back.
        row("id not text", {state("{'id':5,'name':'x','state':'1'}") + after}, {"a=1"}, {"a=1"});
        row("name not text", {state("{'id':'sensor/x','name':[],'state':'1'}") + after}, {"a=1"}, {"a=1"});
        // A missing state and a null one are treated alike; null does not become the text "null".
        row("no state", {state("{'id':'sensor/x'}") + state("{'id':'sensor/y','state':null}") + after}, {"a=1"},
            {"a=1"});
        row("data not JSON", {state("{'id':") + after}, {"a=1"}, {"a=1"});
        row("data not an object", {state("['sensor/x']") + after}, {"a=1"}, {"a=1"});
        // Once overflowed the stack when the state was written as text.
        row("state nested 30000 deep",
            {state("{'id':'sensor/x','state':" + QByteArray(30000, '[') + QByteArray(30000, ']') + "}") + after},
            {"a=1"}, {"a=1"});
        // Nothing follows the slash and there is no name to use instead, so there is no key to
        // store the value under.
        row("empty key", {state("{'id':'sensor/','state':'1'}") + after}, {"a=1"}, {"a=1"});
        row("ping title not text", {"event: ping\ndata: " + q("{'title':3}\n")}, {}, {});

        // State text forms; a later value wins and keeps the key's place.
        const QStringList kinds = {"i=21", "r=21.5", "b=false", "t=", "o={\"v\":1}"};
        // Numbers, booleans and objects keep their JSON text, while text loses its quotes. "t="
        // shows that empty text is a value and is stored, unlike null.
        row("state kinds",
            {state("{'id':'sensor/i','state':21}") + state("{'id':'sensor/r','state':21.5}")
             + state("{'id':'sensor/b','state':false}") + state("{'id':'sensor/t','state':''}")
             + state("{'id':'sensor/o','state':{'v':1}}")},
            kinds, kinds);
        // The key "a" arrives first as 1 and last as 3. It is overwritten where it stands, so the
        // order is a, b and not b, a.
        row("later value wins, first place kept",
            {after + state("{'id':'sensor/b','state':2}") + state("{'id':'sensor/a','state':3}")}, {"a=3", "b=2"},
            {"a=3", "b=2"});

        // How the stream ends.
        row("last line without ending, then a clean end", {"event: state\ndata: " + q("{'id':'sensor/a','state':1}")},
            {"a=1"}, {"a=1"});
        // An answer without a single event is still a good read: online, with empty maps.
        row("no events, then a clean end", {": nothing to tell\n"}, {}, {});
        // The byte FF cannot occur in UTF-8. Unlike bad JSON, which costs one line, it ends the
        // read: "a" is kept, and the valid "c" behind it is not taken.
        row("malformed UTF-8 ends the read offline",
            {after + state("{'id':'sensor/b','state':'\xff'}") + state("{'id':'sensor/c','state':1}")}, {"a=1"},
            {"a=1"}, "svc", false);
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
        // Drives the event loop until the coroutine has finished, so the fields below are final.
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(show(d->states), states);
        QCOMPARE(show(d->readings), readings);
        QCOMPARE(d->title, title);
        QCOMPARE(d->online, online);

        // Holds for the offline row too: a failed read is not tried again within the same refresh.
        QCOMPARE(server.requests().size(), 1);
        const auto& r = server.requests().first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.target(), QByteArray("/events"));
        QVERIFY(r.body.isEmpty());
    }

    void listedReadings()
    {
        EspHomeDevice d(QStringLiteral("10.0.0.9"), QStringLiteral("svc"));
        // "Blank" gets an empty value, the others "v". Keys are matched exactly: "Uptime" is left
        // out of the list while "uptime" stays in it.
        for (const char* key : {"Temp", "Wi-Fi Signal", "Uptime", "Blank", "WiFi Signal", "Humidity", "uptime"})
            d.readings.insert(key, QString::fromUtf8(key) == "Blank" ? QString() : QStringLiteral("v"));
        const QList<TextMap::Entry> expected = {qMakePair(QStringLiteral("Temp"), QStringLiteral("v")),
                                                qMakePair(QStringLiteral("Humidity"), QStringLiteral("v")),
                                                qMakePair(QStringLiteral("uptime"), QStringLiteral("v"))};
        QCOMPARE(d.listedReadings(), expected);
        QCOMPARE(d.readings.size(), 7); // stored all the same
    }

    // However the read ends, the device sees its stream closed.
    void quietDeviceEndsTheRead()
    {
        FixtureReply r = stream({state("{'id':'sensor/a','state':1}")}, 0);
        // With the server holding the connection, only the reader can end the stream.
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto d = device();
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        // From 350 to 1199 ms: the 50 ms allow for coarse timers, and the upper limit shows that
        // the quiet time ended the read, not the bound.
        QVERIFY2(ms >= kIdle.count() - 50 && ms < kReadFor.count(), qPrintable(QString::number(ms)));
        QVERIFY(d->online);
        QCOMPARE(show(d->readings), QStringList{"a=1"});
        // The server learns of the close through the event loop, hence a check that waits.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // A node that publishes a reading more often than the quiet time (a
    // power meter) ends its read at the bound, online with what it read, and
    // its stream is closed: it sends nothing more into it.
    void talkingDeviceEndsAtTheBound()
    {
        FixtureReply r = stream(
            {"event: ping\ndata: " + q("{'title':'Meter'}\n\n"), state("{'id':'switch/relay','state':'ON'}")}, 0);
        // Below the 400 ms of quiet, so the stream never counts as quiet; about eight repeats fit
        // into the 1200 ms.
        r.repeatEveryMs = 150;
        r.repeat = [](int n) {
            return state("{'id':'sensor/power','name':'Power','state':" + QByteArray::number(n) + "}");
        };
        server.on("GET", "/events", r);
        auto d = device();
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        // From 1150 to 1999 ms; the wide upper margin is for slow machines.
        QVERIFY2(ms >= kReadFor.count() - 50 && ms < kReadFor.count() + 800, qPrintable(QString::number(ms)));
        QVERIFY(d->online);
        QCOMPARE(d->title, QStringLiteral("Meter"));
        // How many repeats arrive depends on timing, so the key is checked and not its value.
        QVERIFY(d->readings.contains(QStringLiteral("Power")));
        QCOMPARE(d->states.value(QStringLiteral("relay")), QStringLiteral("ON"));
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // A refresh that finds a read under way waits for it: one stream per
    // node, and both refreshes end with what that read brought.
    void overlappingRefreshesShareOneStream()
    {
        FixtureReply r = stream({state("{'id':'sensor/a','state':1}")}, 0);
        // Keeps the stream talking until the bound, which leaves time for the second refresh to
        // start during the read.
        r.repeatEveryMs = 100;
        r.repeat = [](int n) { return state("{'id':'sensor/n','state':" + QByteArray::number(n) + "}"); };
        server.on("GET", "/events", r);
        auto d = device();
        int mostOpen = 0;
        QTimer watch;
        // Samples every 20 ms while the test waits in the event loop; a second stream beside the
        // first would raise the maximum to 2.
        connect(&watch, &QTimer::timeout, this, [&] { mostOpen = std::max(mostOpen, server.openConnections()); });
        watch.start(20);
        bool firstDone = false;
        // Device and flag are parameters because a coroutine's frame holds its parameters, whereas
        // captures would die with this temporary lambda. The task starts at once, without being
        // awaited.
        auto first = [](EspHomeDevicePtr d, bool& done) -> QCoro::Task<> {
            co_await EspHomeDevice::refresh(d);
            done = true;
        }(d, firstDone);
        // The second refresh must not start before the first one's request is out.
        QTRY_COMPARE(server.requestsTo("/events").size(), 1);
        QTest::qWait(200);
        test::run(EspHomeDevice::refresh(d));
        // The second refresh returned only after the first had finished and set its flag.
        QVERIFY(firstDone);
        QCOMPARE(server.requestsTo("/events").size(), 1);
        QCOMPARE(mostOpen, 1);
        QVERIFY(d->online);
        QCOMPARE(d->states.value(QStringLiteral("a")), QStringLiteral("1"));
        QTRY_COMPARE(server.openConnections(), 0);
        // The next refresh reads afresh.
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(server.requestsTo("/events").size(), 2);
    }

    // The line reader holds one line of up to 64 KiB, however it arrives; a
    // longer line, or a stream past its cap, fails the read and keeps the
    // states read before it.
    void boundedLines_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("online");
        const QByteArray first = state("{'id':'sensor/a','state':1}");
        // Makes a data line of exactly the given length, line ending not counted. Head and tail
        // take 32 and 2 bytes, so 70 KiB, 71680 bytes, needs 71646 times "x".
        const auto longState = [](qsizetype bytes) {
            const QByteArray head = "data: {\"id\":\"sensor/b\",\"state\":\"";
            const QByteArray tail = "\"}";
            return head + QByteArray(bytes - head.size() - tail.size(), 'x') + tail;
        };
        const qsizetype cap = http::Stream::kMaxLineBytes;
        // Two limits meet here: the line is read whole, but the stored text is cut to kMaxText
        // characters.
        const QString kept = QStringLiteral("b=") + QString(EspHomeDevice::kMaxText, 'x');
        // The cap is inclusive: a line of exactly kMaxLineBytes is still read.
        QTest::newRow("a line of the cap, at once")
            << Pieces{first + "event: state\n" + longState(cap) + "\n\n"} << QStringList{"a=1", kept} << true;
        Pieces inPieces{first + "event: state\n"};
        const QByteArray line = longState(cap) + "\n\n";
        // mid() stops at the end of the array, so the last piece may be shorter than 1024 bytes.
        for (qsizetype at = 0; at < line.size(); at += 1024)
            inPieces << line.mid(at, 1024);
        QTest::newRow("a line of the cap, in 1 KiB pieces") << inPieces << QStringList{"a=1", kept} << true;
        QTest::newRow("a line of 70 KiB")
            << Pieces{first + "event: state\n" + longState(70 * 1024) + "\n\n"} << QStringList{"a=1"} << false;
        // The limit has to work on an unfinished line as well, or the buffer would grow for as
        // long as no ending came.
        QTest::newRow("70 KiB without a line ending")
            << Pieces{first, QByteArray(70 * 1024, 'y')} << QStringList{"a=1"} << false;
        Pieces tooMuch{first};
        const QByteArray comment = ": " + QByteArray(1000, 'c') + "\n";
        // Each line has 1003 bytes, 1,103,300 in all against 1,048,576 for 1 MiB. The lines are
        // short, so only the cap on the whole stream can fail this read.
        for (int i = 0; i < 1100; ++i)
            tooMuch << comment;
        QTest::newRow("more than 1 MiB in all") << tooMuch << QStringList{"a=1"} << false;
    }
    void boundedLines()
    {
        QFETCH(Pieces, pieces);
        QFETCH(QStringList, states);
        QFETCH(bool, online);
        FixtureReply r = stream(pieces, 0);
        // The server does not end the stream, so a good row ends by quiet and a failing one by its
        // limit, and in both the reader has to close.
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(show(d->states), states);
        QCOMPARE(d->online, online);
        QTRY_COMPARE(server.openConnections(), 0);
    }

    // A node keeps at most so many entities, later values of those it keeps
    // still count, and names and texts are cut.
    void boundedEntities()
    {
        QByteArray events = "event: ping\ndata: " + q("{'title':'" + QByteArray(300, 'T') + "'}\n\n");
        // Forty more than fit: the keys from e0 up to the maximum less one are kept, later ones
        // are refused.
        for (int i = 0; i < EspHomeDevice::kMaxEntities + 40; ++i)
            events += state("{'id':'sensor/e" + QByteArray::number(i) + "','state':" + QByteArray::number(i) + "}");
        // Comes when the map is full but names a known key, so it replaces the value. The entity
        // after it is new and is dropped.
        events += state("{'id':'sensor/e0','state':'again'}");
        events += state("{'id':'sensor/x','name':'" + QByteArray(300, 'n') + "','state':1}");
        server.on("GET", "/events", stream({events}));
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(d->states.size(), EspHomeDevice::kMaxEntities);
        QCOMPARE(d->readings.size(), EspHomeDevice::kMaxEntities);
        // A full map refuses the newcomer; it does not push out the oldest entry.
        QCOMPARE(d->states.entries().last().first, QStringLiteral("e%1").arg(EspHomeDevice::kMaxEntities - 1));
        QCOMPARE(d->states.value(QStringLiteral("e0")), QStringLiteral("again"));
        QVERIFY(!d->states.contains(QStringLiteral("e%1").arg(EspHomeDevice::kMaxEntities)));
        QCOMPARE(d->title, QString(EspHomeDevice::kMaxText, 'T'));
        // Too many entities are no failure of the read.
        QVERIFY(d->online);
    }

    void textMapKeepsOrderAndFindsByKey()
    {
        TextMap m;
        for (int i = 0; i < 1000; ++i)
            m.insert(QString::number(i), QString::number(i));
        // Replaces the value in place: the size stays 1000 and the entry keeps index 500.
        m.insert(QStringLiteral("500"), QStringLiteral("new"));
        QCOMPARE(m.size(), 1000);
        QCOMPARE(m.entries().at(500), qMakePair(QStringLiteral("500"), QStringLiteral("new")));
        QCOMPARE(m.value(QStringLiteral("999")), std::optional<QString>(QStringLiteral("999")));
        // A missing key gives an empty optional, which differs from a stored empty text.
        QVERIFY(!m.value(QStringLiteral("1000")));
        QVERIFY(m.contains(QStringLiteral("0")) && !m.contains(QStringLiteral("x")));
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
        const QByteArray events =
            "event: ping\ndata: " + q("{'title':'Node'}\n") + state("{'id':'sensor/a','state':1}");
        server.on("GET", "/events", stream({events}));
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(d->online);
        // Takes the place of the good reply for the same method and path, so the second refresh of
        // the same device fails.
        server.on("GET", "/events", answer);
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(!d->online);
        // Only the online flag changes; the last good states, readings and title remain to be
        // shown.
        QCOMPARE(show(d->states), QStringList{"a=1"});
        QCOMPARE(show(d->readings), QStringList{"a=1"});
        QCOMPARE(d->title, QStringLiteral("Node"));
    }

    void brokenConnectionMidStream()
    {
        // Chunked, as a device's web server sends it, so that a connection
        // lost in the middle of the answer can be told from its end.
        const QByteArray line = state("{'id':'sensor/a','state':1}");
        // One chunk written by hand: its size in hex, here "30" for 48 bytes, then the data. The
        // closing chunk of size zero is not sent, so the later close is a break and not an end.
        FixtureReply r = stream({QByteArray::number(line.size(), 16) + "\r\n" + line + "\r\n"}, 0);
        r.header("Transfer-Encoding", "chunked");
        r.keepOpen = true;
        server.on("GET", "/events", r);
        // Late enough for the event to arrive, and before the 400 ms of quiet that would end the
        // read online.
        QTimer::singleShot(200, &server, [this] { server.closeAll(); });
        auto d = device();
        test::run(EspHomeDevice::refresh(d));
        QCOMPARE(show(d->readings), QStringList{"a=1"});
        QVERIFY(!d->online);
    }

    void headersLateFailsAtTheWait()
    {
        EspHomeDevice::headerWait = std::chrono::milliseconds(500);
        FixtureReply r = stream({state("{'id':'sensor/a','state':1}")});
        // Three times the wait set above, so the refresh has to give up before the answer begins.
        r.delayMs = 1500;
        server.on("GET", "/events", r);
        auto d = device();
        // Set by hand, so that false afterwards proves the refresh changed it.
        d->online = true;
        QElapsedTimer t;
        t.start();
        test::run(EspHomeDevice::refresh(d));
        const qint64 ms = t.elapsed();
        // Ends near 500 ms, and in any case before the answer due at 1500 ms.
        QVERIFY2(ms >= 450 && ms < 1400, qPrintable(QString::number(ms)));
        QVERIFY(!d->online);
        QVERIFY(d->states.isEmpty());
    }

    void unreachableDevice()
    {
        // Listening briefly gets a port number from the system; once it is closed nobody answers
        // there and the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        // The device's host may carry a port, which this address relies on.
        auto d = std::make_shared<EspHomeDevice>(QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("svc"));
        d->online = true;
        test::run(EspHomeDevice::refresh(d));
        QVERIFY(!d->online);
    }
};

// Sockets and timers need an event loop but no display. The .moc include below is there because a
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestEspHome)
#include "tst_api_esphome.moc"
