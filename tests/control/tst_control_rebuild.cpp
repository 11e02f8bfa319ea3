// What a redraw of the control page keeps: the banner and each card stay the
// same widgets while the answers they are built from are equal in value and
// are made again when theirs changed, and a card is made again after its own
// write's reload; the effect tab's panel is made once and follows every build. Polls overlap a slow state read. A tap
// on the wheel sends at once and records the colour; a drag that loses its release (the pointer taken, the widget
// hidden, the touch cancelled) ends as a release would, once.
//
// The cards are the page's own table with makers of the test's: each card
// is a plain widget, so that what is checked is when they are made.

#include "app/control/color_wheel.h"
#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/control/control_page_view.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/slider.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/fake_controller.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTouchEvent>

#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace lumavex;
using namespace std::chrono_literals;
using test::FakeController;
using test::jsonOf;

namespace {

// The page's own table of cards, each made as a plain widget named like its
// place, and an effect panel that records the states it is shown.
struct Cards {
    ControlCards table = controlCards();
    std::map<QString, int> made; // place → times made
    std::map<QString, std::function<void()>> reloads; // place → the reload its card got last
    int panels = 0;
    std::vector<LightState> panelStates;

    Cards()
    {
        const auto maker = [this](const QString& name) {
            return [this, name](const ControlCardInput& in) -> QWidget* {
                ++made[name];
                reloads[name] = in.reload;
                auto* w = new QWidget;
                w->setObjectName(name + QStringLiteral("Widget"));
                w->setMinimumHeight(10);
                return w;
            };
        };
        table.banner.make = maker(table.banner.name);
        for (ControlCardSlot& slot : table.cards)
            slot.make = maker(slot.name);
        table.effectTab = [this](QWidget*, ControlPageState* page) -> QWidget* {
            ++panels;
            auto* panel = new QWidget;
            panel->setObjectName(QStringLiteral("effectPanel"));
            QObject::connect(page, &ControlPageState::built, panel,
                             [this](const LightState& s) { panelStates.push_back(s); });
            return panel;
        };
    }
};

void mouse(QWidget* w, QEvent::Type type, QPointF at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// One page over a navigator, on the rig's clock and memory and the test's cards.
struct View : test::ControlPageRig {
    Cards cards;
    ui::Navigator nav;
    QPointer<ControlPage> page;
    std::optional<QCoro::Task<QVariant>> pushed;

    View()
    {
        memory.load();
        nav.setRoot(new ui::Page);
        nav.resize(480, 1000);
        nav.show();
    }
    ~View()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }
    ControlPageState* open(const FakeController& c)
    {
        page = new ControlPage(std::make_shared<Device>(c.host(), 0), {}, QStringLiteral("Desk"), std::nullopt,
                               std::nullopt, ControlServices{&cloud, &clock, &memory, &cards.table});
        pushed.emplace(nav.push(page));
        return page->state();
    }
    // Opens the page and waits for its first state.
    ControlPageState* shown(const FakeController& c)
    {
        ControlPageState* s = open(c);
        if (!QTest::qWaitFor([&] { return s->state.has_value() && s->view() && s->view()->hero; }, 5000))
            return nullptr;
        QTest::qWait(20);
        return s;
    }
    QWidget* card(const QString& name) const
    {
        return page ? page->findChild<QWidget*>(name + QStringLiteral("Widget")) : nullptr;
    }
    // A load with the extras, as pull-to-refresh does, and its redraw.
    void reloadExtras(ControlPageState* s, const FakeController& c)
    {
        const int asked = c.gets("/api/rules");
        const int builds = s->builds;
        s->reload()();
        QTRY_VERIFY(c.gets("/api/rules") > asked);
        QTRY_VERIFY(s->builds > builds);
        QTest::qWait(20);
    }
};

const char* kStrip = R"({"type":"ws2812","on":true,"level":100,"hue":0,"sat":254,"mode":"hs"})";

void answerEverything(FakeController& c)
{
    const std::pair<const char*, const char*> answers[] = {
        {"/api/scenes", R"({"scenes":[{"id":0,"name":"Read"}]})"},
        {"/api/schedules", R"({"sleep_left":0,"schedules":[]})"},
        {"/api/energy", R"({"rated_w":12,"power_w":3.5})"},
        {"/api/update", R"({"available":true,"current":"1.0","latest":"1.1","state":"idle"})"},
        {"/api/zones", R"({"supported":true,"zones":[]})"},
        {"/api/link", R"({"role":"none"})"},
        {"/api/fx/user", R"({"supported":true,"effects":[]})"},
        {"/api/playlist", R"({"ids":[],"running":false})"},
        {"/api/layout", R"({"enabled":false})"},
        {"/api/features", R"({"circadian_day_k":5000})"},
        {"/api/rules", R"({"rules":[]})"},
    };
    for (const auto& [path, body] : answers)
        c.answer(path, body);
}

} // namespace

