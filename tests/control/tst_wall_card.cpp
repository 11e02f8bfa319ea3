// The wall card of the control page against a fixture controller: which
// answers show a card and what it says, choosing a mapping (sent without a
// token, failures not reported, then the page's reload), the setup page it
// opens, a reload after its page is gone, and pictures of a wall and a line
// in the light and the dark scheme.

#include "app/control/wall_card.h"
#include "app/core/l10n.h"
#include "app/effects/wall_page.h"
#include "app/ui/button.h"
#include "app/ui/dropdown.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "tests/control/card_host.h"
#include "tests/support/english.h"
#include "tests/support/link_controller.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QTest>
#include <QVBoxLayout>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

// The card of one controller on a page of its own over a navigator.
struct CardView : CardHost {
    LinkController controller{"Wall", "aabbccddee20"};
    // The POST route reads this field at the moment a request arrives, so a test may still change
    // the status, body or delay after the view is built, as long as it does so before choosing a
    // mapping.
    FixtureReply mappingReply = FixtureReply::json("{}");

    CardView()
    {
        controller.server.on("GET", "/api/state", FixtureReply::json(R"({"on":true,"type":"rgb"})"));
        controller.server.on("POST", "/api/layout", [this](const LoggedRequest&) { return mappingReply; });
    }

    // The card for the layout answer (nothing: the controller answered 404).
    QWidget* show(const std::optional<Json>& layout, QWidget* context = nullptr, std::function<void()> reload = {})
    {
        // No answer becomes a null pointer, which is not the same input as an answer that holds an
        // empty object. The rows "no wall feature" and "an empty answer" feed one each, and both
        // expect no card.
        extras.layout = layout ? std::make_shared<Json>(*layout) : nullptr;
        return place(wallCard(input(controller.host(), context, std::move(reload)), &clock), context);
    }
    // Text that does not parse is passed on as an empty Json value and not as a missing answer, so
    // a slip in a fixture is not mistaken for a 404.
    QWidget* show(const char* layout) { return show(json::parse(std::string_view(layout)).value_or(Json())); }
    QList<LoggedRequest> mappingWrites() const { return controller.writes("/api/layout"); }
};

} // namespace

