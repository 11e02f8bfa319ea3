// What the home screen shows for the lights it knows: the texts and colours
// of the cards and tiles, their order, the view switch and its stored
// choice, the update bar, the empty views; and pictures of them in the light
// and the dark scheme under the build folder (gallery/home-*.png).

#include "app/core/api_device.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/home/led_app.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/paint.h"
#include "app/ui/switch.h"
#include "app/ui/theme.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"
#include "tests/support/pictures.h"

#include <QAction>
#include <QImage>
#include <QTest>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;
using namespace std::chrono_literals;

namespace {

// A home screen in a window, with nothing around it that answers: the test
// puts the lights in itself.
struct Home : test::FreshHomeWorld {
    // Destroyed before the world this struct derives from, since members go before their base; the
    // page's services therefore outlive the navigator that shows the page.
    ui::Navigator navigator;
    DeviceListPage* page = nullptr;

    // Opens the page at a fixed size and lets the start-up run out before a test looks at
    // anything. Six seconds then pass on the world's clock without waiting for them, so a test
    // starts outside the searching window and sees the settled views.
    Home()
    {
        page = new DeviceListPage(services());
        navigator.resize(720, 760);
        navigator.setRoot(page);
        navigator.show();
        // The start-up's own refreshes end with nothing to ask.
        QTest::qWait(50);
        // Past the searching window.
        clock.advance(6s);
    }
    // KnownLights::all is static and would carry this test's lights into the next Home. The body
    // runs before the members are destroyed, so the list is emptied while the page still exists.
    ~Home() { KnownLights::all = {}; }

    DeviceListPageState* state() const { return page->state(); }

    // Puts a light straight into the state's device table under its host, with no controller
    // asked. The defaults make a full-on pure red light: hue 0, saturation 254, level 254. The
    // returned pointer is the very object in the table, so a test changes its fields afterwards
    // and calls show() to see the effect.
    DevicePtr add(const QString& host, const QString& name, bool online = true)
    {
        auto d = std::make_shared<Device>(host);
        d->customName = name;
        d->online = online;
        d->type = QStringLiteral("rgb");
        d->on = true;
        d->level = 254;
        d->hue = 0;
        d->sat = 254;
        d->mode = QStringLiteral("hs");
        d->fx = QStringLiteral("none");
        d->rssi = -58;
        state()->lights()._devices.insert(host, d);
        return d;
    }

    // Builds the view directly and then lets pending events run. A field set on a device or on the
    // state, such as _grid, is picked up here, so every such change is followed by show(). Widgets
    // found earlier may be gone afterwards; onWithoutLevel() looks its power button up again.
    void show()
    {
        state()->build();
        QCoreApplication::processEvents();
    }

    // The light cards or tiles, in the order shown.
    QList<QWidget*> lights() const
    {
        // Copied into a QList because value(0) on an empty QList gives nullptr. A test that
        // expects a row then fails on its own check instead of reading past the end.
        const std::vector<QWidget*> views = state()->lightViews();
        return QList<QWidget*>(views.begin(), views.end());
    }
    QStringList titles() const
    {
        // Reads the "title" property, so the same code serves cards and list rows. A view without
        // the property adds an empty string, which shows up as a difference in the comparison.
        QStringList out;
        for (QWidget* w : lights())
            out << w->property("title").toString();
        return out;
    }
    // Gives a card only when exactly one light is shown and it is shown as a card. Two lights,
    // none, or a list row all give nullptr, which is why viewSwitch() can use it to tell the tile
    // view from the list.
    ui::Card* card() const
    {
        const QList<QWidget*> all = lights();
        return all.size() == 1 ? qobject_cast<ui::Card*>(all.front()) : nullptr;
    }
    // Answers "~" when there is no card or no label of that name, so a missing label cannot pass
    // for one with an empty text.
    QString cardText(const char* name) const
    {
        auto* label = card() ? card()->findChild<ui::Label*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("~");
    }
};

} // namespace

