// The home screen's places without a widget: the place the user is at, the
// lights new there, following the here-place and filing new lights into it,
// and the one places load at a time with its time-out on a driven clock
// (against the fake cloud where the store loads from it).

#include "app/core/cloud.h"
#include "app/home/home_lights.h"
#include "app/platform/settings_store.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/fake_cloud.h"
#include "tests/support/task.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FixtureReply;

namespace {

// The model over a store the test fills; nothing is started unless asked.
struct Lights : test::FreshHomeWorld {
    std::unique_ptr<HomeLights> model;

    Lights()
    {
        Places::steps.clear();
        model = std::make_unique<HomeLights>(services());
    }
    ~Lights()
    {
        model.reset();
        KnownLights::all = {};
        QTest::qWait(50);
    }

    // Controllers from "key" or "key-" (offline), in this order.
    void known(const QStringList& lights)
    {
        int port = 1;
        for (QString spec : lights) {
            const bool offline = spec.endsWith(QLatin1Char('-'));
            if (offline)
                spec.chop(1);
            auto d = std::make_shared<Device>(QStringLiteral("127.0.0.1:%1").arg(port++));
            d->id = spec;
            d->online = !offline;
            model->_devices.insert(d->host, d);
        }
    }
    // Places from "id=key,key" (role admin) or "id*=key" (role member).
    void placesOf(const QStringList& specs)
    {
        places->places.clear();
        for (const QString& spec : specs) {
            QString id = spec.section(QLatin1Char('='), 0, 0);
            const bool member = id.endsWith(QLatin1Char('*'));
            if (member)
                id.chop(1);
            const QStringList keys = spec.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
            places->places.push_back(
                test::place(id, id.toUpper(), keys, member ? QStringLiteral("member") : QStringLiteral("admin")));
        }
    }
    QString hereId() const
    {
        const PlacePtr here = model->_here();
        return here ? here->id : QString();
    }
};

QStringList keysOf(const std::vector<DevicePtr>& lights)
{
    QStringList out;
    for (const DevicePtr& d : lights)
        out << HomeLights::_keyOf(*d);
    return out;
}

} // namespace

class TestHomePlaces : public QObject {
    Q_OBJECT

private slots:
    // Online lights vote for the place they are in; the most votes win, and
    // at equal votes the place met first among the known lights.
    void herePlace_data()
    {
        QTest::addColumn<QStringList>("lights");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QString>("here");
        QTest::newRow("one each: the first light's") << QStringList{"a", "b"} << QStringList{"p=b", "q=a"} << "q";
        QTest::newRow("most lights") << QStringList{"a", "b", "c"} << QStringList{"p=a", "q=b,c"} << "q";
        QTest::newRow("offline lights do not vote")
            << QStringList{"a-", "b-", "c"} << QStringList{"p=a,b", "q=c"} << "q";
        QTest::newRow("no online light placed") << QStringList{"a", "b-"} << QStringList{"p=b", "q="} << "";
        QTest::newRow("no places") << QStringList{"a"} << QStringList{} << "";
    }
    void herePlace()
    {
        QFETCH(QStringList, lights);
        QFETCH(QStringList, places);
        QFETCH(QString, here);
        Lights l;
        l.known(lights);
        l.placesOf(places);
        QCOMPARE(l.hereId(), here);
        QCOMPARE(l.model->_atShown(), here.isEmpty() || here == l.model->_shownPlace()->id);
    }

    // New here: with two places or more, online lights in no place; in cloud
    // mode only the keys a cloud home takes.
    void newHere_data()
    {
        QTest::addColumn<QStringList>("lights");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QStringList>("newHere");
        QTest::newRow("one place") << QStringList{"a"} << QStringList{"p="} << false << QStringList{};
        QTest::newRow("two places") << QStringList{"a", "b", "c-"} << QStringList{"p=a", "q="} << false
                                    << QStringList{"b"};
        QTest::newRow("cloud: own controllers only")
            << QStringList{"rv-aaaaaaaaaa01", "192.168.1.9", "rv-aaaaaaaaaa01.3"} << QStringList{"1=", "2="} << true
            << QStringList{"rv-aaaaaaaaaa01", "rv-aaaaaaaaaa01.3"};
    }
    void newHere()
    {
        QFETCH(QStringList, lights);
        QFETCH(QStringList, places);
        QFETCH(bool, cloud);
        QFETCH(QStringList, newHere);
        Lights l;
        l.known(lights);
        l.placesOf(places);
        l.places->cloudMode = cloud;
        QCOMPARE(keysOf(l.model->_newHere()), newHere);
    }

