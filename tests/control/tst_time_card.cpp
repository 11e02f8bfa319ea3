// The time card: the texts of its schedule rows, its views for the
// controller's features and schedules, and every write it makes against a
// fixture controller (feature switches and Resume, a schedule's switch, the
// templates through the time picker, delete, a refused save), and pictures
// in the light and the dark scheme.

#include "app/control/card_row.h"
#include "app/control/time_card.h"
#include "app/ui/chip.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/switch.h"
#include "app/ui/time_picker.h"
#include "tests/control/card_rig.h"
#include "tests/support/pictures.h"

#include <QTest>

using namespace lumavex;
using namespace lumavex::test;

namespace {

// All three switches start off here, so a click on one of them has to send a 1.
constexpr const char* kFeatures = R"({"circadian_day_k":5000,"circadian":false,"away":false,"night":{"on":false}})";
// In days, bit 0 is Sunday and bit 6 is Saturday: 62 = 2+4+8+16+32 is Monday to Friday, 64 is
// Saturday alone. Minute 400 is 06:40. The second schedule is off, and its negative today makes it
// ask for a location on Saturdays.
constexpr const char* kSchedules =
    R"([{"id":2,"enabled":true,"days":62,"when":"time","minute":400,"action":"on","level":203,"fade":1200},)"
    R"({"id":4,"enabled":false,"days":64,"when":"sunset","minute":-15,"action":"off","today":-1}])";

// The fixture routes capture this and read the members when a request arrives, so a test may set a
// status after construction but before the click. For the same reason a rig must stay where it was
// built.
struct TimeRig : CardRig {
    int saveStatus = 200;
    // Differs from the features the tests show, so a test can tell whether the card took over the
    // answer or kept what it had.
    QByteArray featuresAnswer = R"({"circadian_day_k":5000,"circadian":true})";
    int featuresStatus = 200;

