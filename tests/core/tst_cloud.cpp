/*
 * Checks the cloud client against a TLS fixture server on the loopback address: the session and
 * its tokens, transport failures, what each operation sends and what it makes of the answer. Table
 * rows carry an operation as a coroutine that returns a short text, and the outcome helpers run it
 * and turn exceptions into text too, so success and failure are compared as strings. Each test
 * gets a new client and an in-memory secret store, while the server and the certificate authority
 * live for the whole run. The client asks a settable clock for the time, so tokens expire without
 * waiting.
 */
#include "app/core/cloud.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <functional>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FakeCloud;
using test::FixtureReply;

namespace {

// One cloud operation, run to its end; it answers a short text of its result.
using Run = std::function<QCoro::Task<QString>(Cloud&)>;
// Gives the function a type of its own that Q_DECLARE_METATYPE below registers, so that a table
// column can hold it.
struct Op {
    // The rows' lambdas capture nothing and get the Cloud by reference, so the client has to
    // outlive the task. runOp() ensures this by running the task to its end.
    Run run;
};

// Bad JSON here is a mistake in the test itself, so it stops the whole run instead of failing one
// row.
Json parse(const QByteArray& text)
{
    auto j = json::parse(text);
    if (!j)
        qFatal("bad fixture JSON: %s", text.constData());
    return *j;
}

// JSON text in one form, so two texts compare by value (and member order).
QString canon(const QByteArray& text)
{
    // Drops white space and keeps the order: { "a": 1 } becomes {"a":1}. An empty text is not JSON
    // and would stop the run in parse(), so requests() checks empty bodies apart.
    return qstr(json::dump(parse(text)));
}

// "nothing" stands for an answer without a body, which differs from the JSON value null, shown as
// "null".
QString dumpOf(const std::optional<Json>& j)
{
    return j ? qstr(json::dump(*j)) : QStringLiteral("nothing");
}

// The lifetime is pasted in as a raw JSON number, so a row can ask for "3600.9". The tokens are
// pasted unescaped and must hold no quotes or backslashes.
FixtureReply tokens(const QByteArray& access, const QByteArray& refresh, const QByteArray& expiresIn = "3600")
{
    return FixtureReply::json(R"({"access":")" + access + R"(","refresh":")" + refresh + R"(","expires_in":)"
                              + expiresIn + "}");
}

// How a task ended: "ok" and its text, or the failure.
template<typename T>
QString outcome(QCoro::Task<T>&& task, std::function<QString(const T&)> describe = {})
{
    // Handlers are tried in order, so the general std::exception comes last; placed earlier, it
    // would catch any of the other classes that derive from it, and the rows could not tell them
    // apart.
    try {
        T value = test::run(std::move(task));
        // Without a describe function only success matters, and the value is dropped.
        return describe ? describe(value) : QStringLiteral("ok");
    } catch (const CloudError& e) {
        return QStringLiteral("CloudError ") + e.toString();
    } catch (const json::TypeError&) {
        return QStringLiteral("TypeError");
    } catch (const CloudFormatError&) {
        return QStringLiteral("FormatError");
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

QString outcome(QCoro::Task<>&& task)
{
    // The template above needs a value, so a task without one is wrapped in a task that answers
    // "ok". The inner task is taken by value to live in the wrapper's frame; its exception passes
    // through co_await to the handlers above.
    auto wrap = [](QCoro::Task<> t) -> QCoro::Task<QString> {
        co_await std::move(t);
        co_return QStringLiteral("ok");
    };
    return outcome<QString>(wrap(std::move(task)), [](const QString& s) { return s; });
}

// Passes the operation's own text through unchanged. An operation that ends with co_return {}
// therefore gives an empty text on success.
QString runOp(const Op& op, Cloud& cloud)
{
    return outcome<QString>(op.run(cloud), [](const QString& s) { return s; });
}

// The second light of a controller whose state lists two. expand() turns the controller into its
// lights, and index 1 is the first one that needs a light number in its commands.
CloudLight furtherLight()
{
    const CloudLight controller(parse(R"({"id":"rv-1","state":{"lights":[{},{}]}})"));
    return CloudLight::expand({controller})[1];
}

// The cloud's log lines while a test turns them on.
QStringList g_cloudLines;

// Qt takes a plain function as message handler, so the lines go to a global. While it is
// installed, messages of other categories are dropped, not passed on.
void catchCloudLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "lumavex.core.cloud") == 0)
        g_cloudLines << message;
}

// The server object closes as it leaves the function, so the returned port has just been free and
// nobody listens on it.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

// Op and FixtureReply serve as table columns in this file, so both have to be known as meta-types.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)

class TestCloud : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestAuthority> authority;
    // Kept for the whole run; init() clears its routes and its log instead of starting it anew.
    std::unique_ptr<FakeCloud> server;
    std::unique_ptr<test::MemorySecretStore> store;
    // Built on *store, so it has to go before the store does; cleanup() keeps to that order.
    std::unique_ptr<Cloud> cloud;
    // The client's present time. It stands still unless a test moves it, so expiry times can be
    // compared exactly.
    QDateTime clock;

    // A stored sign-in, loaded, with an access token that is still fresh.
    void freshToken()
    {
        store->values.insert("refresh", "r0");
        store->values.insert("email", "ann@example.com");
        // Load first, then set the token by hand. With an expiry an hour ahead, an operation sends
        // its own request without a renewal, which lets tests expect exactly one request.
        test::run(cloud->load());
        cloud->access = QStringLiteral("tok");
        cloud->expiry = clock.addSecs(3600);
    }