    // Which lights the list shows with several places, and which place a
    // light's page belongs to.
    void shownPlace()
    {
        Lights l;
        l.placesOf({"p=a", "q=b"});
        QCOMPARE(l.model->_shownPlace()->id, QStringLiteral("p"));
        l.model->_placeId = QStringLiteral("q");
        QCOMPARE(l.model->_shownPlace()->id, QStringLiteral("q"));
        QVERIFY(!l.model->_inShown(QStringLiteral("a")));
        QVERIFY(l.model->_inShown(QStringLiteral("b")));
        QVERIFY(l.model->_inShown(QStringLiteral("elsewhere")));
        QCOMPARE(l.model->placeIdOf(QStringLiteral("a")), std::optional<QString>(QStringLiteral("p")));
        QCOMPARE(l.model->placeIdOf(QStringLiteral("elsewhere")), std::optional<QString>(QStringLiteral("q")));
        // A stale id falls back to the first place.
        l.model->_placeId = QStringLiteral("gone");
        QCOMPARE(l.model->_shownPlace()->id, QStringLiteral("p"));
        // One place: everything shows.
        l.placesOf({"p=a"});
        l.model->_placeId = QStringLiteral("p");
        QVERIFY(l.model->_inShown(QStringLiteral("b")));
    }

    // The shown place follows the here-place when it changes, and only
    // then; each change is stored under "place".
    void learnFollowsHere()
    {
        Lights l;
        l.known({"a", "b-"});
        l.placesOf({"p=a", "q=b"});
        l.model->_learnPlace();
        QCOMPARE(l.model->_placeId, std::optional<QString>(QStringLiteral("p")));
        QCOMPARE(l.model->_hereId, std::optional<QString>(QStringLiteral("p")));
        QCOMPARE(l.settings.getString(QStringLiteral("place")), std::optional<QString>(QStringLiteral("p")));

        // Chosen by hand: kept across cycles while the here-place stays.
        l.model->_placeId = QStringLiteral("q");
        l.model->_learnPlace();
        l.model->_learnPlace();
        QCOMPARE(l.model->_placeId, std::optional<QString>(QStringLiteral("q")));

        // The user goes to the other place: its light answers, the first does not.
        l.model->_devices.values()[0]->online = false;
        l.model->_devices.values()[1]->online = true;
        l.model->_placeId = QStringLiteral("p");
        l.model->_learnPlace();
        QCOMPARE(l.model->_placeId, std::optional<QString>(QStringLiteral("q")));
        QCOMPARE(l.settings.getString(QStringLiteral("place")), std::optional<QString>(QStringLiteral("q")));

        // Nowhere: the shown place stays, and the next place found is shown.
        l.model->_devices.values()[1]->online = false;
        l.model->_learnPlace();
        QVERIFY(!l.model->_hereId);
        QCOMPARE(l.model->_placeId, std::optional<QString>(QStringLiteral("q")));
        l.model->_devices.values()[1]->online = true;
        l.model->_placeId = QStringLiteral("p");
        l.model->_learnPlace();
        QCOMPARE(l.model->_placeId, std::optional<QString>(QStringLiteral("q")));
    }

    // A new controller at an admin here-place is filed there by itself and
    // from then on shows only there; at a member place nothing is filed.
    void learnFilesNewLights_data()
    {
        QTest::addColumn<QString>("herePlace");
        QTest::addColumn<bool>("filed");
        QTest::newRow("admin") << QStringLiteral("p=a") << true;
        QTest::newRow("member") << QStringLiteral("p*=a") << false;
    }
    void learnFilesNewLights()
    {
        QFETCH(QString, herePlace);
        QFETCH(bool, filed);
        Lights l;
        l.known({"a", "new"});
        l.placesOf({herePlace, "q="});
        QSignalSpy changed(l.model.get(), &HomeLights::changed);
        l.model->_learnPlace();
        QTest::qWait(20);
        const PlacePtr p = l.places->byId(QStringLiteral("p"));
        QCOMPARE(p->lights.contains(QStringLiteral("new")), filed);
        QCOMPARE(!changed.isEmpty(), filed);
        l.model->_placeId = QStringLiteral("q");
        QCOMPARE(l.model->_inShown(QStringLiteral("new")), !filed);
        if (filed) {
            // Stored with the place.
            Places again(l.settings, l.cloud);
            test::run(again.load(QStringLiteral("Home")));
            QVERIFY(again.byId(QStringLiteral("p"))->lights.contains(QStringLiteral("new")));
        }
    }

