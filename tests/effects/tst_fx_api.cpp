// The user-effect client against the fixture controller: the exact requests
// it sends, how it reads answers and refusals, and the texts of its errors.

#include "app/core/l10n.h"
#include "app/effects/fx_api.h"
#include "app/effects/fx_engine.h"
#include "app/shared/http.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QElapsedTimer>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// The expected bodies in requests() are dumped from this same recipe, so they follow any change to
// how a recipe is written.
FxRecipe sample()
{
    return FxRecipe({FxLayer("fill", {.color = "#ff8000"}), FxLayer("sparkle", {.amount = 10})});
}

// The request as one comparable text: request line, then the headers the
// client chose (Qt's own connection headers are left out), then the body.
QByteArray shown(const test::LoggedRequest& r)
{
    // The target carries the query too, so an id sent in the address shows up here, as in "DELETE
    // /api/fx/user?id=12|".
    QByteArray out = r.method + ' ' + r.target();
    for (const auto& [name, value] : r.headers) {
        // Header names are case-insensitive, so they are lowered before comparing. The order they
        // were logged in is kept: content-type has to come before content-length for the expected
        // texts to match.
        const QByteArray lower = name.toLower();
        if (lower == "content-type" || lower == "content-length")
            out += '|' + lower + ": " + value;
    }
    // The bar is added even when the body is empty, so a request without a body ends in "|".
    return out + '|' + r.body;
}

} // namespace

// One server lives through the whole run, and each test sets up the routes it needs before calling
// the client. test::run gives back a call's result or lets its exception through, so a plain run
// line also checks that the call does not fail.
class TestFxApi : public QObject {
    Q_OBJECT

    FixtureServer m_server;

    QString host() const { return m_server.host(); }

private slots:
    // If this fails, Qt Test runs none of the tests below, which all need the listening server's
    // address.
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Qt Test calls this before each test function and again before each data row, so no route or
    // logged request carries over. The exact request count in requests() depends on that.
    void init()
    {
        m_server.clearRoutes();
        m_server.clearLog();
    }

    void requests()
    {
        // The same answer serves both saves. The second one sends id 3 and must still return 7,
        // which shows that the result is read from the answer and not taken from the argument.
        m_server.on("POST", "/api/fx/user", FixtureReply::json(R"({"id":7})"));
        m_server.on("DELETE", "/api/fx/user", FixtureReply::json(""));
        m_server.on("POST", "/api/fx/preview", FixtureReply::json(""));
        const std::string recipe = json::dump(sample().toJson());

        QCOMPARE(test::run(FxApi::save(host(), "Mine", sample())), std::int64_t(7));
        QCOMPARE(test::run(FxApi::save(host(), "Mine", sample(), 3)), std::int64_t(7));
        test::run(FxApi::delete_(host(), 12));
        test::run(FxApi::preview(host(), sample()));
        test::run(FxApi::stopPreview(host()));

        const auto& log = m_server.requests();
        // A failed QCOMPARE leaves the function, so the indexing below is reached only with five
        // entries in the log.
        QCOMPARE(log.size(), 5);
        const QByteArray r = QByteArray::fromStdString(recipe);
        // Bodies are compared byte for byte: the keys must come as name, recipe, id, with no
        // spaces between them, and a new effect has no "id" key at all.
        const QByteArray saveNew = R"({"name":"Mine","recipe":)" + r + "}";
        const QByteArray saveOld = R"({"name":"Mine","recipe":)" + r + R"(,"id":3})";
        const QByteArray preview = R"({"recipe":)" + r + "}";
        QCOMPARE(shown(log[0]),
                 "POST /api/fx/user|content-type: application/json|content-length: "
                     + QByteArray::number(saveNew.size()) + '|' + saveNew);
        QCOMPARE(shown(log[1]),
                 "POST /api/fx/user|content-type: application/json|content-length: "
                     + QByteArray::number(saveOld.size()) + '|' + saveOld);
        // No body, no content header.
        QCOMPARE(shown(log[2]), QByteArray("DELETE /api/fx/user?id=12|"));
        QCOMPARE(shown(log[3]),
                 "POST /api/fx/preview|content-type: application/json|content-length: "
                     + QByteArray::number(preview.size()) + '|' + preview);
        // 13 is the length in bytes of {"stop":true}.
        QCOMPARE(shown(log[4]),
                 QByteArray(R"(POST /api/fx/preview|content-type: application/json|content-length: 13|{"stop":true})"));
    }