// The tests that look at widgets each build their own Home; _typeName() and _lightColor() are
// static and are called without a screen. The theme and the locale belong to the whole process, so
// they are handled in initTestCase() and cleanup() rather than in Home.
class TestHomeView : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. A theme change takes no time, so colours can be compared right
    // after a switch, and the locale is pinned because the expected texts are the English ones.
    void initTestCase()
    {
        ui::timing::themeChange = 0ms;
        lumavex::startLocale({QStringLiteral("en-US")});
    }
    // Runs after each data row too, also when a check has failed, so a dark row of pictures() does
    // not leave the dark scheme to the next test.
    void cleanup() { ui::Theme::instance().setMode(ui::ThemeMode::Light); }

    // The card's status line: the level as a percentage, then the effect or
    // the white temperature.
    void statusLine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("mireds");
        QTest::addColumn<QString>("fx");
        QTest::addColumn<QString>("status");
        // The percentage is level / 254: 1 gives 0.39 and reads 0%, 127 gives exactly 50, 128
        // gives 50.4 and still reads 50%, 191 gives 75.2 and reads 75%. A lit lamp can therefore
        // read 0%.
        QTest::newRow("level 1") << "rgb"
                                 << "hs" << 1 << 250 << "none"
                                 << "0%";
        QTest::newRow("level 127") << "rgb"
                                   << "hs" << 127 << 250 << "none"
                                   << "50%";
        QTest::newRow("level 128") << "rgb"
                                   << "hs" << 128 << 250 << "none"
                                   << "50%";
        QTest::newRow("level 191") << "rgb"
                                   << "hs" << 191 << 250 << "none"
                                   << "75%";
        QTest::newRow("level 254") << "rgb"
                                   << "hs" << 254 << 250 << "none"
                                   << "100%";
        // Kelvin is 1,000,000 / mireds, shown in whole hundreds: 370 gives 2702.7 and reads 2700
        // K, 153 gives 6535.9 and reads 6500 K.
        QTest::newRow("370 mireds") << "cct"
                                    << "temp" << 254 << 370 << "none"
                                    << "100% · 2700 K";
        QTest::newRow("153 mireds") << "cct"
                                    << "temp" << 254 << 153 << "none"
                                    << "100% · 6500 K";
        // A cct light shows its temperature even when its mode says "hs", because it has no colour
        // to show instead.
        QTest::newRow("250 mireds") << "cct"
                                    << "hs" << 254 << 250 << "none"
                                    << "100% · 4000 K";
        // A controller reporting no temperature gets none shown, not "0 K".
        QTest::newRow("0 mireds") << "cct"
                                  << "temp" << 254 << 0 << "none"
                                  << "100%";
        QTest::newRow("negative mireds") << "cct"
                                         << "temp" << 254 << -5 << "none"
                                         << "100%";
        // For sk6812 the mode decides: the same 370 mireds are shown in "temp" and left out in
        // "hs".
        QTest::newRow("sk6812 in temp") << "sk6812"
                                        << "temp" << 127 << 370 << "none"
                                        << "50% · 2700 K";
        QTest::newRow("sk6812 in colour") << "sk6812"
                                          << "hs" << 127 << 370 << "none"
                                          << "50%";
        // A plain rgb light shows no temperature in either mode, though the controller reports
        // one.
        QTest::newRow("rgb in temp") << "rgb"
                                     << "temp" << 127 << 370 << "none"
                                     << "50%";
        // An effect takes the place of the temperature: the 370 mireds are not shown here. An id
        // such as "u12" reads as the common name "My effects", a known id as its title, and an
        // unknown one as it came.
        QTest::newRow("user effect") << "cct"
                                     << "temp" << 254 << 370 << "u12"
                                     << "100% · My effects";
        QTest::newRow("known effect") << "rgb"
                                      << "hs" << 254 << 250 << "rainbow"
                                      << "100% · Rainbow";
        QTest::newRow("raw effect") << "rgb"
                                    << "hs" << 254 << 250 << "zz_sparkle"
                                    << "100% · zz_sparkle";
    }
    void statusLine()
    {
        QFETCH(QString, type);
        QFETCH(QString, mode);
        QFETCH(int, level);
        QFETCH(int, mireds);
        QFETCH(QString, fx);
        QFETCH(QString, status);
        // A new Home per row, so no light of an earlier row is on the screen; cardText() needs
        // exactly one.
        Home home;
        DevicePtr d = home.add(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"));
        d->type = type;
        d->mode = mode;
        d->level = level;
        d->mireds = mireds;
        d->fx = fx;
        home.show();
        QCOMPARE(home.cardText("status"), status);
    }

    void typeName_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("rgbcct") << "rgbcct"
                                << "RGB+CCT";
        QTest::newRow("rgbw") << "rgbw"
                              << "RGBW";
        QTest::newRow("rgb") << "rgb"
                             << "RGB";
        QTest::newRow("cct") << "cct"
                             << "CCT";
        QTest::newRow("ws2812") << "ws2812"
                                << "WS2812";
        QTest::newRow("sk6812") << "sk6812"
                                << "SK6812";
        QTest::newRow("mono") << "mono"
                              << "Mono";
        // A type without a name of its own is shown in capitals rather than dropped, so a new
        // controller type still reads sensibly.
        QTest::newRow("other") << "apa102"
                               << "APA102";
        QTest::newRow("none") << "~"
                              << "";
    }
    void typeName()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        // "~" stands for a type that was never reported; the result is then an empty name.
        const auto t = type == u"~" ? std::nullopt : std::optional<QString>(type);
        QCOMPARE(DeviceListPageState::_typeName(t), name);
    }

    // No row sets a level, and red still comes out as full #ff0000: the colour tells the hue or
    // the white, not the brightness.
    void lightColor_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("hue"); // -1: not known
        QTest::addColumn<int>("mireds"); // -1: not known
        QTest::addColumn<QString>("color");
        QTest::newRow("red") << "rgb"
                             << "hs" << 0 << -1 << "#ff0000";
        // The hue scale has 254 steps to the circle: 127 / 254 of 360 degrees is 180, which is
        // cyan.
        QTest::newRow("cyan") << "ws2812"
                              << "hs" << 127 << -1 << "#00ffff";
        QTest::newRow("cool white") << "cct"
                                    << "temp" << -1 << 153 << "#cfe2ff";
        QTest::newRow("warm white") << "cct"
                                    << "temp" << -1 << 370 << "#ffb84d";
        // Warmth stops at the warm end: 500 mireds give the same colour as 370.
        QTest::newRow("past warm") << "cct"
                                   << "temp" << -1 << 500 << "#ffb84d";
        QTest::newRow("rgbcct in temp") << "rgbcct"
                                        << "temp" << 0 << 370 << "#ffb84d";
        // An rgb light in "temp" has no white to show, so hue and mireds are both passed over for
        // the neutral #ffd9a0. A light without a known hue and a mono light get the same colour.
        QTest::newRow("rgb in temp") << "rgb"
                                     << "temp" << 0 << 370 << "#ffd9a0";
        QTest::newRow("no hue") << "rgb"
                                << "hs" << -1 << -1 << "#ffd9a0";
        QTest::newRow("mono") << "mono"
                              << "hs" << -1 << -1 << "#ffd9a0";
    }
    void lightColor()
    {
        QFETCH(QString, type);
        QFETCH(QString, mode);
        QFETCH(int, hue);
        QFETCH(int, mireds);
        QFETCH(QString, color);
        Device d(QStringLiteral("10.0.0.2"));
        d.type = type;
        d.mode = mode;
        // Hue and saturation are set together or not at all. With -1 the fields stay as the
        // constructor left them, which is how a value that was never reported looks.
        if (hue >= 0) {
            d.hue = hue;
            d.sat = 254;
        }
        if (mireds >= 0)
            d.mireds = mireds;
        QCOMPARE(DeviceListPageState::_lightColor(d).name(), color);
    }

    // On without a known level: the status reads "Off", yet the card is
    // tinted and its power button filled; the tile names no brightness.
    void onWithoutLevel()
    {
        Home home;
        DevicePtr d = home.add(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"));
        d->level.reset();
        home.show();
        QCOMPARE(home.cardText("status"), QStringLiteral("Off"));
        const QColor surface = ui::Theme::color(ui::Role::surfaceContainerHighest);
        // The tint is 22% of the light's colour over the plain card surface. The colour is red
        // because add() sets hue 0 at full saturation.
        QCOMPARE(home.card()->fill(), ui::blend(surface, QColor(Qt::red), 0.22));
        auto* power = home.card()->findChild<ui::IconButton*>(QStringLiteral("power"));
        QVERIFY(power);
        QCOMPARE(power->kind(), ui::IconButton::Kind::Filled);
        QCOMPARE(power->toolTip(), QStringLiteral("All off"));

        // The other way round: off with a known level. The card loses its tint and the button its
        // filling, so it is the on flag that decides both, not the level.
        d->on = false;
        d->level = 200;
        home.show();
        QCOMPARE(home.card()->fill(), surface);
        power = home.card()->findChild<ui::IconButton*>(QStringLiteral("power"));
        QCOMPARE(power->kind(), ui::IconButton::Kind::Outlined);
        QCOMPARE(power->toolTip(), QStringLiteral("All on"));

        d->on = true;
        d->level.reset();
        home.state()->_grid = false;
        home.show();
        // value(0) with qobject_cast gives nullptr for an empty view as well as for a card, so the
        // next check covers both.
        auto* row = qobject_cast<ui::ListRow*>(home.lights().value(0));
        QVERIFY(row);
        // The -58 dBm comes from add(); with no level known, nothing stands where the brightness
        // would.
        QCOMPARE(row->subtitle(), QStringLiteral("10.0.0.2 · -58 dBm"));
        QVERIFY(qobject_cast<ui::Switch*>(row->trailing()));
    }

    // Offline: the host under the title, no power button, no switch.
    void offlineLight()
    {
        Home home;
        // The light is still marked on, red and at full level, so the plain fill checked below
        // shows that being offline overrides the tint.
        home.add(QStringLiteral("10.0.0.7"), QStringLiteral("Porch"), false);
        home.show();
        QCOMPARE(home.cardText("status"), QStringLiteral("offline"));
        QCOMPARE(home.cardText("sub"), QStringLiteral("10.0.0.7"));
        QVERIFY(!home.card()->findChild<ui::IconButton*>(QStringLiteral("power")));
        QCOMPARE(home.card()->fill(), ui::Theme::color(ui::Role::surfaceContainerHighest));
        home.state()->_grid = false;
        home.show();
        auto* row = qobject_cast<ui::ListRow*>(home.lights().value(0));
        QVERIFY(row && !row->trailing());
        QCOMPARE(row->subtitle(), QStringLiteral("10.0.0.7 · offline"));
    }

    void order()
    {
        Home home;
        home.add(QStringLiteral("10.0.0.2"), QStringLiteral("desk"));
        home.add(QStringLiteral("10.0.0.3"), QStringLiteral("Bed"), false);
        home.add(QStringLiteral("10.0.0.4"), QStringLiteral("Attic"));
        home.show();
        // Online lights come before offline ones, and names order each group: "Bed" would stand
        // second by name alone but goes last. The hosts run the other way for "Attic" and "desk",
        // so the order is not that of the addresses. The extra parentheses keep the macro from
        // splitting the list at its commas.
        QCOMPARE(home.titles(), (QStringList{"Attic", "desk", "Bed"}));
    }

    // A name from a controller is drawn as typed, not read as markup.
    void nameShownAsTyped()
    {
        const QString name = QStringLiteral("<b>x</b><img src=a>");
        Home home;
        home.add(QStringLiteral("10.0.0.2"), name);
        home.show();
        auto* title = home.card()->findChild<ui::Label*>(QStringLiteral("title"));
        QVERIFY(title);
        QCOMPARE(title->text(), name);
        // The text compares equal however it is drawn; only the format tells whether the tags
        // would be read as markup.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        home.state()->_grid = false;
        home.show();
        auto* row = qobject_cast<ui::ListRow*>(home.lights().value(0));
        QCOMPARE(row->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(row->title(), name);
    }

    // The menu item reads what it switches to; the choice is stored.
    void viewSwitch()
    {
        Home home;
        home.add(QStringLiteral("10.0.0.2"), QStringLiteral("Desk"));
        home.show();
        auto* item = home.page->findChild<QAction*>(QStringLiteral("viewSwitch"));
        QVERIFY(item);
        QVERIFY(home.state()->_grid);
        QCOMPARE(item->text(), QStringLiteral("List"));
        QVERIFY(home.card());

        // The switch may rebuild the view later in the event loop, so the new view is waited for
        // before the texts and the setting are compared.
        item->trigger();
        QTRY_VERIFY(qobject_cast<ui::ListRow*>(home.lights().value(0)));
        QCOMPARE(item->text(), QStringLiteral("Tiles"));
        // The comparison is with a filled optional, so a choice that was never stored fails as
        // well as a wrong one. Switching back must store true, not just remove the key.
        QCOMPARE(home.settings.getBool(QStringLiteral("grid_view")), std::optional<bool>(false));

        item->trigger();
        QTRY_VERIFY(home.card());
        QCOMPARE(item->text(), QStringLiteral("List"));
        QCOMPARE(home.settings.getBool(QStringLiteral("grid_view")), std::optional<bool>(true));
    }

    void appBar()
    {
        Home home;
        home.show();
        // The name is passed on as the message, so a failure says which of the four buttons is
        // missing.
        for (const char* name : {"add", "fxLibrary", "account", "more"})
            QVERIFY2(home.page->appBar()->findChild<ui::IconButton*>(QString::fromLatin1(name)), name);
        auto* account = home.page->appBar()->findChild<ui::IconButton*>(QStringLiteral("account"));
        QCOMPARE(account->property("signedIn").toBool(), false);
        QCOMPARE(account->iconName(), QStringLiteral("person_outline"));

        // The effect library opens the gallery.
        home.page->appBar()->findChild<ui::IconButton*>(QStringLiteral("fxLibrary"))->click();
        // The home page itself counts as depth 1; going back is waited for as well, so the screen
        // is not torn down in the middle of it.
        QTRY_COMPARE(home.navigator.depth(), 2);
        QCOMPARE(home.navigator.top()->appBar()->title(), QStringLiteral("Effect library"));
        home.navigator.maybePop();
        QTRY_COMPARE(home.navigator.depth(), 1);
    }

    // Later stores the version as skipped and takes the bar away at once;
    // Download leaves it.
    void updateBar()
    {
        Home home;
        const AppUpdateOffer offer{QStringLiteral("9.9.1"), QStringLiteral("https://example.invalid/u")};
        home.state()->_update = offer;
        home.show();
        auto* text = home.page->findChild<ui::Label*>(QStringLiteral("upd.banner"));
        QVERIFY(text && text->isVisibleTo(home.page));
        QCOMPARE(text->text(), QStringLiteral("LUMAVEX 9.9.1 is available."));

        home.page->findChild<ui::Button*>(QStringLiteral("upd.get"))->click();
        // The world's updates object records each call, so the whole offer, not just its version,
        // is compared.
        QCOMPARE(home.updates->downloads, std::vector<AppUpdateOffer>{offer});
        // Leaves time for a bar that would wrongly go away by itself after Download.
        QTest::qWait(20);
        QVERIFY(home.state()->_update);

        home.page->findChild<ui::Button*>(QStringLiteral("upd.later"))->click();
        QCOMPARE(home.updates->skipped, std::vector<AppUpdateOffer>{offer});
        QVERIFY(!home.state()->_update);
        // The state forgets the offer at once, but the widget may follow later, and both being
        // hidden and being gone count as away.
        QTRY_VERIFY(!home.page->findChild<QWidget*>(QStringLiteral("updateBar"))
                    || !home.page->findChild<QWidget*>(QStringLiteral("updateBar"))->isVisibleTo(home.page));
    }

    void emptyViews()
    {
        Home home;
        home.show();
        // No places and no lights: the view says nothing was found and adds the hint about being
        // away from home. The hint is dropped while a search runs, since lights may still turn up.
        QVERIFY(home.page->findChild<QWidget*>(QStringLiteral("notFound")));
        auto* away = home.page->findChild<ui::Label*>(QStringLiteral("awayT"));
        QVERIFY(away);
        QCOMPARE(away->text(), QStringLiteral("Not at home?"));

        home.state()->lights()._searching = true;
        home.show();
        QVERIFY(!home.page->findChild<QWidget*>(QStringLiteral("away")));

        home.state()->lights()._searching = false;
        // With two places and no lights, the text names the first in the list, Cabin, and offers
        // to add a light there.
        home.places->places = {test::place(QStringLiteral("c"), QStringLiteral("Cabin")),
                               test::place(QStringLiteral("h"), QStringLiteral("Home"))};
        home.show();
        auto* title = home.page->findChild<ui::Label*>(QStringLiteral("placeEmptyT"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("No lights at Cabin yet"));
        QVERIFY(home.page->findChild<ui::Button*>(QStringLiteral("addNew")));
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Without the font the icons would be missing from the pictures, so none are made.
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        // Set before Home is built, so the page is made in the scheme it is pictured in.
        const QString scheme = pictures::useScheme(dark);
        Home home;
        // Rebuilds, waits for the painting and saves one picture. The return and the failed check
        // below leave only this lambda, so the remaining pictures are still taken.
        const auto save = [&](const QString& name) {
            home.show();
            QTest::qWait(30);
            const QImage img = home.navigator.grab().toImage();
            if (!pictures::save(img, QStringLiteral("home-") + name + QLatin1Char('-') + scheme))
                return;
            // The picture is of the scheme asked for.
            // The page's left margin, just under the app bar.
            const QColor corner = img.pixelColor(3, 68);
            // A lightness within 8 of the surface role allows for small differences in drawing,
            // yet a page left in the other scheme is far outside it.
            QVERIFY2(qAbs(corner.lightness() - ui::Theme::color(ui::Role::surface).lightness()) < 8,
                     qPrintable(name + ": " + corner.name()));
        };

        save(QStringLiteral("empty-search"));
        home.places->places = {test::place(QStringLiteral("c"), QStringLiteral("Cabin")),
                               test::place(QStringLiteral("h"), QStringLiteral("Home"))};
        save(QStringLiteral("empty-place"));
        home.places->places = {test::place(QStringLiteral("h"), QStringLiteral("Home"))};

        // Six lights, so that one picture holds the different looks: lit at 75% with hue 160 /
        // 254, about 227 degrees and blue; off; offline with a long name; warm white at 50%;
        // running an effect; and a strip of three lights.
        DevicePtr on = home.add(QStringLiteral("192.168.1.20"), QStringLiteral("Kitchen"));
        on->hue = 160;
        on->level = 191;
        DevicePtr off = home.add(QStringLiteral("192.168.1.21"), QStringLiteral("Hall"));
        off->on = false;
        home.add(QStringLiteral("192.168.1.22"), QStringLiteral("Garden shed with a rather long name"), false);
        DevicePtr white = home.add(QStringLiteral("192.168.1.23"), QStringLiteral("Reading lamp"));
        white->type = QStringLiteral("cct");
        white->mode = QStringLiteral("temp");
        white->mireds = 370;
        white->level = 127;
        DevicePtr rainbow = home.add(QStringLiteral("192.168.1.24"), QStringLiteral("Party"));
        rainbow->type = QStringLiteral("ws2812");
        rainbow->fx = QStringLiteral("rainbow");
        DevicePtr three = home.add(QStringLiteral("192.168.1.25"), QStringLiteral("Shelf"));
        three->type = QStringLiteral("sk6812");
        three->count = 3;
        // The three get levels 80, 140 and 200; the middle one is off and only the last has a
        // name, so named and unnamed parts appear side by side.
        for (int i = 0; i < 3; ++i) {
            Json e = Json::object();
            e["on"] = i != 1;
            e["level"] = 80 + 60 * i;
            if (i == 2)
                e["name"] = "Top";
            three->lights.push_back(e);
        }
        // The update bar is in the grid picture only; it is cleared before the list is taken.
        home.state()->_update = AppUpdateOffer{QStringLiteral("2.4.0"), QString()};
        save(QStringLiteral("grid"));
        home.state()->_update.reset();
        home.state()->_grid = false;
        save(QStringLiteral("list"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included at the end of the
// same file.
QTEST_MAIN(TestHomeView)
#include "tst_home_view.moc"