// Each test and each data row builds its own view with its own controller, so routes and logged
// requests do not carry over from one to the next.
class TestWallCard : public QObject {
    Q_OBJECT

private slots:
    // The summaries are compared as whole English texts, so the default locale is fixed here and
    // not taken from the machine the test runs on.
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    void views_data()
    {
        QTest::addColumn<QByteArray>("layout"); // "404" for no answer
        QTest::addColumn<QString>("summary"); // "" for no card
        QTest::addColumn<QString>("mapping"); // the choice shown, "" for no row
        QTest::addColumn<QString>("button");

        QTest::newRow("no wall feature") << QByteArray("404") << ""
                                         << ""
                                         << "";
        QTest::newRow("an empty answer") << QByteArray("{}") << ""
                                         << ""
                                         << "";
        QTest::newRow("not supported") << QByteArray(R"({"type":"matrix","supported":false,"pixels":256})") << ""
                                       << ""
                                       << "";
        QTest::newRow("no word on support") << QByteArray(R"({"type":"matrix","pixels":256})") << ""
                                            << ""
                                            << "";
        // The number 1 does not count as support; the value has to be true itself.
        QTest::newRow("support that is not true") << QByteArray(R"({"type":"matrix","supported":1,"pixels":256})") << ""
                                                  << ""
                                                  << "";
        // Support alone is not enough. A width given as text makes the layout unreadable, and then
        // no card shows, rather than one with a made-up size.
        QTest::newRow("unreadable") << QByteArray(R"({"type":"matrix","w":"wide","supported":true})") << ""
                                    << ""
                                    << "";
        QTest::newRow("unreadable pixels") << QByteArray(R"({"type":"line","supported":true,"pixels":"many"})") << ""
                                           << ""
                                           << "";
        // A line has no mapping row, and its button carries the set-up text where the other shown
        // layouts carry the edit text.
        QTest::newRow("a line") << QByteArray(R"({"type":"line","supported":true,"pixels":60})") << en("wlNone") << ""
                                << en("wlSetUp");
        // The 128 in the summary is 16 × 8, the places on the wall, and not the 150 pixels the
        // answer reports.
        QTest::newRow("a matrix with skipped LEDs") << QByteArray(
            R"({"type":"matrix","w":16,"h":8,"skip":[[30,2]],"supported":true,"pixels":150,"mapping":"radial"})")
                                                    << "16 × 8 wall · 128 pixels on the wall"
                                                    << "radial" << en("wlEdit");
        // 2 across and 2 down make 4 panels, and 8 × 8 each gives 16 × 16 in all, or 256 pixels.
        // Without a mapping in the answer the choice shown is x.
        QTest::newRow("panels") << QByteArray(
            R"({"type":"panels","w":8,"h":8,"panels":{"across":2,"down":2},"supported":true,"pixels":256})")
                                << "4 panels, 16 × 16 · 256 pixels on the wall"
                                << "x" << en("wlEdit");
        // The rings add up: 24 + 16 + 1 = 41. A mapping that is not among the choices is shown as
        // x instead of leaving the row empty.
        QTest::newRow("rings, mapping unknown")
            << QByteArray(R"({"type":"ring","rings":[24,16,1],"supported":true,"pixels":41,"mapping":"spiral"})")
            << "3 rings · 41 pixels on the wall"
            << "x" << en("wlEdit");
        // With a billion pixels reported the summary drops its pixel count, but the card, its
        // mapping row and its button still show.
        QTest::newRow("beyond any picture")
            << QByteArray(R"({"type":"matrix","w":16,"h":16,"supported":true,"pixels":1000000000})") << "16 × 16 wall"
            << "x" << en("wlEdit");
    }
    void views()
    {
        QFETCH(QByteArray, layout);
        QFETCH(QString, summary);
        QFETCH(QString, mapping);
        QFETCH(QString, button);
        CardView v;
        QWidget* card = layout == "404" ? v.show(std::nullopt) : v.show(layout.constData());
        // An empty summary in the table stands for no card at all. This has to be settled first,
        // because the label and the button read further down exist only on a card.
        QCOMPARE(card != nullptr, !summary.isEmpty());
        if (!card)
            return;
        QCOMPARE(v.find<ui::Label>("summary")->text(), summary);
        auto* dropdown = v.find<ui::Dropdown>("mapping");
        // A missing dropdown reads as the empty text, so one comparison covers both a row that
        // should not be there and a wrong choice.
        QCOMPARE(dropdown ? dropdown->currentKey() : QString(), mapping);
        if (dropdown) {
            QCOMPARE(dropdown->count(), 5);
            // The expected text is found through the key itself: "radial" looks up "wlMap.radial".
            QCOMPARE(dropdown->currentText(), en(("wlMap." + mapping.toStdString()).c_str()));
            QCOMPARE(dropdown->accessibleName(), en("wlMapping"));
        }
        QCOMPARE(v.find<ui::Button>("open")->text(), button);
    }