    // What a 200 answer gives each call: a number or a failure for save,
    // success for the others whatever the body.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("id"); // -1: save fails
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        QTest::newRow("not json") << QByteArray("ok") << qint64(-1);
        // The byte 0xFF cannot occur in UTF-8. The id itself is a good number, so the failure
        // comes from the encoding alone.
        QTest::newRow("not utf-8") << QByteArray("{\"id\":1,\"x\":\"\xff\"}") << qint64(-1);
        QTest::newRow("list") << QByteArray("[1]") << qint64(-1);
        QTest::newRow("id text") << QByteArray(R"({"id":"4"})") << qint64(-1);
        // 1e300 is far above the largest signed 64-bit value, about 9.2e18, so it has to be
        // refused rather than converted.
        QTest::newRow("id beyond 64 bits") << QByteArray(R"({"id":1e300})") << qint64(-1);
        QTest::newRow("id") << QByteArray(R"({"id":4})") << qint64(4);
        // The fraction is cut off, not rounded: 4.9 gives 4.
        QTest::newRow("id fractional") << QByteArray(R"({"id":4.9})") << qint64(4);
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, id);
        m_server.on("POST", "/api/fx/user", FixtureReply::json(body));
        m_server.on("DELETE", "/api/fx/user", FixtureReply::json(body));
        m_server.on("POST", "/api/fx/preview", FixtureReply::json(body));
        // Bodies that do not parse and bodies with a wrong id must all end in the same exception
        // type.
        if (id < 0)
            QVERIFY_THROWS_EXCEPTION(json::TypeError, test::run(FxApi::save(host(), "a", sample())));
        else
            QCOMPARE(test::run(FxApi::save(host(), "a", sample())), id);
        // These three get the same body as save, including the ones save rejects. An exception
        // escaping from any of them would fail the row.
        test::run(FxApi::delete_(host(), 1));
        test::run(FxApi::preview(host(), sample()));
        test::run(FxApi::stopPreview(host()));
    }

    // Refusals: the error, its text form and the text shown for it.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("form"); // "" when no FxError is thrown
        QTest::addColumn<QString>("text");
        const QLocale en(QLocale::English);
        // With no code in the body, the error's form is made from the status: 500 gives
        // "http_500".
        QTest::newRow("500 empty") << 500 << QByteArray() << "http_500"
                                   << "http_500";
        // The form stays "http_404", but this status has a text of its own for the user.
        QTest::newRow("404 old firmware") << 404 << QByteArray() << "http_404" << lumavex::tr(en, "fxOld");
        QTest::newRow("fx_full") << 409 << QByteArray(R"({"code":"fx_full"})") << "fx_full"
                                 << lumavex::tr(en, "fxFull");
        // The arg is part of the form, yet it is dropped from the shown text because fx_type has
        // its own message.
        QTest::newRow("named code ignores arg")
            << 400 << QByteArray(R"({"code":"fx_type","arg":"3"})") << "fx_type (3)" << lumavex::tr(en, "fxNewer");
        // A code without its own message is shown as it is, with the arg as a layer number in
        // front. The arg is used unchanged: "2" gives "Layer 2".
        QTest::newRow("other code with arg") << 400 << QByteArray(R"({"code":"fx_range","arg":"2"})") << "fx_range (2)"
                                             << "Layer 2: fx_range";
        QTest::newRow("other code") << 400 << QByteArray(R"({"code":"busy"})") << "busy"
                                    << "busy";
        QTest::newRow("arg without code") << 400 << QByteArray(R"({"arg":"1"})") << "http_400 (1)"
                                          << "Layer 1: http_400";
        // A null code counts as absent, while the number in the next row is a type error.
        QTest::newRow("null code") << 400 << QByteArray(R"({"code":null})") << "http_400"
                                   << "http_400";
        QTest::newRow("code not text") << 400 << QByteArray(R"({"code":5})") << ""
                                       << "";
        QTest::newRow("arg not text") << 400 << QByteArray(R"({"code":"x","arg":2})") << ""
                                      << "";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, form);
        QFETCH(QString, text);
        m_server.on("POST", "/api/fx/preview", FixtureReply::json(body, status));
        try {
            test::run(FxApi::preview(host(), sample()));
            QFAIL("no failure");
        } catch (const FxError& e) {
            // A row with an empty form expects json::TypeError, so an FxError there fails on this
            // comparison; the handler below rejects the opposite mix-up.
            QCOMPARE(QString::fromUtf8(e.what()), form);
            QCOMPARE(fxErrorText(nullptr, e), text);
        } catch (const json::TypeError&) {
            QVERIFY(form.isEmpty());
        }
    }

    // No answer within 5 s, however far the exchange got: the body counts.
    void stalledBody()
    {
        // The body would be a valid answer to save, so only the wait for it can make the call
        // fail.
        FixtureReply stall = FixtureReply::json(R"({"id":1})");
        stall.stallAfterHeaders = true;
        m_server.on("POST", "/api/fx/user", stall);
        QElapsedTimer clock;
        clock.start();
        try {
            test::run(FxApi::save(host(), "a", sample()));
            QFAIL("no failure");
        } catch (const http::Error& e) {
            QCOMPARE(e.kind(), http::Error::Kind::Timeout);
            // Not an FxError: shown as its own text.
            QCOMPARE(fxErrorText(nullptr, e), QString::fromUtf8(e.what()));
        }
        // The lower bound shows that the client really waited, the upper one that it gave up soon
        // after the 5 s.
        QVERIFY2(clock.elapsed() >= 4900 && clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
    }

    void parseList_data()
    {
        QTest::addColumn<QByteArray>("map"); // "" for none
        QTest::addColumn<QString>("list"); // "none", "fails" or "id:name:layers:palette;..."
        QTest::newRow("no map") << QByteArray() << "none";
        QTest::newRow("unsupported") << QByteArray(R"({"supported":false,"effects":[{"id":1,"recipe":{}}]})") << "none";
        // Only the JSON value true counts; the number 1 does not.
        QTest::newRow("supported not true") << QByteArray(R"({"supported":1})") << "none";
        // Supported without effects is an empty list, which is a different result from "none".
        QTest::newRow("no effects") << QByteArray(R"({"supported":true})") << "";
        QTest::newRow("null effects") << QByteArray(R"({"supported":true,"effects":null})") << "";
        // The array's order is kept, not sorted by id. 2.7 is cut to 2, and a missing or null name
        // becomes empty.
        QTest::newRow("in order") << QByteArray(R"({"supported":true,"effects":[)"
                                                R"({"id":4,"name":"B","recipe":{"layers":[{"type":"fill"}]}},)"
                                                R"({"id":2.7,"recipe":{}},{"id":9,"name":null,"recipe":{}}]})")
                                  << "4:B:1:0;2::0:0;9::0:0";
        QTest::newRow("id missing") << QByteArray(R"({"supported":true,"effects":[{"recipe":{}}]})") << "fails";
        QTest::newRow("id text") << QByteArray(R"({"supported":true,"effects":[{"id":"1","recipe":{}}]})") << "fails";
        // The first entry is good, yet one bad entry among those read fails the whole list.
        QTest::newRow("id beyond 64 bits")
            << QByteArray(R"({"supported":true,"effects":[{"id":1,"recipe":{}},{"id":1e300,"recipe":{}}]})") << "fails";
        QTest::newRow("name not text") << QByteArray(R"({"supported":true,"effects":[{"id":1,"name":2,"recipe":{}}]})")
                                       << "fails";
        QTest::newRow("recipe missing") << QByteArray(R"({"supported":true,"effects":[{"id":1}]})") << "fails";
        QTest::newRow("recipe list") << QByteArray(R"({"supported":true,"effects":[{"id":1,"recipe":[]}]})") << "fails";
        QTest::newRow("recipe refused") << QByteArray(
            R"({"supported":true,"effects":[{"id":1,"recipe":{"layers":[{"type":"fill","speed":"x"}]}}]})")
                                        << "fails";
        QTest::newRow("entry not object") << QByteArray(R"({"supported":true,"effects":[3]})") << "fails";

        // What a controller may not make the app hold: the effects past 16
        // are not read (a bad one there spoils nothing), a recipe is cut to
        // the layers and palette colours the renderer draws, a name to 31
        // bytes; the other effects stay as they are.
        const auto effects = [](const QStringList& items) {
            return QByteArray(R"({"supported":true,"effects":[)") + items.join(',').toUtf8() + "]}";
        };
        const auto repeated = [](const QString& item, int times) {
            QStringList out;
            for (int i = 0; i < times; ++i)
                out << item;
            return out.join(',');
        };
        const QString plain = QStringLiteral(R"({"id":%1,"recipe":{"layers":[{"type":"fill"}]}})");
        QStringList sixteen, shown;
        // The expected text is built alongside the input: effect 3 becomes "3::1:0", meaning no
        // name, one layer and no palette colours.
        for (int i = 0; i < FxApi::kMaxUserFx; ++i) {
            sixteen << plain.arg(i);
            shown << QStringLiteral("%1::1:0").arg(i);
        }
        QTest::newRow("16 effects") << effects(sixteen) << shown.join(';');
        QTest::newRow("17 effects") << effects(sixteen + QStringList{plain.arg(16)}) << shown.join(';');
        // A bare 3 fails the list in the "entry not object" row. Here it is the 17th entry and
        // must not be reached.
        QTest::newRow("a bad entry past 16") << effects(sixteen + QStringList{QStringLiteral("3")}) << shown.join(';');
        const QString fill = QStringLiteral(R"({"type":"fill"})");
        // 5,000 layers are cut to 4, and the normal effect after them must still be read in full.
        QTest::newRow("5,000 layers") << effects(
            {QStringLiteral(R"({"id":1,"recipe":{"layers":[%1]}})").arg(repeated(fill, 5000)), plain.arg(2)})
                                      << "1::4:0;2::1:0";
        // 100,000 colours are cut to 8.
        QTest::newRow("100,000 palette colours") << effects(
            {QStringLiteral(R"({"id":1,"recipe":{"palette":[%1],"layers":[{"type":"fill","color":"palette"}]}})")
                 .arg(repeated(QStringLiteral(R"("#102030")"), 100'000)),
             plain.arg(2)}) << "1::1:8;2::1:0";
        // The fifth layer holds a speed that is not a number, so the row passes only if reading
        // stops after four.
        QTest::newRow("a bad layer past the fourth")
            << effects({QStringLiteral(R"({"id":1,"recipe":{"layers":[%1,{"speed":"x"}]}})").arg(repeated(fill, 4))})
            << "1::4:0";
        QTest::newRow("name past 31 bytes")
            << effects({QStringLiteral(R"({"id":1,"name":"%1","recipe":{}})").arg(QString(40, 'n'))})
            << QStringLiteral("1:%1:0:0").arg(QString(31, 'n'));
    }
    void parseList()
    {
        QFETCH(QByteArray, map);
        QFETCH(QString, list);
        const auto parsed = json::parse(map);
        // Makes sure that each non-empty map is valid JSON, so a "fails" row fails inside
        // parseList and not because of a typo in the table.
        QCOMPARE(bool(parsed), !map.isEmpty());
        const Json* m = parsed ? &*parsed : nullptr;
        if (list == "fails") {
            // Any standard exception will do, since the bad rows break at different places: the
            // id, the name or the recipe.
            QVERIFY_THROWS_EXCEPTION(std::exception, FxApi::parseList(m));
            return;
        }
        const auto got = FxApi::parseList(m);
        if (list == "none") {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        // An empty list joins to "", which is what the "no effects" and "null effects" rows
        // expect.
        QStringList items;
        for (const UserFx& fx : *got)
            items << QString::number(fx.id) + ':' + qstr(fx.name) + ':' + QString::number(fx.recipe.layers.size()) + ':'
                    + QString::number(fx.recipe.palette.size());
        QCOMPARE(items.join(';'), list);
    }
};

// The client needs an event loop but no windows, so a core application is enough. The .moc include
// must follow the class, as Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestFxApi)
#include "tst_fx_api.moc"
