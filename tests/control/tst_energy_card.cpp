// The energy card: how amounts of energy read, which bars are drawn and how
// high, the day each bar names (in calendar days, across a daylight saving
// change, in the page's language), when the card shows at all, its four
// cells, and pictures in the light and the dark scheme.

#include "app/control/energy_card.h"
#include "tests/control/extras_card_rig.h"

#include <QTest>
#include <QTimeZone>

using namespace lumavex;
using namespace lumavex::test;

namespace {

// A Monday half an hour into the first day after the spring change, which
// was a 23-hour Sunday.
QDateTime afterSpringChange()
{
    // The date-time is in local time. Where the clocks went forward on 29 March 2026, 24 hours
    // before it is Saturday 23:30, because that Sunday had 23 hours.
    return QDateTime(QDate(2026, 3, 30), QTime(0, 30));
}

QStringList accessibleNames(const QList<QWidget*>& widgets)
{
    QStringList out;
    for (QWidget* w : widgets)
        out << w->accessibleName();
    return out;
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name with _data. Each card
// test builds a rig of its own.
class TestEnergyCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // The unit is chosen from the amount as sent, and the rounding comes after. So 999.6 stays in
    // Wh and reads 1000 Wh, and 9999 keeps its decimal and reads 10.0 kWh, while 10000 has none.
    void amounts_data()
    {
        QTest::addColumn<double>("wh");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << "0 Wh";
        // Half a Wh goes up: 12.5 gives 13, where rounding halves to even would give 12.
        QTest::newRow("rounds to a whole Wh") << 12.5 << "13 Wh";
        QTest::newRow("just below 1000") << 999.6 << "1000 Wh";
        QTest::newRow("1000") << 1000.0 << "1.0 kWh";
        QTest::newRow("one decimal") << 1234.0 << "1.2 kWh";
        QTest::newRow("just below 10000") << 9999.0 << "10.0 kWh";
        QTest::newRow("10000") << 10000.0 << "10 kWh";
        QTest::newRow("whole kWh") << 12345.0 << "12 kWh";
    }
    void amounts()
    {
        QFETCH(double, wh);
        QFETCH(QString, text);
        QCOMPARE(_wh(wh), text);
    }

    // days_wh starts with yesterday and the bars end with today, so the list is turned round and
    // today_wh put at its end. At most six days are kept, which makes seven bars: of 1 to 9 the
    // first six stay, drawn as 6, 5, 4, 3, 2, 1, and then today's 10.
    void bars_data()
    {
        QTest::addColumn<QByteArray>("energy");
        QTest::addColumn<QList<double>>("bars");
        QTest::addColumn<bool>("chart");
        // Today alone makes no chart, although its 50 Wh is above 0.
        QTest::newRow("no days") << QByteArray(R"({"today_wh":50,"days_wh":[]})") << QList<double>{50} << false;
        QTest::newRow("no list") << QByteArray(R"({"today_wh":50})") << QList<double>{50} << false;
        QTest::newRow("one day") << QByteArray(R"({"today_wh":50,"days_wh":[70]})") << QList<double>{70, 50} << true;
        QTest::newRow("9 days: the 6 most recent, oldest first")
            << QByteArray(R"({"today_wh":10,"days_wh":[1,2,3,4,5,6,7,8,9]})") << QList<double>{6, 5, 4, 3, 2, 1, 10}
            << true;
        QTest::newRow("all 0") << QByteArray(R"({"today_wh":0,"days_wh":[0,0,0]})") << QList<double>{0, 0, 0, 0}
                               << false;
        QTest::newRow("today missing") << QByteArray(R"({"days_wh":[3]})") << QList<double>{3, 0} << true;
        // A bad entry keeps its place as 0. Dropping it would move the later values to another
        // day: the 4 belongs to three days ago.
        QTest::newRow("an entry that is no number counts 0")
            << QByteArray(R"({"today_wh":2,"days_wh":["x",null,4]})") << QList<double>{4, 0, 0, 2} << true;
        // Values below 0 stay in the list as sent; the chart is hidden although there are two
        // bars, as neither is above 0.
        QTest::newRow("only below 0") << QByteArray(R"({"today_wh":-1,"days_wh":[-5]})") << QList<double>{-5, -1}
                                      << false;
    }
    void bars()
    {
        QFETCH(QByteArray, energy);
        QFETCH(QList<double>, bars);
        QFETCH(bool, chart);
        const std::vector<double> got = energyBars(*answerOf(energy.constData()));
        QCOMPARE(QList<double>(got.begin(), got.end()), bars);
        QCOMPARE(showsEnergyChart(got), chart);
    }

    // The rows fit 4 + 52 * value / max: 4 for nothing, 56 for the largest bar and 4 + 26 = 30 for
    // half of it.
    void barHeights_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("height");
        QTest::newRow("the largest") << 200.0 << 200.0 << 56.0;
        QTest::newRow("half") << 100.0 << 200.0 << 30.0;
        QTest::newRow("0") << 0.0 << 200.0 << 4.0;
        // By the same formula -300 of 200 would give 4 - 78 = -74, a negative height, so the value
        // has to count as 0.
        QTest::newRow("below 0 is drawn as 0") << -300.0 << 200.0 << 4.0;
    }
    void barHeights()
    {
        QFETCH(double, value);
        QFETCH(double, max);
        QFETCH(double, height);
        QCOMPARE(energyBarHeight(value, max), height);
    }

