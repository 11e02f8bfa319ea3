// The sleep timer card against a fixture controller: when it shows, how a
// running timer reads, the request each button sends (no body, the answer
// unread) and the reload after it, failed posts included; pictures in the
// light and the dark scheme.

#include "app/control/sleep_card.h"
#include "tests/control/extras_card_rig.h"

#include <QTest>

using namespace lumavex;
using namespace lumavex::test;

class TestSleepCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }

    // The timer is a feature of controllers that offer scenes: one with the
    // schedules endpoint (and so a "sleep_left") but no scenes has no card.
    void onlyWithScenes()
    {
        ExtrasCardRig rig;
        rig.extras.sleepLeft = 300;
        QVERIFY(!rig.show(sleepCard));
        rig.extras.scenes = answerOf("[]");
        QVERIFY(rig.show(sleepCard));
    }

    void running_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("text"); // "" for no box
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one second") << 1 << "off in 1 min";
        QTest::newRow("a minute") << 60 << "off in 1 min";
        QTest::newRow("61 s rounds up") << 61 << "off in 2 min";
        QTest::newRow("two hours") << 7200 << "off in 120 min";
    }
    void running()
    {
        QFETCH(int, left);
        QFETCH(QString, text);
        ExtrasCardRig rig;
        rig.extras.scenes = answerOf("[]");
        rig.extras.sleepLeft = left;
        QVERIFY(rig.show(sleepCard));
        QCOMPARE(rig.find("sleepRunning") != nullptr, !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(rig.text("offIn"), text);
            QVERIFY(rig.find<ui::Button>("cancel"));
        }
        QStringList labels;
        for (const int m : kSleepMinutes)
            labels << rig.find<ui::Button>(QStringLiteral("sleep") + QString::number(m))->accessibleName();
        QCOMPARE(labels, (QStringList{"15 min", "30 min", "1 h", "2 h"}));
    }

    void presses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("request");
        QTest::newRow("15 min") << "sleep15" << 200 << "POST /api/sleep?minutes=15&fade=60";
        QTest::newRow("30 min") << "sleep30" << 200 << "POST /api/sleep?minutes=30&fade=60";
        QTest::newRow("1 h") << "sleep60" << 200 << "POST /api/sleep?minutes=60&fade=60";
        QTest::newRow("2 h") << "sleep120" << 200 << "POST /api/sleep?minutes=120&fade=60";
        QTest::newRow("cancel") << "cancel" << 200 << "POST /api/sleep?minutes=0";
        QTest::newRow("refused, still reloads") << "sleep30" << 500 << "POST /api/sleep?minutes=30&fade=60";
    }
    void presses()
    {
        QFETCH(QString, button);
        QFETCH(int, status);
        QFETCH(QString, request);
        ExtrasCardRig rig;
        rig.controller.on("POST", "/api/sleep", FixtureReply::json(R"({"ok":true})", status));
        rig.extras.scenes = answerOf("[]");
        rig.extras.sleepLeft = 90;
        QVERIFY(rig.show(sleepCard));
        auto* b = rig.find<ui::Button>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(rig.waitReloads(1));
        QCOMPARE(rig.sent("/api/sleep"), QStringList{request});
        const LoggedRequest r = rig.controller.requestsTo("/api/sleep").front();
        QVERIFY(!r.hasHeader("Content-Type"));
        QCOMPARE(rig.reloads, 1);
    }

    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        ExtrasCardRig rig;
        rig.extras.scenes = answerOf("[]");
        rig.extras.sleepLeft = 1500;
        QVERIFY(rig.show(sleepCard));
        QVERIFY(rig.savePicture(QStringLiteral("sleep-card")));
    }
};

QTEST_MAIN(TestSleepCard)
#include "tst_sleep_card.moc"
