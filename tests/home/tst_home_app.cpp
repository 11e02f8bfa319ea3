// The application object and what it fixes: the language it picks from the
// system's, the shell with the home screen, the themes; and the titles the
// home screen gives lights.

#include "app/core/l10n.h"
#include "app/effects/fx_editor_pickers.h"
#include "app/home/home_screen.h"
#include "app/home/led_app.h"
#include "app/ui/app_bar.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"
#include "tests/home/home_test_gear.h"
#include "tests/home/home_world.h"

#include <QTest>

using namespace lumavex;

namespace {

// Home screen services that reach nothing outside the test.
using Quiet = test::FreshHomeWorld;

// "~" stands for a name that is absent.
std::optional<QString> named(const QString& text)
{
    // Lets a data row tell an absent name from an empty one, as a QString column alone can't: "~"
    // gives no value, "" gives an empty string.
    return text == u"~" ? std::nullopt : std::optional<QString>(text);
}

} // namespace

class TestHomeApp : public QObject {
    Q_OBJECT

private slots:
    // Short, but not zero: themeChangeKeepsTheScreen has to catch the theme while it is still
    // changing, right after the mode is set, and then see it end soon.
    void initTestCase() { ui::timing::themeChange = std::chrono::milliseconds(40); }
    // Runs after each data row and undoes what is global to the process: the language that a row
    // started, and the static list function, which after shell() would ask a page that has been
    // deleted.
    void cleanup()
    {
        lumavex::startLocale({QStringLiteral("en-US")});
        KnownLights::all = {};
    }

    void supportedOrder()
    {
        QStringList tags;
        // The script is kept for Chinese alone, the one language listed twice. Any other locale is
        // reduced to its language, so French gives "fr" whatever script Qt reports for it.
        for (const QLocale& l : supportedLocales()) {
            const LocaleCodes c = LocaleCodes::of(l);
            tags << (c.script.isEmpty() || c.language != u"zh" ? c.language : c.language + u'-' + c.script);
        }
        // The order matters, not just the set: the place in this list is the column the pickLocale
        // rows expect, such as 1 for Simplified Chinese, 2 for Traditional and 6 for Korean.
        QCOMPARE(tags, (QStringList{"en", "zh-Hans", "zh-Hant", "fr", "es", "ja", "ko"}));
    }