    TimeRig()
    {
        // The body says ok whatever the status, so a refusal can be told only from the status.
        // Deletes post to this path too, with a query, and so follow saveStatus as well.
        controller.on("POST", "/api/schedules",
                      [this](const LoggedRequest&) { return FixtureReply::json("{\"ok\":true}", saveStatus); });
        controller.on("POST", "/api/features",
                      [this](const LoggedRequest&) { return FixtureReply::json(featuresAnswer, featuresStatus); });
    }
    // A null argument leaves that part absent, which is not the same as "[]", a list that is there
    // but empty. Each call replaces all three parts, so one rig can show several cards in turn.
    // The weekday is passed in to keep results independent of the day the tests run; 0 is Sunday.
    QWidget* showTime(const char* features, const char* schedules, int weekday = 1, const char* scenes = nullptr)
    {
        extras.features = features ? std::make_shared<Json>(parsed(features)) : nullptr;
        extras.schedules = schedules ? std::make_shared<Json>(parsed(schedules)) : nullptr;
        extras.scenes = scenes ? std::make_shared<Json>(parsed(scenes)) : nullptr;
        // The weekday is captured by value, so the builder stays usable after showTime has
        // returned.
        return show([weekday](const ControlCardInput& in) { return timeCard(in, weekday); });
    }
    // Null while no dialog is open, or when the open one has no picker, so tests can poll it until
    // the picker appears.
    ui::TimePicker* picker() const { return dialog() ? dialog()->findChild<ui::TimePicker*>() : nullptr; }
};

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. Tests that show a card build their own TimeRig, so no replies or logged requests carry
// over between rows.
class TestTimeCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startCardTests(); }

    // ----- texts -----

    void hm_data()
    {
        QTest::addColumn<qlonglong>("minutes");
        QTest::addColumn<QString>("text");
        // Negative minutes count back from midnight: -20 + 1440 = 1420, which is 23 h 40 min.
        QTest::newRow("before midnight") << -20LL << "23:40";
        QTest::newRow("a whole day") << 1440LL << "00:00";
        QTest::newRow("morning") << 425LL << "07:05";
        QTest::newRow("last minute") << 1439LL << "23:59";
        // This is -4321. The C++ remainder by 1440 is -1, still negative, so a day must be added
        // after the remainder: 1439, or 23:59. Adding a single day first would not be enough.
        QTest::newRow("days back") << -(3 * 1440LL) - 1 << "23:59";
    }
    void hm()
    {
        QFETCH(qlonglong, minutes);
        QFETCH(QString, text);
        QCOMPARE(_hm(minutes), text);
    }

    void days_data()
    {
        QTest::addColumn<qlonglong>("mask");
        QTest::addColumn<QString>("text");
        // Only the exact masks 127, 62 and 65 get a name of their own here; the other rows list
        // their days, starting with Sunday.
        QTest::newRow("every day") << 127LL << "Every day";
        QTest::newRow("weekdays") << 62LL << "Mon–Fri";
        QTest::newRow("weekends") << 65LL << "Weekends";
        QTest::newRow("Sunday and Monday") << 3LL << "Sun Mon";
        QTest::newRow("none") << 0LL << "";
        QTest::newRow("all but Sunday") << 126LL << "Mon Tue Wed Thu Fri Sat";
        // 255 is 127 plus an unused bit 7. It is not equal to 127, so the days are listed one by
        // one, and the extra bit adds no text.
        QTest::newRow("bits above Saturday") << 255LL << "Sun Mon Tue Wed Thu Fri Sat";
    }
    void days()
    {
        QFETCH(qlonglong, mask);
        QFETCH(QString, text);
        QCOMPARE(_days(nullptr, mask), text);
    }

    void when_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("text");
        // For a clock time, minute counts from midnight: 400 = 6 * 60 + 40. A missing minute reads
        // as 0, and an unknown kind such as "noon" is treated as a clock time.
        QTest::newRow("a time") << QByteArray(R"({"when":"time","minute":400})") << "06:40";
        QTest::newRow("no minute") << QByteArray(R"({"when":"time"})") << "00:00";
        QTest::newRow("another kind") << QByteArray(R"({"when":"noon","minute":725})") << "12:05";
        // For sunrise and sunset, minute is a signed offset. The expected text has a typographic
        // minus sign, not the ASCII hyphen, so a plain number conversion would not match.
        QTest::newRow("before sunset") << QByteArray(R"({"when":"sunset","minute":-15})") << "Sunset −15";
        // today is the minute of the day at which the schedule falls, with the offset already in
        // it: 1182 = 19 * 60 + 42, shown as 19:42 with no further subtraction.
        QTest::newRow("before sunset, today known")
            << QByteArray(R"({"when":"sunset","minute":-15,"today":1182})") << "Sunset −15 (19:42)";
        // A zero offset is left out, and a negative today adds no time in brackets.
        QTest::newRow("at sunset") << QByteArray(R"({"when":"sunset","minute":0,"today":-1})") << "Sunset";
        // A fractional offset is cut, not rounded: 30.7 gives 30.
        QTest::newRow("after sunrise") << QByteArray(R"({"when":"sunrise","minute":30.7})") << "Sunrise +30";
        // 1e300 does not fit an int, and converting it directly would be undefined behaviour in
        // C++. It has to count as no offset.
        QTest::newRow("an offset beyond an int") << QByteArray(R"({"when":"sunrise","minute":1e300})") << "Sunrise";
    }
    void when()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, text);
        QCOMPARE(_when(nullptr, parsed(schedule.constData())), text);
    }

    void action_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("text");
        // Fades are in seconds and shown in whole minutes, rounded down: 59 gives 0 and drops the
        // part, 60 gives 1, 1799 gives 29. The level is a share of 254: 203 / 254 is 79.9 %, shown
        // as 80%.
        QTest::newRow("fade 59") << QByteArray(R"({"action":"on","level":203,"fade":59})") << "On at 80%";
        QTest::newRow("fade 60") << QByteArray(R"({"action":"on","level":203,"fade":60})") << "On at 80% · 1 min fade";
        QTest::newRow("fade 1799") << QByteArray(R"({"action":"on","level":203,"fade":1799})")
                                   << "On at 80% · 29 min fade";
        // 1 / 254 is about 0.4 %, which rounds to 0%. The percentage stays, since a level was
        // given.
        QTest::newRow("level 1") << QByteArray(R"({"action":"on","level":1})") << "On at 0%";
        QTest::newRow("level 254") << QByteArray(R"({"action":"on","level":254})") << "On at 100%";
        QTest::newRow("no level") << QByteArray(R"({"action":"on"})") << "On";
        // An action the card does not know reads as On, and a negative level is dropped like a
        // missing one.
        QTest::newRow("another action is on") << QByteArray(R"({"action":"blink","level":-4})") << "On";
        QTest::newRow("off with a fade") << QByteArray(R"({"action":"off","fade":1800})") << "Off · 30 min fade";
        QTest::newRow("whole home") << QByteArray(R"({"action":"home"})") << "Whole-home scene";
        QTest::newRow("a scene") << QByteArray(R"({"action":"scene","scene":7})") << "Scenes: Read";
        // With no scene of that id in the list, the id itself stands in for the name.
        QTest::newRow("a scene not in the list") << QByteArray(R"({"action":"scene","scene":9})") << "Scenes: 9";
        QTest::newRow("a fade beyond an int") << QByteArray(R"({"action":"off","fade":1e300})") << "Off";
    }
    void action()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QString, text);
        // The scene of interest is second in the list, so a lookup by position or one that takes
        // the first entry would fail.
        const Json scenes = parsed(R"([{"id":4,"name":"Relax"},{"id":7,"name":"Read"}])");
        QCOMPARE(_action(nullptr, parsed(schedule.constData()), &scenes), text);
    }

    void needsLocation_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<bool>("needs");
        // The weekday picks the bit to test: 1 << 6 = 64 matches on Saturday, while 1 << 5 = 32
        // does not on Friday. A sun schedule with no today at all needs the location just like one
        // with a negative today.
        QTest::newRow("Saturdays only, on a Saturday") << QByteArray(R"({"when":"sunset","days":64})") << 6 << true;
        QTest::newRow("Saturdays only, on a Friday") << QByteArray(R"({"when":"sunset","days":64})") << 5 << false;
        QTest::newRow("today negative") << QByteArray(R"({"when":"sunrise","days":127,"today":-1})") << 0 << true;
        QTest::newRow("today known") << QByteArray(R"({"when":"sunrise","days":127,"today":400})") << 0 << false;
        QTest::newRow("a clock time") << QByteArray(R"({"when":"time","days":127})") << 3 << false;
        // A missing mask counts as no days here, whereas the row text reads it as every day.
        QTest::newRow("no days") << QByteArray(R"({"when":"sunset"})") << 3 << false;
    }
    void needsLocation()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(int, weekday);
        QFETCH(bool, needs);
        QCOMPARE(_needsLocation(parsed(schedule.constData()), weekday), needs);
    }

    // ----- the card -----

    void absent_data()
    {
        // An empty byte array is turned into a null pointer below, so the part is absent. Either
        // part missing is enough for no card.
        QTest::addColumn<QByteArray>("features"); // "" for absent
        QTest::addColumn<QByteArray>("schedules");
        QTest::newRow("no features") << QByteArray() << QByteArray("[]");
        QTest::newRow("no schedules") << QByteArray(kFeatures) << QByteArray();
    }
    void absent()
    {
        QFETCH(QByteArray, features);
        QFETCH(QByteArray, schedules);
        TimeRig v;
        QVERIFY(!v.showTime(features.isEmpty() ? nullptr : features.constData(),
                            schedules.isEmpty() ? nullptr : schedules.constData()));
    }

    void featureRows_data()
    {
        QTest::addColumn<QByteArray>("features");
        QTest::addColumn<QString>("circadian");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("away");
        QTest::addColumn<QString>("night");
        QTest::addColumn<QString>("switches"); // circadian, away, night

        // With no night object the hours read as 0 and the level as 10%.
        QTest::newRow("all off, night defaults")
            << QByteArray(R"({"circadian_day_k":5000})") << en("t_circSub") << false << en("t_awaySub")
            << "00:00–00:00: the button or wall switch turns it on dim and warm (10%)"
            << "000";
        // 1000000 / 370 is about 2703 K, shown as the rounder 2700. The night's from and to are
        // whole hours, so 22 becomes 22:00.
        QTest::newRow("circadian now") << QByteArray(
            R"({"circadian_day_k":5000,"circadian":true,"circadian_mireds":370,"away":true,"night":{"on":true,"from":22,"to":7,"level":5}})")
                                       << "Now 2700 K" << false << en("t_awaySub")
                                       << "22:00–07:00: the button or wall switch turns it on dim and warm (5%)"
                                       << "111";
        // The paused text wins over the current colour temperature, even though the mireds are
        // there.
        QTest::newRow("paused, mireds present") << QByteArray(
            R"({"circadian_day_k":5000,"circadian":true,"circadian_paused":true,"circadian_mireds":370,"away":true,"away_active":true})")
                                                << en("t_paused") << true << en("t_awayActive")
                                                << "00:00–00:00: the button or wall switch turns it on dim and warm "
                                                   "(10%)"
                                                << "110";
        // Only a JSON true turns a switch on; "yes" and 1 do not. circadian_paused and away_active
        // have no effect while their own switch is off, so there is no Resume either.
        QTest::newRow("paused while off, flags not true") << QByteArray(
            R"({"circadian_day_k":5000,"circadian":"yes","circadian_paused":true,"away_active":true,"night":{"on":1}})")
                                                          << en("t_circSub") << false << en("t_awaySub")
                                                          << "00:00–00:00: the button or wall switch turns it on dim "
                                                             "and warm (10%)"
                                                          << "000";
    }
    void featureRows()
    {
        QFETCH(QByteArray, features);
        QFETCH(QString, circadian);
        QFETCH(bool, resume);
        QFETCH(QString, away);
        QFETCH(QString, night);
        QFETCH(QString, switches);
        TimeRig v;
        QVERIFY(v.showTime(features.constData(), "[]"));
        QCOMPARE(v.text("circadianSub"), circadian);
        QCOMPARE(v.find("resume") != nullptr, resume);
        QCOMPARE(v.text("awaySub"), away);
        QCOMPARE(v.text("nightSub"), night);
        // One digit per switch, in the order circadian, away, night, so a single comparison covers
        // all three.
        QString shown;
        for (const char* name : {"circadian", "away", "night"})
            shown += v.find<ui::Switch>(QString::fromLatin1(name))->isChecked() ? '1' : '0';
        QCOMPARE(shown, switches);
        // An empty list: the hint, then the three templates.
        QCOMPARE(v.text("noSchedules"), en("t_none"));
        QStringList chips;
        for (ui::Chip* c : v.all<ui::Chip>())
            chips << c->objectName();
        QCOMPARE(chips, (QStringList{"t_tplWake", "t_tplSunset", "t_tplBedtime"}));
        // Icon-only buttons and switches have no text of their own to read out, so every button on
        // the card must carry an accessible name. The object name is printed to show which one
        // lacks it.
        for (QWidget* w : v.all<QWidget>())
            if (qobject_cast<QAbstractButton*>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }

    void scheduleRows()
    {
        TimeRig v;
        // Weekday 6 is the Saturday that the second schedule runs on, so exactly one row asks for
        // the location, although that schedule is switched off.
        QVERIFY(v.showTime(kFeatures, kSchedules, 6, R"([{"id":1,"name":"Relax"}])"));
        QCOMPARE(v.texts("scheduleWhen"), (QStringList{"06:40 · Mon–Fri", "Sunset −15 · Sat"}));
        QCOMPARE(v.texts("scheduleAction"), (QStringList{"On at 80% · 20 min fade", "Off"}));
        QCOMPARE(v.texts("needLocation"), QStringList{en("t_needLocation")});
        QCOMPARE(v.find<ui::Label>("needLocation")->role(), ui::Role::error);
        QVERIFY(!v.find("noSchedules"));
        const QList<CardRow*> rows = v.all<CardRow>("scheduleRow");
        // The action decides the icon before the time does: the second row is at sunset, but turns
        // off and so gets the bedtime icon. The colour follows enabled.
        QCOMPARE(rows[0]->icon()->name(), QStringLiteral("alarm"));
        QCOMPARE(rows[0]->icon()->shownColor(), ui::Theme::color(ui::Role::primary));
        QCOMPARE(rows[1]->icon()->name(), QStringLiteral("bedtime"));
        QCOMPARE(rows[1]->icon()->shownColor(), ui::Theme::color(ui::Role::outline));
        const QList<ui::Switch*> switches = v.all<ui::Switch>("scheduleSwitch");
        QCOMPARE(switches[0]->isChecked(), true);
        QCOMPARE(switches[1]->isChecked(), false);

        // On a Friday the Saturday schedule needs nothing yet.
        v.showTime(kFeatures, kSchedules, 5);
        QVERIFY(!v.find("needLocation"));

        // Sun icons, a missing mask read as every day, an id that cannot be deleted.
        v.showTime(
            kFeatures,
            R"([{"id":"a","when":"sunrise","minute":0,"action":"on"},{"id":1e300,"when":"sunset","action":"home"}])");
        QCOMPARE(v.texts("scheduleWhen"), (QStringList{"Sunrise · Every day", "Sunset · Every day"}));
        const QList<CardRow*> sun = v.all<CardRow>("scheduleRow");
        QCOMPARE(sun[0]->icon()->name(), QStringLiteral("wb_sunny"));
        QCOMPARE(sun[1]->icon()->name(), QStringLiteral("wb_twilight"));
        // Neither the text "a" nor 1e300 can be used as an integer id, so there is nothing valid
        // to put in a delete request.
        for (ui::IconButton* del : v.all<ui::IconButton>("delete"))
            QVERIFY(!del->isEnabled());
    }

    // ----- writes -----

    void features_data()
    {
        QTest::addColumn<QByteArray>("features");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");

        const QByteArray off = kFeatures;
        // Both switches are on here, so clicking them sends 0, and the pause makes the Resume
        // button appear.
        const QByteArray paused = R"({"circadian_day_k":5000,"circadian":true,"circadian_paused":true,"away":true})";
        QTest::newRow("circadian on") << off << "circadian" << QByteArray("/api/features?circadian=1") << 200;
        QTest::newRow("away on") << off << "away" << QByteArray("/api/features?away=1") << 200;
        QTest::newRow("night on") << off << "night" << QByteArray("/api/features?night=1") << 200;
        QTest::newRow("away off") << paused << "away" << QByteArray("/api/features?away=0") << 200;
        QTest::newRow("circadian off") << paused << "circadian" << QByteArray("/api/features?circadian=0") << 200;
        QTest::newRow("resume") << paused << "resume" << QByteArray("/api/features?circ_resume=1") << 200;
        // A refused switch still causes a reload, but shows no message and leaves the features as
        // they were.
        QTest::newRow("refused, silently") << off << "away" << QByteArray("/api/features?away=1") << 500;
    }
    void features()
    {
        QFETCH(QByteArray, features);
        QFETCH(QString, control);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        TimeRig v;
        v.featuresStatus = status;
        v.showTime(features.constData(), "[]");
        // A copy, not a pointer, because the click may replace the features that the rig holds.
        const Json before = *v.extras.features;
        // Looked up as QAbstractButton, the common base, so the same line serves the switches and
        // the Resume button.
        v.find<QAbstractButton>(control)->click();
        QVERIFY(v.reloaded(1));
        const QList<LoggedRequest> sent = v.posts();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target(), target);
        QCOMPARE(sent[0].body, QByteArray());
        QVERIFY(!sent[0].hasHeader("Content-Type"));
        // After a 200 the answer replaces the features as a whole, even keys it lacks such as
        // away; after a refusal the old ones stay.
        QCOMPARE_JSON(*v.extras.features, status == 200 ? parsed(v.featuresAnswer.constData()) : before);
        QCOMPARE(snackText(v.nav), QString());
    }

    void scheduleSwitch()
    {
        TimeRig v;
        v.showTime(kFeatures, kSchedules);
        v.all<ui::Switch>("scheduleSwitch")[1]->click();
        QVERIFY(v.reloaded(1));
        // Sent back as it came, today included, with only the switch changed.
        QCOMPARE(
            v.postLines(),
            QStringList{
                R"(/api/schedules {"id":4,"enabled":true,"days":64,"when":"sunset","minute":-15,"action":"off","today":-1})"});
        // The schedule travels as a JSON body and needs its type named, unlike the feature
        // switches and deletes, which put everything in the query.
        QCOMPARE(v.posts()[0].header("Content-Type"), QByteArray("application/json"));
    }

    void templates_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("heading"); // "" for no picker
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QByteArray>("typed"); // digits typed into the picker
        QTest::addColumn<QString>("line");

        // The picked time is when the fade ends: 07:00 is 420, less the 20 minutes of the 1200 s
        // fade gives 400. The id -1 marks a schedule that is not stored yet.
        QTest::newRow("wake-up at 07:00")
            << "t_tplWake" << en("t_wakeAt") << "07:00" << QByteArray()
            << R"(/api/schedules {"id":-1,"enabled":true,"days":62,"when":"time","minute":400,"action":"on","level":203,"fade":1200})";
        // 00:10 less 20 minutes is -10, which must wrap to 1430 (23:50), since a clock time cannot
        // be negative.
        QTest::newRow("wake-up at 00:10")
            << "t_tplWake" << en("t_wakeAt") << "07:00" << QByteArray("0010")
            << R"(/api/schedules {"id":-1,"enabled":true,"days":62,"when":"time","minute":1430,"action":"on","level":203,"fade":1200})";
        // This template needs no time from the user, so the chip posts at once. The -15 is an
        // offset from sunset and must not be wrapped into a day.
        QTest::newRow("on at sunset")
            << "t_tplSunset"
            << ""
            << "" << QByteArray()
            << R"(/api/schedules {"id":-1,"enabled":true,"days":127,"when":"sunset","minute":-15,"action":"on","level":152,"fade":300})";
        // Here the picked time is when the fade starts, so nothing is subtracted: 23 * 60 = 1380.
        QTest::newRow("bedtime at 23:00")
            << "t_tplBedtime" << en("t_offAt") << "23:00" << QByteArray()
            << R"(/api/schedules {"id":-1,"enabled":true,"days":127,"when":"time","minute":1380,"action":"off","fade":1800})";
        QTest::newRow("bedtime at 21:45")
            << "t_tplBedtime" << en("t_offAt") << "23:00" << QByteArray("2145")
            << R"(/api/schedules {"id":-1,"enabled":true,"days":127,"when":"time","minute":1305,"action":"off","fade":1800})";
    }
    void templates()
    {
        QFETCH(QString, chip);
        QFETCH(QString, heading);
        QFETCH(QString, preset);
        QFETCH(QByteArray, typed);
        QFETCH(QString, line);
        TimeRig v;
        v.showTime(kFeatures, "[]");
        v.find<ui::Chip>(chip)->click();
        if (!heading.isEmpty()) {
            QTRY_VERIFY(v.picker());
            QCOMPARE(v.dialog()->titleLabel()->text(), heading);
            QCOMPARE(v.picker()->text(), preset);
            QCOMPARE(v.picker()->accessibleName(), heading);
            // Opening the picker must not save anything; the post comes only after OK.
            QCOMPARE(v.posts().size(), 0);
            // An empty string types nothing, so OK then accepts the preset. Four digits replace
            // it, hours first: "2145" is 21:45, or 1305.
            QTest::keyClicks(v.picker(), QString::fromLatin1(typed));
            QVERIFY(v.press(en("ok")));
        }
        QVERIFY(v.reloaded(1));
        QCOMPARE(v.postLines(), QStringList{line});
        QCOMPARE(snackText(v.nav), QString());
    }

    void cancelledPicker()
    {
        TimeRig v;
        v.showTime(kFeatures, "[]");
        v.find<ui::Chip>("t_tplWake")->click();
        QTRY_VERIFY(v.picker());
        // A changed time is typed first, so the test shows that Cancel drops an edit and not just
        // the untouched preset.
        QTest::keyClicks(v.picker(), QStringLiteral("0615"));
        QVERIFY(v.press(en("cancel")));
        QTRY_VERIFY(!v.dialog());
        // A request that should not come cannot be polled for, so the test gives a late one 100 ms
        // to show up before counting.
        QTest::qWait(100);
        QCOMPARE(v.posts().size(), 0);
        QCOMPARE(v.changes, 0);
    }

    void refusedSave_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("all used") << 409;
        QTest::newRow("server error") << 500;
    }
    void refusedSave()
    {
        QFETCH(int, status);
        TimeRig v;
        v.saveStatus = status;
        v.showTime(kFeatures, kSchedules);
        // The sunset template is used because it posts without a picker, which leaves the refusal
        // as the only thing under test.
        v.find<ui::Chip>("t_tplSunset")->click();
        QVERIFY(v.reloaded(1));
        // A failed save is the one refusal that tells the user, with the same text for 409 and
        // 500. Refused feature switches and deletes stay silent.
        QCOMPARE(snackText(v.nav), en("t_saveFailed"));
    }

    void remove_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("status");
        QTest::newRow("confirmed") << true << 200;
        QTest::newRow("confirmed, refused silently") << true << 500;
        QTest::newRow("cancelled") << false << 200;
    }
    void remove()
    {
        QFETCH(bool, confirmed);
        QFETCH(int, status);
        TimeRig v;
        v.saveStatus = status;
        v.showTime(kFeatures, kSchedules);
        // The first button belongs to the schedule with id 2, the id expected in the request
        // below.
        v.all<ui::IconButton>("delete")[0]->click();
        QTRY_VERIFY(v.dialog());
        // The question quotes the row's time and action but leaves out its days.
        QCOMPARE(v.dialog()->textLabel()->text(), en("t_deleteQ", {{"what", "06:40 · On at 80% · 20 min fade"}}));
        QVERIFY(v.press(confirmed ? en("t_delete") : en("cancel")));
        if (!confirmed) {
            QTest::qWait(100);
            QCOMPARE(v.posts().size(), 0);
            QCOMPARE(v.changes, 0);
            return;
        }
        QVERIFY(v.reloaded(1));
        // value(0) yields an empty request if none was sent, so the comparison below fails instead
        // of reading past the end of the list.
        const LoggedRequest sent = v.posts().value(0);
        QCOMPARE(sent.target(), QByteArray("/api/schedules?delete=2"));
        QCOMPARE(sent.body, QByteArray());
        QVERIFY(!sent.hasHeader("Content-Type"));
        QCOMPARE(snackText(v.nav), QString());
    }

    // ----- pictures -----

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // The scheme is set before the rig builds the card, so the widgets are made under the
        // colours they are pictured in.
        pictures::useScheme(dark);
        if (!ui::Icons::available())
            QSKIP("the Material icon font is not installed");
        TimeRig v;
        // On weekday 6 the third schedule runs at sunrise and has no today, so the picture also
        // includes the location hint. The second shows a known sunset time, 19:42.
        QWidget* card = v.showTime(
            R"({"circadian_day_k":5000,"circadian":true,"circadian_mireds":370,"away":false,"night":{"on":true,"from":22,"to":6,"level":8}})",
            R"([{"id":2,"days":62,"when":"time","minute":400,"action":"on","level":203,"fade":1200},)"
            R"({"id":3,"days":127,"when":"sunset","minute":-15,"action":"on","level":152,"fade":300,"today":1182},)"
            R"({"id":4,"enabled":false,"days":64,"when":"sunrise","minute":10,"action":"off"}])",
            6);
        // Lets the event loop run for a moment, so pending layout and paint events are handled
        // before the picture is taken.
        QTest::qWait(30);
        pictures::save(card, pictures::inScheme(QStringLiteral("time-card")));
        v.find<ui::Chip>("t_tplWake")->click();
        QTRY_VERIFY(v.picker());
        QTest::qWait(30);
        pictures::save(v.dialog()->panel(), pictures::inScheme(QStringLiteral("time-picker")));
        // Closes the dialog without saving, so no schedule is posted while the rig is being torn
        // down.
        v.press(en("cancel"));
    }
};

// The class uses Q_OBJECT inside a .cpp, so the moc output must be included below; without it the
// meta-object code is missing and the test does not link.
QTEST_MAIN(TestTimeCard)
#include "tst_time_card.moc"