private slots:
    void initTestCase()
    {
        authority = std::make_unique<test::TestAuthority>();
        // A skip in initTestCase() skips the whole class: without a certificate there is no TLS
        // server to talk to.
        if (!authority->ok())
            QSKIP(qPrintable("no test certificate authority (openssl): " + authority->error()));
        // Names the loopback address because the client checks the certificate against the host it
        // calls; a row of transportFailures() shows a certificate for another name being rejected.
        auto cert = authority->issue(QStringLiteral("IP:127.0.0.1,DNS:localhost"));
        QVERIFY2(cert, qPrintable(authority->error()));
        server = std::make_unique<FakeCloud>(*cert);
        QVERIFY(server->listen());
    }

    void init()
    {
        clock = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        // Repeated for every test, because some tests point the client at another port and the
        // setting would outlast them.
        test::pointCloudAt(server->baseUrl(), {authority->certificate()});
        server->clearRoutes();
        server->clearLog();
        store = std::make_unique<test::MemorySecretStore>();
        // A new client has no access token and has not yet loaded the store, so no session leaks
        // from one test into the next.
        cloud = std::make_unique<Cloud>(*store);
        // Reads the member at each call, so assigning to clock moves the client's time at once.
        cloud->now = [this] { return clock; };
    }

    void cleanup()
    {
        // The client first, since it was built on the store.
        cloud.reset();
        store.reset();
    }

    // --- Session ---------------------------------------------------------

    void tenCallsShareOneLoadAndOneRenewal()
    {
        store->values.insert("refresh", "r0");
        store->values.insert("email", "ann@example.com");
        // Slows the store so that the ten calls overlap while it is being read.
        store->delayMs = 20;
        FixtureReply renewal = tokens("a1", "r1");
        // Long enough for all ten calls to be waiting before the first renewal is answered.
        renewal.delayMs = 200;
        server->on("POST", "/v1/auth/refresh", renewal);
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));

        // A task runs from the moment it is created up to its first wait, so all ten are under way
        // before any of them is awaited.
        std::vector<QCoro::Task<std::vector<CloudLight>>> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(cloud->lights());
        // Running the first task turns the event loop for all, so the others make progress during
        // it.
        for (auto& call : calls)
            QCOMPARE(test::run(std::move(call)).size(), std::size_t(0));

        // One load: "refresh", then "email".
        QCOMPARE(store->reads, 2);
        const auto renewals = server->requestsTo("/v1/auth/refresh");
        // Ten calls found no usable token, yet only one renewal went out.
        QCOMPARE(renewals.size(), 1);
        QCOMPARE(canon(renewals[0].body), canon(R"({"refresh":"r0"})"));
        // The refresh token in the body is what identifies the caller here; there is no access
        // token to send yet.
        QVERIFY(!renewals[0].hasHeader("Authorization"));
        const auto lists = server->requestsTo("/v1/devices");
        QCOMPARE(lists.size(), 10);
        // Each waiting call goes on with the token that the shared renewal brought.
        for (const auto& r : lists)
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer a1"));
        // The new refresh token replaced the stored one; the e-mail was written back.
        QCOMPARE(store->values.value("refresh"), QStringLiteral("r1"));
        QCOMPARE(store->values.value("email"), QStringLiteral("ann@example.com"));
        // The answer says 3600 s, and the client counts 60 s less, so that a token is renewed a
        // little before it ends.
        QCOMPARE(cloud->expiry, clock.addSecs(3540));
    }

    void firstAuthorisedCallOfARunRenews()
    {
        // Even an access token in hand counts as stale until a renewal set
        // the expiry: it starts at the epoch.
        store->values.insert("refresh", "r0");
        test::run(cloud->load());
        // Set after load() and without an expiry, unlike in freshToken(); the token alone must not
        // be enough.
        cloud->access = QStringLiteral("left over");
        server->on("POST", "/v1/auth/refresh", tokens("a1", "r1"));
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));
        test::run(cloud->lights());
        QCOMPARE(server->requestsTo("/v1/auth/refresh").size(), 1);
        // value(0) gives an empty request when none was logged, so the comparison fails without an
        // index out of range.
        QCOMPARE(server->requestsTo("/v1/devices").value(0).header("Authorization"), QByteArray("Bearer a1"));
    }

    // The renewals are counted over two calls. The first call always needs one, so 1 means that
    // the second call found the token fresh, and 2 that it was stale.
    void tokenLifetime_data()
    {
        QTest::addColumn<QByteArray>("expiresIn");
        QTest::addColumn<int>("later");
        QTest::addColumn<int>("renewals");
        // Usable until 3600 - 60 = 3540 s after the renewal, so one second earlier it is still
        // fresh.
        QTest::newRow("3600 s, 3539 s later: fresh") << QByteArray("3600") << 3539 << 1;
        // At the very second of expiry the token already counts as stale.
        QTest::newRow("3600 s, 3540 s later: stale") << QByteArray("3600") << 3540 << 2;
        // Cut to 3600, it expires at 3540 s and is stale here; rounded up to 3601 it would last a
        // second longer, and one renewal would do.
        QTest::newRow("3600.9 s is cut to 3600") << QByteArray("3600.9") << 3540 << 2;
        // 60 - 60 = 0: it expires at the moment it arrives. The next row gives -50 s, an expiry in
        // the past, with the same result.
        QTest::newRow("60 s: stale at once") << QByteArray("60") << 0 << 2;
        QTest::newRow("10 s: stale at once") << QByteArray("10") << 0 << 2;
    }
    void tokenLifetime()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(int, later);
        QFETCH(int, renewals);
        store->values.insert("refresh", "r0");
        server->on("POST", "/v1/auth/refresh", tokens("a1", "r1", expiresIn));
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));
        // Even with a lifetime of 60 s this call goes out with the token just received; it does
        // not renew in circles.
        test::run(cloud->lights());
        // The only time that passes for the client between the two calls.
        clock = clock.addSecs(later);
        test::run(cloud->lights());
        QCOMPARE(server->requestsTo("/v1/auth/refresh").size(), renewals);
        // Both calls carry the renewed token, the second one too.
        for (const auto& r : server->requestsTo("/v1/devices"))
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer a1"));
    }

    void refusedOrFailedRenewal_data()
    {
        QTest::addColumn<FixtureReply>("reply");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("signedIn");
        // Of these failures only the 401 says that the refresh token itself is refused, so only
        // here is the session given up.
        QTest::newRow("401: signed out") << FixtureReply::json(R"({"detail":"expired"})", 401)
                                         << "CloudError 401 expired" << false;
        QTest::newRow("500: kept") << FixtureReply::json(R"({"detail":"down"})", 500) << "CloudError 500 down" << true;
        FixtureReply drop;
        drop.drop = true;
        QTest::newRow("no answer: kept") << drop << "CloudError no connection" << true;
        // The answer has no refresh token and no lifetime. It is refused as a whole and the old
        // refresh token stays in use.
        QTest::newRow("not a token answer: kept") << FixtureReply::json(R"({"access":"a"})") << "TypeError" << true;
        QTest::newRow("a list: kept") << FixtureReply::json(R"([])") << "TypeError" << true;
    }
    void refusedOrFailedRenewal()
    {
        QFETCH(FixtureReply, reply);
        QFETCH(QString, failure);
        QFETCH(bool, signedIn);
        store->values.insert("refresh", "r0");
        store->values.insert("email", "ann@example.com");
        // The renewal gets the failing reply, while the device list would succeed, so any failure
        // seen below comes from the renewal.
        server->on("POST", "/v1/auth/refresh", reply);
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));

        QCOMPARE(outcome(cloud->lights()), failure);
        // Without a token the call itself must not go out.
        QVERIFY(server->requestsTo("/v1/devices").isEmpty());
        // (Qt itself sends a request again when the connection closes
        // before any answer: count renewals, not requests.)
        const qsizetype before = server->requestsTo("/v1/auth/refresh").size();
        QCOMPARE(cloud->signedIn(), signedIn);
        // Memory and store agree: a refused token is removed from both, and any other failure
        // leaves it in both.
        QCOMPARE(store->values.contains("refresh"), signedIn);
        // The e-mail stays, in memory and stored, to fill in the sign-in form.
        QCOMPARE(cloud->email, std::optional(QStringLiteral("ann@example.com")));
        QCOMPARE(store->values.value("email"), QStringLiteral("ann@example.com"));

        // A failure is not remembered: the next call renews again, or is
        // refused at once when signed out.
        server->on("POST", "/v1/auth/refresh", tokens("a1", "r1"));
        // A kept session renews with its old refresh token and succeeds. A lost one is refused
        // with the client's own message "sign in", and the request count does not move.
        if (signedIn) {
            QCOMPARE(outcome(cloud->lights()), QStringLiteral("ok"));
            QCOMPARE(server->requestsTo("/v1/auth/refresh").size(), before + 1);
        } else {
            QCOMPARE(outcome(cloud->lights()), QStringLiteral("CloudError 401 sign in"));
            QCOMPARE(server->requestsTo("/v1/auth/refresh").size(), before);
        }
    }

    // Only a 401 to a renewal ends the session. Here the token stays, nothing is renewed and the
    // call is not repeated, hence one request in all.
    void a401ToAnOrdinaryCallChangesNothing()
    {
        freshToken();
        server->on("GET", "/v1/devices", FixtureReply::json(R"({"detail":"nope"})", 401));
        QCOMPARE(outcome(cloud->lights()), QStringLiteral("CloudError 401 nope"));
        QVERIFY(cloud->signedIn());
        QCOMPARE(cloud->access, std::optional(QStringLiteral("tok")));
        QCOMPARE(server->requests().size(), 1);
    }

    void unreadableStoreStartsSignedOut()
    {
        store->values.insert("refresh", "r0");
        // The stored token is there but cannot be read, as with a locked key store.
        store->failReads = true;
        // load() reports no failure, so a start of the program goes on, only signed out.
        QCOMPARE(outcome(cloud->load()), QStringLiteral("ok"));
        QVERIFY(!cloud->signedIn());
        QCOMPARE(outcome(cloud->lights()), QStringLiteral("CloudError 401 sign in"));
        QVERIFY(server->requests().isEmpty());
        // A second load reads nothing again.
        test::run(cloud->load());
        // One read in all: the failure at "refresh" ended the load before the e-mail was asked
        // for, and neither lights() nor the second load() tried again.
        QCOMPARE(store->reads, 1);
    }

    void storedTokenWithoutNetwork()
    {
        // A port where nobody listens, so the renewal fails before any answer.
        test::pointCloudAt(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()), {authority->certificate()});
        store->values.insert("refresh", "r0");
        QCOMPARE(outcome(cloud->lights()), QStringLiteral("CloudError no connection"));
        // Being offline is no reason to lose the sign-in: the token stays in memory and in the
        // store.
        QVERIFY(cloud->signedIn());
        QCOMPARE(store->values.value("refresh"), QStringLiteral("r0"));
    }

    void signedOutCallsSendNothing_data()
    {
        // The operations answer nothing of use; a row here is only about whether a request leaves
        // the client.
        QTest::addColumn<Op>("op");
        QTest::newRow("lights") << Op{[](Cloud& c) -> QCoro::Task<QString> {
            co_await c.lights();
            co_return {};
        }};
        QTest::newRow("homes") << Op{[](Cloud& c) -> QCoro::Task<QString> {
            co_await c.homes();
            co_return {};
        }};
        QTest::newRow("bindCode") << Op{[](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.bindCode(); }};
        QTest::newRow("deleteAccount") << Op{[](Cloud& c) -> QCoro::Task<QString> {
            co_await c.deleteAccount(QStringLiteral("pw"));
            co_return {};
        }};
    }
    void signedOutCallsSendNothing()
    {
        QFETCH(Op, op);
        // The store is empty and no route is set, so the error can come only from the client's own
        // check before sending.
        QCOMPARE(runOp(op, *cloud), QStringLiteral("CloudError 401 sign in"));
        QVERIFY(server->requests().isEmpty());
    }

    // A renewal that answers after the session it was started for has ended
    // must not bring that session back.
    void sessionEndsWhileARenewalIsOut_data()
    {
        // Both ways to end a session are tried: with nothing after it, and with another account's
        // session in its place.
        QTest::addColumn<bool>("signInAgain");
        QTest::newRow("sign-out") << false;
        QTest::newRow("sign-in as someone else") << true;
    }
    void sessionEndsWhileARenewalIsOut()
    {
        QFETCH(bool, signInAgain);
        store->values.insert("refresh", "r0");
        // Slow enough that the sign-in (one more TLS exchange) is surely
        // done first, even in a loaded sanitizer run.
        FixtureReply slow = tokens("a1", "r1");
        // The sign-out row needs less time, since without an access token the logout sends
        // nothing.
        slow.delayMs = signInAgain ? 3000 : 600;
        server->on("POST", "/v1/auth/refresh", slow);
        server->on("POST", "/v1/auth/login", tokens("a2", "r2"));
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));

        auto call = cloud->lights();
        // Waits until the server holds the renewal request; ending the session earlier would not
        // test a late answer.
        QTRY_COMPARE(server->requestsTo("/v1/auth/refresh").size(), 1);
        if (signInAgain)
            test::run(cloud->login(QStringLiteral("bob@example.com"), QStringLiteral("pw")));
        else
            test::run(cloud->logout());

        // The old call fails even when someone else is signed in by now; it must not go on with
        // the new account's token.
        QCOMPARE(outcome(std::move(call)), QStringLiteral("CloudError 401 sign in"));
        QVERIFY(server->requestsTo("/v1/devices").isEmpty());
        if (signInAgain) {
            // The late answer carries a1 and r1. Finding a2 and r2 shows that it was thrown away
            // and did not overwrite the new session.
            QCOMPARE(cloud->access, std::optional(QStringLiteral("a2")));
            QCOMPARE(cloud->refresh, std::optional(QStringLiteral("r2")));
            QCOMPARE(store->values.value("refresh"), QStringLiteral("r2"));
        } else {
            QVERIFY(!cloud->signedIn());
            QVERIFY(!cloud->access);
            // The late answer must not write its refresh token back into the store after the
            // sign-out has removed it.
            QVERIFY(!store->values.contains("refresh"));
        }
        // Nothing later undoes it.
        QTest::qWait(50);
        QCOMPARE(cloud->signedIn(), signInAgain);
        QCOMPARE(store->values.contains("refresh"), signInAgain);
    }

    void aNewSessionDoesNotJoinTheOldRenewal()
    {
        store->values.insert("refresh", "r0");
        FixtureReply slow = tokens("a1", "r1");
        // Keeps the first renewal out while the second session signs in and starts a call of its
        // own.
        slow.delayMs = 1500;
        server->on("POST", "/v1/auth/refresh", slow);
        // A token that is stale at once: the next call renews.
        server->on("POST", "/v1/auth/login", tokens("a2", "r2", "60"));
        server->on("GET", "/v1/devices", FixtureReply::json("[]"));

        auto old = cloud->lights();
        QTRY_COMPARE(server->requestsTo("/v1/auth/refresh").size(), 1);
        test::run(cloud->login(QStringLiteral("bob@example.com"), QStringLiteral("pw")));
        // Starts while the old renewal is still out, with a token that is stale already. Joining
        // that renewal would tie the new session to the old one's refresh token.
        auto fresh = cloud->lights();
        // The old call ends as its session did, although its renewal was answered with good
        // tokens.
        QCOMPARE(outcome(std::move(old)), QStringLiteral("CloudError 401 sign in"));
        QCOMPARE(outcome(std::move(fresh)), QStringLiteral("ok"));
        const auto renewals = server->requestsTo("/v1/auth/refresh");
        QCOMPARE(renewals.size(), 2);
        // The second renewal carries the new session's refresh token, which shows that it was
        // started for that session.
        QCOMPARE(canon(renewals[1].body), canon(R"({"refresh":"r2"})"));
        // Both renewals get the same answer from this route, so r1 here is what the new session's
        // own renewal brought in place of r2.
        QCOMPARE(store->values.value("refresh"), QStringLiteral("r1"));
    }

    // --- Sign-in and sign-out ---------------------------------------------

    void signInKeepsTheTokensAndTheAddress()
    {
        // A lifetime of 120 s leaves 60 s after the margin, which the expiry check below expects.
        server->on("POST", "/v1/auth/login", tokens("a1", "r1", "120"));
        test::run(cloud->login(QStringLiteral("  Ann@Example.COM "), QStringLiteral("pw")));
        // The address goes out as typed, and is kept trimmed and in lower case.
        QCOMPARE(canon(server->requests().value(0).body), canon(R"({"email":"  Ann@Example.COM ","password":"pw"})"));
        QCOMPARE(cloud->email, std::optional(QStringLiteral("ann@example.com")));
        QCOMPARE(cloud->access, std::optional(QStringLiteral("a1")));
        QCOMPARE(cloud->expiry, clock.addSecs(60));
        QCOMPARE(store->values.value("refresh"), QStringLiteral("r1"));
        QCOMPARE(store->values.value("email"), QStringLiteral("ann@example.com"));
    }

    // With its debug lines on, the cloud logs its traffic, but no token,
    // e-mail address, password or code.
    void trafficLogHoldsNoSecrets()
    {
        g_cloudLines.clear();
        // Every value that must stay out of the log contains the word SECRET, so one search finds
        // them all. The lifetime of 30 s makes the next call renew, which brings the refresh
        // exchange into the log.
        server->on("POST", "/v1/auth/login", tokens("acc-SECRET-1", "ref-SECRET-2", "30"));
        server->on("POST", "/v1/auth/refresh", tokens("acc-SECRET-3", "ref-SECRET-4"));
        server->on("POST", "/v1/bind-codes", FixtureReply::json(R"({"code":"bind-SECRET-5"})"));
        server->on("POST", "/v1/invites/inv-SECRET-6/accept", FixtureReply::json(R"({"name":"Home"})"));
        {
            // The category's debug lines have to be switched on, or there might be nothing to
            // search.
            QLoggingCategory::setFilterRules(QStringLiteral("lumavex.core.cloud.debug=true"));
            // Returns Qt Test's own handler, which the guard below puts back.
            const QtMessageHandler testLog = qInstallMessageHandler(catchCloudLines);
            // A failed check returns from the function early; the guard restores the handler and
            // the filter rules in that case too. The inner block ends before the log is searched,
            // so those failures are printed as usual.
            const auto restore = qScopeGuard([testLog] {
                qInstallMessageHandler(testLog);
                QLoggingCategory::setFilterRules(QString());
            });
            test::run(cloud->login(QStringLiteral("ann-SECRET@example.com"), QStringLiteral("pw-SECRET")));
            // The token is stale at once (30 s): the bind code renews it first.
            QCOMPARE(test::run(cloud->bindCode()), QStringLiteral("bind-SECRET-5"));
            QCOMPARE(test::run(cloud->acceptInvite(QStringLiteral("inv-SECRET-6"))), QStringLiteral("Home"));
        }
        const QString log = g_cloudLines.join(u'\n');
        // Lines that must be there: without them, an empty log would pass the search for secrets.
        QVERIFY2(log.contains(QLatin1String("POST /v1/auth/login: 200")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("POST /v1/auth/refresh: 200")), qPrintable(log));
        // The invite code is part of the path, so the log shows a placeholder at its place.
        QVERIFY2(log.contains(QLatin1String("POST /v1/invites/(code)/accept: 200")), qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("SECRET")), qPrintable(log));
        // The address is kept in lower case after the sign-in, and "ann-secret" would slip past
        // the search for capitals above.
        QVERIFY2(!log.contains(QLatin1String("ann")), qPrintable(log));
    }

    void failedSignInStoresNothing()
    {
        server->on("POST", "/v1/auth/login", FixtureReply::json(R"({"detail":"email not verified"})", 403));
        // The server's detail text reaches the caller as the message, after the status.
        QCOMPARE(outcome(cloud->login(QStringLiteral("a@b.c"), QStringLiteral("pw"))),
                 QStringLiteral("CloudError 403 email not verified"));
        QVERIFY(!cloud->signedIn());
        // The address is kept only once a sign-in has succeeded, and the store stays empty as
        // well.
        QVERIFY(!cloud->email);
        QVERIFY(store->values.isEmpty());
    }

    void signOut_data()
    {
        QTest::addColumn<bool>("withAccess");
        QTest::addColumn<FixtureReply>("reply");
        // A stored refresh token alone is no reason to send a logout; that needs an access token,
        // which this row lacks.
        QTest::newRow("no call made yet: nothing sent") << false << FixtureReply::json("{}");
        QTest::newRow("stale token, answered") << true << FixtureReply::json("{}");
        // A refusal or a missing network must not keep the user signed in on this device.
        QTest::newRow("stale token, refused") << true << FixtureReply::json(R"({"detail":"x"})", 500);
        FixtureReply drop;
        drop.drop = true;
        QTest::newRow("stale token, no network") << true << drop;
    }
    void signOut()
    {
        QFETCH(bool, withAccess);
        QFETCH(FixtureReply, reply);
        store->values.insert("refresh", "r0");
        store->values.insert("email", "ann@example.com");
        test::run(cloud->load());
        if (withAccess) {
            cloud->access = QStringLiteral("tok");
            // Five seconds past its expiry. An ordinary call would renew first; the logout must
            // not.
            cloud->expiry = clock.addSecs(-5);
        }
        server->on("POST", "/v1/auth/logout", reply);
        // "ok" in every row: the server's answer, or the lack of one, does not reach the caller.
        QCOMPARE(outcome(cloud->logout()), QStringLiteral("ok"));

        // Sent with the token held, never renewed first. (Qt itself sends a
        // request again when the connection closes before any answer.)
        QVERIFY(server->requestsTo("/v1/auth/refresh").isEmpty());
        // A request goes out exactly when there was an access token.
        QCOMPARE(server->requests().isEmpty(), !withAccess);
        if (withAccess) {
            QCOMPARE(server->requests()[0].path, QByteArray("/v1/auth/logout"));
            QCOMPARE(server->requests()[0].header("Authorization"), QByteArray("Bearer tok"));
            QVERIFY(server->requests()[0].body.isEmpty());
        }
        QVERIFY(!cloud->signedIn());
        QVERIFY(!cloud->access);
        QVERIFY(!store->values.contains("refresh"));
        // Only the token is removed; the address stays for the next sign-in.
        QCOMPARE(store->values.value("email"), QStringLiteral("ann@example.com"));
        QCOMPARE(cloud->email, std::optional(QStringLiteral("ann@example.com")));
    }

    void deleteAccount_data()
    {
        QTest::addColumn<FixtureReply>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("signedIn");
        // An empty body is a complete answer here and ends the session on this device too.
        QTest::newRow("deleted") << FixtureReply::json("") << "ok" << false;
        // When the account was not deleted, the session has to remain, so that the user can try
        // again.
        QTest::newRow("wrong password") << FixtureReply::json(R"({"detail":"wrong password"})", 403)
                                        << "CloudError 403 wrong password" << true;
    }
    void deleteAccount()
    {
        QFETCH(FixtureReply, reply);
        QFETCH(QString, result);
        QFETCH(bool, signedIn);
        freshToken();
        server->on("DELETE", "/v1/me", reply);
        QCOMPARE(outcome(cloud->deleteAccount(QStringLiteral("pw"))), result);
        QCOMPARE(cloud->signedIn(), signedIn);
        // The refresh token leaves the store together with the session and stays with it on
        // failure.
        QCOMPARE(store->values.contains("refresh"), signedIn);
        QCOMPARE(store->values.value("email"), QStringLiteral("ann@example.com"));
    }

    // --- Transport ----------------------------------------------------------

    void errorMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A detail that is text is used bare, without its JSON quotes. The list, object and number
        // in the next rows are written out as JSON.
        QTest::newRow("detail text") << 400 << QByteArray(R"({"detail":"bad code"})") << "bad code";
        QTest::newRow("detail list") << 422 << QByteArray(R"({"detail":[{"loc":"email"},"x"]})")
                                     << R"([{"loc":"email"},"x"])";
        QTest::newRow("detail object") << 400 << QByteArray(R"({"detail":{"a":1}})") << R"({"a":1})";
        QTest::newRow("detail number") << 400 << QByteArray(R"({"detail":12})") << "12";
        // A missing detail reads the same as one that is null: both give the message "null".
        QTest::newRow("detail absent") << 400 << QByteArray(R"({"error":"x"})") << "null";
        QTest::newRow("detail null") << 400 << QByteArray(R"({"detail":null})") << "null";
        // For a body that is no object the message is the body as received; the blank after the
        // comma shows that it was not parsed and written anew.
        QTest::newRow("a list body") << 409 << QByteArray(R"([1, "two"])") << R"([1, "two"])";
        QTest::newRow("empty body") << 502 << QByteArray() << "";
        QTest::newRow("plain text") << 503 << QByteArray("Service Unavailable") << "Service Unavailable";
        // Also the raw body, so the quotes stay, in contrast to a text under "detail".
        QTest::newRow("JSON text") << 400 << QByteArray(R"("just text")") << R"("just text")";
        // The message is the body of the redirect itself, because the client does not follow it.
        QTest::newRow("a redirect is an answer") << 302 << QByteArray("moved") << "moved";
    }
    void errorMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        FixtureReply reply;
        reply.status = status;
        reply.body = body;
        // Set for all rows, though it has a meaning only with the 302. The target answers 200, so
        // a client that followed would succeed and end at QFAIL.
        reply.header("Location", server->baseUrl().toUtf8() + "/v1/elsewhere");
        server->on("POST", "/v1/auth/resend", reply);
        server->on("POST", "/v1/elsewhere", FixtureReply::json("{}"));
        try {
            // Calls the shared transport method directly, so the rows test its error text without
            // any operation's own handling on top.
            test::run(cloud->_call("POST", QStringLiteral("/v1/auth/resend")));
            QFAIL("no CloudError");
        } catch (const CloudError& e) {
            QCOMPARE(e.code, status);
            QCOMPARE(e.message, message);
            QCOMPARE(e.toString(), QString::number(status) + ' ' + message);
        }
        // Shows that a failed call is neither repeated nor redirected.
        QCOMPARE(server->requests().size(), 1);
    }

    void successfulAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");
        // No body gives no value, with 200 as with 204; the row "null" below does give a value.
        QTest::newRow("empty 200") << 200 << QByteArray() << "nothing";
        QTest::newRow("empty 204") << 204 << QByteArray() << "nothing";
        // The members come back in the order sent, b before a.
        QTest::newRow("object") << 200 << QByteArray(R"({"b":1,"a":2.5})") << R"({"b":1,"a":2.5})";
        QTest::newRow("list") << 201 << QByteArray("[1,2]") << "[1,2]";
        QTest::newRow("text") << 200 << QByteArray(R"("hi")") << R"("hi")";
        QTest::newRow("null") << 200 << QByteArray("null") << "null";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "FormatError";
        // A single blank is not an empty body, so it is parsed, and fails.
        QTest::newRow("blank") << 200 << QByteArray(" ") << "FormatError";
        QTest::newRow("not UTF-8") << 200 << QByteArray("\"\xff\"") << "FormatError";
        // The byte C3 must be followed by a continuation byte, which "(" is not. The encoding is
        // checked for error answers too, and its failure wins over the status 500.
        QTest::newRow("error not UTF-8") << 500 << QByteArray("\xc3(") << "FormatError";
    }
    void successfulAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        FixtureReply reply;
        reply.status = status;
        reply.body = body;
        server->on("GET", "/v1/thing", reply);
        // dumpOf() turns the optional result into text, so rows with a value, without one and with
        // an exception share one column.
        QCOMPARE(outcome<std::optional<Json>>(cloud->_call("GET", QStringLiteral("/v1/thing")), dumpOf), result);
    }

    void transportFailures_data()
    {
        // Holds a key for the branches below, because the setup differs too much from row to row
        // to be a table value.
        QTest::addColumn<QString>("how");
        QTest::newRow("connection refused") << "refused";
        QTest::newRow("connection dropped") << "drop";
        QTest::newRow("headers too late") << "late";
        QTest::newRow("body stalls") << "stall";
        QTest::newRow("certificate of another authority") << "untrusted";
        QTest::newRow("certificate for another name") << "name";
        QTest::newRow("plain HTTP") << "plain";
    }
    void transportFailures()
    {
        QFETCH(QString, how);
        // Both waits are well below the 1500 ms of the late answer, and they keep the stalled row
        // short.
        cloud->headerTimeout = 400ms;
        cloud->bodyTimeout = 400ms;
        // Stays empty in the rows that use the common server; the others start one with a wrong
        // certificate or with none.
        std::unique_ptr<test::FixtureServer> other;
        // A second authority that the client is not told to trust. It is made for every row, but
        // checked only where it is used.
        test::TestAuthority stranger(QStringLiteral("Someone else"));
        FixtureReply reply = FixtureReply::json("{}");
        if (how == "refused") {
            test::pointCloudAt(QStringLiteral("https://127.0.0.1:%1").arg(closedPort()), {authority->certificate()});
        } else if (how == "drop") {
            reply.drop = true;
        } else if (how == "late") {
            reply.delayMs = 1500;
        } else if (how == "stall") {
            reply.stallAfterHeaders = true;
        } else if (how == "untrusted" || how == "name") {
            QVERIFY2(stranger.ok(), qPrintable(stranger.error()));
            // One fault at a time: "untrusted" has the right address from the wrong signer, "name"
            // has the right signer but another host name.
            auto cert = how == "untrusted" ? stranger.issue("IP:127.0.0.1") : authority->issue("DNS:cloud.example");
            QVERIFY(cert);
            other = std::make_unique<FakeCloud>(*cert);
        } else {
            // Made without a certificate, so it speaks plain HTTP while the address below still
            // says https.
            other = std::make_unique<test::FixtureServer>();
        }
        if (other) {
            QVERIFY(other->listen());
            other->on("POST", "/v1/auth/resend", reply);
            // Only the test's own authority is trusted, which is what makes the stranger's
            // certificate fail.
            test::pointCloudAt(QStringLiteral("https://127.0.0.1:%1").arg(other->port()), {authority->certificate()});
        }
        // Serves the drop, late and stall rows; in the others the client points elsewhere.
        server->on("POST", "/v1/auth/resend", reply);
        try {
            test::run(cloud->resend(QStringLiteral("a@b.c")));
            QFAIL("no CloudError");
        } catch (const CloudError& e) {
            // Code 0 means that there was no usable answer, hence no status. The causes are not
            // told apart: each row ends in the same "no connection".
            QCOMPARE(e.code, 0);
            QCOMPARE(e.message, QString());
            QCOMPARE(e.toString(), QStringLiteral("no connection"));
        }
    }

    void pathSegments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("segment");
        QTest::newRow("controller id") << "rv-aabbccddeeff.2"
                                       << "rv-aabbccddeeff.2";
        // These marks go through unescaped, together with letters and digits.
        QTest::newRow("marks that pass") << "a-_.!~*'()Z9"
                                         << "a-_.!~*'()Z9";
        // An escaped slash, question mark or hash stays data: it can neither add a path level nor
        // start a query or a fragment.
        QTest::newRow("blank, slash, query, hash") << "a b/c?d#e"
                                                   << "a%20b%2Fc%3Fd%23e";
        // The percent sign is escaped itself, so text that looks escaped already is not taken as
        // such. 50%+1 becomes 50%25%2B1.
        QTest::newRow("percent and plus") << "50%+1"
                                          << "50%25%2B1";
        // Each byte of the UTF-8 form is escaped: two for the first character, three for the
        // second.
        QTest::newRow("non-ASCII as UTF-8") << "é家"
                                            << "%C3%A9%E5%AE%B6";
    }
    void pathSegments()
    {
        QFETCH(QString, text);
        QFETCH(QString, segment);
        QCOMPARE(cloudPathSegment(text), segment);
    }

    // A URL's dot segments are resolved away, and escaping leaves a dot as it is: DELETE on
    // /v1/homes/5/lights/.. would become a request for /v1/homes/5/, the home itself. Such a
    // segment is therefore refused before anything is sent.
    void dotSegmentsAreRefused()
    {
        freshToken();
        QCOMPARE(runOp(Op{[](Cloud& c) -> QCoro::Task<QString> {
                           co_await c.removeLight(5, QStringLiteral(".."));
                           co_return {};
                       }},
                       *cloud),
                 QStringLiteral("other: a cloud path segment cannot be a dot segment"));
        // The code is trimmed first and checked afterwards, so blanks around the dot do not hide
        // it.
        QCOMPARE(runOp(Op{[](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.acceptInvite(" . "); }}, *cloud),
                 QStringLiteral("other: a cloud path segment cannot be a dot segment"));
        // freshToken() has signed the client in, so the missing requests are due to the check and
        // not to a missing session.
        QVERIFY(server->requests().isEmpty());
    }

    // --- Operations: what goes out --------------------------------------------

    void requests_data()
    {
        // Expected method, target, body and headers of one operation each, along with the answer
        // it needs in order to finish without an error.
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body"); // expected JSON; empty: no body at all
        QTest::addColumn<bool>("authorised");
        QTest::addColumn<bool>("contentType");
        QTest::addColumn<QByteArray>("answer");

        // The defaults suit an operation that accepts {} as its answer and sends a JSON content
        // type; a row names only what differs.
        auto row = [](const char* name, Run run, const char* method, const char* target, const char* body,
                      bool authorised, const char* answer = "{}", bool contentType = true) {
            QTest::newRow(name) << Op{std::move(run)} << QByteArray(method) << QByteArray(target) << QByteArray(body)
                                << authorised << contentType << QByteArray(answer);
        };
        // login and verify start a session, so both need an answer with tokens. The other account
        // rows make do with {}.
        const char* token = R"({"access":"a","refresh":"r","expires_in":3600})";

        // Account: no token.
        row(
            "login",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.login(QStringLiteral("A@b.c"), QStringLiteral("pw"));
                co_return {};
            },
            "POST", "/v1/auth/login", R"({"email":"A@b.c","password":"pw"})", false, token);
        row(
            "register",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The answer holds no tokens and the operation still succeeds, so registering does
                // not depend on getting a session.
                co_await c.register_(QStringLiteral("a@b.c"), QStringLiteral("pw"), QStringLiteral("fr-FR"));
                co_return {};
            },
            "POST", "/v1/auth/register", R"({"email":"a@b.c","password":"pw","locale":"fr-FR"})", false);
        row(
            "verify",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.verify(QStringLiteral("a@b.c"), QStringLiteral("123456"));
                co_return {};
            },
            "POST", "/v1/auth/verify", R"({"email":"a@b.c","code":"123456"})", false, token);
        row(
            "resend",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.resend(QStringLiteral("a@b.c"));
                co_return {};
            },
            "POST", "/v1/auth/resend", R"({"email":"a@b.c"})", false);
        row(
            "forgot",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.forgot(QStringLiteral("a@b.c"));
                co_return {};
            },
            "POST", "/v1/auth/forgot", R"({"email":"a@b.c"})", false);
        row(
            "reset",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.reset(QStringLiteral("a@b.c"), QStringLiteral("9"), QStringLiteral("new"));
                co_return {};
            },
            "POST", "/v1/auth/reset", R"({"email":"a@b.c","code":"9","password":"new"})", false);

        // Account and devices: with the token.
        row(
            "logout",
            [](Cloud& c) -> QCoro::Task<QString> {
                // Sent because freshToken() has put an access token in place; without one the
                // logout would send nothing.
                co_await c.logout();
                co_return {};
            },
            "POST", "/v1/auth/logout", "", true);
        row(
            "deleteAccount",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.deleteAccount(QStringLiteral("pw"));
                co_return {};
            },
            "DELETE", "/v1/me", R"({"password":"pw"})", true);
        row(
            "lights",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.lights();
                co_return {};
            },
            "GET", "/v1/devices", "", true, "[]");
        row(
            "light",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The answer has to contain an id, without which it is not accepted as a light.
                co_await c.light(QStringLiteral("rv-aabbccddeeff"));
                co_return {};
            },
            "GET", "/v1/devices/rv-aabbccddeeff", "", true, R"({"id":"rv-aabbccddeeff"})");
        row(
            "light with an odd id",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The whole id becomes one path segment. Its slashes are escaped, so the two dots
                // inside are not a dot segment of their own and the id is not refused.
                co_await c.light(QStringLiteral("a b/../c"));
                co_return {};
            },
            "GET", "/v1/devices/a%20b%2F..%2Fc", "", true, R"({"id":"x"})");
        row(
            "command",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The body is compared with its order of members, so on before hue is part of the
                // expectation.
                Json cmd = Json::object();
                cmd["on"] = 1;
                cmd["hue"] = 20;
                co_await c.command(QStringLiteral("rv-1"), cmd);
                co_return {};
            },
            "POST", "/v1/devices/rv-1/cmd", R"({"on":1,"hue":20})", true, R"({"ok":true,"state":{}})");
        row(
            "commandTo a controller",
            [](Cloud& c) -> QCoro::Task<QString> {
                Json cmd = Json::object();
                cmd["on"] = 0;
                // A controller's own command goes out as given, with no light number added.
                co_await c.commandTo(CloudLight(parse(R"({"id":"rv-1"})")), cmd);
                co_return {};
            },
            "POST", "/v1/devices/rv-1/cmd", R"({"on":0})", true, R"({"ok":true,"state":{}})");
        row(
            "commandTo a further light",
            [](Cloud& c) -> QCoro::Task<QString> {
                Json cmd = Json::object();
                cmd["level"] = 100;
                // The light's index is added after the caller's members, giving
                // {"level":100,"light":1}.
                co_await c.commandTo(furtherLight(), cmd);
                // The caller's map is unchanged.
                co_return qstr(json::dump(cmd));
            },
            "POST", "/v1/devices/rv-1/cmd", R"({"level":100,"light":1})", true, R"({"ok":true,"state":{}})");
        row(
            "unbind",
            [](Cloud& c) -> QCoro::Task<QString> {
                // Gets an empty answer, which is accepted as success.
                co_await c.unbind(QStringLiteral("rv-1"));
                co_return {};
            },
            "DELETE", "/v1/devices/rv-1", "", true, "");
        row(
            "bindCode for a home", [](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.bindCode(7); }, "POST",
            "/v1/bind-codes", R"({"home_id":7})", true, R"({"code":"K"})");
        // Without a home there is no body at all, rather than one with a null home_id.
        row(
            "bindCode without a home", [](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.bindCode(); },
            "POST", "/v1/bind-codes", "", true, R"({"code":"K"})");

        // Homes.
        row(
            "homes",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The two homes rows are the ones that expect no Content-Type; the other rows
                // expect it even on a GET without a body.
                co_await c.homes();
                co_return {};
            },
            "GET", "/v1/homes", "", true, R"({"homes":[]})", false);
        row(
            "homes with a tag",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The tag goes out exactly as given, with its W/ prefix and its quotes; requests()
                // checks the header for this row by name.
                co_await c.homes(QStringLiteral("W/\"7\""));
                co_return {};
            },
            "GET", "/v1/homes", "", true, R"({"homes":[]})", false);
        row(
            "createHome",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The answer must bring the new home's id, since that is what the operation
                // returns.
                co_await c.createHome(QStringLiteral("Home"));
                co_return {};
            },
            "POST", "/v1/homes", R"({"name":"Home"})", true, R"({"id":3})");
        row(
            "renameHome",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.renameHome(5, QStringLiteral("Flat"));
                co_return {};
            },
            "PATCH", "/v1/homes/5", R"({"name":"Flat"})", true);
        row(
            "deleteHome",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.deleteHome(5);
                co_return {};
            },
            "DELETE", "/v1/homes/5", "", true);
        row(
            "deleteHome with unbind",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The flag travels in the query and not in a body; requests() cuts the query off
                // to set the route.
                co_await c.deleteHome(5, true);
                co_return {};
            },
            "DELETE", "/v1/homes/5?unbind=1", "", true);
        row(
            "addRoom",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.addRoom(5, QStringLiteral("Hall"));
                co_return {};
            },
            "POST", "/v1/homes/5/rooms", R"({"name":"Hall"})", true, R"({"id":8})");
        row(
            "renameRoom",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.renameRoom(8, QStringLiteral("Den"));
                co_return {};
            },
            "PATCH", "/v1/rooms/8", R"({"name":"Den"})", true);
        row(
            "deleteRoom",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.deleteRoom(8);
                co_return {};
            },
            "DELETE", "/v1/rooms/8", "", true);
        row(
            "putLight",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The null room_id must be sent as null. Leaving the member out would make a
                // different body, one that says nothing about the room.
                Json placement = parse(R"({"room_id":null,"name":"Lamp"})");
                co_await c.putLight(5, QStringLiteral("rv-1.2"), placement);
                co_return {};
            },
            "PUT", "/v1/homes/5/lights/rv-1.2", R"({"room_id":null,"name":"Lamp"})", true);
        row(
            "putLight empty",
            [](Cloud& c) -> QCoro::Task<QString> {
                // An empty placement is still a body, {}, unlike the operations that send none.
                co_await c.putLight(5, QStringLiteral("rv-1"), Json::object());
                co_return {};
            },
            "PUT", "/v1/homes/5/lights/rv-1", "{}", true);
        row(
            "removeLight",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.removeLight(5, QStringLiteral("rv-1"));
                co_return {};
            },
            "DELETE", "/v1/homes/5/lights/rv-1", "", true);
        row(
            "leaveHome",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.leaveHome(5);
                co_return {};
            },
            "POST", "/v1/homes/5/leave", "", true);

        // Members, invites, voice.
        row(
            "members",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.members(5);
                co_return {};
            },
            "GET", "/v1/homes/5/members", "", true, "[]");
        row(
            "invite",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.invite(5);
                co_return {};
            },
            "POST", "/v1/homes/5/invites", "", true, R"({"code":"ABC"})");
        row(
            "cancelInvites",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.cancelInvites(5);
                co_return {};
            },
            "DELETE", "/v1/homes/5/invites", "", true);
        row(
            "removeMember",
            [](Cloud& c) -> QCoro::Task<QString> {
                // The home comes first and the member second; different numbers make a swap
                // visible in the target.
                co_await c.removeMember(5, 42);
                co_return {};
            },
            "DELETE", "/v1/homes/5/members/42", "", true);
        row(
            "setRole",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.setRole(5, 42, QStringLiteral("admin"));
                co_return {};
            },
            "PATCH", "/v1/homes/5/members/42", R"({"role":"admin"})", true);
        row(
            "acceptInvite trims and escapes",
            [](Cloud& c) -> QCoro::Task<QString> {
                // Blanks, tab, line feed and the no-break space U+00A0 are trimmed at both ends.
                // The blank inside stays and is escaped, and so are the slash and the é; upper and
                // lower case are kept.
                co_await c.acceptInvite(QString::fromUtf8(" \t AB-c d/é\u00a0\n"));
                co_return {};
            },
            "POST", "/v1/invites/AB-c%20d%2F%C3%A9/accept", "", true, R"({"name":"Home"})");
        row(
            "voice",
            [](Cloud& c) -> QCoro::Task<QString> {
                // A GET with the token whose answer has to be an object; answers() shows a list
                // being refused.
                co_await c.voice();
                co_return {};
            },
            "GET", "/v1/me/voice", "", true, R"({"available":[],"linked":[]})");
        row(
            "unlinkVoice",
            [](Cloud& c) -> QCoro::Task<QString> {
                co_await c.unlinkVoice(QStringLiteral("alexa"));
                co_return {};
            },
            "DELETE", "/v1/me/voice/alexa", "", true);
    }
    void requests()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, authorised);
        QFETCH(bool, contentType);
        QFETCH(QByteArray, answer);
        // Done for the rows without authorisation too, so that these prove a token at hand is not
        // sent along.
        freshToken();
        // A route is set by its path alone, so the query is cut off: /v1/homes/5?unbind=1 is
        // served by /v1/homes/5. The full target is compared further down.
        const qsizetype q = target.indexOf('?');
        server->on(method, q < 0 ? target : target.left(q), FixtureReply::json(answer));

        const QString result = runOp(op, *cloud);
        // Catches each failure text of outcome() that names an error class, so a request that
        // looks right but whose answer was refused does not pass.
        QVERIFY2(!result.startsWith("CloudError") && !result.contains("Error"), qPrintable(result));
        // The operation returned the caller's command after the call: {"level":100} without
        // "light" shows that the number was added to a copy.
        if (QTest::currentDataTag() == QByteArray("commandTo a further light"))
            QCOMPARE(result, QStringLiteral(R"({"level":100})"));

        // The token is fresh, so there is neither a renewal before the call nor a repeat after it.
        QCOMPARE(server->requests().size(), 1);
        const test::LoggedRequest& r = server->requests()[0];
        QCOMPARE(r.method, method);
        QCOMPARE(r.target(), target);
        if (body.isEmpty()) {
            QVERIFY2(r.body.isEmpty(), r.body.constData());
            // An empty body may go out with a length of zero or with no length header; either is
            // accepted.
            QVERIFY(r.header("Content-Length").isEmpty() || r.header("Content-Length") == "0");
        } else {
            QCOMPARE(canon(r.body), canon(body));
        }
        // The header must be missing altogether for the account operations that start without a
        // session.
        QCOMPARE(r.header("Authorization"), authorised ? QByteArray("Bearer tok") : QByteArray());
        QCOMPARE(r.header("Content-Type"), contentType ? QByteArray("application/json") : QByteArray());
        // Only homes() with a tag may send the condition. On another request it would allow an
        // answer without a body where one is needed.
        if (QTest::currentDataTag() == QByteArray("homes with a tag"))
            QCOMPARE(r.header("If-None-Match"), QByteArray("W/\"7\""));
        else
            QVERIFY(!r.hasHeader("If-None-Match"));
    }

    // --- Operations: what comes back ------------------------------------------

    void answers_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<FixtureReply>("reply");
        QTest::addColumn<QString>("result");

        // Always asks with the tag "v0", so a 304 is a valid answer. The text shows the three
        // possible results: no value, a value with a tag, and a value without one.
        auto homes = [](Cloud& c) -> QCoro::Task<QString> {
            const auto h = co_await c.homes(QStringLiteral("\"v0\""));
            if (!h)
                co_return QStringLiteral("nothing");
            co_return qstr(json::dump(h->answer)) + (h->etag ? " etag " + *h->etag : QStringLiteral(" no etag"));
        };
        // Not modified: the caller's copy is still current, so there is no value to return, and
        // this is not an error.
        FixtureReply notModified;
        notModified.status = 304;
        QTest::newRow("homes 304") << Op{homes} << QByteArray("/v1/homes") << notModified << "nothing";
        // The tag is handed back with its quotes, ready to be sent as it is in the next request.
        QTest::newRow("homes with a tag")
            << Op{homes} << QByteArray("/v1/homes") << FixtureReply::json(R"({"homes":[]})").header("ETag", "\"v1\"")
            << R"({"homes":[]} etag "v1")";
        QTest::newRow("homes without a tag") << Op{homes} << QByteArray("/v1/homes")
                                             << FixtureReply::json(R"({"homes":[]})") << R"({"homes":[]} no etag)";
        // homes() reports the whole body as its message, whereas other operations pick out the
        // detail text.
        QTest::newRow("homes 500: the whole body")
            << Op{homes} << QByteArray("/v1/homes") << FixtureReply::json(R"({"detail":"boom"})", 500)
            << R"(CloudError 500 {"detail":"boom"})";
        QTest::newRow("homes not an object")
            << Op{homes} << QByteArray("/v1/homes") << FixtureReply::json("[]") << "TypeError";
        QTest::newRow("homes not JSON") << Op{homes} << QByteArray("/v1/homes") << FixtureReply::json("<")
                                        << "FormatError";

        // The result is the "state" member of the answer and not the answer itself.
        auto command = [](Cloud& c) -> QCoro::Task<QString> {
            Json cmd = Json::object();
            cmd["on"] = 1;
            co_return qstr(json::dump(co_await c.command(QStringLiteral("rv-1"), cmd)));
        };
        const QByteArray cmdPath = "/v1/devices/rv-1/cmd";
        // Once ok is true, an error text beside it does not matter.
        QTest::newRow("command ok") << Op{command} << cmdPath
                                    << FixtureReply::json(R"({"ok":true,"error":"ignored","state":{"on":true}})")
                                    << R"({"on":true})";
        // The HTTP status is 200 and the refusal stands in the body, so the client raises its own
        // 400, with "failed" when no reason is given.
        QTest::newRow("command refused") << Op{command} << cmdPath << FixtureReply::json(R"({"ok":false})")
                                         << "CloudError 400 failed";
        QTest::newRow("command refused, null error")
            << Op{command} << cmdPath << FixtureReply::json(R"({"ok":false,"error":null})") << "CloudError 400 failed";
        QTest::newRow("command refused with a reason")
            << Op{command} << cmdPath << FixtureReply::json(R"({"ok":false,"error":"offline"})")
            << "CloudError 400 offline";
        // Only the JSON value true counts as success; the text "true" is a refusal.
        QTest::newRow("command ok that is not true")
            << Op{command} << cmdPath << FixtureReply::json(R"({"ok":"true","state":{}})") << "CloudError 400 failed";
        // Success without a state is a malformed answer, which is reported differently from a
        // refusal by the device.
        QTest::newRow("command ok without state")
            << Op{command} << cmdPath << FixtureReply::json(R"({"ok":true})") << "TypeError";
        QTest::newRow("command not an object") << Op{command} << cmdPath << FixtureReply::json("[]") << "TypeError";
        // A failure in the HTTP status goes the usual way, with the server's own code and detail.
        QTest::newRow("command 503") << Op{command} << cmdPath
                                     << FixtureReply::json(R"({"detail":"device offline"})", 503)
                                     << "CloudError 503 device offline";

        auto createHome = [](Cloud& c) -> QCoro::Task<QString> {
            co_return QString::number(co_await c.createHome(QStringLiteral("H")));
        };
        QTest::newRow("createHome") << Op{createHome} << QByteArray("/v1/homes") << FixtureReply::json(R"({"id":7})")
                                    << "7";
        // An id has to be a JSON integer; 7.0 is refused although its value is whole.
        QTest::newRow("createHome real id")
            << Op{createHome} << QByteArray("/v1/homes") << FixtureReply::json(R"({"id":7.0})") << "TypeError";
        QTest::newRow("createHome no id")
            << Op{createHome} << QByteArray("/v1/homes") << FixtureReply::json("{}") << "TypeError";

        auto bindCode = [](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.bindCode(); };
        QTest::newRow("bindCode") << Op{bindCode} << QByteArray("/v1/bind-codes")
                                  << FixtureReply::json(R"({"code":"K3Y"})") << "K3Y";
        // A missing code is an error, not an empty code that would be shown to the user.
        QTest::newRow("bindCode without code")
            << Op{bindCode} << QByteArray("/v1/bind-codes") << FixtureReply::json("{}") << "TypeError";

        auto invite = [](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.invite(2); };
        QTest::newRow("invite") << Op{invite} << QByteArray("/v1/homes/2/invites")
                                << FixtureReply::json(R"({"code":"ABCD"})") << "ABCD";
        auto accept = [](Cloud& c) -> QCoro::Task<QString> { co_return co_await c.acceptInvite(QStringLiteral("C")); };
        QTest::newRow("acceptInvite") << Op{accept} << QByteArray("/v1/invites/C/accept")
                                      << FixtureReply::json(R"({"name":"Home"})") << "Home";
        // The server's reason arrives unchanged, so the caller can tell a bad code from a lost
        // connection.
        QTest::newRow("acceptInvite refused")
            << Op{accept} << QByteArray("/v1/invites/C/accept")
            << FixtureReply::json(R"({"detail":"bad or expired code"})", 400) << "CloudError 400 bad or expired code";

        // Joins the ids in the order received, so the order of the list is checked too.
        auto lights = [](Cloud& c) -> QCoro::Task<QString> {
            QStringList ids;
            const std::vector<CloudLight> all = co_await c.lights();
            for (const CloudLight& l : all)
                ids << l.id;
            co_return ids.join(',');
        };
        // Device b has two lights but appears once: lights() returns controllers, and splitting
        // them up is left to expand().
        QTest::newRow("lights") << Op{lights} << QByteArray("/v1/devices")
                                << FixtureReply::json(R"([{"id":"a"},{"id":"b","state":{"lights":[{},{}]}}])") << "a,b";
        QTest::newRow("lights not a list")
            << Op{lights} << QByteArray("/v1/devices") << FixtureReply::json("{}") << "TypeError";
        // One device without an id fails the whole call; the valid "a" is not returned alone.
        QTest::newRow("lights with a bad device") << Op{lights} << QByteArray("/v1/devices")
                                                  << FixtureReply::json(R"([{"id":"a"},{"name":"b"}])") << "TypeError";

        auto members = [](Cloud& c) -> QCoro::Task<QString> { co_return qstr(json::dump(co_await c.members(2))); };
        QTest::newRow("members") << Op{members} << QByteArray("/v1/homes/2/members")
                                 << FixtureReply::json(R"([{"user_id":1,"me":true}])")
                                 << R"([{"user_id":1,"me":true}])";
        // The container type is checked even though the operation hands the JSON on as it came.
        QTest::newRow("members not a list")
            << Op{members} << QByteArray("/v1/homes/2/members") << FixtureReply::json("{}") << "TypeError";

        auto voice = [](Cloud& c) -> QCoro::Task<QString> { co_return qstr(json::dump(co_await c.voice())); };
        QTest::newRow("voice") << Op{voice} << QByteArray("/v1/me/voice")
                               << FixtureReply::json(R"({"available":[],"linked":[]})")
                               << R"({"available":[],"linked":[]})";
        QTest::newRow("voice not an object")
            << Op{voice} << QByteArray("/v1/me/voice") << FixtureReply::json("[]") << "TypeError";

        // Returns the optional answer as text, to tell a success without a body from one with
        // JSON.
        auto rename = [](Cloud& c) -> QCoro::Task<QString> {
            co_return dumpOf(co_await c.renameHome(2, QStringLiteral("x")));
        };
        QTest::newRow("renameHome empty answer")
            << Op{rename} << QByteArray("/v1/homes/2") << FixtureReply::json("") << "nothing";
        // Unlike homes(), this takes the detail text alone as its message.
        QTest::newRow("renameHome refused")
            << Op{rename} << QByteArray("/v1/homes/2") << FixtureReply::json(R"({"detail":"only an admin can"})", 403)
            << "CloudError 403 only an admin can";
    }
    void answers()
    {
        QFETCH(Op, op);
        QFETCH(QByteArray, path);
        QFETCH(FixtureReply, reply);
        QFETCH(QString, result);
        freshToken();
        // A row names just the path, so the reply is set for each method these rows use. That the
        // right method is sent is checked by requests().
        for (const char* method : {"GET", "POST", "PATCH", "DELETE"})
            server->on(method, path, reply);
        // Values and failures are both plain text here, so a single comparison covers every row.
        QCOMPARE(runOp(op, *cloud), result);
    }
};

QTEST_GUILESS_MAIN(TestCloud)
#include "tst_cloud.moc"
