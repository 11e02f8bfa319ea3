// The effect editor on a real navigator (offscreen) against the fixture
// controller, under a driven clock: what opening and closing send, the
// preview debounce during a drag, library mode, the controls' rules, the
// add-layer sheet, reordering, leaving, the strip, and pictures of the
// screen in the light and the dark scheme (under the build folder, gallery/).

#include "fx_editor_test_gear.h"

#include "app/effects/fx_preview.h"
#include "app/ui/app_bar.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/long_press.h"
#include "app/ui/motion.h"
#include "app/ui/range_slider.h"
#include "app/ui/slider.h"
#include "app/ui/text_field.h"
#include "tests/support/pictures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QScrollArea>
#include <QSignalSpy>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

FxRecipe layers(std::initializer_list<FxLayer> list, std::vector<std::string> palette = {})
{
    return FxRecipe(std::vector<FxLayer>(list), std::move(palette));
}

ui::Slider* sliderIn(QWidget* card, const char* row)
{
    QWidget* r = shownChild<QWidget>(card, QString::fromLatin1(row));
    return r ? r->findChild<ui::Slider*>() : nullptr;
}

QString valueIn(QWidget* card, const char* row)
{
    QWidget* r = shownChild<QWidget>(card, QString::fromLatin1(row));
    auto* label = r ? r->findChild<ui::Label*>("value") : nullptr;
    return label ? label->text() : QString();
}

void longPress(QWidget* w)
{
    // The context-menu gesture is the desktop's long press.
    QContextMenuEvent e(QContextMenuEvent::Mouse, w->rect().center(), w->mapToGlobal(w->rect().center()));
    QCoreApplication::sendEvent(w, &e);
    ManualClock::settle();
}

} // namespace

class TestFxEditor : public QObject {
    Q_OBJECT

    void save(QWidget* w, const QString& name) { pictures::save(w, pictures::inScheme(name)); }

private slots:
    void initTestCase() { ui::timing::themeChange = std::chrono::milliseconds(0); }

    // Opening switches the light on and previews once; the next preview
    // goes out 30 s later; closing stops both timers and the preview.
    void openAndClose()
    {
        EditorController c;
        EditorFixture f;
        const FxRecipe recipe = layers({FxLayer::fresh("comet")});
        f.open(c.host(), recipe, "Mine", 4);
        QCOMPARE(f.s()->previews, 1);
        QTRY_COMPARE(c.previews().size(), 1);
        QTRY_COMPARE(c.sets(), QList<QByteArray>{"on=1"});
        QCOMPARE(json::dump(c.previews()[0]["recipe"]), json::dump(recipe.toJson()));
        QCOMPARE(f.page->appBar()->title(), QStringLiteral("Mine"));
        QVERIFY(!f.s()->_dirty);

        f.clock.advance(29999ms);
        QCOMPARE(f.s()->previews, 1);
        f.clock.advance(1ms);
        QCOMPARE(f.s()->previews, 2);
        QTRY_COMPARE(c.previews().size(), 2);

        f.page->pop();
        QVERIFY(f.closed());
        QCOMPARE(f.clock.running(), 0);
        QTRY_COMPARE(c.stops(), 1);
        QCOMPARE(f.answer(), std::nullopt);
        QCOMPARE(c.previews().size(), 2);
    }

