/*
 * Runs the loads and posts of Extras against scripted fixture servers and compares the outcome as
 * printed text. Most load tests first fill the object with good answers, then script other
 * replies, load again and expect the good fields plus a few named changes. Starting from filled
 * fields is what tells a reset, a kept and a replaced field apart. The two servers live as long as
 * the test object, and their routes and logs are cleared before each test and each data row, so a
 * path that a test does not script answers 404.
 */
#include "app/control/extras.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;

// Qt's meta-type system has to know a type before it can be a column of a test table. The macro
// specialises a template in the global namespace, so it stands outside the unnamed one.
Q_DECLARE_METATYPE(lumavex::test::FixtureReply)
Q_DECLARE_METATYPE(std::optional<lumavex::Json>)

namespace {

// The paths one load asks, each once. The first load test compares the server's log with this
// list, so an endpoint added to the load has to be added here, to the good answers and to their
// printed form.
const QList<QByteArray> kEndpoints = {
    "/api/scenes",  "/api/schedules", "/api/energy", "/api/update",   "/api/zones", "/api/link",
    "/api/fx/user", "/api/playlist",  "/api/layout", "/api/features", "/api/rules",
};

// A controller that offers every feature, each answer told apart.
const QList<QPair<QByteArray, QByteArray>> kGood = {
    {"/api/scenes", R"({"scenes":[{"id":1,"name":"Evening"}]})"},
    {"/api/schedules", R"({"sleep_left":120,"schedules":[{"id":3}]})"},
    {"/api/energy", R"({"power_w":4})"},
    {"/api/update", R"({"available":false})"},
    {"/api/zones", R"({"supported":true,"zones":[]})"},
    {"/api/link", R"({"role":"none"})"},
    {"/api/fx/user", R"({"supported":true})"},
    {"/api/playlist", R"({"running":false})"},
    {"/api/layout", R"({"supported":true})"},
    {"/api/features", R"({"circadian_day_k":5000})"},
    {"/api/rules", R"({"rules":[]})"},
};

// What show() prints after a load of the good answers, in the same order, because the lists are
// compared entry by entry. Eleven answers make twelve lines: /api/schedules fills both sleepLeft
// and schedules.
const QStringList kGoodShown = {
    R"(scenes=[{"id":1,"name":"Evening"}])",
    "sleepLeft=120",
    R"(energy={"power_w":4})",
    R"(update={"available":false})",
    R"(zones={"supported":true,"zones":[]})",
    R"(link={"role":"none"})",
    R"(userFx={"supported":true})",
    R"(playlist={"running":false})",
    R"(layout={"supported":true})",
    R"(features={"circadian_day_k":5000})",
    R"(schedules=[{"id":3}])",
    R"(rules={"rules":[]})",
};

// Written as the controller would get it. (Outside the test class: moc loses
// a class whose body holds a raw string with "# in it.)
const char* const kZonesBody = R"({"enabled":true,"zones":[{"start":0,"len":30,"c1":"#ff8000"}]})";

// Tells three outcomes of a read apart: the marker for "leave the field alone", no value, and a
// value. The marker is looked for first, so that it is not printed as if it were a result.
QString show(const JsonPtr& value)
{
    if (Extras::isKeep(value))
        return QStringLiteral("<keep>");
    return value ? qstr(json::dump(*value)) : QStringLiteral("null");
}

// One line for each field, in the order of kGoodShown. A field added to Extras is checked by the
// load tests once it has a line in both.
QStringList show(const Extras& x)
{
    return {
        "scenes=" + show(x.scenes),       "sleepLeft=" + QString::number(x.sleepLeft),
        "energy=" + show(x.energy),       "update=" + show(x.update),
        "zones=" + show(x.zones),         "link=" + show(x.link),
        "userFx=" + show(x.userFx),       "playlist=" + show(x.playlist),
        "layout=" + show(x.layout),       "features=" + show(x.features),
        "schedules=" + show(x.schedules), "rules=" + show(x.rules),
    };
}

// The good answers with some fields changed ("zones=null", ...).
QStringList goodWith(const QStringList& changes)
{
    QStringList out = kGoodShown;
    for (const QString& change : changes) {
        // The '=' is part of the prefix, so a name cannot match a longer one that begins with it.
        // "zones=null" gives "zones=", and later '=' signs in the value do not matter.
        const QString field = change.section('=', 0, 0) + '=';
        auto it = std::find_if(out.begin(), out.end(), [&](const QString& s) { return s.startsWith(field); });
        // A change has to name a field that show() prints, since the next line writes through the
        // iterator.
        Q_ASSERT(it != out.end());
        *it = change;
    }
    return out;
}

FixtureReply reply(int status, const QByteArray& body)
{
    return FixtureReply::json(body, status);
}

FixtureReply dropped()
{
    FixtureReply r;
    r.drop = true;
    return r;
}

// A good answer that the server holds back for the given time, which leaves a load waiting in a
// known state.
FixtureReply delayed(const QByteArray& body, int ms)
{
    FixtureReply r = reply(200, body);
    r.delayMs = ms;
    return r;
}

void serveGood(FixtureServer& server, int delayMs = 0)
{
    for (const auto& [path, body] : kGood)
        server.on("GET", path, delayed(body, delayMs));
}

// Gives one answer to all the endpoints. Called after serveGood, it replaces those routes.
void serveAll(FixtureServer& server, const FixtureReply& answer)
{
    for (const QByteArray& path : kEndpoints)
        server.on("GET", path, answer);
}

// Two loads of one object: the second starts while the first waits. What
// the fields were when the second had finished, and when both had.
QCoro::Task<QPair<QStringList, QStringList>> overlap(Extras& x, QString first, QString second)
{
    // A QCoro task starts running when it is called, so both loads have begun before either is
    // awaited. The object is taken by reference and has to outlive the task; the hosts are copies.
    auto a = x.load(first);
    auto b = x.load(second);
    // The second load is awaited first. The snapshot after it shows the state between the two only
    // if the first load is still waiting, so the first host has to be clearly the slower one.
    co_await std::move(b);
    const QStringList between = show(x);
    co_await std::move(a);
    co_return qMakePair(between, show(x));
}

} // namespace

