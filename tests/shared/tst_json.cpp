/*
 * Checks how the json helpers parse, look up and write values, mostly through tables of small
 * documents. The reader tests set the getters, which give nothing for a value of the wrong type,
 * against the read functions, which throw TypeError for it. Others cover the refusal of malformed
 * or too deeply nested text and the order of keys. The last two compare objects of many sizes, and
 * one edited step by step, with the members they are expected to hold, in order and by lookup.
 */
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
        // A number written with a fraction is a real even when the fraction is zero; the readers
        // do not convert it.
        QTest::newRow("real with zero fraction") << R"({"v":128.0})" << false << true;
        QTest::newRow("real") << R"({"v":128.5})" << false << true;
        QTest::newRow("text") << R"({"v":"128"})" << false << true;
        // Null, a missing key and a document that is no object all mean "no value", so even the
        // strict reader returns nothing and does not throw.
        QTest::newRow("null") << R"({"v":null})" << false << false;
        QTest::newRow("missing") << R"({})" << false << false;
        // This is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. A plain
        // cast would turn it into -1, so it has to be refused.
        QTest::newRow("too big for 64 bits") << R"({"v":18446744073709551615})" << false << true;
        QTest::newRow("not an object") << R"([1])" << false << false;
    }
    void integerKinds()
    {
        QFETCH(QString, text);
        QFETCH(bool, lenientHas);
        QFETCH(bool, strictThrows);
        auto doc = json::parse(text.toUtf8());
        // Every row is valid JSON, so whatever differs below comes from the readers and not from
        // the parser.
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
        // As -1 stands for "none", no row may use it as a real value; the negative case is -5.
        QTest::addColumn<int>("int32"); // -1: none
        QTest::addColumn<QString>("qtext"); // "<none>": none
        // This is about readText() only, which is why the integer rows say true although
        // getInt32() finds a value in two of them.
        QTest::addColumn<bool>("strictThrows");
        QTest::newRow("int") << R"({"v":-5})" << -5 << "<none>" << true;
        QTest::newRow("largest int") << R"({"v":2147483647})" << 2147483647 << "<none>" << true;
        // 2^31 is one more than the largest int and must give nothing, not wrap around to a
        // negative number.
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
            // When readText() throws, the comparison is abandoned, and the check after the block
            // decides whether the throw was expected.
            QCOMPARE(json::readText(*doc, "v").value_or(QStringLiteral("<none>")), qtext);
        } catch (const json::TypeError&) {
            threw = true;
        }
        QCOMPARE(threw, strictThrows);
    }

    void malformedTextIsRefused()
    {
        QVERIFY(!json::parse(QByteArray("{")));
        // A lone 0xff inside a string is not UTF-8, so the whole text is refused and not repaired.
        // The next line shows that a bare number is a complete document.
        QVERIFY(!json::parse(QByteArray("\"\xff\"")));
        QVERIFY(json::parse(QByteArray("12")));
    }

    void nestingDepth_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        // Builds the openings and then as many closings: 2 levels of lists give "[[]]".
        const auto nested = [](int levels, char open, char close) {
            return QByteArray(levels, open) + QByteArray(levels, close);
        };
        QTest::newRow("lists 128 deep") << nested(json::kMaxDepth, '[', ']') << true;
        QTest::newRow("lists 129 deep") << nested(json::kMaxDepth + 1, '[', ']') << false;
        // 65 objects around 64 lists make 129 levels, so the limit has to count both kinds
        // together.
        QTest::newRow("objects and lists 129 deep")
            << QByteArray(R"({"a":)").repeated(65) + nested(64, '[', ']') + QByteArray(65, '}') << false;
        // The string holds 300 brackets and an escaped quote followed by a brace. Taking that
        // quote for the end of the string would make the brace count as a level.
        QTest::newRow("brackets in text do not count") << "[\"" + QByteArray(300, '[') + "\\\"{\"]" << true;
        // The refusal must come before anything recurses once per level, since that many nested
        // calls could exhaust the stack.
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
        // The keys stay in the order they were added, not sorted, and 2.0 keeps its fraction, so
        // it reads back as a real.
        QCOMPARE(QString::fromStdString(json::dump(j)), QString(R"({"z":1,"a":2.0})"));
    }

    // Objects read in their order and every member found, below and above
    // the size from which members are found by an index, up to the 87,000
    // members of a 1 MiB answer; a key given twice keeps its first place and
    // its last value, as before.
    void objectsOfAnySize_data()
    {
        QTest::addColumn<int>("members");
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("eight") << 8;
        QTest::newRow("nine") << 9;
        QTest::newRow("a thousand") << 1000;
        QTest::newRow("87,000 (a 1 MiB answer)") << 87000;
    }
    void objectsOfAnySize()
    {
        QFETCH(int, members);
        std::string text = "{";
        // Three members give {"k0":0,"k1":1,"k2":2}, without spaces, so the dump can be compared
        // with the input text directly.
        for (int i = 0; i < members; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        text += '}';
        const auto value = json::parse(text);
        QVERIFY(value && value->is_object());
        QCOMPARE(json::dump(*value), text);
        for (int i = 0; i < members; ++i)
            QCOMPARE(json::getInt(*value, "k" + std::to_string(i)).value_or(-1), i);
        // Near misses: "k" begins every key in the object, and the next key is the first number
        // not given.
        QVERIFY(!json::find(*value, "k"));
        QVERIFY(!json::find(*value, "k" + std::to_string(members)));

        std::string twice = text;
        // With two members the text becomes {"k0":"first","k0":0,"k1":1,"k0":"last"}: the first
        // pair goes in after the brace, the closing brace turns into a comma, and the last pair
        // closes the object again.
        twice.insert(1, R"("k0":"first",)");
        twice.back() = ',';
        twice += R"("k0":"last"})";
        // For an empty object the steps above leave two commas in a row, which is not JSON, so the
        // text is written out.
        if (members == 0)
            twice = R"({"k0":"first","k0":"last"})";
        const auto again = json::parse(twice);
        QVERIFY(again);
        QCOMPARE(static_cast<int>(again->size()), std::max(members, 1));
        QCOMPARE(again->begin().key(), std::string("k0"));
        QCOMPARE(json::getString(*again, "k0").value_or(""), std::string("last"));
    }

    // Every way of changing an object leaves each member found where it is.
    void editedObjectsFindTheirMembers()
    {
        std::vector<std::pair<std::string, int>> model;
        Json j = Json::object();
        // The model lists the expected members in order, and each edit of the object is repeated
        // on it. A failed QVERIFY2 returns from this lambda only, so the later steps still run.
        const auto check = [&](const Json& value, const char* step) {
            QVERIFY2(value.size() == model.size(), step);
            auto it = value.begin();
            for (const auto& [key, n] : model) {
                QVERIFY2(it.key() == key, step);
                ++it;
                const Json* found = json::find(value, key);
                QVERIFY2(found && *found == n, step);
            }
            QVERIFY2(!json::find(value, "absent"), step);
        };
        for (int i = 0; i < 40; ++i) {
            j["m" + std::to_string(i)] = i;
            model.emplace_back("m" + std::to_string(i), i);
        }
        check(j, "built");
        j.erase("m3");
        model.erase(model.begin() + 3);
        check(j, "erased by key");
        j.erase(j.find("m10"));
        // "m10" sits at place 9 by now, because erasing "m3" moved everything behind it forward by
        // one.
        model.erase(model.begin() + 9);
        check(j, "erased at a place");
        // Of 38 members the 25 at places 5 to 29 go, leaving 13. Those behind the gap change their
        // places, so a remembered place would now be wrong.
        j.erase(std::next(j.begin(), 5), std::next(j.begin(), 30));
        model.erase(model.begin() + 5, model.begin() + 30);
        check(j, "erased a range, down to the size searched one by one");
        for (int i = 100; i < 120; ++i) {
            j.emplace("m" + std::to_string(i), i);
            model.emplace_back("m" + std::to_string(i), i);
        }
        check(j, "grown again");
        const Json copy = j;
        check(copy, "copied");
        Json assigned = Json::object();
        // The old member must vanish with the assignment; the size comparison in check() would
        // notice it.
        assigned["x"] = 1;
        assigned = copy;
        check(assigned, "assigned");
        Json moved = std::move(assigned);
        check(moved, "moved");
        Json updated = Json::object();
        updated.update(moved);
        check(updated, "updated from another");
        j.clear();
        model.clear();
        check(j, "cleared");
        // "m1" was at place 1 before the clearing and is at place 0 now, so anything remembered
        // from before would lead astray.
        j["m1"] = 1;
        model.emplace_back("m1", 1);
        check(j, "refilled");

        // Room made ahead: the first members are found through the index
        // too, past the room made and after it is emptied again.
        Json reserved = Json::object();
        reserved.get_ref<Json::object_t&>().reserve(100);
        model.clear();
        for (int i = 0; i < 3; ++i) {
            reserved["r" + std::to_string(i)] = i;
            model.emplace_back("r" + std::to_string(i), i);
        }
        check(reserved, "a few members in room for many");
        for (int i = 3; i < 300; ++i) {
            reserved["r" + std::to_string(i)] = i;
            model.emplace_back("r" + std::to_string(i), i);
        }
        check(reserved, "filled past the room made");
        reserved.erase(std::next(reserved.begin(), 2), reserved.end());
        model.erase(model.begin() + 2, model.end());
        check(reserved, "erased down to two");
        // Asking for less room than the two members already take must not drop them. "r9" was
        // among the erased members and returns at place 2.
        reserved.get_ref<Json::object_t&>().reserve(1);
        reserved["r9"] = 9;
        model.emplace_back("r9", 9);
        check(reserved, "a smaller room asked for changes nothing");
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
