// The group client against fixture controllers: reading a candidate, the
// authorised write and its refusals, press-to-unlock on a driven clock, the
// reading of a group answer and the texts of group failures.

#include "app/core/l10n.h"
#include "app/effects/link_api.h"
#include "app/shared/http.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task.h"

#include <QTest>

#include <limits>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// Text that does not parse becomes a default Json value, so a misprint in a row shows as a wrong
// summary instead of an exception.
Json parsed(const QByteArray& text)
{
    return json::parse(text).value_or(Json());
}

} // namespace

// One fixture server serves all tests of the class. Each test sets the routes it needs, calls
// LinkApi through test::run and then looks at the result and at the server's log. Routes, log and
// time-out are shared state, so init() resets them before every row.
class TestLinkApi : public QObject {
    Q_OBJECT

    FixtureServer m_server;

    QString host() const { return m_server.host(); }

private slots:
    // Runs once before the tests. The locale is fixed because errorTexts() compares English
    // wording. If the server cannot listen, the QVERIFY fails here and Qt Test skips the remaining
    // tests.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QVERIFY(m_server.listen());
    }
    // Runs before each test and each data row. Tests count the logged requests, so entries from an
    // earlier row would spoil them. postTimeout is static, and postFailuresPassThrough() shortens
    // it, so it has to be put back here.
    void init()
    {
        m_server.clearRoutes();
        m_server.clearLog();
        LinkApi::postTimeout = LinkApi::kPostTimeout;
    }

    // The id is the MAC in lower case behind a prefix: "rv-" for the brands LUMAVEX and Ravenlume,
    // "wl-" for the rows with another brand or none. Rows that are not found fill the remaining
    // columns with blanks, which info() does not look at.
    void info_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name"); // "=host" for the asked host
        QTest::addColumn<qint64>("leds");
        QTest::addColumn<bool>("ownBrand");

        QTest::newRow("own brand")
            << 200 << QByteArray(R"({"name":"Desk","mac":"a0b1c2d3e4f5","brand":"LUMAVEX","leds":{"count":120}})")
            << true << "rv-a0b1c2d3e4f5"
            << "Desk" << qint64(120) << true;
        // What may be missing is filled in: the asked host for the name, and 1 for the LED count.
        QTest::newRow("other own name, upper-case MAC, no name, no leds")
            << 200 << QByteArray(R"({"mac":"A0B1C2D3E4F5","brand":"Ravenlume"})") << true << "rv-a0b1c2d3e4f5"
            << "=host" << qint64(1) << true;
        QTest::newRow("WLED, upper-case MAC")
            << 200 << QByteArray(R"({"name":"Shelf","mac":"A0B1C2D3E4F5","brand":"WLED"})") << true << "wl-a0b1c2d3e4f5"
            << "Shelf" << qint64(1) << false;
        // The brand is compared exactly. In lower case it no longer counts as an own one, so the
        // prefix changes to "wl-" as well.
        QTest::newRow("brand in other letter case")
            << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","brand":"ravenlume"})") << true << "wl-a0b1c2d3e4f5"
            << "=host" << qint64(1) << false;
        // The fraction is dropped, not rounded: 59.9 gives 59.
        QTest::newRow("fractional count")
            << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","leds":{"count":59.9}})") << true << "wl-a0b1c2d3e4f5"
            << "=host" << qint64(59) << false;
        // 1e30 is far above the 64-bit limit of about 9.2e18. The count falls back to 1 as if it
        // were missing and is not set to the largest number.
        QTest::newRow("count beyond 64 bits")
            << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","leds":{"count":1e30}})") << true << "wl-a0b1c2d3e4f5"
            << "=host" << qint64(1) << false;
        QTest::newRow("leds without count")
            << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","leds":{}})") << true << "wl-a0b1c2d3e4f5"
            << "=host" << qint64(1) << false;
        QTest::newRow("name not text") << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","name":7})") << true
                                       << "wl-a0b1c2d3e4f5"
                                       << "=host" << qint64(1) << false;
        // A MAC with separators is refused, not tidied up, even under an own brand.
        QTest::newRow("MAC with colons") << 200 << QByteArray(R"({"mac":"a0:b1:c2:d3:e4:f5","brand":"LUMAVEX"})")
                                         << false << ""
                                         << "" << qint64(0) << false;
        QTest::newRow("no MAC") << 200 << QByteArray(R"({"name":"Desk"})") << false << ""
                                << "" << qint64(0) << false;
        QTest::newRow("MAC not text") << 200 << QByteArray(R"({"mac":123456789012})") << false << ""
                                      << "" << qint64(0) << false;
        // A missing or empty leds object gives a count of 1, but leds of the wrong kind, or a
        // count given as text in the next row, refuses the whole candidate. A name of the wrong
        // kind is milder and falls back to the host.
        QTest::newRow("leds not an object") << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","leds":5})") << false << ""
                                            << "" << qint64(0) << false;
        QTest::newRow("count as text") << 200 << QByteArray(R"({"mac":"a0b1c2d3e4f5","leds":{"count":"5"}})") << false
                                       << ""
                                       << "" << qint64(0) << false;
        // The body would do, but the status decides first.
        QTest::newRow("refused") << 500 << QByteArray(R"({"mac":"a0b1c2d3e4f5"})") << false << ""
                                 << "" << qint64(0) << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << ""
                                  << "" << qint64(0) << false;
        QTest::newRow("a list") << 200 << QByteArray("[1]") << false << ""
                                << "" << qint64(0) << false;
    }
    void info()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        m_server.on("GET", "/json/info", FixtureReply::json(body, status));
        const std::optional<LinkCandidate> c = test::run(LinkApi::info(host()));
        QCOMPARE(c.has_value(), found);
        if (!found)
            return;
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(qint64, leds);
        QFETCH(bool, ownBrand);
        QCOMPARE(c->host, host());
        QCOMPARE(c->id, id);
        QCOMPARE(c->name, name == QLatin1String("=host") ? host() : name);
        QCOMPARE(qint64(c->leds), leds);
        QCOMPARE(c->ownBrand, ownBrand);
        // The info answer carries no role, so a fresh candidate starts as "none" and is not
        // pending.
        QCOMPARE(c->role, QStringLiteral("none"));
        QVERIFY(!c->pending);
    }

    // Nobody listens on the first host, and the second carries a path and a query, so it is no
    // plain host. info() gives an empty result for both, where post() throws.
    void infoOfNoController()
    {
        QVERIFY(!test::run(LinkApi::info(test::closedHost())));
        QVERIFY(!test::run(LinkApi::info(QStringLiteral("evil.example/x?"))));
    }

    // Checks the request as the server logged it: one POST to the given path, the token in X-Auth
    // and the body as JSON. The parsed answer comes back to the caller.
    void postSendsTheWrite()
    {
        m_server.on("POST", "/api/link/member", FixtureReply::json(R"({"ok":true})"));
        Json body = Json::object();
        body["leader"] = "rv-a0b1c2d3e4f5";
        body["host"] = "10.0.0.2";
        const Json answer = test::run(LinkApi::post(host(), "/api/link/member", "t0k", body));
        QCOMPARE(json::dump(answer), std::string(R"({"ok":true})"));
        QCOMPARE(m_server.requests().size(), 1);
        const test::LoggedRequest& r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target(), QByteArray("/api/link/member"));
        QCOMPARE(r.header("X-Auth"), QByteArray("t0k"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // Keys in the order written.
        QCOMPARE(r.body, QByteArray(R"({"leader":"rv-a0b1c2d3e4f5","host":"10.0.0.2"})"));
    }

    void postWithoutTokenSendsAnEmptyHeader()
    {
        m_server.on("POST", "/api/link/test", FixtureReply::json("{}"));
        test::run(LinkApi::post(host(), "/api/link/test", QString(), Json::object()));
        QCOMPARE(m_server.requests().size(), 1);
        const test::LoggedRequest& r = m_server.requests().first();
        // Presence is checked on its own, so a missing header cannot pass for an empty one in the
        // next comparison.
        QVERIFY(r.hasHeader("X-Auth"));
        QCOMPARE(r.header("X-Auth"), QByteArray());
        QCOMPARE(r.body, QByteArray("{}"));
    }

    // A status of 200 counts as success whatever the body is, and a body that is no JSON object
    // becomes {}. On a refusal the code is taken from the body if it is text there; otherwise it
    // is made from the status, as in "http_500".
    void postAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code"); // "" for success
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("200 empty") << 200 << QByteArray() << "" << QByteArray("{}");
        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << "" << QByteArray(R"({"a":1})");
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok") << "" << QByteArray("{}");
        QTest::newRow("200 a list") << 200 << QByteArray("[1]") << "" << QByteArray("{}");
        QTest::newRow("refused with a code")
            << 403 << QByteArray(R"({"code":"unlock_wrong"})") << "unlock_wrong" << QByteArray();
        QTest::newRow("refused, not JSON") << 500 << QByteArray("<html>oops") << "http_500" << QByteArray();
        QTest::newRow("refused, code not text") << 400 << QByteArray(R"({"code":5})") << "http_400" << QByteArray();
        QTest::newRow("refused without body") << 404 << QByteArray() << "http_404" << QByteArray();
    }
    void postAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QByteArray, answer);
        m_server.on("POST", "/api/link", FixtureReply::json(body, status));
        try {
            const Json got = test::run(LinkApi::post(host(), "/api/link", "t", Json::object()));
            // Reached only when post() returned. A row that names a code expects the LinkError
            // below instead, so getting here is a failure.
            QVERIFY2(code.isEmpty(), "the write should have failed");
            QCOMPARE(QByteArray::fromStdString(json::dump(got)), answer);
        } catch (const LinkError& e) {
            // Success rows have an empty code, so an unexpected refusal fails this comparison and
            // shows the code it brought.
            QCOMPARE(QString::fromStdString(e.code()), code);
        }
    }

    void postFailuresPassThrough()
    {
        // A host that is no controller address is never asked.
        for (const char* bad : {"evil.example/x", "a b", "", "10.0.0.1:99999"}) {
            // The last address looks right but for its port, since 99999 is above the highest
            // port, 65535. Each of these hosts must end in an http::Error of the Connection kind;
            // QFAIL names the host that did not.
            try {
                test::run(LinkApi::post(QString::fromLatin1(bad), "/api/link", "t", Json::object()));
                QFAIL(bad);
            } catch (const http::Error& e) {
                QCOMPARE(e.kind(), http::Error::Kind::Connection);
            }
        }
        // The log is still empty, so the hosts were turned down before a request went out.
        QCOMPARE(m_server.requests().size(), 0);

        FixtureReply slow = FixtureReply::json("{}");
        // The answer takes ten times as long as the 200 ms allowed below, so the time-out comes
        // first even on a slow machine.
        slow.delayMs = 2000;
        m_server.on("POST", "/api/link", slow);
        LinkApi::postTimeout = 200ms;
        try {
            test::run(LinkApi::post(host(), "/api/link", "t", Json::object()));
            QFAIL("no time-out");
        } catch (const http::Error& e) {
            // No answer came, so this is an http::Error and not a LinkError, which stands for a
            // refusal by the controller.
            QCOMPARE(e.kind(), http::Error::Kind::Timeout);
        }
    }

    // Each row scripts the controller's answers to the polls and says which token comes out and
    // how many polls that takes. The words in polls are turned into replies by the GET route in
    // press().
    void press_data()
    {
        QTest::addColumn<QStringList>("polls"); // one answer per poll; the last one repeats
        QTest::addColumn<int>("aliveFor"); // attempts before alive() answers false; -1 never
        QTest::addColumn<bool>("unlockFails");
        QTest::addColumn<QString>("token"); // "" for none; "throws"
        QTest::addColumn<int>("pollCount");

        // Waiting ends after 65 polls without a token.
        QTest::newRow("pending for ever") << QStringList{"pending"} << -1 << false << "" << 65;
        QTest::newRow("gave up at once") << QStringList{"gaveup"} << -1 << false << "" << 1;
        // A refused poll and one that is not JSON use up an attempt but do not end the wait, so
        // the token arrives with the third.
        QTest::newRow("two failed polls, then the token")
            << QStringList{"fail", "notjson", "token"} << -1 << false << "T" << 3;
        QTest::newRow("an empty token is still waiting")
            << QStringList{"emptytoken", "token"} << -1 << false << "T" << 2;
        // 64 times pending and then the token: the last attempt allowed still counts.
        QTest::newRow("pressed at the 65th poll")
            << QStringList(64, "pending") + QStringList{"token"} << -1 << false << "T" << 65;
        // alive() answers false the first time it is asked, so there is no poll and the clock does
        // not move. The unlock request has gone out all the same, as the count at the end of
        // press() checks.
        QTest::newRow("screen gone at once") << QStringList{"token"} << 0 << false << "" << 0;
        QTest::newRow("screen gone after two") << QStringList{"pending"} << 2 << false << "" << 2;
        // The connection drops on the first request, so press() throws and polling does not start.
        QTest::newRow("unlock request fails") << QStringList{"token"} << -1 << true << "throws" << 0;
    }
    void press()
    {
        QFETCH(QStringList, polls);
        QFETCH(int, aliveFor);
        QFETCH(bool, unlockFails);
        QFETCH(QString, token);
        QFETCH(int, pollCount);

        FixtureReply unlock = FixtureReply::json("{}");
        unlock.drop = unlockFails;
        m_server.on("POST", "/api/unlock", unlock);
        int polled = 0;
        m_server.on("GET", "/api/unlock", [&](const test::LoggedRequest&) {
            // Takes the answers in turn and stays on the last one. With three answers the polls
            // use index 0, 1, 2, 2 and so on. polled also counts the calls for the comparison
            // further down.
            const QString what = polls[std::min(polled++, int(polls.size()) - 1)];
            if (what == QLatin1String("token"))
                return FixtureReply::json(R"({"token":"T"})");
            if (what == QLatin1String("emptytoken"))
                return FixtureReply::json(R"({"token":"","pending":true})");
            if (what == QLatin1String("gaveup"))
                return FixtureReply::json(R"({"pending":false})");
            if (what == QLatin1String("fail"))
                return FixtureReply::json("{}", 500);
            if (what == QLatin1String("notjson"))
                return FixtureReply::json("nope");
            return FixtureReply::json(R"({"pending":true})");
        });

        test::ManualClock clock;
        int asked = 0;
        // With aliveFor at 2 it answers true, true, false. A negative value answers true for ever
        // and leaves asked alone.
        const auto alive = [&] { return aliveFor < 0 || asked++ < aliveFor; };
        // Moves the clock by one wait, and only while a one-shot timer is pending. Moving it
        // during a request as well would add time that no attempt had waited for, and the clock
        // check at the end would fail.
        const auto tick = [&] {
            if (clock.pendingOnce() > 0)
                clock.advance(LinkApi::kPressWait);
        };
        std::optional<QString> got;
        try {
            got = test::run(LinkApi::press(host(), alive, &clock), tick);
            // Reached only when press() returned, which is wrong for the row that expects an
            // exception.
            QVERIFY(token != QLatin1String("throws"));
        } catch (const std::exception&) {
            QCOMPARE(token, QStringLiteral("throws"));
        }
        // An empty optional is compared as empty text, which is how the rows write "no token".
        if (token != QLatin1String("throws"))
            QCOMPARE(got.value_or(QString()), token);
        QCOMPARE(polled, pollCount);
        int unlocks = 0;
        // Polls and the unlock request share one path, so only the POSTs are counted.
        for (const test::LoggedRequest& r : m_server.requestsTo("/api/unlock"))
            unlocks += r.method == "POST";
        QVERIFY(unlocks >= 1); // a dropped connection is sent again by Qt
        if (!unlockFails)
            QCOMPARE(unlocks, 1);
        // Every attempt waited its second first.
        QCOMPARE(clock.at, std::chrono::milliseconds(1000 * pollCount));
    }

    // The summary is role|pixels|fps|max|total|leader host|segments, and each segment is
    // id:host:len:gap:reverse:online. A dash marks a value that is absent, and the flags show as 1
    // or 0.
    void answer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("summary");

        // An empty answer shows the defaults: role "none", 40 fps and a maximum of 2000, with the
        // rest at zero or empty.
        QTest::newRow("empty") << QByteArray("{}") << "none|0|40|2000|0||";
        QTest::newRow("all keys") << QByteArray(
            R"({"role":"leader","pixels":300.9,"fps":30,"max":2500,"total":460,"leader_host":"10.0.0.1","segments":[{"id":"self","gap":0},{"id":"rv-a","host":"10.0.0.7","len":150,"gap":10,"reverse":true,"online":true}]})")
                                  << "leader|300|30|2500|460|10.0.0.1|self:-:-:0:0:0,rv-a:10.0.0.7:150:10:1:1";
        // Values of the wrong kind or beyond 64 bits count as missing and do not spoil the rest.
        // The total here is 2 to the power of 64 and falls back to 0. The entries 5 and
        // {"host":"x"} are dropped, having no id; a gap of 2.9 becomes 2, and "yes" and 1 are no
        // booleans, so both flags stay off.
        QTest::newRow("beyond 64 bits and other kinds") << QByteArray(
            R"({"role":5,"pixels":1e30,"fps":"40","total":18446744073709551616,"segments":[5,{"host":"x"},{"id":"wl-b","len":1e40,"gap":2.9,"reverse":"yes","online":1}]})")
                                                        << "none|0|40|2000|0||wl-b:-:-:2:0:0";
        QTest::newRow("segments not a list")
            << QByteArray(R"({"role":"member","segments":{"id":"self"}})") << "member|0|40|2000|0||";
        // The segments past a full group's are not read.
        for (const std::size_t count : {LinkAnswer::kMaxSegments, LinkAnswer::kMaxSegments + 1}) {
            QStringList entries, shown;
            for (std::size_t i = 0; i < count; ++i) {
                entries << QStringLiteral(R"({"id":"s%1"})").arg(i);
                // entries gets every segment, but shown stops at kMaxSegments. The second row
                // therefore sends one segment more than it expects back.
                if (i < LinkAnswer::kMaxSegments)
                    shown << QStringLiteral("s%1:-:-:-:0:0").arg(i);
            }
            // addRow builds the name printf-style, so the two rows get different names. The cast
            // to int is there because %d needs one.
            QTest::addRow("%d segments", int(count))
                << (QStringLiteral(R"({"role":"leader","segments":[)") + entries.join(',') + QStringLiteral("]}"))
                       .toUtf8()
                << QStringLiteral("leader|0|40|2000|0||") + shown.join(',');
        }
    }
    void answer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, summary);
        const LinkAnswer a = LinkAnswer::of(parsed(body));
        QStringList segs;
        // Keeps an absent number apart from a zero: the "self" segment shows a dash for its length
        // but 0 for its gap.
        const auto num = [](const std::optional<std::int64_t>& v) {
            return v ? QString::number(*v) : QStringLiteral("-");
        };
        for (const LinkSegment& s : a.segments)
            segs << QStringList{s.id,       s.host.value_or(QStringLiteral("-")), num(s.len),
                                num(s.gap), QString::number(s.reverse),           QString::number(s.online)}
                        .join(':');
        const QString got = QStringList{a.role,
                                        QString::number(a.pixels),
                                        QString::number(a.fps),
                                        QString::number(a.max),
                                        QString::number(a.total),
                                        a.leaderHost,
                                        segs.join(',')}
                                .join('|');
        QCOMPARE(got, summary);
    }

    // Signed overflow is undefined in C++, so a plain sum cannot be used near the limits. The
    // results stay at the largest or smallest 64-bit number, whether the sum passes it by one or
    // by far, and an ordinary sum is unchanged.
    void sumsHoldAtTheEnds()
    {
        constexpr auto top = std::numeric_limits<std::int64_t>::max();
        constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
        QCOMPARE(saturatingAdd(top, 1), top);
        QCOMPARE(saturatingAdd(top - 5, top), top);
        QCOMPARE(saturatingAdd(bottom, -1), bottom);
        QCOMPARE(saturatingAdd(40, 2), std::int64_t(42));
    }

    // Known codes get a sentence, and the three unlock codes share the same one. A code without a
    // text of its own, such as "busy" or "http_500", is shown as it stands.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("code"); // a LinkError's code; "!" before a plain error's text
        QTest::addColumn<QString>("text");

        QTest::newRow("too long") << "link_too_long"
                                  << "Too long: at most 2000 LEDs, gaps included";
        QTest::newRow("not addressable") << "link_not_addressable"
                                         << "Only an addressable strip can lead";
        QTest::newRow("count") << "link_count"
                               << "A linked strip needs at least 2 segments";
        QTest::newRow("no unlock") << "no_unlock"
                                   << "No button press. Try again.";
        QTest::newRow("expired") << "unlock_expired"
                                 << "No button press. Try again.";
        QTest::newRow("wrong") << "unlock_wrong"
                               << "No button press. Try again.";
        QTest::newRow("status") << "http_500"
                                << "http_500";
        QTest::newRow("another code") << "busy"
                                      << "busy";
        QTest::newRow("not a refusal") << "!Connection refused"
                                       << "Connection refused";
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QString got;
        // The mark picks a plain std::runtime_error, and mid(1) takes it off again. This covers
        // failures that are no LinkError, whose own message is shown. The 2000 passed in both
        // branches is the number that appears in the "Too long" text.
        if (code.startsWith('!'))
            got = _linkErr(nullptr, std::make_exception_ptr(std::runtime_error(code.mid(1).toStdString())), 2000);
        else
            got = _linkErr(nullptr, std::make_exception_ptr(LinkError(code.toStdString())), 2000);
        QCOMPARE(got, text);
    }
};

QTEST_GUILESS_MAIN(TestLinkApi)
#include "tst_link_api.moc"
