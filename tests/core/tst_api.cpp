/*
 * Sends the calls of the controller client to a fixture server and checks both ends: the request
 * as it arrived and what the caller gets back. One server serves the whole class; tests add the
 * routes they need, and routes and log are cleared before every test function and data row, so
 * request counts start at zero. The calls are coroutines that test::run() drives to their end.
 * Some of them throw, and outcome() turns their result or error into one text that fits a table
 * column; others swallow failures, and are checked by the empty value or the fields they leave
 * behind. Helpers for long answers build the reply and the expected text in the same loop, so the
 * two cannot drift apart.
 */
#include "app/core/api.h"
#include "app/core/api_esphome.h"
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

// Lets a reply be kept in a QVariant, which is how QTest stores the cells of a data table. The
// macro has to stand outside every namespace, hence the full name.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

namespace {

// Throws the stored error again to sort it by its type. The order of the handlers matters:
// ApiError is also a std::runtime_error, so the handler for std::exception has to come after it,
// or "HTTP 404" would turn into "<other: HTTP 404>".
QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& e) {
        return QString::fromStdString(e.what());
    } catch (const json::TypeError&) {
        return QStringLiteral("<type error>");
    } catch (const http::Error& e) {
        switch (e.kind()) {
        case http::Error::Kind::Timeout: return QStringLiteral("<timeout>");
        case http::Error::Kind::Connection: return QStringLiteral("<connection>");
        case http::Error::Kind::TooLarge: return QStringLiteral("<too large>");
        }
    } catch (const std::exception& e) {
        return QStringLiteral("<other: %1>").arg(e.what());
    }
    // Reached only for a kind of http::Error that the switch does not list. The empty text matches
    // none of the errors the tests expect.
    return {};
}

// What a throwing helper ended with: its result shown by `show`, or the
// error it threw.
template<typename T, typename Show>
QString outcome(QCoro::Task<T>&& task, Show show)
{
    try {
        // The result is shown inside the try as well, so an error thrown while reading it is
        // reported like one from the call. The task is moved in because it can be run only once.
        return show(test::run(std::move(task)));
    } catch (...) {
        return errorText(std::current_exception());
    }
}

// A task without a result has nothing to show, so success gets a fixed text of its own, which none
// of the error texts can equal.
QString outcome(QCoro::Task<>&& task)
{
    try {
        test::run(std::move(task));
        return QStringLiteral("<done>");
    } catch (...) {
        return errorText(std::current_exception());
    }
}

QString showText(const std::optional<QString>& v)
{
    return v ? QStringLiteral("\"%1\"").arg(*v) : QStringLiteral("<none>");
}

FixtureReply reply(int status, const QByteArray& body)
{
    return FixtureReply::json(body, status);
}

// Lists nested `levels` deep: a few hundred kilobytes that once overflowed
// the stack where the value was copied.
QByteArray nested(int levels)
{
    // nested(2) is [[]]. The text is two bytes per level, so 200,000 levels make 400,000 bytes.
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// One flat object of `members` members ("0":0,"1":0,...) ending with the
// members given (text such as "\"mac\":\"...\""): 87,000 members make
// about 870 kB, within the 1 MiB a controller answer may have.
QByteArray flatObject(int members, const QByteArray& last)
{
    QByteArray text = "{";
    // Each member brings its own comma, so flatObject(2, "\"a\":1") gives {"0":0,"1":0,"a":1}.
    // After such members `last` must not be empty, or the object would end in a comma and not be
    // JSON.
    for (int i = 0; i < members; ++i)
        text += '"' + QByteArray::number(i) + "\":0,";
    return text + last + '}';
}

// The connection ends without a usable answer. Callers see this as a connection error and not as
// an HTTP status.
FixtureReply dropped()
{
    FixtureReply r;
    r.drop = true;
    return r;
}

// Listening without naming a port lets the system pick a free one. Once the probe is closed
// nothing listens there, so a connection is refused quickly and the test does not have to sit
// through the deadline.
QString closedPortHost()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Empty fields keep their separators, so a peer with no fields at all is shown as "||" and is not
// confused with a peer that was left out.
QStringList show(const std::vector<Peer>& peers)
{
    QStringList out;
    for (const Peer& p : peers)
        out << p.name + '|' + p.ip + '|' + p.kind;
    return out;
}

// A light reads as name@ip, on or off, and its brightness; the lights of a scene are joined by
// commas. A scene without lights ends after the colon and the space, as in "Empty: ".
QStringList show(const std::vector<HomeScene>& scenes)
{
    QStringList out;
    for (const HomeScene& s : scenes) {
        QStringList lights;
        for (const HomeSceneLight& l : s.lights)
            lights << QStringLiteral("%1@%2 %3 %4").arg(l.name, l.ip, l.on ? "on" : "off").arg(l.bri);
        out << s.name + ": " + lights.join(", ");
    }
    return out;
}

// A peers answer of `count` peers "p0".."pN" at 10.0.x.y, and what `show`
// makes of its first `shown`; `head` is put before them and `tail` after.
std::pair<FixtureReply, QStringList> manyPeers(int count, int shown, const QString& head = {}, const QString& tail = {})
{
    QStringList entries, expected;
    // Neither `head` nor `tail` is added to the expected list, so they suit only entries that the
    // reader should leave out or never reach.
    if (!head.isEmpty())
        entries << head;
    for (int i = 0; i < count; ++i) {
        const QString ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        entries << QStringLiteral(R"({"name":"p%1","ip":"%2","kind":"wled"})").arg(i).arg(ip);
        // Peers from `shown` on still go into the answer but are not expected back. With `count`
        // one above `shown` this tests the limit.
        if (i < shown)
            expected << QStringLiteral("p%1|%2|wled").arg(i).arg(ip);
    }
    if (!tail.isEmpty())
        entries << tail;
    return {reply(200, (QStringLiteral(R"({"peers":[)") + entries.join(',') + QStringLiteral("]}")).toUtf8()),
            expected};
}

// A home-scenes answer of `scenes` scenes "s0".."sN", each with `lights`
// lights "l0".."lN", and what `show` makes of the first `shownScenes` with
// their first `shownLights` lights.
std::pair<FixtureReply, QStringList> manyScenes(int scenes, int lights, int shownScenes, int shownLights)
{
    QStringList entries, expected;
    for (int s = 0; s < scenes; ++s) {
        QStringList ls, shown;
        for (int l = 0; l < lights; ++l) {
            // The addresses start again after 250 lights, so l0 and l250 share 10.0.0.1. The names
            // still tell the lights apart.
            ls << QStringLiteral(R"({"name":"l%1","ip":"10.0.0.%2","on":true,"bri":9})").arg(l).arg(l % 250 + 1);
            if (l < shownLights)
                shown << QStringLiteral("l%1@10.0.0.%2 on 9").arg(l).arg(l % 250 + 1);
        }
        entries << QStringLiteral(R"({"name":"s%1","lights":[%2]})").arg(s).arg(ls.join(','));
        // Every scene has the same lights, so the expected text of a scene differs from the others
        // only in its name.
        if (s < shownScenes)
            expected << QStringLiteral("s%1: ").arg(s) + shown.join(", ");
    }
    return {reply(200, (QChar('[') + entries.join(',') + QChar(']')).toUtf8()), expected};
}

QString show(const WledLight& l)
{
    // There are three cases here: the outer test asks whether there is a value, the inner one what
    // it is. A light that is off must not read like one whose state is unknown.
    const QString on = l.on ? (*l.on ? "on" : "off") : "<none>";
    const QString bri = l.bri ? QString::number(*l.bri) : "<none>";
    const QString rgb = l.rgb ? QStringLiteral("%1,%2,%3").arg((*l.rgb)[0]).arg((*l.rgb)[1]).arg((*l.rgb)[2])
                              : QStringLiteral("<none>");
    return QStringLiteral("on=%1 bri=%2 rgb=%3").arg(on, bri, rgb);
}

QString opt(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("<none>");
}

QString opt(const std::optional<bool>& v)
{
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("<none>");
}

QString opt(const std::optional<int>& v)
{
    return v ? QString::number(*v) : QStringLiteral("<none>");
}

} // namespace