class TestControlRebuild : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // A load whose answers are equal in value (new objects every time) keeps
    // every card and the banner; a changed answer makes again only the
    // cards built from it.
    void cardsFollowTheirAnswers_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("remade");
        QTest::newRow("same answers") << QByteArray() << QByteArray() << QStringList();
        QTest::newRow("same answer, other key order")
            << QByteArray("/api/energy") << QByteArray(R"({"power_w":3.5,"rated_w":12})") << QStringList();
        QTest::newRow("sleep countdown") << QByteArray("/api/schedules")
                                         << QByteArray(R"({"sleep_left":120,"schedules":[]})")
                                         << QStringList{"sleepCard"};
        QTest::newRow("a schedule") << QByteArray("/api/schedules")
                                    << QByteArray(R"({"sleep_left":0,"schedules":[{"id":1}]})")
                                    << QStringList{"timeCard"};
        QTest::newRow("scenes, which three cards read")
            << QByteArray("/api/scenes") << QByteArray(R"({"scenes":[{"id":0,"name":"Relax"}]})")
            << QStringList{"scenesCard", "timeCard", "rulesCard"};
        QTest::newRow("energy") << QByteArray("/api/energy") << QByteArray(R"({"rated_w":12,"power_w":4})")
                                << QStringList{"energyCard"};
        QTest::newRow("zones") << QByteArray("/api/zones") << QByteArray(R"({"supported":false})")
                               << QStringList{"zonesCard"};
        QTest::newRow("update") << QByteArray("/api/update")
                                << QByteArray(R"({"available":true,"current":"1.0","latest":"1.2","state":"idle"})")
                                << QStringList{"updateBanner"};
    }
    void cardsFollowTheirAnswers()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, remade);
        FakeController c(kStrip);
        answerEverything(c);
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        const QStringList places = {"updateBanner", "scenesCard", "sleepCard", "timeCard",  "rulesCard",
                                    "wallCard",     "zonesCard",  "linkCard",  "energyCard"};
        std::map<QString, QPointer<QWidget>> before;
        for (const QString& name : places) {
            QVERIFY2(v.card(name), qPrintable(name));
            QCOMPARE(v.cards.made[name], 1);
            before[name] = v.card(name);
        }
        if (!path.isEmpty())
            c.answer(path, body);
        v.reloadExtras(s, c);
        for (const QString& name : places) {
            const bool again = remade.contains(name);
            QCOMPARE(v.cards.made[name], again ? 2 : 1);
            QCOMPARE(before[name].isNull(), again);
            QVERIFY(v.card(name));
        }
        // The order of the places stays.
        QCOMPARE(s->view()->cardSlot->itemAt(0)->widget()->objectName(), QStringLiteral("scenesCard"));
    }

    // A card's own reload, which it calls after a write (sent or refused),
    // makes that card again once the page has loaded, though every answer is
    // equal in value to the one it was made from; the other cards stay.
    void aCardsReloadMakesItAgain()
    {
        FakeController c(kStrip);
        answerEverything(c);
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        QVERIFY(v.card(QStringLiteral("zonesCard")));
        const QPointer<QWidget> scenes = v.card(QStringLiteral("scenesCard"));
        const int reads = c.gets("/api/zones");
        const int builds = s->builds;
        v.cards.reloads.at(QStringLiteral("zonesCard"))();
        QTRY_VERIFY(c.gets("/api/zones") > reads);
        QTRY_VERIFY(s->builds > builds);
        QTRY_COMPARE(v.cards.made[QStringLiteral("zonesCard")], 2);
        QCOMPARE(v.cards.made[QStringLiteral("scenesCard")], 1);
        QVERIFY(scenes);
        // The page's own reload (pull-to-refresh) keeps them all.
        v.reloadExtras(s, c);
        QCOMPARE(v.cards.made[QStringLiteral("zonesCard")], 2);
        QCOMPARE(v.cards.made[QStringLiteral("scenesCard")], 1);
    }

    // The effect tab's panel is made once and sees every state shown.
    void effectPanelFollowsEveryBuild()
    {
        FakeController c(R"({"type":"ws2812","on":true,"fx":"rainbow","fx_list":["none","rainbow","fire"]})");
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        QCOMPARE(v.cards.panels, 1);
        QVERIFY(!v.cards.panelStates.empty());
        QCOMPARE(v.cards.panelStates.back().fx, QStringLiteral("rainbow"));
        c.state = jsonOf(R"({"type":"ws2812","on":true,"fx":"fire","fx_list":["none","rainbow","fire"]})");
        const int states = c.gets("/api/state");
        v.clock.advance(ControlPageState::kPollEvery);
        QTRY_VERIFY(c.gets("/api/state") > states);
        QTRY_COMPARE(v.cards.panelStates.back().fx, QStringLiteral("fire"));
        QCOMPARE(v.cards.panels, 1);
    }

    // Polls do not wait for each other: a state read slower than the poll
    // has the next one go out beside it.
    void pollsOverlapASlowRead()
    {
        FakeController c(kStrip);
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        c.stateDelayMs = 1500;
        const int states = c.gets("/api/state");
        const int builds = s->builds;
        v.clock.advance(ControlPageState::kPollEvery);
        QTRY_COMPARE(c.gets("/api/state"), states + 1);
        v.clock.advance(ControlPageState::kPollEvery);
        QTRY_COMPARE(c.gets("/api/state"), states + 2);
        // Both went out before the first answer came back.
        QCOMPARE(s->builds, builds);
        QTRY_VERIFY_WITH_TIMEOUT(s->builds > builds, 5000);
    }

    // A tap on the wheel through the page: one send at once, then the
    // colour is the newest recent one.
    void wheelTapSendsAndRecords()
    {
        FakeController c(R"({"type":"rgb","on":true,"hue":0,"sat":0,"mode":"hs"})");
        c.takeSets = false; // a set answers the state unchanged
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* wheel = v.page->findChild<ColorWheel*>(QStringLiteral("wheel"));
        QVERIFY(wheel);
        const QPointF centre = wheel->discRect().center();
        const QPointF below = centre + QPointF(0, wheel->wheelSize() / 2); // hue 64, sat 254
        mouse(wheel, QEvent::MouseButtonPress, below);
        mouse(wheel, QEvent::MouseButtonRelease, below);
        // No clock moves: the release sent it.
        QTRY_COMPARE(c.sets().size(), 1);
        QCOMPARE(c.sets()[0], QByteArray("hue=64&sat=254&on=1"));
        QTRY_VERIFY(!v.memory.recent.empty());
        QCOMPARE(v.memory.recent.front().hue, 64);
        QCOMPARE(v.memory.recent.front().sat, 254);
        v.clock.advance(ControlPageState::kSendDelay);
        QTest::qWait(50);
        QCOMPARE(c.sets().size(), 1);
        QVERIFY(!s->view()->wheelHeld);
    }

    // A drag whose release never comes ends as a release: what it changed
    // goes out, once, and the next poll is shown again.
    void dragLosingItsRelease_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("pointer taken") << int(QEvent::UngrabMouse);
        QTest::newRow("touch cancelled") << int(QEvent::TouchCancel);
        QTest::newRow("window left") << int(QEvent::WindowDeactivate);
        QTest::newRow("hidden") << int(QEvent::Hide);
        QTest::newRow("release elsewhere") << int(QEvent::MouseMove);
    }
    void dragLosingItsRelease()
    {
        QFETCH(int, how);
        const auto lose = [how](QWidget* w, QPointF at) {
            if (how == QEvent::Hide) {
                w->hide();
            } else if (how == QEvent::MouseMove) {
                QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w, &e);
            } else if (how == QEvent::TouchCancel) {
                QTouchEvent e(QEvent::TouchCancel);
                QApplication::sendEvent(w, &e);
            } else {
                QEvent e(static_cast<QEvent::Type>(how));
                QApplication::sendEvent(w, &e);
            }
        };

        // The wheel.
        FakeController c(R"({"type":"rgb","on":true,"hue":0,"sat":0,"mode":"hs"})");
        c.takeSets = false; // a set answers the state unchanged
        View v;
        ControlPageState* s = v.shown(c);
        QVERIFY(s);
        auto* wheel = v.page->findChild<ColorWheel*>(QStringLiteral("wheel"));
        const QPointF centre = wheel->discRect().center();
        const QPointF below = centre + QPointF(0, wheel->wheelSize() / 2);
        mouse(wheel, QEvent::MouseButtonPress, centre);
        mouse(wheel, QEvent::MouseMove, below);
        QVERIFY(s->view()->wheelHeld);
        lose(wheel, below);
        QVERIFY(!s->view()->wheelHeld);
        QTRY_COMPARE(c.sets().size(), 1); // sent at once, as on a release
        QTRY_VERIFY(!v.memory.recent.empty());
        QCOMPARE(v.memory.recent.front().hue, 64);
        // Once: nothing more comes of it.
        lose(wheel, below);
        mouse(wheel, QEvent::MouseButtonRelease, below);
        QTest::qWait(50);
        QCOMPARE(c.sets().size(), 1);
        QCOMPARE(v.memory.recent.size(), std::size_t(1));
        // Polls show the light again (after the hold).
        QTRY_VERIFY(!s->inFlight);
        c.state = jsonOf(R"({"type":"rgb","on":true,"hue":170,"sat":254,"mode":"hs"})");
        const int builds = s->builds;
        v.clock.advance(ControlPageState::kPollEvery);
        QTRY_VERIFY(s->builds > builds);
        QTRY_COMPARE(wheel->hue(), 170);

        // The brightness slider.
        FakeController d(kStrip);
        d.takeSets = false;
        View w;
        ControlPageState* t = w.shown(d);
        QVERIFY(t);
        auto* level = w.page->findChild<ui::BigSlider*>(QStringLiteral("level"));
        QVERIFY(level);
        int ended = 0;
        QObject::connect(level, &ui::Slider::changeEnded, level, [&ended] { ++ended; });
        const QPointF from(level->positionOf(100), level->height() / 2.0);
        const QPointF to(level->positionOf(200), level->height() / 2.0);
        mouse(level, QEvent::MouseButtonPress, from);
        mouse(level, QEvent::MouseMove, to);
        QVERIFY(level->isDragging());
        lose(level, to);
        QVERIFY(!level->isDragging());
        QCOMPARE(ended, 1);
        QTRY_COMPARE(d.sets().size(), 1);
        lose(level, to);
        mouse(level, QEvent::MouseButtonRelease, to);
        QCOMPARE(ended, 1);
    }
};

QTEST_MAIN(TestControlRebuild)
#include "tst_control_rebuild.moc"
