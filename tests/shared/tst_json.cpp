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

    // The int and text readers: an int's range only; text as Qt text.
    void int32AndText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("int32"); // -1: none
        QTest::addColumn<QString>("qtext"); // "<none>": none
        QTest::addColumn<bool>("strictThrows");
        QTest::newRow("int") << R"({"v":-5})" << -5 << "<none>" << true;
        QTest::newRow("largest int") << R"({"v":2147483647})" << 2147483647 << "<none>" << true;
        QTest::newRow("beyond an int") << R"({"v":2147483648})" << -1 << "<none>" << true;
        QTest::newRow("real") << R"({"v":5.0})" << -1 << "<none>" << true;
        QTest::newRow("text") << R"({"v":"Küche"})" << -1 << "Küche" << false;
        QTest::newRow("null") << R"({"v":null})" << -1 << "<none>" << false;
    }
    void int32AndText()
    {
        QFETCH(QString, text);
        QFETCH(int, int32);
        QFETCH(QString, qtext);
        QFETCH(bool, strictThrows);
        auto doc = json::parse(text.toUtf8());
        QVERIFY(doc);
        QCOMPARE(json::getInt32(*doc, "v").value_or(-1), int32);
        QCOMPARE(json::getText(*doc, "v").value_or(QStringLiteral("<none>")), qtext);
        bool threw = false;
        try {
            QCOMPARE(json::readText(*doc, "v").value_or(QStringLiteral("<none>")), qtext);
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

    void nestingDepth_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        const auto nested = [](int levels, char open, char close) {
            return QByteArray(levels, open) + QByteArray(levels, close);
        };
        QTest::newRow("lists 128 deep") << nested(json::kMaxDepth, '[', ']') << true;
        QTest::newRow("lists 129 deep") << nested(json::kMaxDepth + 1, '[', ']') << false;
        QTest::newRow("objects and lists 129 deep")
            << QByteArray(R"({"a":)").repeated(65) + nested(64, '[', ']') + QByteArray(65, '}') << false;
        QTest::newRow("brackets in text do not count") << "[\"" + QByteArray(300, '[') + "\\\"{\"]" << true;
        QTest::newRow("lists 200000 deep") << nested(200000, '[', ']') << false;
    }
    void nestingDepth()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QCOMPARE(json::parse(text).has_value(), read);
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