    // A 1 s drag of the speed slider, a move every 16 ms: each preview goes
    // out 100 ms after the first move since the one before, and carries the
    // recipe as it stands when it goes.
    void dragDebounce()
    {
        EditorController c;
        EditorFixture f;
        f.open(c.host(), layers({FxLayer::fresh("comet")}));
        QTRY_COMPARE(c.previews().size(), 1);
        ui::Slider* speed = sliderIn(f.card(0), "speed");
        QVERIFY(speed);
        const int y = speed->height() / 2;
        const QRectF track = speed->trackRect();

        QList<Json> expected;
        // When the pending preview falls due; negative: none pending.
        std::chrono::milliseconds due{-1};
        Json before;
        QVERIFY(track.width() > 140);
        // 63 moves spread over the track, at least 2 pixels apart.
        auto xAt = [&](int step) { return int(track.left() + 2 + step * (track.width() - 4) / 63); };
        // The press moves the handle to the left end: the first move.
        QTest::mousePress(speed, Qt::LeftButton, {}, QPoint(int(track.left()), y));
        due = f.clock.now() + FxEditorPageState::kDebounce;
        QSignalSpy moved(speed, &ui::Slider::changed);
        for (int step = 0; step * 16 <= 1000; ++step) {
            const auto t = f.clock.now();
            moved.clear();
            QTest::mouseMove(speed, QPoint(xAt(step), y));
            // A move onto the value the slider already shows (0, held by the
            // dead zone) is no move.
            if (due.count() < 0 && moved.count() > 0)
                due = t + FxEditorPageState::kDebounce;
            before = f.s()->_r.toJson();
            f.clock.advance(16ms);
            if (due.count() >= 0 && due <= f.clock.now()) {
                expected << before;
                due = std::chrono::milliseconds(-1);
            }
            QVERIFY2(f.s()->previews == 1 + expected.size(),
                     qPrintable(QStringLiteral("step %1 at %2 ms: %3 previews, %4 expected")
                                    .arg(step)
                                    .arg(f.clock.now().count())
                                    .arg(f.s()->previews)
                                    .arg(1 + expected.size())));
        }
        QTest::mouseRelease(speed, Qt::LeftButton, {}, QPoint(xAt(62), y));
        QVERIFY(expected.size() >= 8); // about ten a second
        // The moves after the last send go out 100 ms after the first of them.
        const bool pending = due.count() >= 0;
        f.clock.advance(200ms);
        QCOMPARE(f.s()->previews, 1 + expected.size() + (pending ? 1 : 0));
        QTRY_COMPARE(c.previews().size(), f.s()->previews);
        QStringList got;
        for (const Json& p : c.previews())
            got << QString::fromStdString(json::dump(p["recipe"]));
        // Requests sent close together may reach the server in any order:
        // each expected recipe must have arrived.
        for (const Json& e : expected)
            QVERIFY2(got.contains(QString::fromStdString(json::dump(e))), json::dump(e).c_str());
        QVERIFY(f.s()->_dirty);
    }