class TestExtras : public QObject {
    Q_OBJECT
    FixtureServer server;
    // A second controller, for the test where two loads of one object get different answers at
    // different speeds.
    FixtureServer other;

    QString host() const { return server.host(); }

    // Fills the object, checks it, and then clears routes and log. After it every path answers 404
    // again until the test scripts it, and the log holds only what the test itself causes.
    void loadGood(Extras& x)
    {
        serveGood(server);
        test::run(x.load(host()));
        QCOMPARE(show(x), kGoodShown);
        server.clearRoutes();
        server.clearLog();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        QVERIFY(other.listen());
    }
    void init()
    {
        for (FixtureServer* s : {&server, &other}) {
            s->clearRoutes();
            s->clearLog();
        }
    }

    // ------------------------------------------------ load

    void goodLoadAsksEveryEndpointOnce()
    {
        Extras x;
        serveGood(server);
        test::run(x.load(host()));
        QCOMPARE(show(x), kGoodShown);
        QList<QByteArray> asked;
        for (const auto& r : server.requests()) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(r.query.isEmpty());
            asked << r.path;
        }
        // The requests may arrive in any order, so both lists are sorted. Comparing whole lists
        // finds a path asked twice as well as one left out.
        std::sort(asked.begin(), asked.end());
        QList<QByteArray> expected = kEndpoints;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(asked, expected);
    }

    void everyEndpointAbsent()
    {
        Extras x;
        loadGood(x);
        // Unscripted paths answer 404.
        test::run(x.load(host()));
        // A 404 means that the controller lacks the feature, so each field goes back to empty
        // instead of keeping the value from the load before.
        QCOMPARE(
            show(x),
            goodWith({"scenes=null", "sleepLeft=0", "energy=null", "update=null", "zones=null", "link=null",
                      "userFx=null", "playlist=null", "layout=null", "features=null", "schedules=null", "rules=null"}));
    }

    // An empty map is an answer, unlike a 404. Fields that store the whole answer become {}, while
    // scenes, schedules, sleepLeft and features depend on a key that is missing here and are
    // reset.
    void emptyObjectsAreAnswers()
    {
        Extras x;
        loadGood(x);
        serveAll(server, reply(200, "{}"));
        test::run(x.load(host()));
        QCOMPARE(show(x),
                 goodWith({"scenes=null", "sleepLeft=0", "energy={}", "update={}", "zones={}", "link={}", "userFx={}",
                           "playlist={}", "layout={}", "features=null", "schedules=null", "rules={}"}));
        // The marker is a result of one read and must not end up in a field.
        QVERIFY(x.zones && x.zones != Extras::keep());
    }

    // The fields that read keys of the answer, with keys missing, of the
    // wrong kind, or present.
    void readKeys_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("changes");

        // The features map is kept only when circadian_day_k is in it, whatever else it holds. The
        // next row shows that the key's presence counts and not its value: null is enough.
        QTest::newRow("features without circadian_day_k")
            << QByteArray("/api/features") << QByteArray(R"({"away":true,"night":false})")
            << QStringList{"features=null"};
        QTest::newRow("features with circadian_day_k null")
            << QByteArray("/api/features") << QByteArray(R"({"circadian_day_k":null,"away":true})")
            << QStringList{R"(features={"circadian_day_k":null,"away":true})"};
        QTest::newRow("sleep_left missing") << QByteArray("/api/schedules") << QByteArray(R"({"schedules":[]})")
                                            << QStringList{"sleepLeft=0", "schedules=[]"};
        // Texts are not converted, so "90" reads as 0 and not as 90. The schedules in the same
        // answer are unaffected by the bad number.
        QTest::newRow("sleep_left a text")
            << QByteArray("/api/schedules") << QByteArray(R"({"sleep_left":"90","schedules":[{"id":3}]})")
            << QStringList{"sleepLeft=0"};
        // A real number is refused as a whole: 90.5 gives 0, not 90.
        QTest::newRow("sleep_left a real")
            << QByteArray("/api/schedules") << QByteArray(R"({"sleep_left":90.5,"schedules":[{"id":3}]})")
            << QStringList{"sleepLeft=0"};
        // 4294967296 is 2 to the power of 32, more than 32 bits can hold.
        QTest::newRow("sleep_left beyond an int")
            << QByteArray("/api/schedules") << QByteArray(R"({"sleep_left":4294967296,"schedules":[{"id":3}]})")
            << QStringList{"sleepLeft=0"};
        QTest::newRow("sleep_left counting")
            << QByteArray("/api/schedules") << QByteArray(R"({"sleep_left":90,"schedules":[{"id":3}]})")
            << QStringList{"sleepLeft=90"};
        // The two fields are read independently: schedules is lost for being a map, and sleepLeft
        // still reads the good 120.
        QTest::newRow("schedules a map") << QByteArray("/api/schedules")
                                         << QByteArray(R"({"sleep_left":120,"schedules":{"id":3}})")
                                         << QStringList{"schedules=null"};
        QTest::newRow("schedules missing")
            << QByteArray("/api/schedules") << QByteArray(R"({"sleep_left":120})") << QStringList{"schedules=null"};
        // A readable answer with the wrong kind under the key clears the field. Keeping the old
        // value is for reads that failed.
        QTest::newRow("scenes a map") << QByteArray("/api/scenes") << QByteArray(R"({"scenes":{"id":1}})")
                                      << QStringList{"scenes=null"};
        QTest::newRow("scenes a text") << QByteArray("/api/scenes") << QByteArray(R"({"scenes":"Evening"})")
                                       << QStringList{"scenes=null"};
        QTest::newRow("scenes null") << QByteArray("/api/scenes") << QByteArray(R"({"scenes":null})")
                                     << QStringList{"scenes=null"};
        // An empty list stays a list, so "has scenes but none saved" differs from "has no scenes".
        QTest::newRow("scenes empty") << QByteArray("/api/scenes") << QByteArray(R"({"scenes":[]})")
                                      << QStringList{"scenes=[]"};
    }
    void readKeys()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, changes);
        Extras x;
        // With the good values in place first, a row that expects 0 or null proves a reset and not
        // just an untouched default.
        loadGood(x);
        serveGood(server);
        // Scripted after serveGood, so that it replaces the good answer for this one path.
        server.on("GET", path, reply(200, body));
        test::run(x.load(host()));
        QCOMPARE(show(x), goodWith(changes));
    }

    // Each list a controller reports is kept to its cap: a row at the cap,
    // one above (the entries after the cap are gone).
    void listCaps_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("changes");
        // Entries are numbered from 0, so that a cut list shows which entries were kept: list(2)
        // is [{"id":0},{"id":1}]. A cut at the front would leave other numbers than the expected
        // ones.
        const auto list = [](std::size_t n) {
            QStringList items;
            for (std::size_t i = 0; i < n; ++i)
                items << QStringLiteral(R"({"id":%1})").arg(i);
            return QStringLiteral("[%1]").arg(items.join(','));
        };
        const auto numbers = [](std::size_t n) {
            QStringList items;
            for (std::size_t i = 0; i < n; ++i)
                items << QString::number(i);
            return QStringLiteral("[%1]").arg(items.join(','));
        };
        // Both rounds expect the same list of exactly the cap's length; the second round sends one
        // entry more.
        for (const bool above : {false, true}) {
            const char* at = above ? "above the cap" : "at the cap";
            const auto n = [above](std::size_t cap) { return above ? cap + 1 : cap; };
            QTest::addRow("scenes %s", at)
                << QByteArray("/api/scenes") << (R"({"scenes":)" + list(n(Extras::kMaxScenes)) + "}").toUtf8()
                << QStringList{"scenes=" + list(Extras::kMaxScenes)};
            QTest::addRow("schedules %s", at)
                << QByteArray("/api/schedules")
                << (R"({"sleep_left":120,"schedules":)" + list(n(Extras::kMaxSchedules)) + "}").toUtf8()
                << QStringList{"schedules=" + list(Extras::kMaxSchedules)};
            // The cap works on the list inside the map, and the keys beside it stay as they were
            // sent.
            QTest::addRow("zones %s", at)
                << QByteArray("/api/zones")
                << (R"({"supported":true,"zones":)" + list(n(Extras::kMaxZones)) + "}").toUtf8()
                << QStringList{R"(zones={"supported":true,"zones":)" + list(Extras::kMaxZones) + "}"};
            // One answer carries three lists, and the same cap holds for each of them.
            const std::size_t rules = n(Extras::kMaxRules);
            QTest::addRow("rules %s", at)
                << QByteArray("/api/rules")
                << (R"({"rules":)" + list(rules) + R"(,"inputs":)" + list(rules) + R"(,"actions":)" + list(rules) + "}")
                       .toUtf8()
                << QStringList{R"(rules={"rules":)" + list(Extras::kMaxRules) + R"(,"inputs":)"
                               + list(Extras::kMaxRules) + R"(,"actions":)" + list(Extras::kMaxRules) + "}"};
            // The entries of scenes and secs are cut at the same length, so the two lists stay
            // equally long.
            const std::size_t played = n(Extras::kMaxPlaylist);
            QTest::addRow("playlist %s", at)
                << QByteArray("/api/playlist")
                << (R"({"scenes":)" + numbers(played) + R"(,"secs":)" + numbers(played) + R"(,"shuffle":true})")
                       .toUtf8()
                << QStringList{R"(playlist={"scenes":)" + numbers(Extras::kMaxPlaylist) + R"(,"secs":)"
                               + numbers(Extras::kMaxPlaylist) + R"(,"shuffle":true})"};
        }
    }
    // Runs the body of readKeys on this table. QFETCH reads the row of the test that is running,
    // so both tables need the same column names and types.
    void listCaps() { readKeys(); }

    void schedulesAbsentResetsBoth()
    {
        Extras x;
        loadGood(x);
        serveGood(server);
        // The body holds a usable sleep_left, but with status 404 it is not read.
        server.on("GET", "/api/schedules", reply(404, R"({"sleep_left":120})"));
        test::run(x.load(host()));
        QCOMPARE(show(x), goodWith({"sleepLeft=0", "schedules=null"}));
    }

    // Any failure but a 404 keeps the field as it was: the very map, so a
    // card holding it still holds the page's.
    void failedReadKeepsTheField_data()
    {
        QTest::addColumn<FixtureReply>("failure");
        QTest::newRow("500") << reply(500, R"({"supported":false})");
        QTest::newRow("403") << reply(403, "");
        // The redirect must not be followed. Its target is not scripted, so following it would end
        // in a 404 and clear the fields instead of keeping them.
        QTest::newRow("redirect") << reply(302, "").header("Location", "/api/other");
        // Valid JSON with status 200 is still a failed read if it is not a map.
        QTest::newRow("a list") << reply(200, "[]");
        QTest::newRow("not JSON") << reply(200, "<html>");
        QTest::newRow("empty body") << reply(200, "");
        QTest::newRow("dropped") << dropped();
        // Past the local API's 4 s deadline.
        QTest::newRow("time-out") << delayed(R"({"supported":false})", 5000);
    }
    void failedReadKeepsTheField()
    {
        QFETCH(FixtureReply, failure);
        Extras x;
        loadGood(x);
        // The addresses are noted to compare identity later: an equal copy would print the same
        // text but would not be the same map.
        const Json* zones = x.zones.get();
        const Json* schedules = x.schedules.get();

        serveGood(server);
        // A changed energy answer proves that the load as a whole was taken over, and that one
        // failed read does not hold back the others.
        server.on("GET", "/api/energy", reply(200, R"({"power_w":9})"));
        server.on("GET", "/api/zones", failure);
        // One failed read of /api/schedules has to leave both of its fields, sleepLeft and
        // schedules.
        server.on("GET", "/api/schedules", failure);
        test::run(x.load(host()));
        QCOMPARE(show(x), goodWith({R"(energy={"power_w":9})"}));
        QCOMPARE(x.zones.get(), zones);
        QCOMPARE(x.schedules.get(), schedules);
    }

    void getAnswers_data()
    {
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a map") << reply(200, R"({"a":1})") << R"({"a":1})";
        QTest::newRow("an empty map") << reply(200, "{}") << "{}";
        // The status is judged before the body: a 404 gives null even with a well-formed map.
        QTest::newRow("404") << reply(404, R"({"a":1})") << "null";
        QTest::newRow("500") << reply(500, "{}") << "<keep>";
        QTest::newRow("a scalar") << reply(200, "7") << "<keep>";
        // The byte FF cannot occur in UTF-8. The answer counts as failed and is not repaired with
        // a replacement character.
        QTest::newRow("malformed UTF-8") << reply(200, "{\"a\":\"\xff\"}") << "<keep>";
    }
    void getAnswers()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, expected);
        server.on("GET", "/api/zones", answer);
        QCOMPARE(show(test::run(Extras::_get(host(), "/api/zones"))), expected);
    }

    void laterFinisherWins()
    {
        Extras x;
        // Each answer of the first host takes 600 ms and the other host replies at once, so the
        // load started second finishes first.
        serveGood(server, 600);
        serveAll(other, reply(200, "{}"));
        const auto [between, after] = test::run(overlap(x, host(), other.host()));
        // Fields change only when a whole load is in: first the quick
        // second load's, then those of the slow first one.
        QCOMPARE(between,
                 goodWith({"scenes=null", "sleepLeft=0", "energy={}", "update={}", "zones={}", "link={}", "userFx={}",
                           "playlist={}", "layout={}", "features=null", "schedules=null", "rules={}"}));
        // The order of finishing decides, not the order of starting: the older load still
        // overwrites all fields of the newer one.
        QCOMPARE(after, kGoodShown);
    }

    void fieldsWaitForTheWholeLoad()
    {
        Extras x;
        loadGood(x);
        serveAll(server, reply(200, "{}"));
        // Just one answer is slow. If fields were set one by one as answers came in, the other ten
        // would already show {} or null at the check below.
        server.on("GET", "/api/rules", delayed(R"({"rules":[1]})", 1500));
        auto task = x.load(host());
        QTRY_COMPARE(server.requests().size(), kEndpoints.size());
        // Ten answers are in; the eleventh is still on its way.
        QTest::qWait(300);
        QCOMPARE(show(x), kGoodShown);
        test::run(std::move(task));
        QCOMPARE(show(x),
                 goodWith({"scenes=null", "sleepLeft=0", "energy={}", "update={}", "zones={}", "link={}", "userFx={}",
                           "playlist={}", "layout={}", "features=null", "schedules=null", R"(rules={"rules":[1]})"}));
    }

    void loadOutlivesItsObject()
    {
        auto x = std::make_unique<Extras>();
        serveGood(server, 300);
        auto task = x->load(host());
        // The object goes while its answers are still 300 ms away. The running load has to finish
        // without touching the freed fields.
        x.reset();
        test::run(std::move(task));
        QCOMPARE(server.requests().size(), kEndpoints.size());
    }

    void notAControllerAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("badHost");
        QTest::newRow("a cloud page's host") << QString();
        QTest::newRow("with a path") << QStringLiteral("127.0.0.1/x");
        QTest::newRow("with a user part") << QStringLiteral("me@127.0.0.1");
    }
    void notAControllerAddressSendsNothing()
    {
        QFETCH(QString, badHost);
        Extras x;
        loadGood(x);
        serveGood(server);
        // A host that is refused acts like a failed read and not like a 404: the fields keep their
        // values.
        test::run(x.load(badHost));
        QCOMPARE(show(x), kGoodShown);
        QCOMPARE(show(test::run(Extras::post(badHost, "/api/sleep?minutes=0"))), QStringLiteral("null"));
        // loadGood has cleared the log, so this counts the requests of the load and the post
        // above.
        QCOMPARE(server.requests().size(), 0);
    }

    // ------------------------------------------------ post

    void postRequest_data()
    {
        QTest::addColumn<QString>("target");
        // The optional separates "no body" from an empty map, which is sent as {}.
        QTest::addColumn<std::optional<Json>>("body");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("sent"); // the body on the wire
        QTest::addColumn<QByteArray>("contentType"); // empty: none sent

        // The keys have to leave in the order they were written: start, len, c1. Sorted by name,
        // c1 would come first and the bytes would differ.
        QTest::newRow("a body, keys in order")
            << "/api/zones" << std::optional(Json::parse(kZonesBody)) << QByteArray("/api/zones") << QByteArray()
            << QByteArray(kZonesBody) << QByteArray("application/json");
        // The query is split from the target, and without a body there is no Content-Type header
        // either.
        QTest::newRow("no body, a query")
            << "/api/sleep?minutes=30&fade=60" << std::optional<Json>() << QByteArray("/api/sleep")
            << QByteArray("minutes=30&fade=60") << QByteArray() << QByteArray();
        QTest::newRow("an empty map is a body")
            << "/api/rules" << std::optional(Json::object()) << QByteArray("/api/rules") << QByteArray()
            << QByteArray("{}") << QByteArray("application/json");
    }
    void postRequest()
    {
        QFETCH(QString, target);
        QFETCH(std::optional<Json>, body);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, contentType);
        // Routes are matched by path alone, so the script uses the path column and not the target
        // with its query.
        server.on("POST", path, reply(200, R"({"ok":true})"));

        auto task = Extras::post(host(), target, body);
        QCOMPARE(show(test::run(std::move(task))), QStringLiteral(R"({"ok":true})"));
        QCOMPARE(server.requests().size(), 1);
        const auto& r = server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        QCOMPARE(r.body, sent);
        QCOMPARE(r.hasHeader("Content-Type"), !contentType.isEmpty());
        QCOMPARE(r.header("Content-Type"), contentType);
    }

    void postAnswers_data()
    {
        // A post has two outcomes, the answered map or null. It never gives the keep marker, so a
        // caller needs one test for failure.
        QTest::addColumn<FixtureReply>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a map") << reply(200, R"({"state":"idle"})") << R"({"state":"idle"})";
        QTest::newRow("an empty map") << reply(200, "{}") << "{}";
        // A 200 without an answer is no confirmation.
        QTest::newRow("empty body") << reply(200, "") << "null";
        QTest::newRow("a list") << reply(200, "[]") << "null";
        QTest::newRow("null") << reply(200, "null") << "null";
        QTest::newRow("not JSON") << reply(200, "OK") << "null";
        QTest::newRow("500 with a map") << reply(500, R"({"state":"idle"})") << "null";
        QTest::newRow("404") << reply(404, "") << "null";
        QTest::newRow("redirect") << reply(302, "").header("Location", "/api/zones") << "null";
        QTest::newRow("dropped") << dropped() << "null";
        // Beyond the bound of every controller answer, however well formed.
        const QByteArray big = QByteArray("{\"pad\":\"") + QByteArray(1024 * 1024, 'a') + QByteArray("\"}");
        // The body is 1048576 letters and 10 bytes of JSON around them, 1048586 bytes in all.
        QTest::newRow("over the answer bound") << reply(200, big) << "null";
    }
    void postAnswers()
    {
        QFETCH(FixtureReply, answer);
        QFETCH(QString, expected);
        server.on("POST", "/api/zones", answer);
        QCOMPARE(show(test::run(Extras::post(host(), "/api/zones"))), expected);
    }

    void stalledPostFailsAtItsDeadline()
    {
        // The time window below assumes that the default of 5000 ms is in force.
        QCOMPARE(Extras::postTimeout, Extras::kPostTimeout);
        QCOMPARE(Extras::kPostTimeout, std::chrono::milliseconds(5000));
        FixtureReply r = reply(200, R"({"ok":true})");
        // The headers arrive and the body does not, so the deadline has to cover the whole answer
        // and not just the wait for its start.
        r.stallAfterHeaders = true;
        server.on("POST", "/api/update", r);
        QElapsedTimer t;
        t.start();
        QCOMPARE(show(test::run(Extras::post(host(), "/api/update?install=1"))), QStringLiteral("null"));
        // The lower bound allows a timer to fire slightly early. The upper one leaves room for a
        // slow machine but not for a second attempt, which would take about 10 s.
        QVERIFY2(t.elapsed() >= 4900 && t.elapsed() < 6500, qPrintable(QString::number(t.elapsed())));
        // A request that timed out may still have been carried out, so it must not be sent again.
        QCOMPARE(server.requestsTo("/api/update").size(), 1);
    }
};

// The tests make no widgets, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestExtras)
#include "tst_extras.moc"