    // A load longer than 30 s is noted and no longer waited for; the next
    // cycle's load joins the store's own, so the cloud load (with its
    // upload) runs once. Loads that end clear the way for the next one.
    void loadTimesOut()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& server = local.server();
        server.on("GET", "/v1/homes", [](const test::LoggedRequest&) {
            FixtureReply reply = FixtureReply::json(
                R"({"homes":[{"id":7,"name":"Home","role":"admin","members":1,"rooms":[],"lights":[]}]})");
            reply.delayMs = 700;
            return reply;
        });
        Lights l;
        l.secrets.values.insert(QStringLiteral("refresh"), QStringLiteral("r0"));
        l.secrets.values.insert(QStringLiteral("email"), QStringLiteral("ann@example.com"));
        test::run(l.cloud.load());
        l.cloud.access = QStringLiteral("tok");
        l.cloud.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);

        bool firstDone = false;
        [](HomeLights& m, bool& done) -> QCoro::Task<> {
            co_await m._loadPlaces();
            done = true;
        }(*l.model, firstDone);
        QVERIFY(l.model->_placesLoad.valid());
        QVERIFY(test::noted(QStringLiteral("list: loaded false, cloud false, signed in true")));
        // A second caller meanwhile joins it.
        bool joinedDone = false;
        [](HomeLights& m, bool& done) -> QCoro::Task<> {
            co_await m._loadPlaces();
            done = true;
        }(*l.model, joinedDone);

        l.clock.advance(HomeLights::kPlacesLoadTimeout - 1ms);
        QVERIFY(!firstDone && !joinedDone);
        l.clock.advance(1ms);
        QTRY_VERIFY(firstDone && joinedDone);
        QVERIFY(test::noted(QStringLiteral("load: timed out")));
        QVERIFY(!l.model->_placesLoad.valid());
        QVERIFY(!l.model->_placesLoaded);

        // The next cycle: a load of its own here, which the store joins.
        auto next = l.model->_loadPlaces();
        test::run(std::move(next));
        QVERIFY(l.model->_placesLoaded);
        QVERIFY(l.places->cloudMode);
        QCOMPARE(l.places->places.size(), size_t(1));
        // One upload check and one read of the homes: the store ran once.
        QCOMPARE(server.requestsTo("/v1/homes").size(), 2);
        QVERIFY(!l.model->_placesLoad.valid());

        // Loaded and in cloud mode: a cycle refreshes the homes only.
        Places::steps.clear();
        auto refresh = l.model->_loadPlaces();
        test::run(std::move(refresh));
        QCOMPARE(server.requestsTo("/v1/homes").size(), 3);
        QVERIFY(!test::noted(QStringLiteral("list: loaded true, cloud true, signed in true")));
        QVERIFY(!test::noted(QStringLiteral("load: timed out")));

        // A refresh that fails is noted and changes nothing.
        server.on("GET", "/v1/homes", FixtureReply::json(R"({"detail":"down"})", 503));
        auto failing = l.model->_loadPlaces();
        test::run(std::move(failing));
        QCOMPARE(l.places->places.size(), size_t(1));
        QVERIFY(std::any_of(Places::steps.begin(), Places::steps.end(),
                            [](const QString& s) { return s.contains(QStringLiteral(" list: ")); }));

        // Signed out: the next load goes local again.
        l.cloud.refresh.reset();
        auto local2 = l.model->_loadPlaces();
        test::run(std::move(local2));
        QVERIFY(test::noted(QStringLiteral("list: loaded true, cloud true, signed in false")));
        QVERIFY(!l.places->cloudMode);
    }
};

QTEST_GUILESS_MAIN(TestHomePlaces)
#include "tst_home_places.moc"