    void choosingAMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("taken") << 200;
        QTest::newRow("refused") << 500;
    }
    // Both rows expect the same: one write, no message, the new choice kept and one reload.
    // Running a 200 beside a 500 shows that the status changes nothing for the user.
    void choosingAMapping()
    {
        QFETCH(int, status);
        CardView v;
        v.mappingReply = FixtureReply::json(R"({"code":"layout_value"})", status);
        v.show(R"({"type":"matrix","w":16,"h":16,"supported":true,"pixels":256,"mapping":"x"})");
        int clicks = 0;
        ui::haptics::setObserver([&clicks](ui::haptics::Kind k) { clicks += k == ui::haptics::Kind::SelectionClick; });
        auto* dropdown = v.find<ui::Dropdown>("mapping");
        dropdown->choose(QStringLiteral("angle"));
        // The observer refers to the local counter, so it is removed before the first check that
        // could leave the function.
        ui::haptics::setObserver(nullptr);
        QCOMPARE(clicks, 1);
        QCOMPARE(dropdown->currentKey(), QStringLiteral("angle"));
        // The click and the new choice are there at once, while the reload needs the event loop,
        // which the next line runs while it waits.
        QCOMPARE(v.changes, 0);
        QTRY_COMPARE(v.changes, 1);
        const QList<LoggedRequest> writes = v.mappingWrites();
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].body, QByteArray(R"({"mapping":"angle"})"));
        QVERIFY(!writes[0].hasHeader("X-Auth"));
        QCOMPARE(writes[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(snackText(v.nav), QString());
        QCOMPARE(dropdown->currentKey(), QStringLiteral("angle"));
    }

    void opensTheSetupPage()
    {
        CardView v;
        v.show(R"({"type":"matrix","w":16,"h":8,"supported":true,"pixels":128,"text":"HI"})");
        v.find<ui::Button>("open")->click();
        QTRY_COMPARE(v.nav.depth(), 3);
        // The cast gives null for a page of another type, so a wrong page fails at the next line
        // before its fields are read.
        auto* wall = qobject_cast<WallPage*>(v.nav.top());
        QVERIFY(wall);
        QCOMPARE(wall->device->host, v.controller.host());
        QCOMPARE(wall->info.layout.w, 16);
        QCOMPARE(wall->info.pixels, 128);
        // Opening the page asks for no reload; closing it does, even though nothing was edited on
        // it.
        QCOMPARE(v.changes, 0);
        v.nav.pop(wall);
        QTRY_COMPARE(v.changes, 1);
    }

    void reloadAfterThePageIsGone()
    {
        // The card on a real control page, with the page's own reload.
        CardView v;
        ControlPage* control = v.newPage(v.controller.host());
        v.nav.push(control);
        // Waits for the page's own first read of the state, so that it cannot arrive later and
        // pass for a reload.
        QTRY_VERIFY(v.controller.count("GET", "/api/state") >= 1);
        // The delay holds the answer back until the page has been popped and deleted, which is the
        // order of events this test is about.
        v.mappingReply.delayMs = 200;
        QWidget* card =
            v.show(json::parse(std::string_view(R"({"type":"ring","rings":[8],"supported":true,"pixels":8})")).value(),
                   control, control->state()->reload());
        QVERIFY(card);
        card->findChild<ui::Dropdown*>(QStringLiteral("mapping"))->choose(QStringLiteral("wiring"));
        v.nav.pop(control);
        // Carries out pending deferred deletes now, so that a page given to deleteLater() is
        // destroyed before the write is answered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int states = v.controller.count("GET", "/api/state");
        QTRY_COMPARE(v.mappingWrites().size(), 1);
        // 300 ms outlast the 200 ms the answer is held back, so a reload set off by it would be in
        // the log by now. The count to compare with was taken after the page was gone.
        QTest::qWait(300);
        QCOMPARE(v.controller.count("GET", "/api/state"), states);
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // The scheme is set before the cards are built, so they are made under the scheme whose
        // picture is saved.
        pictures::useScheme(dark);
        const std::pair<const char*, const char*> views[] = {
            {"wall",
             R"({"type":"matrix","w":16,"h":8,"skip":[[30,2]],"supported":true,"pixels":150,"mapping":"radial"})"},
            {"line", R"({"type":"line","supported":true,"pixels":60})"},
        };
        for (const auto& [name, layout] : views) {
            CardView v;
            QWidget* card = v.show(layout);
            QVERIFY(card);
            QTest::qWait(30);
            pictures::save(card, pictures::inScheme(QStringLiteral("wall-card-") + QString::fromLatin1(name)));
        }
    }
};

QTEST_MAIN(TestWallCard)
#include "tst_wall_card.moc"
