// What each reader of outside input takes at most: a controller's answer to
// an effect save and to the extras, the cloud's answer, the settings file.
// An answer of exactly the cap is read; one byte more is refused as the
// reader refuses any failed read. Error texts that come with an answer are
// cut, however long the answer.

#include "app/control/extras.h"
#include "app/core/api.h"
#include "app/core/cloud.h"
#include "app/core/places.h"
#include "app/effects/fx_api.h"
#include "app/platform/settings_store.h"
#include "app/shared/http.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/fixture_server.h"
#include "tests/support/task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;
using test::FixtureServer;

namespace {

// `json` padded with blanks to `size` bytes.
QByteArray padded(const QByteArray& json, qint64 size)
{
    // Trailing blanks are legal after a JSON value, so the padded text still parses to the same
    // value and only its length varies. `size` must be at least the length of `json`: {"id":7} has
    // 8 bytes, so a size of 100 adds 92 blanks.
    return json + QByteArray(size - json.size(), ' ');
}

FxRecipe sample()
{
    return FxRecipe({FxLayer("fill", {.color = "#ff8000"})});
}

// The refresh secret has to be in the store before load() runs. The access token and an expiry one
// hour ahead are then set by hand, so the token is still current when a test makes its request.
// Callers declare the store before the cloud, so it is destroyed after it.
std::unique_ptr<Cloud> signedIn(test::MemorySecretStore& secrets)
{
    secrets.values.insert("refresh", "r0");
    auto cloud = std::make_unique<Cloud>(secrets);
    test::run(cloud->load());
    cloud->access = QStringLiteral("tok");
    cloud->expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    return cloud;
}

} // namespace

// Both servers are members and serve all rows of both tests, so a row has to set up its own answer
// before it asks.
class TestAnswerCaps : public QObject {
    Q_OBJECT
    FixtureServer controller;
    test::LocalCloud local;

private slots:
    void initTestCase() { QVERIFY(controller.listen()); }
    // Qt Test runs this before each data row, so a controller route set for one row can't answer
    // the next.
    void init() { controller.clearRoutes(); }