    void pickLocale_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("language");
        // No entry of the list is supported, so the choice falls back to column 0, English. An
        // empty list and the C locale end the same way.
        QTest::newRow("German: English") << QStringList{"de-DE", "de"} << 0 << "en";
        QTest::newRow("nothing") << QStringList{} << 0 << "en";
        QTest::newRow("C locale") << QStringList{"C"} << 0 << "en";
        QTest::newRow("Traditional script") << QStringList{"zh-Hant-TW"} << 2 << "zh";
        // A script that is named outranks the region: with Hant the result is column 2 even for
        // CN, which without a script gives column 1 below.
        QTest::newRow("Traditional script elsewhere") << QStringList{"zh-Hant-CN"} << 2 << "zh";
        QTest::newRow("Taiwan") << QStringList{"zh-TW"} << 2 << "zh";
        QTest::newRow("Hong Kong") << QStringList{"zh_HK.UTF-8"} << 2 << "zh";
        QTest::newRow("Simplified") << QStringList{"zh-CN"} << 1 << "zh";
        QTest::newRow("Chinese alone") << QStringList{"zh"} << 1 << "zh";
        // The preferences are tried in order and unsupported ones passed over: German has no
        // column, so the French of Canada decides and gives 3.
        QTest::newRow("second choice") << QStringList{"de", "fr-CA"} << 3 << "fr";
        QTest::newRow("POSIX Japanese") << QStringList{"ja_JP.UTF-8"} << 5 << "ja";
        QTest::newRow("Spanish of Mexico") << QStringList{"es-MX"} << 4 << "es";
        QTest::newRow("Korean after Portuguese") << QStringList{"pt-BR", "ko-KR"} << 6 << "ko";
        QTest::newRow("English first") << QStringList{"en-GB", "ja"} << 0 << "en";
    }
    void pickLocale()
    {
        QFETCH(QStringList, preferred);
        QFETCH(int, column);
        QFETCH(QString, language);
        // Written with its namespace because the test slot of the same name hides the function
        // inside this class.
        const QLocale picked = lumavex::pickLocale(preferred);
        QCOMPARE(langIndex(picked), column);
        QCOMPARE(LocaleCodes::of(picked).language, language);
        // The result is an entry of the supported list itself, not the system's locale handed
        // back: for "es-MX" the list's own Spanish has to come out.
        QVERIFY(supportedLocales().contains(picked));
    }

    // The app's texts and Qt's own controls speak the same language.
    void startLocale_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("searching");
        QTest::addColumn<QString>("qtCancel");
        QTest::newRow("German") << "de-DE"
                                << "Looking for controllers on your network…"
                                << "Cancel";
        QTest::newRow("Traditional") << "zh-Hant-TW"
                                     << "正在尋找網路上的控制器…"
                                     << "取消";
        QTest::newRow("French") << "fr-FR"
                                << "Recherche de contrôleurs sur votre réseau…"
                                << "Annuler";
    }
    void startLocale()
    {
        QFETCH(QString, tag);
        QFETCH(QString, searching);
        QFETCH(QString, qtCancel);
        lumavex::startLocale({tag});
        // Made after the language has started, since a widget without a parent takes the default
        // locale in force.
        QWidget view;
        QCOMPARE(lumavex::tr(&view, QStringLiteral("searching")), searching);
        // Asks for a text in Qt's own context, which the app's texts don't cover, so it shows that
        // Qt's translation was loaded as well.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtCancel);
    }

    void deviceTitle_data()
    {
        QTest::addColumn<int>("light");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("lightName");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        // The rows go down the order of choice: the custom name, then the short id from the host
        // name, then the host name as it is, then the host. A light's own part is added only when
        // the count is above 1.
        QTest::newRow("custom name") << 0 << 1 << "Desk"
                                     << "ledcontroller-0a1f"
                                     << "~"
                                     << "en"
                                     << "Desk";
        // The four digits after "ledcontroller-" are shown in capitals behind a translated word,
        // so 0a1f becomes 0A1F.
        QTest::newRow("short id") << 0 << 1 << "~"
                                  << "ledcontroller-0a1f"
                                  << "~"
                                  << "en"
                                  << "LED Controller 0A1F";
        QTest::newRow("short id, French") << 0 << 1 << "~"
                                          << "ledcontroller-0a1f"
                                          << "~"
                                          << "fr"
                                          << "Contrôleur LED 0A1F";
        QTest::newRow("other host name") << 0 << 1 << "~"
                                         << "porch"
                                         << "~"
                                         << "en"
                                         << "porch";
        QTest::newRow("upper-case digits are no short id") << 0 << 1 << "~"
                                                           << "ledcontroller-0A1F"
                                                           << "~"
                                                           << "en"
                                                           << "ledcontroller-0A1F";
        QTest::newRow("host") << 0 << 1 << "~"
                              << "~"
                              << "~"
                              << "en"
                              << "10.0.0.5";
        // Empty names count like absent ones; otherwise the title would be blank instead of the
        // host.
        QTest::newRow("empty names") << 0 << 1 << ""
                                     << ""
                                     << "~"
                                     << "en"
                                     << "10.0.0.5";
        QTest::newRow("named light") << 1 << 3 << "Desk"
                                     << "~"
                                     << "Left"
                                     << "en"
                                     << "Desk · Left";
        // Indexes count from zero and shown numbers from one, so the unnamed light 2 is "Light 3".
        QTest::newRow("unnamed light") << 2 << 3 << "Desk"
                                       << "~"
                                       << "~"
                                       << "en"
                                       << "Desk · Light 3";
        // The first light gets its number too once the controller has two, and an empty light name
        // is replaced like an absent one.
        QTest::newRow("empty light name, Japanese") << 0 << 2 << "~"
                                                    << "ledcontroller-00ff"
                                                    << ""
                                                    << "ja"
                                                    << "LED コントローラー 00FF · ライト 1";
        // With a count of 0 the light's name is left out, although it is set.
        QTest::newRow("count 0") << 0 << 0 << "Desk"
                                 << "~"
                                 << "Left"
                                 << "en"
                                 << "Desk";
    }
    void deviceTitle()
    {
        QFETCH(int, light);
        QFETCH(int, count);
        QFETCH(QString, custom);
        QFETCH(QString, hostname);
        QFETCH(QString, lightName);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        Device d(QStringLiteral("10.0.0.5"), light);
        d.count = count;
        d.customName = named(custom);
        d.hostname = named(hostname);
        d.lightName = named(lightName);
        QWidget context;
        // The language comes from the widget passed in, not from the one the app started with, so
        // the rows need no startLocale.
        context.setLocale(QLocale(locale));
        QCOMPARE(lumavex::deviceTitle(&context, d), title);
    }

    // The shell: its title, and the home screen at the root of the navigator,
    // searching when it is first drawn.
    void shell()
    {
        // Declared before the shell so that it is destroyed after it: the page uses these services
        // until its own end.
        Quiet quiet;
        std::unique_ptr<QWidget> shell(LedApp().build(quiet.services()));
        QCOMPARE(shell->windowTitle(), QStringLiteral("LUMAVEX LED"));
        // The effect editor gets the light pages' pickers, its photo button with them.
        QVERIFY(fxPickers().pickPhotoPalette);
        auto* navigator = shell->findChild<ui::Navigator*>();
        QVERIFY(navigator);
        QCOMPARE(navigator->depth(), 1);
        auto* home = qobject_cast<DeviceListPage*>(navigator->root());
        QVERIFY(home);
        // Looked at without any wait since build(), so this is the state the screen starts in,
        // before a search can have come to an end.
        QVERIFY(home->state()->lights()._searching);
        QVERIFY(home->findChild<QWidget*>(QStringLiteral("searching")));
        auto* word = home->appBar()->findChild<ui::Label*>(QStringLiteral("homeTitle"));
        QVERIFY(word);
        QCOMPARE(word->text(), QStringLiteral("LUMAVEX"));
        QVERIFY(home->appBar()->findChild<QWidget*>(QStringLiteral("add")));
        // The home screen lists what it knows to the rest of the app.
        home->state()->lights()._devices.insert(QStringLiteral("10.0.0.9"),
                                                std::make_shared<Device>(QStringLiteral("10.0.0.9")));
        // The light was added after the screen was built and is still counted, so the function
        // reads the live list at each call and doesn't hold a copy from the start.
        QCOMPARE(KnownLights::all().size(), size_t(1));
    }

    // A change between light and dark blends the colours and leaves the shown
    // screen and its state as they were.
    void themeChangeKeepsTheScreen()
    {
        Quiet quiet;
        ui::Theme& theme = ui::Theme::instance();
        // Starts from a known mode and waits until it has settled, so that the change seen below
        // is surely the one from light to dark.
        theme.setMode(ui::ThemeMode::Light);
        QTRY_VERIFY(!theme.isChanging());
        std::unique_ptr<QWidget> shell(LedApp().build(quiet.services()));
        auto* navigator = shell->findChild<ui::Navigator*>();
        DeviceListPage* home = qobject_cast<DeviceListPage*>(navigator->root());
        home->state()->lights()._devices.insert(QStringLiteral("10.0.0.9"),
                                                std::make_shared<Device>(QStringLiteral("10.0.0.9")));
        home->state()->build();
        QCOMPARE(shell->palette().color(QPalette::Window), ui::Scheme::light()[ui::Role::surface]);

        theme.setMode(ui::ThemeMode::Dark);
        // Has to come right after setMode(), with no wait in between, or the 40 ms blend could be
        // over already.
        QVERIFY(theme.isChanging());
        QTRY_VERIFY(!theme.isChanging());
        QCOMPARE(ui::Theme::color(ui::Role::surface), ui::Scheme::dark()[ui::Role::surface]);
        QCOMPARE(shell->palette().color(QPalette::Window), ui::Scheme::dark()[ui::Role::surface]);
        // The very same page object as before: a shell rebuilt for the new colours would have
        // another root and would have lost the light added above.
        QCOMPARE(navigator->root(), home);
        QCOMPARE(home->state()->lights()._devices.keys(), QStringList{QStringLiteral("10.0.0.9")});
        // Sets the shared theme back and waits for the blend to end, so that no change is still
        // running when the shell is destroyed.
        theme.setMode(ui::ThemeMode::System);
        QTRY_VERIFY(!theme.isChanging());
    }
};

QTEST_MAIN(TestHomeApp)
#include "tst_home_app.moc"
