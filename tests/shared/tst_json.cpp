#include "app/shared/json.h"

#include <QTest>

using namespace lumavex;

class TestJson : public QObject {
    Q_OBJECT
private slots:
    void integerKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("lenientHas");
        QTest::addColumn<bool>("strictThrows");
        QTest::newRow("integer") << R"({"v":128})" << true << false;
        QTest::newRow("real with zero fraction") << R"({"v":128.0})" << false << true;
        QTest::newRow("real") << R"({"v":128.5})" << false << true;
        QTest::newRow("text") << R"({"v":"128"})" << false << true;
        QTest::newRow("null") << R"({"v":null})" << false << false;
        QTest::newRow("missing") << R"({})" << false << false;
        QTest::newRow("too big for 64 bits") << R"({"v":18446744073709551615})" << false << true;
        QTest::newRow("not an object") << R"([1])" << false << false;
    }
    void integerKinds()
    {
        QFETCH(QString, text);
        QFETCH(bool, lenientHas);
        QFETCH(bool, strictThrows);
        auto doc = json::parse(text.toUtf8());
        QVERIFY(doc);
        QCOMPARE(json::getInt(*doc, "v").has_value(), lenientHas);
        bool threw = false;
        try {
            (void)json::readInt(*doc, "v");
        } catch (const json::TypeError&) {
            threw = true;
        }
        QCOMPARE(threw, strictThrows);
    }

    void malformedTextIsRefused()
    {
        QVERIFY(!json::parse(QByteArray("{")));
        QVERIFY(!json::parse(QByteArray("\"\xff\"")));
        QVERIFY(json::parse(QByteArray("12")));
    }

    void keyOrderIsKept()
    {
        Json j;
        j["z"] = 1;
        j["a"] = 2.0;
        QCOMPARE(QString::fromStdString(json::dump(j)), QString(R"({"z":1,"a":2.0})"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