    void answerCap_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("read");
        const struct {
            const char* reader;
            qint64 cap;
        } readers[] = {
            {"effect save", Api::kMaxAnswerBytes},
            {"extras", Api::kMaxAnswerBytes},
            {"cloud", Cloud::kMaxAnswerBytes},
            {"settings file", SettingsStore::kMaxFileBytes},
        };
        // Two rows for each reader pin the limit from both sides: a cap of N is tried with N
        // bytes, which must be read, and with N + 1, which must not.
        for (const auto& r : readers) {
            QTest::addRow("%s, at the cap", r.reader) << r.reader << r.cap << true;
            QTest::addRow("%s, a byte past it", r.reader) << r.reader << r.cap + 1 << false;
        }
    }
    void answerCap()
    {
        QFETCH(QString, reader);
        QFETCH(qint64, bytes);
        QFETCH(bool, read);
        if (reader == "effect save") {
            controller.on("POST", "/api/fx/user", FixtureReply::json(padded(R"({"id":7})", bytes)));
            bool saved = false;
            try {
                // The id 7 can only come from the parsed answer. When save() throws, `saved` stays
                // false, and the handler also checks that size was the reason, so another failure
                // can't pass for a refusal.
                saved = test::run(FxApi::save(controller.host(), "Glow", sample())) == 7;
            } catch (const http::Error& e) {
                QCOMPARE(e.kind(), http::Error::Kind::TooLarge);
            }
            QCOMPARE(saved, read);
        } else if (reader == "extras") {
            controller.on("GET", "/api/energy", FixtureReply::json(padded(R"({"power_w":4})", bytes)));
            const JsonPtr answer = test::run(Extras::_get(controller.host(), QStringLiteral("/api/energy")));
            // A refusal may come back as null or as the keep marker. The order of the tests
            // matters: the answer is dereferenced only once both are ruled out.
            QCOMPARE(answer && !Extras::isKeep(answer) && json::getInt(*answer, "power_w") == 4, read);
        } else if (reader == "cloud") {
            START_LOCAL_CLOUD(local);
            local.server().on("GET", "/v1/homes", FixtureReply::json(padded(R"({"homes":[]})", bytes)));
            test::MemorySecretStore secrets;
            const auto cloud = signedIn(secrets);
            bool gotHomes = false;
            // No value and a CloudError both count as not read. The error's code must then be 0,
            // which is no HTTP status, although the server did answer.
            try {
                gotHomes = test::run(cloud->homes()).has_value();
            } catch (const CloudError& e) {
                QCOMPARE(e.code, 0);
            }
            QCOMPARE(gotHomes, read);
        } else {
            QTemporaryDir dir;
            const QString path = dir.filePath("settings.json");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(padded(R"({"theme":"dark"})", bytes));
            // Closing flushes what QFile still buffers, so the file has its full size before the
            // store opens it.
            file.close();
            SettingsStore store(path);
            QCOMPARE(store.getString("theme") == std::optional<QString>("dark"), read);
            // A file not read is kept aside, never overwritten.
            QCOMPARE(store.keptAside().isEmpty(), read);
        }
    }

    // A 1 MiB error text from the cloud or a controller is shown and logged cut.
    void errorTextsAreCut_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("cloud detail") << "detail";
        QTest::newRow("cloud home list body") << "homes";
        QTest::newRow("effect error code and argument") << "effect";
    }
    void errorTextsAreCut()
    {
        QFETCH(QString, source);
        // The 64 bytes leave room for the JSON around the text: {"detail":""} adds 13, so the body
        // stays below 1 MiB.
        const std::string huge(1024 * 1024 - 64, 'x');
        if (source == "effect") {
            // The code and the argument share one body, so each gets 524,192 characters: together
            // 1,048,384, which leaves 192 bytes of the 1 MiB for keys and quotes.
            const std::string half = huge.substr(0, huge.size() / 2 - 64);
            Json body = Json::object({{"code", half}, {"arg", half}});
            controller.on("POST", "/api/fx/user", FixtureReply::json(json::dumpBytes(body), 400));
            try {
                test::run(FxApi::save(controller.host(), "Glow", sample()));
                QFAIL("saved");
            } catch (const FxError& e) {
                // Each part is cut on its own to exactly the limit; a long code doesn't use up the
                // argument's share.
                QCOMPARE(static_cast<qsizetype>(e.code().size()), json::kMaxErrorChars);
                QCOMPARE(static_cast<qsizetype>(e.arg()->size()), json::kMaxErrorChars);
                QVERIFY(std::string_view(e.what()).size() < 1000);
            }
            return;
        }
        START_LOCAL_CLOUD(local);
        test::MemorySecretStore secrets;
        const auto cloud = signedIn(secrets);
        try {
            if (source == "detail") {
                const Json body = Json::object({{"detail", huge}});
                local.server().on("POST", "/v1/homes", FixtureReply::json(json::dumpBytes(body), 400));
                test::run(cloud->createHome(QStringLiteral("Flat")));
            } else {
                // This body is bare text, not JSON, so there is no detail field to take the
                // message from.
                local.server().on("GET", "/v1/homes", FixtureReply::json(QByteArray::fromStdString(huge), 500));
                test::run(cloud->homes());
            }
            QFAIL("no error");
        } catch (const CloudError& e) {
            // A code of 400 or more shows that the server's status was kept; an answer refused for
            // its size has code 0.
            QVERIFY(e.code >= 400);
            QCOMPARE(e.message.size(), json::kMaxErrorChars);
            // The exception has to be taken inside the handler, since std::current_exception() is
            // null once it is left.
            QVERIFY(failureText(std::current_exception()).size() < 400);
        }
    }
};

QTEST_GUILESS_MAIN(TestAnswerCaps)
#include "tst_answer_caps.moc"