class TestApi : public QObject {
    Q_OBJECT
    FixtureServer server;

    QString host() const { return server.host(); }

private slots:
    // Runs before the data functions too, which is why badHostReachesNothing_data() can already
    // use the server's address. If listening fails here, QTest runs none of the tests.
    void initTestCase() { QVERIFY(server.listen()); }
    void init()
    {
        server.clearRoutes();
        server.clearLog();
    }

    // ------------------------------------------------ what goes on the wire

    void requestShape_data()
    {
        // The word in this column picks a branch in requestShape(). A row whose word has no branch
        // sends nothing and fails at the check for exactly one request.
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType"); // empty: none sent
        QTest::addColumn<QByteArray>("xAuth"); // empty: none sent

        QTest::newRow("set, first light")
            << "set0" << QByteArray("POST") << QByteArray("/api/set") << QByteArray("hue=10&sat=20&on=1")
            << QByteArray() << QByteArray() << QByteArray();
        // A further light is named by its index at the end of the query, while the row for the
        // first light has no such key. In both, the values travel in the query, and neither a body
        // nor a content type is sent.
        QTest::newRow("set, further light")
            << "set2" << QByteArray("POST") << QByteArray("/api/set") << QByteArray("on=1&light=2") << QByteArray()
            << QByteArray() << QByteArray();
        QTest::newRow("setOn off, further light")
            << "setOnOff" << QByteArray("POST") << QByteArray("/api/set") << QByteArray("on=0&light=1") << QByteArray()
            << QByteArray() << QByteArray();
        // The values belong to the path here, and the query is empty because the text has no
        // question mark.
        QTest::newRow("win") << "win" << QByteArray("GET") << QByteArray("/win&T=1&A=128") << QByteArray()
                             << QByteArray() << QByteArray() << QByteArray();
        // The code holds a quotation mark to show that it is escaped for JSON: K7-QX"2 goes out as
        // K7-QX\"2. This is the one row with a body, a content type and a token.
        QTest::newRow("cloud bind") << "bind" << QByteArray("POST") << QByteArray("/api/cloud/bind") << QByteArray()
                                    << QByteArray("{\"code\":\"K7-QX\\\"2\"}") << QByteArray("application/json")
                                    << QByteArray("tok-123");
        QTest::newRow("request unlock") << "unlock" << QByteArray("POST") << QByteArray("/api/unlock") << QByteArray()
                                        << QByteArray() << QByteArray() << QByteArray();
        // The same path as the row before; only the method tells asking for the unlock from asking
        // whether it was given.
        QTest::newRow("poll unlock") << "poll" << QByteArray("GET") << QByteArray("/api/unlock") << QByteArray()
                                     << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("home scenes") << "scenes" << QByteArray("GET") << QByteArray("/api/homescenes") << QByteArray()
                                     << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("cloud status") << "cloud" << QByteArray("GET") << QByteArray("/api/cloud") << QByteArray()
                                      << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("WLED state") << "wled" << QByteArray("GET") << QByteArray("/json/state") << QByteArray()
                                    << QByteArray() << QByteArray() << QByteArray();
    }
    void requestShape()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, xAuth);
        // One answer serves all rows: "on" is enough for the calls that read a state, and
        // "pending" makes pollUnlock() report that it is waiting. The result of homeScenes(),
        // which wants a list, is not looked at.
        server.on(method, path, reply(200, R"({"on":true,"pending":true})"));

        if (call == "set0") {
            QVERIFY(test::run(Api::set(host(), "hue=10&sat=20&on=1")));
        } else if (call == "set2") {
            QVERIFY(test::run(Api::set(host(), "on=1", 2)));
        } else if (call == "setOnOff") {
            // The 1 is the index of the light. setOn() takes the host and the index from the
            // device, which is where light=1 in the expected query comes from.
            auto device = std::make_shared<Device>(host(), 1);
            QVERIFY(test::run(Api::setOn(device, false)));
        } else if (call == "win") {
            QVERIFY(test::run(Api::win(host(), "T=1&A=128")));
        } else if (call == "bind") {
            QCOMPARE(outcome(Api::cloudBind(host(), "tok-123", "K7-QX\"2")), QStringLiteral("<done>"));
        } else if (call == "unlock") {
            QCOMPARE(outcome(Api::requestUnlock(host())), QStringLiteral("<done>"));
        } else if (call == "poll") {
            // A value that is present but empty, not a missing one: the unlock is pending and
            // there is no token yet.
            QCOMPARE(test::run(Api::pollUnlock(host())), std::optional(QString()));
        } else if (call == "scenes") {
            test::run(Api::homeScenes(host()));
        } else if (call == "cloud") {
            QVERIFY(test::run(Api::cloudStatus(host())));
        } else if (call == "wled") {
            auto light = std::make_shared<WledLight>(WledLight{"w", host(), {}, {}, {}});
            test::run(WledLight::refresh(light));
            QCOMPARE(light->on, std::optional(true));
        }

        // A call that tried again, or read something else first, would fail here.
        QCOMPARE(server.requests().size(), 1);
        const auto& r = server.requests().first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("Content-Type"), contentType);
        // Presence is checked apart from the value, so a header sent with an empty value does not
        // pass for one that was not sent.
        QCOMPARE(r.hasHeader("Content-Type"), !contentType.isEmpty());
        QCOMPARE(r.header("X-Auth"), xAuth);
        QCOMPARE(r.hasHeader("X-Auth"), !xAuth.isEmpty());
    }

    void winPathIsNotAQuery()
    {
        // "/win&T=1" has no "?": the whole text is the path, and it must go
        // out byte for byte, neither split nor escaped.
        const QUrl url = *Api::url("10.0.0.5", "/win&T=1&A=128");
        QCOMPARE(url.path(), QStringLiteral("/win&T=1&A=128"));
        QVERIFY(!url.hasQuery());
        QCOMPARE(url.toEncoded(), QByteArray("http://10.0.0.5/win&T=1&A=128"));

        // The checks above look only at the URL that was built. This part sends one and compares
        // the target that arrived, so a change made while sending would show as well.
        server.on("GET", "/win&T=0", reply(200, "ok"));
        QVERIFY(test::run(Api::win(host(), "T=0")));
        QCOMPARE(server.requests().first().target(), QByteArray("/win&T=0"));
    }

    // ------------------------------------------------ getJson and its failures

    void getJsonOutcome_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object") << reply(200, R"({"a":1})") << R"({"a":1})";
        QTest::newRow("404") << reply(404, R"({"a":1})") << "HTTP 404";
        QTest::newRow("500") << reply(500, "") << "HTTP 500";
        // A success without content still ends in an error that carries its status, and not in a
        // type error about the empty body.
        QTest::newRow("204") << reply(204, "") << "HTTP 204";
        QTest::newRow("redirect is not followed") << reply(302, "") << "HTTP 302";
        // Proper JSON, but not an object. It ends in the same error as a scalar, a web page, an
        // empty body or broken text in the next rows, so callers of getJson() can rely on getting
        // an object.
        QTest::newRow("list") << reply(200, "[1,2]") << "<type error>";
        QTest::newRow("scalar") << reply(200, "42") << "<type error>";
        QTest::newRow("not JSON") << reply(200, "<html>") << "<type error>";
        QTest::newRow("empty body") << reply(200, "") << "<type error>";
        // The byte ff cannot occur in UTF-8. The answer is refused as a whole; the byte is not
        // replaced and read on.
        QTest::newRow("malformed UTF-8") << reply(200, "{\"a\":\"\xff\"}") << "<type error>";
        // The object is a level of its own, so 127 lists inside it make 128, the deepest answer
        // that is still read. The next row has one list more, 129 levels, and is refused.
        QTest::newRow("nested 128 deep") << reply(200, "{\"a\":" + nested(127) + "}")
                                         << QString::fromLatin1("{\"a\":" + nested(127) + "}");
        QTest::newRow("nested 129 deep") << reply(200, "{\"a\":" + nested(128) + "}") << "<type error>";
        QTest::newRow("dropped") << dropped() << "<connection>";
    }
    void getJsonOutcome()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, expected);
        server.on("GET", "/api/energy", answer);
        QCOMPARE(outcome(Api::getJson(host(), "/api/energy"), [](const Json& j) { return qstr(json::dump(j)); }),
                 expected);
    }

    void getJsonErrorType()
    {
        server.on("GET", "/api/zones", reply(404, ""));
        try {
            test::run(Api::getJson(host(), "/api/zones"));
            QFAIL("no error");
        } catch (const ApiError& e) {
            // The status is also there as a number, so a caller can tell a 404 from other failures
            // without reading the text.
            QCOMPARE(e.status(), 404);
            QCOMPARE(QByteArray(e.what()), QByteArray("HTTP 404"));
            // Callers that only know the plain error still read its text.
            const std::runtime_error& plain = e;
            QCOMPARE(QByteArray(plain.what()), QByteArray("HTTP 404"));
        }
        // When no connection comes about there is no status to report, so the error is an
        // http::Error and not an ApiError.
        QCOMPARE(outcome(Api::getJson(closedPortHost(), "/api/info"), [](const Json&) { return QString(); }),
                 QStringLiteral("<connection>"));
    }

    void stalledAnswerFailsAtTheDeadline()
    {
        FixtureReply r = reply(200, R"({"a":1})");
        // The status and the headers arrive and the body does not. The deadline therefore has to
        // cover the whole answer, not just its beginning.
        r.stallAfterHeaders = true;
        server.on("GET", "/api/state", r);
        QElapsedTimer t;
        t.start();
        QCOMPARE(outcome(Api::getJson(host(), "/api/state"), [](const Json&) { return QString(); }),
                 QStringLiteral("<timeout>"));
        // The bounds fit a deadline of about four seconds. The lower one also rules out a call
        // that ended early for some other reason.
        QVERIFY2(t.elapsed() >= 3900 && t.elapsed() < 5500, qPrintable(QString::number(t.elapsed())));
    }

    void lateAnswerIsIgnored()
    {
        FixtureReply r = reply(200, R"({"on":true,"level":9})");
        // The answer is due after 4.6 s, when the call has already given up at about 4 s. The wait
        // of one second further down lasts until about 5 s, so the late answer falls inside the
        // test and not after it.
        r.delayMs = 4600;
        server.on("POST", "/api/set", r);
        QElapsedTimer t;
        t.start();
        // set() does not pass the timeout on as getJson() does; its caller gets an empty value.
        QCOMPARE(test::run(Api::set(host(), "on=1")).has_value(), false);
        QVERIFY2(t.elapsed() >= 3900 && t.elapsed() < 4600, qPrintable(QString::number(t.elapsed())));
        // The answer comes after the caller gave up; nothing may pick it up,
        // and the client goes on working.
        QTest::qWait(1000);
        // This answer has level 7 and the late one had level 9, so the level shows which of the
        // two was read.
        server.on("POST", "/api/set", reply(200, R"({"level":7})"));
        auto state = test::run(Api::set(host(), "level=7"));
        QVERIFY(state);
        QCOMPARE(state->level, 7);
    }

    // ------------------------------------------------ set and state

    void setAnswer_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("level"); // -1: none
        // The three entries have different levels, so the result tells which one was read: light 2
        // must give 30 and not the 10 of the top level.
        const QByteArray threeLights = R"({"level":10,"lights":[{"level":10},{"level":20},{"level":30}]})";
        QTest::newRow("first light") << reply(200, threeLights) << 0 << 10;
        QTest::newRow("light 2 reads its entry") << reply(200, threeLights) << 2 << 30;
        // Two entries have the indexes 0 and 1, so light 2 is past the end. The keys of the top
        // level are used in that case.
        QTest::newRow("light beyond the list reads the top level")
            << reply(200, R"({"level":10,"lights":[{},{}]})") << 2 << 10;
        // 128.0 is a whole number in value but is written as a real, and that is not accepted as a
        // level.
        QTest::newRow("real level") << reply(200, R"({"level":128.0})") << 0 << -1;
        QTest::newRow("entry not an object") << reply(200, R"({"lights":[{},3]})") << 1 << -1;
        QTest::newRow("404") << reply(404, R"({"level":10})") << 0 << -1;
        QTest::newRow("list") << reply(200, "[]") << 0 << -1;
        QTest::newRow("not JSON") << reply(200, "{") << 0 << -1;
        QTest::newRow("dropped") << dropped() << 0 << -1;
    }
    void setAnswer()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(int, light);
        QFETCH(int, level);
        server.on("POST", "/api/set", answer);
        auto viaSet = test::run(Api::set(host(), "level=1", light));
        QCOMPARE(viaSet ? viaSet->level : -1, level);
        // A read of the same answer behaves alike.
        if (answer.status == 200)
            server.on("GET", "/api/state", answer);
        // For a row with another status the GET route was not set up above, so state() meets a
        // path without an answer and has to come back empty as well.
        auto viaState = test::run(Api::state(host(), light));
        QCOMPARE(viaState ? viaState->level : -1, level);
    }

    void setOnAnswersWhetherAStateCameBack()
    {
        auto device = std::make_shared<Device>(host());
        server.on("POST", "/api/set", reply(200, R"({"on":true})"));
        QCOMPARE(test::run(Api::setOn(device, true)), true);
        QCOMPARE(server.requests().last().query, QByteArray("on=1"));
        // The body is the same as before. The status alone makes setOn() answer false, so its
        // result tells whether a state came back and not whether the light is on.
        server.on("POST", "/api/set", reply(500, R"({"on":true})"));
        QCOMPARE(test::run(Api::setOn(device, true)), false);
    }

    // ------------------------------------------------ refresh

    void refreshMapsInfoAndState()
    {
        // The id is the MAC without its colons, in lower case, after "rv-". The host name loses
        // ".local", and its last part in upper case is the short id: 0a1f gives 0A1F. A key the
        // app does not know, such as "extra", does no harm.
        server.on("GET", "/api/info", reply(200, R"({"hostname":"ledcontroller-0a1f.local","mac":"A1:B2:C3:D4:E5:F6",
            "custom_name":"","product":"Strip","rssi":-61,"ssid":"home","extra":1})"));
        server.on("GET", "/api/state", reply(200, R"({"on":true,"level":200,"type":"rgbcct","mode":"temp",
            "fx":"none","hue":10,"sat":20,"mireds":300,"speed":9})"));
        auto d = std::make_shared<Device>(host());
        // A name left from an earlier read. The empty custom_name in the answer has to clear it,
        // which would not show if the field started without a value.
        d->customName = QStringLiteral("old name");
        test::run(Api::refresh(d));
        QVERIFY(d->online);
        QCOMPARE(d->id, std::optional<QString>("rv-a1b2c3d4e5f6"));
        QCOMPARE(d->hostname, std::optional<QString>("ledcontroller-0a1f"));
        QCOMPARE(d->shortId(), std::optional<QString>("0A1F"));
        QCOMPARE(d->customName, std::nullopt);
        QCOMPARE(d->product, std::optional<QString>("Strip"));
        QCOMPARE(d->rssi, std::optional(-61));
        QCOMPARE(d->ssid, std::optional<QString>("home"));
        QCOMPARE(d->on, std::optional(true));
        QCOMPARE(d->level, std::optional(200));
        QCOMPARE(d->type, std::optional<QString>("rgbcct"));
        QCOMPARE(d->mode, std::optional<QString>("temp"));
        QCOMPARE(d->fx, std::optional<QString>("none"));
        QCOMPARE(d->hue, std::optional(10));
        QCOMPARE(d->sat, std::optional(20));
        QCOMPARE(d->mireds, std::optional(300));
        // A state without a list of lights means a single light: the count is 1, the list stays
        // empty and there is no light name.
        QCOMPARE(d->count, 1);
        QVERIFY(d->lights.empty());
        QCOMPARE(d->lightName, std::nullopt);
        // Info first, then state, one after the other.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests()[0].path, QByteArray("/api/info"));
        QCOMPARE(server.requests()[1].path, QByteArray("/api/state"));

        // A controller with more lights; missing info keys clear what they name.
        server.on("GET", "/api/info", reply(200, R"({"custom_name":"Kitchen"})"));
        server.on("GET", "/api/state",
                  reply(200, R"({"on":false,"lights":[{"name":"Desk","on":false},{"name":"Shelf"}]})"));
        test::run(Api::refresh(d));
        QVERIFY(d->online);
        QCOMPARE(d->id, std::optional<QString>("rv-a1b2c3d4e5f6")); // no "mac": kept
        QCOMPARE(d->hostname, std::optional<QString>("ledcontroller-0a1f")); // no "hostname": kept
        QCOMPARE(d->customName, std::optional<QString>("Kitchen"));
        QCOMPARE(d->product, std::nullopt);
        QCOMPARE(d->rssi, std::nullopt);
        // The second state has no level, and the 200 of the first pass is gone. A field of the
        // state is overwritten even when the answer has nothing for it.
        QCOMPARE(d->level, std::nullopt);
        // With a list, the count is its length. The light name comes from the entry of this
        // device's own light, here the first one.
        QCOMPARE(d->count, 2);
        QCOMPARE(d->lights.size(), size_t(2));
        QCOMPARE(d->lightName, std::optional<QString>("Desk"));
    }

    void refreshFailure_data()
    {
        QTest::addColumn<FixtureReply>("info");
        QTest::addColumn<FixtureReply>("state");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("level");

        // These answers differ from the starting values in each field the test compares, so a
        // field that was written can be told from one that was left alone.
        const FixtureReply info = reply(200, R"({"mac":"aa:bb:cc:dd:ee:ff","hostname":"new.local"})");
        const FixtureReply state = reply(200, R"({"on":true,"level":77})");
        // The device starts as: online, id rv-000000000001, hostname "old", on false, level 5.
        QTest::newRow("both answer") << info << state << true << "rv-aabbccddeeff"
                                     << "new"
                                     << "true"
                                     << "77";
        // The state would be readable, yet on and level keep their old values: without the info
        // nothing of the state is taken over.
        QTest::newRow("info fails") << reply(404, "") << state << false << "rv-000000000001"
                                    << "old"
                                    << "false"
                                    << "5";
        // The info was good, and still the id and the host name stay as they were. Nothing is
        // written to the device until both answers have been read.
        QTest::newRow("info answers, state fails") << info << reply(500, "") << false << "rv-000000000001"
                                                   << "old"
                                                   << "false"
                                                   << "5";
        QTest::newRow("info answers, state dropped") << info << dropped() << false << "rv-000000000001"
                                                     << "old"
                                                     << "false"
                                                     << "5";
        // Nested too deep to be read, so the state counts as failed as a whole. Unlike the wrong
        // kinds further down, it leaves the device's fields untouched apart from online.
        QTest::newRow("a light nested 200000 deep")
            << info << reply(200, R"({"on":true,"lights":[{"name":"a","x":)" + nested(200000) + "}]}") << false
            << "rv-000000000001"
            << "old"
            << "false"
            << "5";
        // Read in step with its size: no member is searched for member by member.
        QTest::newRow("info a flat object of 87,000 members")
            << reply(200, flatObject(87000, R"("mac":"aa:bb:cc:dd:ee:ff","hostname":"new.local")")) << state << true
            << "rv-aabbccddeeff"
            << "new"
            << "true"
            << "77";
        QTest::newRow("state a flat object of 87,000 members")
            << info << reply(200, flatObject(87000, R"("on":true,"level":77)")) << true << "rv-aabbccddeeff"
            << "new"
            << "true"
            << "77";
        QTest::newRow("info not an object") << reply(200, "[]") << state << false << "rv-000000000001"
                                            << "old"
                                            << "false"
                                            << "5";
        // A wrong kind stops the pass where it stands: what was written stays.
        QTest::newRow("real level") << info << reply(200, R"({"on":true,"level":77.0})") << false << "rv-aabbccddeeff"
                                    << "new"
                                    << "true"
                                    << "5";
        // The MAC is taken over before rssi is read, so the new id stays. The pass ends at rssi,
        // and therefore on and level keep their old values although the state was fine.
        QTest::newRow("rssi of wrong kind")
            << reply(200, R"({"mac":"aa:bb:cc:dd:ee:ff","rssi":"-60"})") << state << false << "rv-aabbccddeeff"
            << "old"
            << "false"
            << "5";
        // The pass already stops at the MAC, before any of the compared fields except online is
        // changed.
        QTest::newRow("mac not text") << reply(200, R"({"mac":1})") << state << false << "rv-000000000001"
                                      << "old"
                                      << "false"
                                      << "5";
        // on and level are taken over before the list is read, so both are new, while online says
        // that the pass did not come to its end.
        QTest::newRow("lights not a list")
            << info << reply(200, R"({"on":true,"level":77,"lights":{}})") << false << "rv-aabbccddeeff"
            << "new"
            << "true"
            << "77";
        QTest::newRow("lights entry not an object")
            << info << reply(200, R"({"on":true,"level":77,"lights":[{"name":"a"},"b"]})") << false << "rv-aabbccddeeff"
            << "new"
            << "true"
            << "77";
        // A MAC that is not twelve hex digits names nothing.
        QTest::newRow("mac with other characters")
            << reply(200, R"({"mac":"aa:bb:cc:dd:ee:f/"})") << state << true << "<none>"
            << "old"
            << "true"
            << "77";
        // An unusable MAC clears the old id, whereas an answer without the key "mac" keeps it. It
        // is no failure either: the rest is read and the controller is online.
        QTest::newRow("mac too short") << reply(200, R"({"mac":"aa:bb"})") << state << true << "<none>"
                                       << "old"
                                       << "true"
                                       << "77";
    }
    void refreshFailure()
    {
        QFETCH(FixtureReply, info);
        QFETCH(FixtureReply, state);
        QFETCH(bool, online);
        QFETCH(QString, id);
        QFETCH(QString, hostname);
        QFETCH(QString, on);
        QFETCH(QString, level);
        server.on("GET", "/api/info", info);
        server.on("GET", "/api/state", state);
        auto d = std::make_shared<Device>(host());
        // The device starts online, so a row that expects it offline shows that refresh() changed
        // this itself.
        d->online = true;
        d->id = QStringLiteral("rv-000000000001");
        d->hostname = QStringLiteral("old");
        d->on = false;
        d->level = 5;
        test::run(Api::refresh(d));
        QCOMPARE(d->online, online);
        QCOMPARE(opt(d->id), id);
        QCOMPARE(opt(d->hostname), hostname);
        QCOMPARE(opt(d->on), on);
        QCOMPARE(opt(d->level), level);
    }

    // Names are cut where they are read, never inside a character.
    void refreshCutsNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");
        const QString longest(json::kMaxNameChars, QLatin1Char('n'));
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('n')) << longest;
        QTest::newRow("the longest kept whole") << longest << longest;
        const QString pair = QStringLiteral("\U0001F600");
        // The character takes two UTF-16 units. After one letter less than the limit its first
        // unit would still fit and its second would not, so the cut falls before it and the name
        // ends one unit short of the limit.
        QTest::newRow("a character of two units across the limit") << QString(json::kMaxNameChars - 1, QLatin1Char('n'))
                + pair + QStringLiteral("tail") << QString(json::kMaxNameChars - 1, QLatin1Char('n'));
    }
    void refreshCutsNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        Json info = Json::object();
        info["custom_name"] = stdstr(name);
        Json state = Json::object();
        // The same name goes in twice, as the controller's name in the info and as a light's name
        // in the state, because the two are read from different answers and both have to be cut.
        state["lights"] = Json::array({Json::object({{"name", stdstr(name)}})});
        server.on("GET", "/api/info", reply(200, json::dumpBytes(info)));
        server.on("GET", "/api/state", reply(200, json::dumpBytes(state)));
        auto d = std::make_shared<Device>(host());
        test::run(Api::refresh(d));
        QVERIFY(d->online);
        QCOMPARE(opt(d->customName), kept);
        QCOMPARE(opt(d->lightName), kept);
    }

    void refreshOfAnUnreachableController()
    {
        auto d = std::make_shared<Device>(closedPortHost());
        d->online = true;
        // refresh() does not throw when nobody answers; the failure shows only in online.
        test::run(Api::refresh(d));
        QVERIFY(!d->online);
    }

    // ------------------------------------------------ press-to-unlock

    void pollUnlock_data()
    {
        // There are three results: a token, an empty text while the unlock is pending, and no
        // value when nothing is pending. Failures are thrown, so a caller that keeps asking can
        // tell an end from an error.
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token") << reply(200, R"({"token":"x","pending":false})") << "\"x\"";
        QTest::newRow("token whatever pending says") << reply(200, R"({"token":"x","pending":true})") << "\"x\"";
        QTest::newRow("empty token, pending") << reply(200, R"({"token":"","pending":true})") << "\"\"";
        // A null token counts as no token yet, while a number as the token, a few rows down, is an
        // error.
        QTest::newRow("null token, pending") << reply(200, R"({"token":null,"pending":true})") << "\"\"";
        QTest::newRow("pending only") << reply(200, R"({"pending":true})") << "\"\"";
        QTest::newRow("pending false") << reply(200, R"({"token":"","pending":false})") << "<none>";
        // Only true itself means pending. The text "true" does not, and it is read as nothing
        // pending rather than as an error.
        QTest::newRow("pending as text") << reply(200, R"({"pending":"true"})") << "<none>";
        QTest::newRow("nothing") << reply(200, "{}") << "<none>";
        QTest::newRow("token of wrong kind") << reply(200, R"({"token":5,"pending":true})") << "<type error>";
        QTest::newRow("not an object") << reply(200, R"(["x"])") << "<type error>";
        QTest::newRow("404") << reply(404, "") << "HTTP 404";
        QTest::newRow("failed read") << dropped() << "<connection>";
    }
    void pollUnlock()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, expected);
        server.on("GET", "/api/unlock", answer);
        QCOMPARE(outcome(Api::pollUnlock(host()), showText), expected);
    }

    void guardedWritesFail_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("bind");
        QTest::addColumn<QString>("unlock");
        QTest::newRow("200") << reply(200, "") << "<done>"
                             << "<done>";
        // The two calls differ here: cloudBind() throws on the 403, while requestUnlock() takes it
        // as done and fails only when the connection does.
        QTest::newRow("403") << reply(403, R"({"error":"locked"})") << "HTTP 403"
                             << "<done>";
        QTest::newRow("dropped") << dropped() << "<connection>"
                                 << "<connection>";
    }
    void guardedWritesFail()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, bind);
        QFETCH(QString, unlock);
        server.on("POST", "/api/cloud/bind", answer);
        server.on("POST", "/api/unlock", answer);
        QCOMPARE(outcome(Api::cloudBind(host(), "secret-token", "secret-code")), bind);
        QCOMPARE(outcome(Api::requestUnlock(host())), unlock);
    }

    void secretsStayOutOfErrorTexts()
    {
        FixtureReply stall = reply(200, "");
        stall.stallAfterHeaders = true;
        // The answer repeats both secrets in its body, so an error text that quoted the answer
        // would give them away. The text has the status and nothing else.
        server.on("POST", "/api/cloud/bind", reply(401, "secret-token secret-code"));
        try {
            test::run(Api::cloudBind(host(), "secret-token", "secret-code"));
            QFAIL("no error");
        } catch (const std::exception& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("HTTP 401"));
        }
        try {
            test::run(Api::cloudBind(closedPortHost(), "secret-token", "secret-code"));
            QFAIL("no error");
        } catch (const std::exception& e) {
            // The wording of a connection error is not fixed here. Both the token and the code
            // contain "secret", so one search covers the two.
            QVERIFY(!QByteArray(e.what()).contains("secret"));
        }
    }

    void cloudStatus()
    {
        server.on("GET", "/api/cloud", reply(200, R"({"credentials":true,"bind":{"state":"ok"}})"));
        auto status = test::run(Api::cloudStatus(host()));
        QVERIFY(status);
        QCOMPARE(json::dump(*status), std::string(R"({"credentials":true,"bind":{"state":"ok"}})"));
        server.on("GET", "/api/cloud", reply(404, "{}"));
        // A status other than 200 gives an empty value here, where getJson() would throw.
        QVERIFY(!test::run(Api::cloudStatus(host())));
    }

    // ------------------------------------------------ peers and home scenes

    void peers_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QStringList>("peers");
        QTest::newRow("two peers") << reply(200, R"({"peers":[{"name":"Hall","ip":"10.0.0.5","kind":"wled"},
            {"name":"Desk","ip":"ledcontroller-0a1f.local:8080","kind":"rv"}]})")
                                   << QStringList{"Hall|10.0.0.5|wled", "Desk|ledcontroller-0a1f.local:8080|rv"};
        // Missing fields become empty texts, and the peer stays in the list. That includes the
        // address: isHost() refuses an empty text, yet a peer without an address is not left out.
        QTest::newRow("fields missing") << reply(200, R"({"peers":[{}]})") << QStringList{"||"};
        QTest::newRow("peers missing") << reply(200, "{}") << QStringList{};
        QTest::newRow("peers null") << reply(200, R"({"peers":null})") << QStringList{};
        QTest::newRow("peers an object") << reply(200, R"({"peers":{"name":"Hall"}})") << QStringList{};
        // One entry of the wrong kind spoils the whole answer, and the good peer before it is lost
        // too. An entry whose address cannot be used is treated more mildly and is left out alone.
        QTest::newRow("element not an object") << reply(200, R"({"peers":[{"name":"a"},"b"]})") << QStringList{};
        QTest::newRow("field not text") << reply(200, R"({"peers":[{"name":"a","ip":167772165}]})") << QStringList{};
        QTest::newRow("404") << reply(404, R"({"peers":[{}]})") << QStringList{};
        QTest::newRow("not JSON") << reply(200, R"({"peers":[)") << QStringList{};
        // An address that would carry a path, a query or a user part into a
        // URL names no controller: that peer is left out.
        QTest::newRow("peer ip with path and query")
            << reply(200, R"({"peers":[{"name":"a","ip":"10.0.0.5/x?y"},{"name":"b","ip":"10.0.0.6"}]})")
            << QStringList{"b|10.0.0.6|"};
        QTest::newRow("peer ip with user part")
            << reply(200, R"({"peers":[{"name":"a","ip":"me@10.0.0.5"}]})") << QStringList{};
        // The first 64 usable peers are taken; what follows is not read, so
        // a bad entry there spoils nothing.
        const int cap = Api::kMaxPeers;
        const auto atCap = manyPeers(cap, cap);
        QTest::newRow("peers at the cap") << atCap.first << atCap.second;
        // One peer more than the cap is sent, 65 for a cap of 64, and the last one must be missing
        // from the result.
        const auto above = manyPeers(cap + 1, cap);
        QTest::newRow("peers above the cap") << above.first << above.second;
        const auto badAfter = manyPeers(cap, cap, {}, QStringLiteral("\"not a peer\""));
        QTest::newRow("bad entry after the cap") << badAfter.first << badAfter.second;
        // The entry put in front has a user part in its address and is left out. All 64 after it
        // are still expected, so the cap counts the peers that are kept and not the entries that
        // are read.
        const auto unusable = manyPeers(cap, cap, QStringLiteral(R"({"name":"x","ip":"me@x"})"));
        QTest::newRow("left-out peers do not count") << unusable.first << unusable.second;
    }
    void peers()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QStringList, peers);
        server.on("GET", "/api/peers", answer);
        // Failures are not told apart from a controller without peers: both give an empty list,
        // and nothing is thrown.
        QCOMPARE(show(test::run(Api::peers(host()))), peers);
    }

    void homeScenes_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QStringList>("scenes");
        // Reals are cut toward zero, 99.9 to 99 and -3.7 to -3, and a negative value is not raised
        // to 0. For the last light, "on":1 is not true and counts as off, the missing brightness
        // becomes 128 and the missing address an empty text.
        QTest::newRow("scenes") << reply(200, R"([{"name":"Evening","lights":[
            {"name":"Hall","ip":"10.0.0.5","on":true,"bri":99.9},
            {"name":"Desk","ip":"10.0.0.6","on":false,"bri":-3.7},
            {"name":"Shelf","on":1}]},{"name":"Empty"},{}])")
                                << QStringList{"Evening: Hall@10.0.0.5 on 99, Desk@10.0.0.6 off -3, Shelf@ off 128",
                                               "Empty: ", ": "};
        // The list has to be the answer itself; the same list inside an object gives no scenes.
        QTest::newRow("an object") << reply(200, R"({"scenes":[{"name":"Evening"}]})") << QStringList{};
        QTest::newRow("404") << reply(404, R"([{"name":"Evening"}])") << QStringList{};
        QTest::newRow("element not an object") << reply(200, R"([{"name":"a"},1])") << QStringList{};
        // A wrong kind anywhere in a scene, be it the lights, a brightness or the name, drops the
        // whole answer and not just that scene.
        QTest::newRow("lights not a list") << reply(200, R"([{"name":"a","lights":{}}])") << QStringList{};
        QTest::newRow("bri not a number") << reply(200, R"([{"lights":[{"bri":"50"}]}])") << QStringList{};
        // This is a number, but it does not fit an int, and in C++ such a conversion has no
        // defined result. The value is refused, and the answer with it.
        QTest::newRow("bri beyond int") << reply(200, R"([{"lights":[{"bri":1e300}]}])") << QStringList{};
        QTest::newRow("name not text") << reply(200, R"([{"name":5}])") << QStringList{};
        QTest::newRow("dropped") << dropped() << QStringList{};
        const int scenes = Api::kMaxHomeScenes, lights = Api::kMaxHomeSceneLights;
        const auto atCap = manyScenes(scenes, lights, scenes, lights);
        QTest::newRow("scenes and lights at the cap") << atCap.first << atCap.second;
        // Both limits are passed by one at the same time: one scene too many, and one light too
        // many in each scene. The first scenes remain, each with its first lights.
        const auto above = manyScenes(scenes + 1, lights + 1, scenes, lights);
        QTest::newRow("scenes and lights above the cap") << above.first << above.second;
    }
    void homeScenes()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QStringList, scenes);
        server.on("GET", "/api/homescenes", answer);
        QCOMPARE(show(test::run(Api::homeScenes(host()))), scenes);
    }

    // ------------------------------------------------ WLED

    void wledRefresh_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("expected");
        // The light starts as on=off bri=5 rgb=1,2,3.
        QTest::newRow("full") << reply(200, R"({"on":true,"bri":128,"seg":[{"col":[[255,10,0,7],[0,0,0]]},{}]})")
                              << "on=on bri=128 rgb=255,10,0";
        // The channels are cut toward zero like the brightness, 2.5 to 2 and -3.5 to -3, and are
        // not brought into the range from 0 to 255.
        QTest::newRow("reals truncate") << reply(200, R"({"on":false,"bri":127.9,"seg":[{"col":[[1.9,2.5,-3.5]]}]})")
                                        << "on=off bri=127 rgb=1,2,-3";
        // A colour needs three entries. With two the old colour is cleared, but this is no
        // failure, so on and bri are taken over as usual. Entries after the third, as in the row
        // before last, are ignored.
        QTest::newRow("first colour with two entries")
            << reply(200, R"({"on":true,"bri":1,"seg":[{"col":[[1,2]]}]})") << "on=on bri=1 rgb=<none>";
        // A missing segment or colour is no failure. The fields it would have filled are cleared,
        // so the old 1,2,3 does not stay behind.
        QTest::newRow("no segments") << reply(200, R"({"on":true,"seg":[]})") << "on=on bri=<none> rgb=<none>";
        QTest::newRow("no seg") << reply(200, R"({"on":true})") << "on=on bri=<none> rgb=<none>";
        QTest::newRow("no col") << reply(200, R"({"on":true,"seg":[{}]})") << "on=on bri=<none> rgb=<none>";
        QTest::newRow("on missing") << reply(200, R"({"bri":3})") << "on=<none> bri=3 rgb=<none>";
        // A failure leaves `on` none; what was written before it stays.
        QTest::newRow("on of wrong kind") << reply(200, R"({"on":"yes","bri":3})") << "on=<none> bri=5 rgb=1,2,3";
        QTest::newRow("segment not an object")
            << reply(200, R"({"on":true,"bri":9,"seg":[[1,2,3]]})") << "on=<none> bri=9 rgb=1,2,3";
        QTest::newRow("channel not a number")
            << reply(200, R"({"on":true,"bri":9,"seg":[{"col":[["a",2,3]]}]})") << "on=<none> bri=9 rgb=1,2,3";
        QTest::newRow("404") << reply(404, R"({"on":true})") << "on=<none> bri=5 rgb=1,2,3";
        QTest::newRow("dropped") << dropped() << "on=<none> bri=5 rgb=1,2,3";
    }
    void wledRefresh()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, expected);
        server.on("GET", "/json/state", answer);
        // All three fields start with a value, so that one cleared by the read differs from one
        // the read never reached.
        auto light = std::make_shared<WledLight>(WledLight{"Hall", host(), false, 5, std::array<int, 3>{1, 2, 3}});
        test::run(WledLight::refresh(light));
        QCOMPARE(show(*light), expected);
    }

    void wledUnreachable()
    {
        auto light = std::make_shared<WledLight>(WledLight{"Hall", closedPortHost(), true, 5, {}});
        test::run(WledLight::refresh(light));
        // The light was on before. After a failed read its state is unknown, which is not the same
        // as off.
        QCOMPARE(light->on, std::nullopt);
    }

    // ------------------------------------------------ addresses

    void isHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("IPv4") << "10.0.0.5" << true;
        QTest::newRow("IPv4 with port") << "127.0.0.1:8080" << true;
        QTest::newRow("host name") << "ledcontroller-0a1f.local" << true;
        QTest::newRow("bare name with port") << "Living-Room_2:80" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("path and query") << "10.0.0.5/x?y" << false;
        QTest::newRow("fragment") << "10.0.0.5#x" << false;
        QTest::newRow("user part") << "me@10.0.0.5" << false;
        QTest::newRow("backslash") << "10.0.0.5\\x" << false;
        QTest::newRow("escaped") << "10.0.0.5%2fx" << false;
        QTest::newRow("white space") << "10.0.0.5 " << false;
        // Pasted into a request, the text after the line break would stand as a header line of its
        // own.
        QTest::newRow("line break") << "10.0.0.5\r\nX: y" << false;
        QTest::newRow("IPv6") << "[::1]:80" << false;
        // Ports run from 1 to 65535, so 0 here and 65536 in the next row are the nearest values
        // outside.
        QTest::newRow("port 0") << "10.0.0.5:0" << false;
        QTest::newRow("port too big") << "10.0.0.5:65536" << false;
        QTest::newRow("empty port") << "10.0.0.5:" << false;
        QTest::newRow("two ports") << "10.0.0.5:80:81" << false;
        // Common number parsers read "+80" as 80, so reading the port as a number would not be
        // enough to refuse it.
        QTest::newRow("signed port") << "10.0.0.5:+80" << false;
        // A text that ends in a number is taken only as a complete IPv4 address: four parts from 0
        // to 255, without leading zeros. This is why 10.1, 1.2.3.4.5 and host.5 below are refused
        // as well.
        QTest::newRow("part above 255") << "256.0.0.1" << false;
        QTest::newRow("leading zero") << "010.0.0.1" << false;
        QTest::newRow("short IPv4") << "10.1" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("name ending in a number") << "host.5" << false;
        // Read as 127.0.0.1 by URL parsers: one host under two keys.
        QTest::newRow("hexadecimal") << "0x7f000001" << false;
        QTest::newRow("hexadecimal with port") << "0X7F000001:80" << false;
        QTest::newRow("hexadecimal last label") << "host.0x1" << false;
        QTest::newRow("hexadecimal part") << "0x7f.0.0.1" << false;
        QTest::newRow("octal") << "017700000001" << false;
        QTest::newRow("octal part") << "0177.0.0.1" << false;
        // The last label decides. Here it is "local", which cannot be read as a number, so the
        // hexadecimal look of the first label does not matter.
        QTest::newRow("hex-looking first label") << "0xcafe.local" << true;
        QTest::newRow("empty label") << "host..local" << false;
        QTest::newRow("trailing dot") << "host.local." << false;
        QTest::newRow("label starting with -") << "-host" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("caf\xc3\xa9.local") << false;
        // A label of a host name may have at most 63 characters, so 64 is the shortest one that is
        // too long.
        QTest::newRow("label too long") << QString(64, 'a') << false;
    }
    void isHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, accepted);
        QCOMPARE(Api::isHost(host), accepted);
        // url() follows the same rule as isHost(). It gives no URL for a refused host, and the
        // calls rely on that to send nothing.
        QCOMPARE(Api::url(host, "/api/info").has_value(), accepted);
    }

    void badHostReachesNothing_data()
    {
        QTest::addColumn<QString>("host");
        // Each would reach the fixture controller if it were pasted into a URL.
        QTest::newRow("path and query") << server.host() + "/x?y";
        QTest::newRow("fragment") << server.host() + "#";
        QTest::newRow("user part") << "evil@" + server.host();
        QTest::newRow("backslash") << server.host() + "\\x";
        QTest::newRow("empty") << QString();
    }
    void badHostReachesNothing()
    {
        QFETCH(QString, host);
        // These are paths that a pasted host could end up on. They all answer well, so a request
        // that slipped out would succeed and be noticed, instead of failing with a 404 like a
        // refused one.
        for (const char* path : {"/", "/x", "/api/info", "/api/state", "/json/state", "/api/set", "/events"})
            for (const char* method : {"GET", "POST"})
                server.on(method, path, reply(200, R"({"on":true})"));

        // The result does not matter, only the error. The parameter is generic because getJson()
        // and pollUnlock() return different types.
        const auto noValue = [](const auto&) { return QString(); };
        // A refused host gives the same error as a controller that cannot be reached, so callers
        // need no separate case for it.
        QCOMPARE(outcome(Api::getJson(host, "/api/info"), noValue), QStringLiteral("<connection>"));
        QCOMPARE(outcome(Api::requestUnlock(host)), QStringLiteral("<connection>"));
        QCOMPARE(outcome(Api::cloudBind(host, "t", "c")), QStringLiteral("<connection>"));
        QCOMPARE(outcome(Api::pollUnlock(host), noValue), QStringLiteral("<connection>"));
        // The calls that swallow failures report the refused host in their usual way, by an empty
        // value or an empty list.
        QVERIFY(!test::run(Api::set(host, "on=1")));
        QVERIFY(!test::run(Api::state(host, 0)));
        QVERIFY(!test::run(Api::win(host, "T=1")));
        QVERIFY(test::run(Api::peers(host)).empty());
        QVERIFY(test::run(Api::homeScenes(host)).empty());
        QVERIFY(!test::run(Api::cloudStatus(host)));
        auto device = std::make_shared<Device>(host);
        // Set beforehand, since an untouched device might be offline anyway and the check would
        // then prove nothing.
        device->online = true;
        test::run(Api::refresh(device));
        QVERIFY(!device->online);
        auto light = std::make_shared<WledLight>(WledLight{"w", host, true, {}, {}});
        test::run(WledLight::refresh(light));
        QCOMPARE(light->on, std::nullopt);
        auto esp = std::make_shared<EspHomeDevice>(host, "esp");
        esp->online = true;
        test::run(EspHomeDevice::refresh(esp));
        QVERIFY(!esp->online);

        // The deciding check. The failures above could also come from requests that were sent and
        // went wrong; an empty log shows that none was sent.
        QCOMPARE(server.requests().size(), 0);
    }
};

// Creates a QCoreApplication without a display. Its event loop is all the sockets and the waiting
// coroutines need.
QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