    // Library mode sends nothing at all, edits included; closing neither.
    void libraryMode()
    {
        EditorController c;
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer::fresh("wave")}));
        ui::Slider* size = sliderIn(f.card(0), "size");
        emit size->changed(70);
        QCOMPARE(f.s()->_r.layers[0].size, 70);
        QCOMPARE(f.clock.pendingOnce(), 1); // the debounce runs here too
        f.clock.advance(31s);
        QCOMPARE(f.s()->previews, 0);
        auto* status = shownChild<ui::Label>(f.page, "fxStatus");
        QCOMPARE(status->text(), en("fxPreviewApp"));
        f.page->pop(false);
        QTest::qWait(100);
        QCOMPARE(c.server.requests().size(), 0);
    }

    // A failed preview shows its text until a later one succeeds.
    void previewError()
    {
        EditorController c;
        c.server.on("POST", "/api/fx/preview", FixtureReply::json(R"({"code":"fx_full"})", 409));
        EditorFixture f;
        f.open(c.host(), layers({FxLayer::fresh("fill")}));
        auto* status = shownChild<ui::Label>(f.page, "fxStatus");
        QTRY_COMPARE(status->text(), en("fxFull"));
        QCOMPARE(status->role(), ui::Role::error);
        c.server.on("POST", "/api/fx/preview", FixtureReply::json("{}"));
        f.clock.advance(30s);
        QTRY_COMPARE(status->text(), en("fxPreviewOn"));
        QVERIFY(!f.s()->_error);
    }

    // The controls' rules, each through its control: (card type, control row,
    // stored value, the slider's position and text, a move, then the stored
    // value and the text).
    void controls_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("stored");
        QTest::addColumn<double>("position");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("move");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("afterText");
        const QString still = en("fxpStill");
        QTest::newRow("speed let go at 2") << "comet"
                                           << "speed" << 40 << 40.0 << "→ 40" << 2.0 << 0 << still;
        QTest::newRow("speed let go at -3") << "comet"
                                            << "speed" << 0 << 0.0 << still << -3.0 << -3 << "← 3";
        QTest::newRow("speed -2.9 is still") << "comet"
                                             << "speed" << 5 << 5.0 << "→ 5" << -2.9 << 0 << still;
        QTest::newRow("speed half away") << "comet"
                                         << "speed" << 0 << 0.0 << still << -10.5 << -11 << "← 11";
        QTest::newRow("stepped over 45") << "comet"
                                         << "amount" << 45 << 3.0 << "3" << 4.0 << 60 << "4";
        QTest::newRow("stepped top") << "rainbow"
                                     << "amount" << 100 << 6.0 << "6" << 1.0 << 0 << "1";
        QTest::newRow("size 0 stands at 1") << "wave"
                                            << "size" << 0 << 1.0 << "0" << 37.5 << 38 << "38";
        QTest::newRow("plain rounds halves up") << "wave"
                                                << "amount" << 10 << 10.0 << "10" << 20.5 << 21 << "21";
        QTest::newRow("opacity") << "fill"
                                 << "opacity" << 100 << 100.0 << "100%" << 49.5 << 50 << "50%";
    }
    void controls()
    {
        QFETCH(QString, type);
        QFETCH(QString, row);
        QFETCH(int, stored);
        QFETCH(double, position);
        QFETCH(QString, text);
        QFETCH(double, move);
        QFETCH(int, after);
        QFETCH(QString, afterText);
        FxLayer layer = FxLayer::fresh(type.toStdString());
        layer.color = "palette"; // a fill shows its speed only with a moving colour
        const std::string field = row.toStdString();
        auto put = [&](FxLayer& l, std::int64_t v) {
            if (field == "speed")
                l.speed = v;
            else if (field == "opacity")
                l.opacity = v;
            else
                FxEditorPageState::_put(l, field, v);
        };
        auto get = [&](const FxLayer& l) {
            return field == "speed" ? l.speed : field == "opacity" ? l.opacity : FxEditorPageState::fieldOf(l, field);
        };
        put(layer, stored);
        EditorFixture f;
        f.open(std::nullopt, layers({layer}, {"#ff0000", "#0000ff"}));
        if (field == "opacity")
            shownChild<ui::Button>(f.card(0), "fxMore")->click();
        QWidget* card = f.card(0);
        ui::Slider* slider = sliderIn(card, row.toLatin1().constData());
        QVERIFY(slider);
        QCOMPARE(slider->value(), position);
        QCOMPARE(valueIn(card, row.toLatin1().constData()), text);
        QCOMPARE(slider->valueText(), text);
        QVERIFY(!f.s()->_dirty);
        emit slider->changed(move);
        QCOMPARE(get(f.s()->_r.layers[0]), std::int64_t(after));
        QCOMPARE(valueIn(f.card(0), row.toLatin1().constData()), afterText);
        QVERIFY(f.s()->_dirty);
    }

    // A range whose ends come within 1 of each other is not taken.
    void range()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer::fresh("fill")}));
        shownChild<ui::Button>(f.card(0), "fxMore")->click();
        auto* range = shownChild<ui::RangeSlider>(f.card(0), "range");
        QVERIFY(range);
        emit range->changed(20.4, 79.5);
        QCOMPARE(f.s()->_r.layers[0].from, 20);
        QCOMPARE(f.s()->_r.layers[0].to, 80);
        QCOMPARE(range->valueText(), QStringLiteral("20–80%"));
        range->setValues(50, 50);
        emit range->changed(50, 50.5);
        QCOMPARE(f.s()->_r.layers[0].from, 20);
        QCOMPARE(f.s()->_r.layers[0].to, 80);
        QCOMPARE(range->start(), 20.0); // shown back where the layer is
        QCOMPARE(range->end(), 80.0);
        // A real drag of the start handle onto the end one: the jump onto it
        // is not taken; a step before it is.
        const int y = range->height() / 2;
        QTest::mousePress(range, Qt::LeftButton, {}, QPoint(int(range->positionOf(20)), y));
        QTest::mouseMove(range, QPoint(int(range->positionOf(95)), y));
        QCOMPARE(f.s()->_r.layers[0].from, 20);
        QTest::mouseMove(range, QPoint(int(std::ceil(range->positionOf(79))), y));
        QTest::mouseMove(range, QPoint(int(range->positionOf(95)), y));
        QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(int(range->positionOf(95)), y));
        QCOMPARE(f.s()->_r.layers[0].from, 79);
        QCOMPARE(f.s()->_r.layers[0].to, 80);
    }

    void colorChoice()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer("fill", {.color = "current"}), FxLayer("fire")}));
        // The fire card is on top and open: its rainbow chip is the classic fire.
        QCOMPARE(shownChild<ui::Chip>(f.card(0), "chip:rainbow")->text(), en("fxcClassicFire"));
        QVERIFY(shownChild<ui::Label>(f.card(0), "fxcCurrentHint"));
        QVERIFY(!shownChild<QWidget>(f.page, "fxPaletteRow"));
        shownChild<ui::Chip>(f.card(0), "chip:palette")->click();
        QCOMPARE(f.s()->_r.layers[1].color, std::string("palette"));
        QCOMPARE(f.s()->_r.palette, (std::vector<std::string>{"#ff5e3a", "#2a6fdb"}));
        QVERIFY(shownChild<QWidget>(f.page, "fxPaletteRow"));
        QVERIFY(shownChild<ui::Chip>(f.card(0), "chip:palette")->isSelected());
        shownChild<ui::Chip>(f.card(0), "chip:#")->click();
        QCOMPARE(f.s()->_r.layers[1].color, std::string("#ffffff"));
        QVERIFY(shownChild<ui::Chip>(f.card(0), "chip:#")->isSelected());
        // A colour kept when "Color" is chosen again; the swatch picks.
        f.pick.color = QColor(0x12, 0x34, 0x56);
        shownChild<QAbstractButton>(f.card(0), "fxLayerColor")->click();
        QTRY_COMPARE(f.s()->_r.layers[1].color, std::string("#123456"));
        QCOMPARE(f.pick.lastStart, QColor(Qt::white));
        shownChild<ui::Chip>(f.card(0), "chip:#")->click();
        QCOMPARE(f.s()->_r.layers[1].color, std::string("#123456"));
        QVERIFY(shownChild<ui::Chip>(f.card(0), "chip:#")->isSelected());
        // A cancelled pick changes nothing.
        f.pick.color.reset();
        f.s()->_dirty = false;
        shownChild<QAbstractButton>(f.card(0), "fxLayerColor")->click();
        QTRY_COMPARE(f.pick.colorAsks, 2);
        QVERIFY(!f.s()->_dirty);
        // The palette stays while it holds colours.
        QVERIFY(shownChild<QWidget>(f.page, "fxPaletteRow"));
    }

    void paletteRow()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer("fill", {.color = "palette"}), FxLayer("comet")}, {"#ff0000"}));
        auto dots = [&] { return shownChildren<QAbstractButton>(f.page, "fxPaletteColor"); };
        // The last colour of a palette in use stays.
        longPress(dots()[0]);
        QCOMPARE(f.s()->_r.palette.size(), std::size_t(1));
        QVERIFY(!f.s()->_dirty);
        // Added colours start at the last one.
        f.pick.color = QColor(0, 255, 0);
        shownChild<QAbstractButton>(f.page, "fxPaletteAdd")->click();
        QTRY_COMPARE(f.s()->_r.palette, (std::vector<std::string>{"#ff0000", "#00ff00"}));
        QCOMPARE(f.pick.lastStart, QColor(255, 0, 0));
        // A tap replaces the colour.
        f.pick.color = QColor(0, 0, 255);
        dots()[0]->click();
        QTRY_COMPARE(f.s()->_r.palette, (std::vector<std::string>{"#0000ff", "#00ff00"}));
        longPress(dots()[1]);
        QCOMPARE(f.s()->_r.palette, std::vector<std::string>{"#0000ff"});

        // No layer on the palette: the last colour goes, and the row with it.
        f.s()->_changedNow([&] { f.s()->_r.layers[0].color = "current"; });
        QVERIFY(shownChild<QWidget>(f.page, "fxPaletteRow"));
        longPress(dots()[0]);
        QVERIFY(f.s()->_r.palette.empty());
        QVERIFY(!shownChild<QWidget>(f.page, "fxPaletteRow"));
        // An empty palette's add starts at orange.
        f.s()->_changedNow([&] { f.s()->_r.layers[0].color = "palette"; });
        f.pick.color.reset();
        shownChild<QAbstractButton>(f.page, "fxPaletteAdd")->click();
        QTRY_COMPARE(f.pick.lastStart, QColor(0xff, 0x98, 0x00));
    }

    void paletteFullAndPhoto()
    {
        EditorFixture f;
        std::vector<std::string> eight(8, "#102030");
        f.open(std::nullopt, layers({FxLayer("fill", {.color = "palette"})}, eight));
        QCOMPARE(shownChildren<QAbstractButton>(f.page, "fxPaletteColor").size(), 8);
        QVERIFY(!shownChild<QAbstractButton>(f.page, "fxPaletteAdd"));
        std::vector<QColor> photo;
        for (int i = 0; i < 8; ++i)
            photo.push_back(QColor(i * 10, 0, 0));
        f.pick.photo = photo;
        shownChild<QAbstractButton>(f.page, "fxPalettePhoto")->click();
        QTRY_COMPARE(f.s()->_r.palette.size(), std::size_t(6));
        QCOMPARE(f.s()->_r.palette[5], std::string("#320000"));
        QVERIFY(shownChild<QAbstractButton>(f.page, "fxPaletteAdd"));
    }

    // What the layer list offers: the add button, its hint, delete buttons,
    // and the sheet's stateful limit.
    void layerLimits()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer::fresh("fill")}));
        QVERIFY(!shownChild<QWidget>(f.card(0), "fxDeleteLayer"));
        QCOMPARE(shownChild<ui::Label>(f.page, "fxLayersHint")->text(), en("fxLayersHint"));

        auto add = [&](const char* type, bool enabledExpected = true) {
            auto* button = shownChild<ui::Button>(f.page, "fxAddLayer");
            QVERIFY(button->isEnabled());
            button->click();
            QTRY_VERIFY(f.nav.topModal());
            auto* row = f.nav.topModal()->findChild<ui::ListRow*>(QStringLiteral("fxt_") + type);
            QVERIFY(row);
            QCOMPARE(row->isEnabled(), enabledExpected);
            if (!enabledExpected) {
                f.nav.topModal()->dismiss();
                QTRY_VERIFY(!f.nav.topModal());
                return;
            }
            QTest::mouseClick(row, Qt::LeftButton);
            QTRY_VERIFY(!f.nav.topModal());
            QTRY_COMPARE(f.s()->_r.layers.back().type, std::string(type));
        };
        add("sparkle");
        QCOMPARE(f.s()->_r.layers.size(), std::size_t(2));
        // The new layer is on top, the only open card.
        QCOMPARE(f.s()->_expanded, std::set<std::uint64_t>{f.s()->idAt(1)});
        QVERIFY(shownChild<QWidget>(f.card(0), "fxDeleteLayer"));
        add("fire");
        f.clock.advance(1ms);
        auto* button = shownChild<ui::Button>(f.page, "fxAddLayer");
        button->click();
        QTRY_VERIFY(f.nav.topModal());
        int enabled = 0;
        for (std::string_view type : FxLayer::kTypes) {
            auto* row = f.nav.topModal()->findChild<ui::ListRow*>(QStringLiteral("fxt_") + QString::fromLatin1(type));
            const bool stateful = type == "sparkle" || type == "fire";
            QCOMPARE(row->isEnabled(), !stateful);
            enabled += row->isEnabled();
        }
        QCOMPARE(enabled, 7);
        // Dismissing adds nothing.
        f.nav.topModal()->dismiss();
        QTRY_VERIFY(!f.nav.topModal());
        QCOMPARE(f.s()->_r.layers.size(), std::size_t(3));
        add("noise");
        QCOMPARE(f.s()->_r.layers.size(), std::size_t(4));
        QVERIFY(!shownChild<ui::Button>(f.page, "fxAddLayer")->isEnabled());
        QCOMPARE(shownChild<ui::Label>(f.page, "fxLayersHint")->text(), en("fxLayersFull"));
        // Deleting brings the button back.
        shownChild<QAbstractButton>(f.card(0), "fxDeleteLayer")->click();
        QCOMPARE(f.s()->_r.layers.size(), std::size_t(3));
        QVERIFY(shownChild<ui::Button>(f.page, "fxAddLayer")->isEnabled());
    }

    // Opening and closing a card, or its "More", is no edit.
    void cardsOpenWithoutEdit()
    {
        EditorController c;
        EditorFixture f;
        f.open(c.host(), layers({FxLayer::fresh("fill"), FxLayer::fresh("comet")}));
        QVERIFY(shownChild<QWidget>(f.card(0), "fxColorChoice"));
        QVERIFY(!shownChild<QWidget>(f.card(1), "fxColorChoice"));
        shownChild<QAbstractButton>(f.card(1), "fxOpenCard")->click();
        QVERIFY(shownChild<QWidget>(f.card(1), "fxColorChoice"));
        shownChild<ui::Button>(f.card(0), "fxMore")->click();
        QVERIFY(shownChild<QWidget>(f.card(0), "fxMirror"));
        QVERIFY(shownChild<QWidget>(f.card(0), "fxBounce")); // a comet's
        shownChild<QAbstractButton>(f.card(0), "fxOpenCard")->click();
        QVERIFY(!shownChild<QWidget>(f.card(0), "fxColorChoice"));
        QVERIFY(!f.s()->_dirty);
        QCOMPARE(f.clock.pendingOnce(), 0);
        f.clock.advance(1s);
        QCOMPARE(f.s()->previews, 1);
        // The eye is an edit.
        shownChild<QAbstractButton>(f.card(0), "fxEye")->click();
        QVERIFY(!f.s()->_r.layers[1].on);
        QVERIFY(f.s()->_dirty);
        QCOMPARE(f.clock.pendingOnce(), 1);
    }

    // Dragging shown card 0 below card 2 makes the bottom layer of the
    // reversed list the top one... and the old top the middle one.
    void reorder()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer::fresh("fill"), FxLayer::fresh("wave"), FxLayer::fresh("comet")}));
        // Closed cards keep the rows short and alike.
        shownChild<QAbstractButton>(f.card(0), "fxOpenCard")->click();
        QWidget* handle = f.cards()->handle(0);
        QVERIFY(handle);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        const QPoint below = f.cards()->item(2)->geometry().bottomLeft() + QPoint(0, 10);
        const QPoint inHandle = handle->mapFrom(f.cards(), QPoint(handle->mapTo(f.cards(), start).x(), below.y()));
        QTest::mouseMove(handle, inHandle);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, inHandle);
        std::vector<std::string> order;
        for (const FxLayer& l : f.s()->_r.layers)
            order.push_back(l.type);
        // Shown comet, wave, fill -> wave, fill, comet; bottom first: comet, fill, wave.
        QCOMPARE(order, (std::vector<std::string>{"comet", "fill", "wave"}));
        QVERIFY(f.s()->_dirty);
        QCOMPARE(shownChild<ui::Label>(f.card(2), "fxCardName")->text(), en("fxt_comet"));

        // The same by keys on a handle.
        f.cards()->handle(2)->setFocus();
        QTest::keyClick(f.cards()->handle(2), Qt::Key_Up);
        order.clear();
        for (const FxLayer& l : f.s()->_r.layers)
            order.push_back(l.type);
        QCOMPARE(order, (std::vector<std::string>{"fill", "comet", "wave"}));
        // The keyboard stays on the moved card, which is rebuilt.
        QCOMPARE(QApplication::focusWidget(), f.cards()->handle(1));
        QCOMPARE(shownChild<ui::Label>(f.card(1), "fxCardName")->text(), en("fxt_comet"));
    }

    void reorderRule_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("bottomFirst");
        // Layers a b c d bottom first are shown d c b a.
        QTest::newRow("top to bottom") << 0 << 3 << "dabc";
        QTest::newRow("bottom to top") << 3 << 0 << "bcda";
        QTest::newRow("one down") << 1 << 2 << "acbd";
        QTest::newRow("in place") << 2 << 2 << "abcd";
    }
    void reorderRule()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, bottomFirst);
        std::vector<char> v{'a', 'b', 'c', 'd'};
        FxEditorPageState::reorderShown(v, from, to);
        QCOMPARE(QString::fromLatin1(v.data(), 4), bottomFirst);
    }

    // Back asks only when something changed; "Leave" answers false.
    void leave_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("no edit") << false << false;
        QTest::newRow("edit, cancel") << true << false;
        QTest::newRow("edit, leave") << true << true;
    }
    void leave()
    {
        QFETCH(bool, edit);
        QFETCH(bool, confirm);
        EditorController c;
        EditorFixture f;
        f.open(c.host(), layers({FxLayer::fresh("fill")}));
        if (edit)
            shownChild<QAbstractButton>(f.card(0), "fxEye")->click();
        f.nav.maybePop();
        if (!edit) {
            QTRY_VERIFY(f.closed());
            QCOMPARE(f.answer(), std::nullopt);
            QTRY_COMPARE(c.stops(), 1);
            return;
        }
        QTRY_VERIFY(f.nav.topModal());
        auto* d = qobject_cast<ui::Dialog*>(f.nav.topModal());
        QCOMPARE(d->titleLabel()->text(), en("fxDiscard"));
        QAbstractButton* yes = nullptr;
        QAbstractButton* no = nullptr;
        for (auto* b : d->findChildren<ui::Button*>()) {
            if (b->text() == en("fxDiscardYes"))
                yes = b;
            if (b->text() == en("cancel"))
                no = b;
        }
        QVERIFY(yes && no);
        (confirm ? yes : no)->click();
        if (confirm) {
            QTRY_VERIFY(f.closed());
            QCOMPARE(f.answer(), std::optional<bool>(false));
        } else {
            QTRY_VERIFY(!f.nav.topModal());
            QTest::qWait(20);
            QVERIFY(!f.closed());
            QVERIFY(f.s()->_dirty);
            QVERIFY(!f.s()->_r.layers[0].on);
        }
    }

    // After edits, each LED dot of the strip shows the engine's output for
    // the working copy.
    void strip()
    {
        EditorFixture f;
        f.open(std::nullopt, layers({FxLayer::fresh("fill")}), {}, {}, {}, FxRgb{0, 0, 255});
        shownChild<ui::Chip>(f.card(0), "chip:palette")->click();
        emit sliderIn(f.card(0), "speed")->changed(1); // in the dead zone: still
        auto* preview = f.page->findChild<FxPreview*>("fxStrip");
        QCOMPARE(preview->recipe(), f.s()->_r);
        QTRY_VERIFY(preview->frames() > 1);
        const QImage shot = preview->strip()->grab().toImage();
        const FxEngine* engine = preview->engine();
        QCOMPARE(engine->count(), 60);
        // A still gradient does not move: a fresh engine draws the same.
        FxEngine fresh(f.s()->_r, 60);
        fresh.render({0, 0, 255}, 25);
        const qreal w = qreal(shot.width()) / 60;
        for (int i = 0; i < 60; ++i) {
            const QColor at = shot.pixelColor(int((i + 0.5) * w), shot.height() / 2);
            const auto k = std::size_t(i) * 3;
            QCOMPARE(at, QColor(engine->out()[k], engine->out()[k + 1], engine->out()[k + 2]));
            QCOMPARE(at, QColor(fresh.out()[k], fresh.out()[k + 1], fresh.out()[k + 2]));
        }
    }

    // The colour stand-in until the program installs its picker.
    void plainColorDialog()
    {
        EditorFixture f;
        auto ask = fxPlainColorDialog(f.root, QColor(0x12, 0x34, 0x56));
        QTRY_VERIFY(f.nav.topModal());
        auto* field = f.nav.topModal()->findChild<ui::TextField*>();
        ui::Button* ok = nullptr;
        for (auto* b : f.nav.topModal()->findChildren<ui::Button*>())
            if (b->text() == en("ok"))
                ok = b;
        QVERIFY(field && ok);
        QCOMPARE(field->text(), QStringLiteral("#123456"));
        field->setText(QStringLiteral("#12345"));
        QVERIFY(!ok->isEnabled());
        field->setText(QStringLiteral(" 00FF80 "));
        QVERIFY(ok->isEnabled());
        ok->click();
        QCOMPARE(run(std::move(ask)), std::optional<QColor>(QColor(0, 255, 128)));
        QVERIFY(!fxPickers().pickPhotoPalette);
        QVERIFY(fxPickers().pickColor);
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        {
            EditorController c;
            c.server.on("POST", "/api/fx/preview", FixtureReply::json("", 404));
            EditorFixture f;
            f.open(c.host(), fxTemplate("campfire"), "Campfire", {}, {}, FxRgb{255, 140, 40});
            QTRY_COMPARE(shownChild<ui::Label>(f.page, "fxStatus")->text(), en("fxOld"));
            QTRY_VERIFY(f.page->findChild<FxPreview*>("fxStrip")->frames() > 2);
            save(&f.nav, QStringLiteral("fx-editor-host-error"));
        }
        {
            EditorFixture f;
            f.open(std::nullopt, fxTemplate("aurora"), "Aurora");
            QTRY_VERIFY(f.page->findChild<FxPreview*>("fxStrip")->frames() > 2);
            save(&f.nav, QStringLiteral("fx-editor-library"));
            shownChild<ui::Button>(f.card(0), "fxMore")->click();
            QWidget* more = shownChild<QWidget>(f.card(0), "fxMirror");
            QTest::qWait(50); // the new rows' layout
            f.page->scrollArea()->ensureWidgetVisible(more);
            QTest::qWait(50);
            save(&f.nav, QStringLiteral("fx-editor-card-more"));
        }
        {
            EditorFixture f;
            auto dev = [](const char* host, const char* name) {
                auto d = std::make_shared<Device>(QString::fromLatin1(host));
                d->customName = QString::fromLatin1(name);
                return d;
            };
            f.open(std::nullopt, layers({FxLayer::fresh("sparkle"), FxLayer::fresh("fire")}), "Mine", {},
                   {dev("10.0.0.7", "Desk"), dev("10.0.0.8", "Shelf")});
            shownChild<ui::Button>(f.page, "fxAddLayer")->click();
            QTRY_VERIFY(f.nav.topModal());
            QTest::qWait(400); // the sheet's slide
            save(&f.nav, QStringLiteral("fx-editor-add-layer"));
            f.nav.topModal()->dismiss();
            QTRY_VERIFY(!f.nav.topModal());
            shownChild<ui::Button>(f.page, "fxSave")->click();
            QTRY_VERIFY(f.nav.topModal());
            QTest::qWait(300);
            save(&f.nav, QStringLiteral("fx-editor-save-dialog"));
        }
        ui::Theme::instance().setMode(ui::ThemeMode::System);
    }
};

QTEST_MAIN(TestFxEditor)
#include "tst_fx_editor.moc"
