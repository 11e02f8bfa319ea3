// The home screen's place sheet and place actions, and the card asking where
// new lights are: locally against the settings file, in cloud mode against
// the fake cloud on 127.0.0.1; and pictures of the sheet and the card in the
// light and the dark scheme (gallery/home-places-*.png).

#include "app/home/home_screen.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/menu.h"
#include "app/ui/pressable.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"
#include "tests/home/home_page_rig.h"
#include "tests/support/pictures.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
using test::FixtureReply;
using test::Home;
using test::placeWith;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;

namespace {

ui::Modal* placeSheet(const Home& home)
{
    ui::Modal* m = home.navigator.topModal();
    return m && m->objectName() == QLatin1String("placeSheet") ? m : nullptr;
}

ui::ListRow* placeRow(const Home& home, const QString& name)
{
    for (auto* row : placeSheet(home)->findChildren<ui::ListRow*>(QStringLiteral("placeRow"))) {
        if (row->title() == name)
            return row;
    }
    return nullptr;
}

// The place's menu items, in order; those the menu holds are all it offers.
QStringList menuOf(ui::ListRow* row)
{
    QStringList out;
    auto* button = row->findChild<ui::IconButton*>(QStringLiteral("placeMenu"));
    if (!button || button->isHidden())
        return out;
    for (QAction* a : button->findChild<ui::Menu*>()->actions())
        out << a->objectName();
    return out;
}

void choose(ui::ListRow* row, const QString& item)
{
    for (QAction* a : row->findChild<ui::IconButton*>(QStringLiteral("placeMenu"))->findChild<ui::Menu*>()->actions()) {
        if (a->objectName() == item)
            a->trigger();
    }
}

QStringList names(const Places& places)
{
    QStringList out;
    for (const PlacePtr& p : places.places)
        out << p->name;
    return out;
}

QString snack(const Home& home)
{
    ui::SnackBar* bar = ui::SnackBar::current(home.page);
    return bar ? bar->text() : QString();
}

// Cloud homes as the fake cloud lists them.
QByteArray homesAnswer(const QList<QByteArray>& homes)
{
    return "{\"homes\":[" + homes.join(',') + "]}";
}

const QByteArray kHome7 = R"({"id":7,"name":"Home","role":"admin","members":1,"rooms":[],)"
                          R"("lights":[{"id":"rv-aaaaaaaaaa01","bound":true},{"id":"rv-aaaaaaaaaa02","bound":true},)"
                          R"({"id":"rv-aaaaaaaaaa03","bound":false}]})";
const QByteArray kHome8 = R"({"id":8,"name":"Cottage","role":"member","members":3,"rooms":[],"lights":[]})";

} // namespace

class TestHomePlaceSheet : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int runs = 0;
    QString freshFile() { return dir.filePath(QStringLiteral("settings-%1.json").arg(++runs)); }