    void hidden_data()
    {
        QTest::addColumn<QByteArray>("energy"); // "" for no answer (404)
        QTest::newRow("no energy feature") << QByteArray();
        // The rated power decides: a reading and two days are there, but with rated_w 0 the card
        // stays away.
        QTest::newRow("rated_w 0") << QByteArray(R"({"rated_w":0,"power_w":5,"today_wh":100,"days_wh":[1]})");
        QTest::newRow("rated_w missing") << QByteArray(R"({"power_w":5,"today_wh":100})");
        QTest::newRow("rated_w not a number") << QByteArray(R"({"rated_w":"10","power_w":5})");
        QTest::newRow("not a map") << QByteArray(R"([1,2])");
    }
    void hidden()
    {
        QFETCH(QByteArray, energy);
        ExtrasCardRig rig;
        // A null pointer stands for the 404, so the empty row must not go through the parser.
        rig.extras.energy = energy.isEmpty() ? nullptr : answerOf(energy.constData());
        QVERIFY(!rig.show(energyCard));
    }

    void cells_data()
    {
        QTest::addColumn<QByteArray>("energy");
        QTest::addColumn<QStringList>("cells"); // now, today, yesterday, this month
        QTest::addColumn<bool>("chart");
        // Yesterday is the first entry of days_wh, 1234, not the last.
        QTest::newRow("all set") << QByteArray(
            R"({"rated_w":60,"power_w":12.5,"today_wh":340,"days_wh":[1234,20],"month_wh":15000})")
                                 << QStringList{"12.5 W", "340 Wh", "1.2 kWh", "15 kWh"} << true;
        QTest::newRow("whole watts as sent") << QByteArray(R"({"rated_w":60,"power_w":7,"today_wh":0})")
                                             << QStringList{"7 W", "0 Wh", "0 Wh", "0 Wh"} << false;
        // A missing power reading shows a dash, while a missing amount of energy shows 0 Wh.
        QTest::newRow("no days, no power reading") << QByteArray(R"({"rated_w":60,"days_wh":[],"month_wh":999.6})")
                                                   << QStringList{"\u2013", "0 Wh", "0 Wh", "1000 Wh"} << false;
    }
    void cells()
    {
        QFETCH(QByteArray, energy);
        QFETCH(QStringList, cells);
        QFETCH(bool, chart);
        ExtrasCardRig rig;
        rig.extras.energy = answerOf(energy.constData());
        QVERIFY(rig.show(energyCard));
        QCOMPARE((QStringList{rig.text("now"), rig.text("today"), rig.text("yesterday"), rig.text("thisMonth")}),
                 cells);
        QCOMPARE(rig.find("energyChart") != nullptr, chart);
    }

    // The days run back in calendar days from the wall clock's date: just
    // after a 23-hour day, "now minus 24 hours" would land on the Saturday.
    // Each bar says its day and value to assistive technology and as its
    // tooltip; the drawn names are the toolkit's narrow ones for the page's
    // language.
    void weekdays_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << "en_US";
        QTest::newRow("French") << "fr_FR";
    }
    void weekdays()
    {
        QFETCH(QString, locale);
        // The 23-hour Sunday depends on the time zone of the process, so elsewhere the test is
        // skipped rather than failed.
        if (QTimeZone::systemTimeZoneId() != "Europe/Berlin")
            QSKIP("needs TZ=Europe/Berlin (set by the test's CTest entry)");
        ExtrasCardRig rig;
        const QLocale lang(locale);
        // The page gets the row's language while the default locale stays en_US, so the French row
        // fails if the card asks the default one.
        rig.page->setLocale(lang);
        rig.clock.wallAtStart = afterSpringChange();
        // Counting back from Monday, 1500 is Sunday's, 0 is Saturday's and -2 is Friday's.
        rig.extras.energy = answerOf(R"({"rated_w":60,"today_wh":5,"days_wh":[1500,0,-2]})");
        QVERIFY(rig.show(energyCard));
        const QList<QWidget*> bars = shownChildren<QWidget>(rig.card, QStringLiteral("energyBar"));
        QCOMPARE(bars.size(), 4);
        // Qt numbers the days from 1 for Monday to 7 for Sunday.
        const auto longName = [&lang](int day) { return lang.dayName(day, QLocale::LongFormat); };
        QCOMPARE(accessibleNames(bars),
                 (QStringList{longName(5) + ": -2 Wh", longName(6) + ": 0 Wh", longName(7) + ": 1.5 kWh",
                              longName(1) + ": 5 Wh"}));
        QCOMPARE(bars.back()->property("weekday").toString(), lang.dayName(1, QLocale::NarrowFormat));
        QCOMPARE(bars[2]->property("weekday").toString(), lang.dayName(7, QLocale::NarrowFormat));
        QCOMPARE(bars[2]->toolTip(), QStringLiteral("1.5 kWh"));
        // The bar below 0 stands as low as the empty one.
        QCOMPARE(bars[0]->property("barHeight").toDouble(), 4.0);
        // Sunday's 1500 Wh is the largest of the four, so its bar has the full height.
        QCOMPARE(bars[2]->property("barHeight").toDouble(), 56.0);
    }

    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        ExtrasCardRig rig;
        rig.clock.wallAtStart = afterSpringChange();
        // Seven days are given and six are drawn, so the 90 at the end of the list is in no bar.
        rig.extras.energy = answerOf(
            R"({"rated_w":60,"power_w":23.4,"today_wh":180,"days_wh":[420,380,0,515,260,300,90],"month_wh":8460})");
        QVERIFY(rig.show(energyCard));
        QVERIFY(rig.savePicture(QStringLiteral("energy-card")));
    }
};

QTEST_MAIN(TestEnergyCard)
#include "tst_energy_card.moc"
