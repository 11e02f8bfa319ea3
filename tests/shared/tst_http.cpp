/*
 * Drives the http client against a FixtureServer over real local connections and checks what comes
 * back: a Response, a Stream or the kind of an http::Error. One server lives as long as the test
 * object: initTestCase() starts it, and init() clears its routes and log before each test and data
 * row, so request counts start from zero. A test registers a reply, builds a request and blocks in
 * test::run() until the coroutine ends. http::send() covers a whole exchange, while http::open()
 * ends with the headers and leaves the body to readAll() or nextLine().
 */
#include "app/shared/http.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// The path may carry a query, since QUrl parses the finished text. Both parts go into one arg()
// call, which fills the markers in a single pass, so a percent sequence in the path is not taken
// for a marker.
http::Request request(const FixtureServer& server, const QByteArray& method, const QByteArray& path)
{
    http::Request r;
    r.method = method;
    r.url = QUrl(QStringLiteral("http://%1%2").arg(server.host(), QString::fromUtf8(path)));
    return r;
}

// The kind of http::Error a task ended with, or nothing.
template<typename T>
std::optional<http::Error::Kind> errorKind(QCoro::Task<T>&& task)
{
    // The task's value is thrown away, so nothing returned means it succeeded, which compares
    // unequal to whatever kind a test expects. Other exception types are not caught here and go on
    // to the caller.
    try {
        test::run(std::move(task));
    } catch (const http::Error& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Takes the stream by value, so the coroutine owns it and keeps it alive across each wait. The
// idle limit is passed anew to every nextLine() call and so bounds one line, not the whole read.
QCoro::Task<QStringList> readLines(std::unique_ptr<http::Stream> stream, std::chrono::milliseconds idle)
{
    QStringList out;
    for (;;) {
        http::Line line = co_await stream->nextLine(idle);
        if (line.kind == http::Line::Kind::Text)
            out << line.text;
        else if (line.kind == http::Line::Kind::End)
            out << QStringLiteral("<end>");
        else
            out << QStringLiteral("<idle>");
        // Both other kinds end the loop after adding their marker, so a returned list has exactly
        // one marker, in last place.
        if (line.kind != http::Line::Kind::Text)
            break;
    }
    co_return out;
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT
    FixtureServer server;

private slots:
    // When this check fails, QtTest runs none of the test functions, so they may rely on a
    // listening server.
    void initTestCase() { QVERIFY(server.listen()); }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
    }

    void getAnswersStatusHeadersAndBody()
    {
        FixtureReply r = FixtureReply::json(R"({"on":true})");
        r.header("X-Thing", "yes");
        server.on("GET", "/api/state", r);
        http::Response resp = test::run(http::send(request(server, "GET", "/api/state"), 4s));
        QCOMPARE(resp.status, 200);
        QCOMPARE(resp.body, QByteArray(R"({"on":true})"));
        // The reply was given "X-Thing" and the lookup asks for "x-thing": the case of a header
        // name must not matter.
        QCOMPARE(resp.header("x-thing"), QByteArray("yes"));
    }

    void errorStatusIsAnAnswer_data()
    {
        // Qt gives some of these error codes of its connection ranges.
        QTest::addColumn<int>("status");
        for (int status : {400, 401, 404, 407, 409, 418, 500, 503})
            QTest::addRow("%d", status) << status;
    }
    void errorStatusIsAnAnswer()
    {
        QFETCH(int, status);
        server.on("GET", "/missing", FixtureReply::json(R"({"error":"x"})", status));
        // Nothing here catches http::Error, so a client that threw for a 404 would fail the row.
        // The body has to survive as well, since callers read the reason from it.
        http::Response resp = test::run(http::send(request(server, "GET", "/missing"), 4s));
        QCOMPARE(resp.status, status);
        QCOMPARE(resp.body, QByteArray(R"({"error":"x"})"));
    }

    void stallAfterHeadersFailsAtTheDeadline()
    {
        // Headers come at once, then nothing: an inactivity timer would keep
        // waiting; the whole-exchange deadline must end it at about 4 s.
        FixtureReply r = FixtureReply::json(R"({"a":1})");
        r.stallAfterHeaders = true;
        server.on("GET", "/stall", r);
        QElapsedTimer t;
        t.start();
        auto kind = errorKind(http::send(request(server, "GET", "/stall"), 4s));
        const qint64 ms = t.elapsed();
        QCOMPARE(kind, std::optional(http::Error::Kind::Timeout));
        // The window allows 100 ms early and 1.5 s late around the 4 s deadline. The lower bound
        // catches a failure that has some other, quicker cause.
        QVERIFY2(ms >= 3900 && ms < 5500, qPrintable(QString::number(ms)));
    }

    void bodylessPostCarriesNoContentType()
    {
        server.on("POST", "/api/unlock", FixtureReply::json("{}"));
        test::run(http::send(request(server, "POST", "/api/unlock"), 4s));
        QCOMPARE(server.requests().size(), 1);
        const auto& logged = server.requests().first();
        QCOMPARE(logged.method, QByteArray("POST"));
        // The request sets neither a header nor a body, so a content type in the log would have
        // been added on the way.
        QVERIFY(!logged.hasHeader("Content-Type"));
        QVERIFY(logged.body.isEmpty());
    }

    void bodiesAndHeadersGoOut_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("POST") << QByteArray("POST");
        // DELETE carries a body here just like the other methods, and it must reach the server
        // whole.
        QTest::newRow("DELETE") << QByteArray("DELETE");
        QTest::newRow("PUT") << QByteArray("PUT");
        QTest::newRow("PATCH") << QByteArray("PATCH");
    }
    void bodiesAndHeadersGoOut()
    {
        QFETCH(QByteArray, method);
        server.on(method, "/v1/thing", FixtureReply::json("{}"));
        // The route above is registered without the query, so the server has to match on the path
        // alone; the query is checked separately in the log.
        http::Request r = request(server, method, "/v1/thing?x=1");
        r.header("Content-Type", "application/json");
        r.header("Authorization", "Bearer t");
        r.body = QByteArray(R"({"code":"abc"})");
        test::run(http::send(r, 4s));
        QCOMPARE(server.requests().size(), 1);
        const auto& logged = server.requests().first();
        QCOMPARE(logged.method, method);
        QCOMPARE(logged.query, QByteArray("x=1"));
        QCOMPARE(logged.body, QByteArray(R"({"code":"abc"})"));
        QCOMPARE(logged.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(logged.header("Authorization"), QByteArray("Bearer t"));
    }

    void redirectIsNotFollowed()
    {
        FixtureReply r;
        r.status = 302;
        r.header("Location", QStringLiteral("http://%1/elsewhere").arg(server.host()).toUtf8());
        server.on("GET", "/moved", r);
        // The target has a working route on purpose: a client that followed the redirect would
        // come back with 200 and leave a second request in the log, and both checks below would
        // notice.
        server.on("GET", "/elsewhere", FixtureReply::json("{}"));
        http::Response resp = test::run(http::send(request(server, "GET", "/moved"), 4s));
        QCOMPARE(resp.status, 302);
        QCOMPARE(server.requests().size(), 1);
    }

    void connectionFailures()
    {
        FixtureReply r;
        r.drop = true;
        server.on("GET", "/drop", r);
        QCOMPARE(errorKind(http::send(request(server, "GET", "/drop"), 4s)),
                 std::optional(http::Error::Kind::Connection));

        // A port that nothing listens on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The port has to be read before close(), because a server that is not listening reports
        // port 0. The system chose it as a free one, so connecting after the close is refused.
        const quint16 closedPort = probe.serverPort();
        probe.close();
        http::Request refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        QCOMPARE(errorKind(http::send(refused, 4s)), std::optional(http::Error::Kind::Connection));
    }

    void lateAnswerAfterTimeoutIsDropped()
    {
        FixtureReply r = FixtureReply::json("{}");
        // The deadline of 150 ms passes about 250 ms before this reply is due. The 600 ms wait
        // further down keeps the event loop running past that moment, so a late answer would
        // really be handled.
        r.delayMs = 400;
        server.on("GET", "/slow", r);
        QCOMPARE(errorKind(http::send(request(server, "GET", "/slow"), 150ms)),
                 std::optional(http::Error::Kind::Timeout));
        // The answer arrives after the caller gave up; nothing may reach it.
        QTest::qWait(600);
        // And the client still works afterwards.
        server.on("GET", "/fast", FixtureReply::json("{}"));
        QCOMPARE(test::run(http::send(request(server, "GET", "/fast"), 4s)).status, 200);
    }

    void tooLargeAnswerIsRefused()
    {
        server.on("GET", "/big", FixtureReply::json(QByteArray(5000, 'x')));
        http::Request r = request(server, "GET", "/big");
        // The cap belongs to the single request: 5000 bytes against 1000 must end in an error, not
        // in a body cut short.
        r.maxBodyBytes = 1000;
        QCOMPARE(errorKind(http::send(r, 4s)), std::optional(http::Error::Kind::TooLarge));
    }

    void twoPhaseReadsHeadersThenBody()
    {
        FixtureReply r;
        r.status = 201;
        r.header("Content-Type", "application/json");
        // The JSON text is split in the middle, so readAll() must join the pieces and wait for the
        // end of the body.
        r.pieces = {{0, "{\"a\":"}, {200, "1}"}};
        server.on("POST", "/v1/auth", r);
        auto stream = test::run(http::open(request(server, "POST", "/v1/auth"), 4s));
        QCOMPARE(stream->status(), 201);
        QCOMPARE(stream->header("content-type"), QByteArray("application/json"));
        QCOMPARE(test::run(stream->readAll(4s)), QByteArray("{\"a\":1}"));
    }

    // Opening, reading whole and sending count as under way until they end;
    // a stream read line by line does not (the test fixtures wait for
    // what is counted).
    void requestsUnderWayCount()
    {
        FixtureReply r;
        r.pieces = {{100, "{\"a\":"}, {100, "1}"}};
        server.on("GET", "/slow", r);
        QCOMPARE(http::requestsUnderWay(), 0);
        // The coroutine starts when send() is called, not when it is run. No event loop turns
        // between this call and the next check, so the exchange cannot finish before it is
        // counted.
        auto sending = http::send(request(server, "GET", "/slow"), 4s);
        QCOMPARE(http::requestsUnderWay(), 2); // the exchange and its opening
        QCOMPARE(test::run(std::move(sending)).body, QByteArray("{\"a\":1}"));
        QCOMPARE(http::requestsUnderWay(), 0);

        auto stream = test::run(http::open(request(server, "GET", "/slow"), 4s));
        // A stream that is open but not being read counts as nothing; only the readAll() below
        // raises the figure to 1.
        QCOMPARE(http::requestsUnderWay(), 0);
        auto reading = stream->readAll(4s);
        QCOMPARE(http::requestsUnderWay(), 1);
        test::run(std::move(reading));
        QCOMPARE(http::requestsUnderWay(), 0);

        FixtureReply events;
        events.pieces = {{0, "one\n"}};
        events.keepOpen = true;
        server.on("GET", "/events", events);
        auto lines = test::run(http::open(request(server, "GET", "/events"), 4s));
        // Starting a line read must leave the count at 0, because an event stream may stay open
        // without end and a fixture waiting for the count to drop would never finish.
        auto next = lines->nextLine(300ms);
        QCOMPARE(http::requestsUnderWay(), 0);
        QCOMPARE(test::run(std::move(next)).text, QStringLiteral("one"));
        server.closeAll();
    }

    void bodyDeadlineOfTheSecondPhase()
    {
        FixtureReply r = FixtureReply::json("{}");
        r.stallAfterHeaders = true;
        server.on("GET", "/stall", r);
        // Opening succeeds because the headers do arrive. The 4 s given here no longer matter
        // afterwards: readAll() brings its own limit of 200 ms.
        auto stream = test::run(http::open(request(server, "GET", "/stall"), 4s));
        QCOMPARE(stream->status(), 200);
        QCOMPARE(errorKind(stream->readAll(200ms)), std::optional(http::Error::Kind::Timeout));
    }

    void lineStream_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QStringList>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("LF") << L{"a\nb\n"} << QStringList{"a", "b", "<end>"};
        QTest::newRow("CRLF") << L{"a\r\nb\r\n"} << QStringList{"a", "b", "<end>"};
        QTest::newRow("CR") << L{"a\rb\r"} << QStringList{"a", "b", "<end>"};
        // The CR already ends "a". The LF that opens the next piece belongs to the same ending and
        // must not produce an empty line.
        QTest::newRow("CRLF split across pieces") << L{"a\r", "\nb\n"} << QStringList{"a", "b", "<end>"};
        // Here the second CR is an ending of its own: "a", then an empty line, then "b".
        QTest::newRow("CR then CR is an empty line") << L{"a\r", "\rb\n"} << QStringList{"a", "", "b", "<end>"};
        QTest::newRow("empty lines kept")
            << L{"event: x\n\ndata: y\n"} << QStringList{"event: x", "", "data: y", "<end>"};
        // The first piece stops after one of the two bytes of é, the second after two of the three
        // bytes of the euro sign. Decoding piece by piece would spoil both, so bytes must be
        // gathered before they are decoded.
        QTest::newRow("UTF-8 split across pieces")
            << L{"caf\xc3", "\xa9 \xe2\x82", "\xac\n"}
            << QStringList{QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), "<end>"};
        // Text left over when the body ends is handed out as a line first, and the end is reported
        // by the next read.
        QTest::newRow("last line without ending") << L{"a\nlast"} << QStringList{"a", "last", "<end>"};
        QTest::newRow("line split across pieces") << L{"da", "ta: 1", "2\n"} << QStringList{"data: 12", "<end>"};
        QByteArray many;
        QStringList manyLines;
        // Even numbers end in LF and odd ones in CRLF, so the endings alternate within one piece.
        for (int i = 0; i < 20000; ++i) {
            many += "line " + QByteArray::number(i) + (i % 2 ? "\r\n" : "\n");
            manyLines << QStringLiteral("line %1").arg(i);
        }
        // The parentheses append the marker to the list first. Without them it would be passed to
        // the row as a further column.
        QTest::newRow("many lines in one piece") << L{many} << (manyLines << QStringLiteral("<end>"));
    }
    void lineStream()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QStringList, lines);
        FixtureReply r;
        r.header("Content-Type", "text/event-stream");
        // Each piece gets a short delay so that the client tends to receive them apart; joined
        // into one read, the split rows would no longer exercise the splits.
        for (const auto& p : pieces)
            r.pieces.append({30, p});
        server.on("GET", "/events", r);
        auto stream = test::run(http::open(request(server, "GET", "/events"), 4s));
        QCOMPARE(test::run(readLines(std::move(stream), 2s)), lines);
    }

    void malformedLineIsMarked()
    {
        FixtureReply r;
        // The byte 0xff occurs nowhere in valid UTF-8. The line holding it still comes as Text,
        // with only validUtf8 cleared, and the good line before it is unaffected.
        r.pieces = {{0, "ok \xc3\xa9\nbad \xff\n"}};
        server.on("GET", "/events", r);
        auto stream = test::run(http::open(request(server, "GET", "/events"), 4s));
        const http::Line good = test::run(stream->nextLine(2s));
        QCOMPARE(good.text, QString::fromUtf8("ok \xc3\xa9"));
        QVERIFY(good.validUtf8);
        const http::Line bad = test::run(stream->nextLine(2s));
        QCOMPARE(bad.kind, http::Line::Kind::Text);
        QVERIFY(!bad.validUtf8);
    }

    void lineStreamGoesIdle()
    {
        FixtureReply r;
        // "half" has no ending and the connection stays open, so it is neither a line nor a last
        // line: the reader reports idle and does not hand out the fragment.
        r.pieces = {{0, "one\n"}, {0, "half"}};
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto stream = test::run(http::open(request(server, "GET", "/events"), 4s));
        QElapsedTimer t;
        t.start();
        // The extra parentheses around the list are needed, since the macro would otherwise split
        // its arguments at the comma inside the braces.
        QCOMPARE(test::run(readLines(std::move(stream), 300ms)), (QStringList{"one", "<idle>"}));
        QVERIFY(t.elapsed() >= 280);
        server.closeAll();
    }

    // A line may be as long as the cap, whether it comes at once or in many
    // pieces; a longer one fails the read, ended or not.
    void lineCap_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("fits");
        const qsizetype cap = http::Stream::kMaxLineBytes;
        const QByteArray atCap(cap, 'x');
        QList<QByteArray> inPieces;
        // mid() shortens the last piece when the cap is no multiple of 1000; a cap of 2500 would
        // give 1000, 1000 and 500 bytes.
        for (qsizetype at = 0; at < cap; at += 1000)
            inPieces << atCap.mid(at, 1000);
        // With the ending in a piece of its own, the reader holds exactly a full cap of bytes and
        // no ending for a while, which must not yet count as too long.
        inPieces << "\n";
        // The ending is not part of the measured length: cap bytes plus LF fit, while one more
        // character in the row "over the cap" does not.
        QTest::newRow("at the cap") << QList<QByteArray>{atCap + "\n"} << true;
        QTest::newRow("at the cap, in pieces") << inPieces << true;
        QTest::newRow("over the cap") << QList<QByteArray>{atCap + "y\n"} << false;
        QTest::newRow("over the cap, no ending yet") << QList<QByteArray>{atCap, "yy"} << false;
    }
    void lineCap()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, fits);
        FixtureReply r;
        for (const auto& p : pieces)
            r.pieces.append({10, p});
        // The connection stays open so that the end of the body cannot finish the line. In the row
        // without an ending, the error must come from the size alone.
        r.keepOpen = true;
        server.on("GET", "/events", r);
        auto stream = test::run(http::open(request(server, "GET", "/events"), 4s));
        std::optional<http::Error::Kind> error;
        http::Line line;
        try {
            line = test::run(stream->nextLine(2s));
        } catch (const http::Error& e) {
            error = e.kind();
        }
        // An unexpected error in a row that fits shows up indirectly: line keeps its default
        // value, and its empty text fails the size check.
        if (fits) {
            QCOMPARE(line.kind, http::Line::Kind::Text);
            QCOMPARE(line.text.size(), http::Stream::kMaxLineBytes);
        } else {
            QCOMPARE(error, std::optional(http::Error::Kind::TooLarge));
        }
        server.closeAll();
    }

    // Letting go of a stream whose body still comes closes its connection:
    // the server stops being read from at once.
    void droppedStreamClosesTheConnection()
    {
        FixtureReply r;
        r.repeatEveryMs = 50;
        r.repeat = [](int n) { return "tick " + QByteArray::number(n) + "\n"; };
        server.on("GET", "/events", r);
        auto stream = test::run(http::open(request(server, "GET", "/events"), 4s));
        QCOMPARE(test::run(stream->nextLine(2s)).text, QStringLiteral("tick 1"));
        // The server counts all its connections, not just this test's, so one left over from an
        // earlier test would break the comparison. The tests that set keepOpen therefore call
        // closeAll() at their end.
        QCOMPARE(server.openConnections(), 1);
        stream.reset();
        // The server learns of the close only through its event loop, so the count is polled and
        // not compared once.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void headerDeadlineOfTheStream()
    {
        FixtureReply r;
        // The reply is due long after the 200 ms limit, so it is open() itself that must fail,
        // before there is any stream to return.
        r.delayMs = 1000;
        server.on("GET", "/events", r);
        QCOMPARE(errorKind(http::open(request(server, "GET", "/events"), 200ms)),
                 std::optional(http::Error::Kind::Timeout));
    }
};

// Supplies the QCoreApplication that sockets and timers need for their event loop, without
// requiring a display.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