private slots:
    void init() { Places::steps.clear(); }

    // What the sheet offers by mode, role, member count and place count.
    void entries_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("placeCount");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("menu");
        QTest::newRow("local, one place")
            << false << "admin" << 1 << 1 << "1 lights · You are here" << QStringList{"rename"};
        QTest::newRow("local, two places")
            << false << "admin" << 1 << 2 << "1 lights · You are here" << QStringList{"rename", "deletePlace"};
        QTest::newRow("cloud, admin alone") << true << "admin" << 1 << 2 << "1 lights · You are here"
                                            << QStringList{"members", "rename", "deletePlace"};
        QTest::newRow("cloud, admin shared, one place")
            << true << "admin" << 3 << 1 << "1 lights · 3 members · You are here"
            << QStringList{"members", "rename", "leavePlace"};
        QTest::newRow("cloud, member") << true << "member" << 3 << 2 << "1 lights · 3 members · Member · You are here"
                                       << QStringList{"members", "leavePlace"};
    }
    void entries()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, role);
        QFETCH(int, members);
        QFETCH(int, placeCount);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, menu);
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        PlacePtr first = placeWith(QStringLiteral("7"), QStringLiteral("Home"), {}, {"rv-aaaaaaaaaa01"}, role);
        first->members = members;
        home.places->places = {first};
        if (placeCount > 1)
            home.places->places.push_back(placeWith(QStringLiteral("8"), QStringLiteral("Cottage"), {}, {}));
        home.places->cloudMode = cloud;
        home.show();
        home.state()->_placeSheet();
        QTRY_VERIFY(placeSheet(home));
        ui::ListRow* row = placeRow(home, QStringLiteral("Home"));
        QVERIFY(row);
        QCOMPARE(row->subtitle(), subtitle);
        QCOMPARE(row->accessibleName(), QStringLiteral("Home"));
        QCOMPARE(row->leadingIcon()->name(), QStringLiteral("my_location"));
        QVERIFY(row->property("selected").toBool());
        QCOMPARE(menuOf(row), menu);
        if (ui::IconButton* more = row->findChild<ui::IconButton*>(QStringLiteral("placeMenu")))
            QCOMPARE(more->accessibleName(), QStringLiteral("Home · More"));
        if (placeCount > 1) {
            QCOMPARE(placeRow(home, QStringLiteral("Cottage"))->leadingIcon()->name(), QStringLiteral("place"));
            QVERIFY(!placeRow(home, QStringLiteral("Cottage"))->property("selected").toBool());
        }
        QCOMPARE(placeSheet(home)->findChild<ui::ListRow*>(QStringLiteral("addPlace"))->accessibleName(),
                 QStringLiteral("Add a place"));
        QCOMPARE(placeSheet(home)->findChild<ui::ListRow*>(QStringLiteral("shareFamily")) != nullptr, !cloud);
        placeSheet(home)->dismiss();
        home.places->cloudMode = false;
    }

    // The title opens the sheet; a row shows its place (stored under
    // "place"; the here-place stays); "Add a place" is offered from the add
    // menu too.
    void showPlace()
    {
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.places->places = {placeWith(QStringLiteral("h"), QStringLiteral("Home"), {}, {"rv-aaaaaaaaaa01"}),
                               placeWith(QStringLiteral("c"), QStringLiteral("Cottage"), {}, {})};
        home.lights()._hereId = QStringLiteral("h");
        home.show();
        auto* title = home.page->findChild<ui::Pressable*>(QStringLiteral("placeTitle"));
        QVERIFY(title && title->isVisibleTo(home.page));
        title->clicked();
        QTRY_VERIFY(placeSheet(home));
        placeRow(home, QStringLiteral("Cottage"))->clicked();
        QTRY_VERIFY(!placeSheet(home));
        QTRY_COMPARE(home.lights()._placeId, std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(home.lights()._hereId, std::optional<QString>(QStringLiteral("h")));
        QCOMPARE(home.settings.getString(QStringLiteral("place")), std::optional<QString>(QStringLiteral("c")));
        QTRY_COMPARE(title->findChild<ui::Label*>(QStringLiteral("placeName"))->text(), QStringLiteral("Cottage"));

        // With the place title, the add menu's "Add a place" opens the sheet.
        home.page->findChild<QAction*>(QStringLiteral("addPlace"))->trigger();
        QTRY_VERIFY(placeSheet(home));
        placeSheet(home)->dismiss();
    }

    // A second place: the dialog names the place the lights stay at, every
    // light known so far is filed there first, the new place is shown and is
    // empty. A used name does nothing; renaming takes only a new, unused name.
    void addAndRenameLocally()
    {
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Strip"), false);
        home.show();
        QCOMPARE(names(*home.places), QStringList{"Home"});
        QVERIFY(home.places->places.front()->lights.empty());

        // The plain title: the add menu adds a place at once.
        home.page->findChild<QAction*>(QStringLiteral("addPlace"))->trigger();
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Add a place"));
        QVERIFY(home.dialog()->textLabel()->text().contains(QStringLiteral("stay at “Home”")));
        home.answerName(QStringLiteral("Home"));
        QTest::qWait(20);
        QCOMPARE(names(*home.places), QStringList{"Home"});

        home.page->findChild<QAction*>(QStringLiteral("addPlace"))->trigger();
        QTRY_VERIFY(home.dialog());
        home.answerName(QStringLiteral(" Cottage "));
        QTRY_COMPARE(names(*home.places), (QStringList{"Home", "Cottage"}));
        QCOMPARE(home.places->places.front()->lights.keys(), (QStringList{"rv-aaaaaaaaaa01", "rv-aaaaaaaaaa02"}));
        QCOMPARE(home.lights()._placeId, std::optional<QString>(home.places->places.back()->id));
        QCOMPARE(home.settings.getString(QStringLiteral("place")), home.lights()._placeId);
        home.show();
        auto* empty = home.page->findChild<ui::Label*>(QStringLiteral("placeEmptyT"));
        QVERIFY(empty && empty->isVisibleTo(home.page));
        QCOMPARE(empty->text(), QStringLiteral("No lights at Cottage yet"));

        // Rename: to a used name nothing, to its own name nothing, else renamed.
        for (const QString& typed : {QStringLiteral("Home"), QStringLiteral("Cottage"), QStringLiteral("Cabin")}) {
            home.state()->_renamePlace(home.places->places.back());
            QTRY_VERIFY(home.dialog());
            QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Rename"));
            home.answerName(typed);
            QTest::qWait(20);
        }
        QCOMPARE(names(*home.places), (QStringList{"Home", "Cabin"}));
        // The second place does not get the lights known by then.
        home.state()->_addPlace();
        QTRY_VERIFY(home.dialog());
        QVERIFY(home.dialog()->textLabel()->text().isEmpty());
        home.answerName(QStringLiteral("Office"));
        QTRY_COMPARE(names(*home.places), (QStringList{"Home", "Cabin", "Office"}));
        QVERIFY(home.places->byId(home.places->places[1]->id)->lights.empty());
    }

    // The screen closed while the rename dialog was open: the answer renames
    // nothing, and nothing of the closed screen is read.
    void renameAfterTheScreenClosed()
    {
        Home home(freshFile());
        home.show();
        const PlacePtr place = home.places->places.front();
        auto renaming = home.state()->_renamePlace(place);
        QTRY_VERIFY(home.dialog());
        QPointer<DeviceListPage> page = home.page;
        home.navigator.setRoot(new ui::Page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page);
        if (home.dialog())
            home.answerName(QStringLiteral("Cabin"));
        QTRY_VERIFY(renaming.isReady());
        QCOMPARE(names(*home.places), QStringList{"Home"});
    }

    // Deleting the shown place shows the first one left; "place" keeps the
    // deleted id until another place is shown.
    void deleteShownLocally()
    {
        Home home(freshFile());
        home.places->places = {placeWith(QStringLiteral("h"), QStringLiteral("Home"), {}, {}),
                               placeWith(QStringLiteral("c"), QStringLiteral("Cottage"), {}, {})};
        home.state()->_showPlace(home.places->places.back());
        QCOMPARE(home.settings.getString(QStringLiteral("place")), std::optional<QString>(QStringLiteral("c")));
        home.state()->_placeSheet();
        QTRY_VERIFY(placeSheet(home));
        choose(placeRow(home, QStringLiteral("Cottage")), QStringLiteral("deletePlace"));
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Delete “Cottage”?"));
        QVERIFY(!placeSheet(home));
        test::dialogButton(home.dialog(), QStringLiteral("Remove"))->click();
        QTRY_COMPARE(names(*home.places), QStringList{"Home"});
        QVERIFY(!home.lights()._placeId);
        QCOMPARE(home.lights()._shownPlace()->name, QStringLiteral("Home"));
        QCOMPARE(home.settings.getString(QStringLiteral("place")), std::optional<QString>(QStringLiteral("c")));
    }

    // A cloud home with lights under remote control: the cloud answers 409,
    // the second question counts those lights, and only a yes deletes it
    // with unbind. A delete answered 500 keeps the home and says why.
    void deleteCloudHome()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        QList<QByteArray> homes{kHome7, kHome8};
        cloud.on("GET", "/v1/homes",
                 [&homes](const test::LoggedRequest&) { return FixtureReply::json(homesAnswer(homes)); });
        cloud.on("GET", "/v1/devices", FixtureReply::json("[]"));
        int status = 409;
        cloud.on("DELETE", "/v1/homes/7", [&](const test::LoggedRequest& r) {
            if (r.query == "unbind=1") {
                homes.removeFirst();
                return FixtureReply::json("{}");
            }
            return FixtureReply::json(R"({"detail":"home has bound devices"})", status);
        });
        Home home(freshFile(), {}, true, test::signIn);
        QVERIFY(home.places->cloudMode);
        QCOMPARE(names(*home.places), (QStringList{"Home", "Cottage"}));

        for (const bool yes : {false, true}) {
            home.state()->_deletePlace(home.places->places.front());
            QTRY_VERIFY(home.dialog());
            test::dialogButton(home.dialog(), QStringLiteral("Remove"))->click();
            QTRY_VERIFY(home.dialog() && home.dialog()->textLabel()->text().startsWith(QStringLiteral("2 of its")));
            QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Delete “Home”?"));
            test::dialogButton(home.dialog(), yes ? QStringLiteral("Remove") : QStringLiteral("Cancel"))->click();
            QTRY_VERIFY(!home.dialog());
            QTest::qWait(100);
            if (!yes) {
                // "No": nothing is unbound, nothing more is asked.
                QCOMPARE(cloud.requestsTo("/v1/homes/7").size(), 1);
                QCOMPARE(names(*home.places), (QStringList{"Home", "Cottage"}));
            }
        }
        QTRY_COMPARE(names(*home.places), QStringList{"Cottage"});
        const auto deletes = cloud.requestsTo("/v1/homes/7");
        QCOMPARE(deletes.size(), 3);
        QCOMPARE(deletes.last().query, QByteArray("unbind=1"));

        // A failure other than 409: a message, the home kept.
        homes = {kHome7, kHome8};
        test::run(home.places->refresh());
        status = 500;
        home.state()->_deletePlace(home.places->places.front());
        QTRY_VERIFY(home.dialog());
        test::dialogButton(home.dialog(), QStringLiteral("Remove"))->click();
        QTRY_VERIFY(!snack(home).isEmpty());
        QVERIFY(!home.dialog());
        QCOMPARE(names(*home.places), (QStringList{"Home", "Cottage"}));
        QCOMPARE(cloud.requestsTo("/v1/homes/7").size(), 4);
    }

    // Leaving sends the home's id, then reads the homes again; an id that is
    // no decimal integer sends nothing and reports a failure instead.
    void leaveHome()
    {
        test::LocalCloud local;
        START_LOCAL_CLOUD(local);
        test::FakeCloud& cloud = local.server();
        QList<QByteArray> homes{kHome7, kHome8};
        cloud.on("GET", "/v1/homes",
                 [&homes](const test::LoggedRequest&) { return FixtureReply::json(homesAnswer(homes)); });
        cloud.on("GET", "/v1/devices", FixtureReply::json("[]"));
        cloud.on("POST", "/v1/homes/8/leave", [&homes](const test::LoggedRequest&) {
            homes.removeLast();
            return FixtureReply::json("{}");
        });
        Home home(freshFile(), {}, true, test::signIn);
        home.state()->_placeSheet();
        QTRY_VERIFY(placeSheet(home));
        choose(placeRow(home, QStringLiteral("Cottage")), QStringLiteral("leavePlace"));
        QTRY_VERIFY(home.dialog());
        QCOMPARE(home.dialog()->titleLabel()->text(), QStringLiteral("Leave “Cottage”?"));
        test::dialogButton(home.dialog(), QStringLiteral("Leave this place"))->click();
        QTRY_COMPARE(names(*home.places), QStringList{"Home"});
        QCOMPARE(cloud.requestsTo("/v1/homes/8/leave").size(), 1);

        // A place whose id is no cloud home's.
        PlacePtr odd = placeWith(QStringLiteral("l17"), QStringLiteral("Odd"), {}, {});
        odd->members = 2;
        home.places->places.push_back(odd);
        const int asked = int(cloud.requests().size());
        home.state()->_leavePlace(odd);
        QTRY_VERIFY(home.dialog());
        // The user reads the screen's own words; the reason is in the log.
        QTest::ignoreMessage(QtWarningMsg, "refused before sending: \"l17\" is not a cloud home");
        test::dialogButton(home.dialog(), QStringLiteral("Leave this place"))->click();
        QTRY_COMPARE(snack(home), QStringLiteral("That could not be done; nothing was sent or changed."));
        QCOMPARE(int(cloud.requests().size()), asked);
    }

    // New lights where no placed light answers: the card asks, a place's
    // chip files them there and shows it; "Add a place" files them into the
    // new place. With a here-place it does not show.
    void whichPlaceCard_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a place") << QStringLiteral("Cottage");
        QTest::newRow("a new place") << QStringLiteral("Add a place");
    }
    void whichPlaceCard()
    {
        QFETCH(QString, chosen);
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"), false);
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("New one"));
        home.add(QStringLiteral("rv-aaaaaaaaaa03"), QStringLiteral("New two"));
        home.places->places = {placeWith(QStringLiteral("h"), QStringLiteral("Home"), {}, {"rv-aaaaaaaaaa01"}),
                               placeWith(QStringLiteral("c"), QStringLiteral("Cottage"), {}, {}),
                               placeWith(QStringLiteral("f"), QStringLiteral("Friends"), {}, {}, "member")};
        home.show();
        auto* card = home.page->findChild<ui::Card*>(QStringLiteral("whichPlace"));
        QVERIFY(card && card->isVisibleTo(home.page));
        QCOMPARE(card->findChild<ui::Label*>(QStringLiteral("whichPlaceText"))->text(),
                 QStringLiteral("2 lights found on this Wi-Fi. Which place is this?"));
        QStringList chips;
        for (auto* c : card->findChildren<ui::Chip*>())
            chips << c->text();
        QCOMPARE(chips, (QStringList{"Home", "Cottage", "Add a place"}));
        // Redrawn unchanged: the same card.
        home.show();
        QCOMPARE(home.page->findChild<ui::Card*>(QStringLiteral("whichPlace")), card);

        for (auto* c : card->findChildren<ui::Chip*>()) {
            if (c->text() == chosen)
                c->click();
        }
        QString placeId = QStringLiteral("c");
        if (chosen == QStringLiteral("Add a place")) {
            QTRY_VERIFY(home.dialog());
            home.answerName(QStringLiteral("Studio"));
            QTRY_COMPARE(home.places->places.size(), size_t(4));
            placeId = home.places->places.back()->id;
            // Not filed as known lights into the lone place: there were three.
            QCOMPARE(home.places->byId(QStringLiteral("h"))->lights.keys(), QStringList{"rv-aaaaaaaaaa01"});
        }
        QTRY_COMPARE(home.places->byId(placeId)->lights.keys(), (QStringList{"rv-aaaaaaaaaa02", "rv-aaaaaaaaaa03"}));
        QCOMPARE(home.lights()._placeId, std::optional<QString>(placeId));
        QCOMPARE(home.lights()._hereId, std::optional<QString>(placeId));
        QCOMPARE(home.settings.getString(QStringLiteral("place")), std::optional<QString>(placeId));
        home.show();
        QTRY_VERIFY(!home.page->findChild<ui::Card*>(QStringLiteral("whichPlace"))
                    || !home.page->findChild<ui::Card*>(QStringLiteral("whichPlace"))->isVisibleTo(home.page));
        // The next cycle keeps it.
        home.lights()._learnPlace();
        QCOMPARE(home.lights()._placeId, std::optional<QString>(placeId));

        // A new light while a placed light answers: no card.
        home.add(QStringLiteral("rv-aaaaaaaaaa04"), QStringLiteral("Another"));
        QVERIFY(!home.lights()._newHere().empty());
        QVERIFY(!home.state()->_whichPlaceCard());
    }

    // Pictures of the sheet (local, cloud) and of the card, in both schemes.
    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        const QString scheme = pictures::useScheme(dark);
        Home home(freshFile());
        home.add(QStringLiteral("rv-aaaaaaaaaa01"), QStringLiteral("Lamp"));
        home.add(QStringLiteral("rv-aaaaaaaaaa02"), QStringLiteral("Strip"));
        home.add(QStringLiteral("rv-aaaaaaaaaa03"), QStringLiteral("Desk"));
        PlacePtr cottage = placeWith(QStringLiteral("8"), QStringLiteral("Cottage"), {}, {"rv-aaaaaaaaaa09"}, "member");
        cottage->members = 3;
        home.places->places = {
            placeWith(QStringLiteral("7"), QStringLiteral("Home"), {}, {"rv-aaaaaaaaaa01", "rv-aaaaaaaaaa02"}),
            cottage};
        for (const bool cloud : {false, true}) {
            home.places->cloudMode = cloud;
            home.show();
            home.state()->_placeSheet();
            QTRY_VERIFY(placeSheet(home));
            QTest::qWait(30);
            pictures::save(&home.navigator,
                           QStringLiteral("home-places-sheet-") + (cloud ? "cloud-" : "local-") + scheme);
            placeSheet(home)->dismiss();
            QTRY_VERIFY(!placeSheet(home));
        }
        home.places->cloudMode = false;
        // Nothing placed answers: the card asks.
        for (const DevicePtr& d : home.lights()._devices.values())
            d->online = d->customName == QStringLiteral("Desk");
        home.show();
        QTest::qWait(30);
        pictures::save(&home.navigator, QStringLiteral("home-places-card-") + scheme);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
    }
};

QTEST_MAIN(TestHomePlaceSheet)
#include "tst_home_place_sheet.moc"
