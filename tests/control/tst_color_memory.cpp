/*
 * Checks the recent and favourite colours that ColorMemory keeps in memory and saves to a
 * SettingsStore. Each test gets an empty folder, a store on a file in it and a memory on that
 * store, then drives the memory and compares its lists as "hue,sat" text. The rule for when two
 * colours count as the same runs through the tests, since it decides what used() replaces and what
 * the favourites refuse or remove. The later tests write to the store first, or read the file
 * through a second store, to check loading and saving apart from the lists.
 */
#include "app/control/color_memory.h"
#include "app/platform/settings_store.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lumavex;

// Lets HueSat be the type of a test data column. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(lumavex::HueSat)

namespace {

// Gives the same form as the stored entries, so a list in memory can be compared directly with the
// strings in the settings.
QStringList show(const std::vector<HueSat>& colours)
{
    QStringList out;
    for (const HueSat& c : colours)
        out << QStringLiteral("%1,%2").arg(c.hue).arg(c.sat);
    return out;
}

} // namespace

class TestColorMemory : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // The memory works on this store and the store on a file in the folder, so cleanup() takes
    // them down in the reverse order.
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ColorMemory> memory;

    QString path() const { return dir->filePath(QStringLiteral("settings.json")); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        store = std::make_unique<SettingsStore>(path());
        memory = std::make_unique<ColorMemory>(*store);
    }
    void cleanup()
    {
        memory.reset();
        store.reset();
        dir.reset();
    }

    // The rows fix the rule at its edges: hues at most 3 apart and saturations at most 8 apart are
    // the same. Hue runs round a circle of 255 steps, so 0 and 253 are 255 - 253 = 2 apart. When
    // both saturations are below 12 the hue no longer counts.
    void same_data()
    {
        QTest::addColumn<HueSat>("a");
        QTest::addColumn<HueSat>("b");
        QTest::addColumn<bool>("expected");
        QTest::newRow("hue 2 and saturation 5 apart") << HueSat{100, 200} << HueSat{102, 195} << true;
        QTest::newRow("hue 4 apart") << HueSat{100, 200} << HueSat{104, 200} << false;
        QTest::newRow("hue 3 apart, saturation 8") << HueSat{100, 200} << HueSat{97, 208} << true;
        QTest::newRow("saturation 9 apart") << HueSat{100, 200} << HueSat{100, 209} << false;
        QTest::newRow("0 and 253 wrap to 2 apart") << HueSat{0, 200} << HueSat{253, 200} << true;
        QTest::newRow("0 and 251 wrap to 4 apart") << HueSat{0, 200} << HueSat{251, 200} << false;
        QTest::newRow("both near-white, hues far apart") << HueSat{10, 5} << HueSat{200, 11} << true;
        QTest::newRow("one saturation 12, hues far apart") << HueSat{10, 5} << HueSat{200, 12} << false;
    }
    void same()
    {
        QFETCH(HueSat, a);
        QFETCH(HueSat, b);
        QFETCH(bool, expected);
        QCOMPARE(ColorMemory::same(a, b), expected);
        // The order of the two colours must not matter, as callers compare a new colour with a
        // stored one either way round.
        QCOMPARE(ColorMemory::same(b, a), expected);
    }

    void usedPutsNewestFirst()
    {
        memory->used({100, 200});
        // Hue 2 and saturation 5 away is the same colour, so the entry is replaced and takes the
        // newer values. The next one, 106, is 4 away from 102 and gets its own entry.
        memory->used({102, 195});
        QCOMPARE(show(memory->recent), QStringList({"102,195"}));
        memory->used({106, 195});
        QCOMPARE(show(memory->recent), QStringList({"106,195", "102,195"}));

        // Using an older one again moves it to the front, as used now.
        memory->used({50, 100});
        memory->used({101, 196});
        QCOMPARE(show(memory->recent), QStringList({"101,196", "50,100", "106,195"}));
    }

    void ninthColourPushesOutTheOldest()
    {
        // Hues 20 apart never count as the same, so each call adds an entry. The list holds eight,
        // and the ninth drops 0,200.
        for (int i = 0; i < 9; ++i)
            memory->used({i * 20, 200});
        QCOMPARE(show(memory->recent),
                 QStringList({"160,200", "140,200", "120,200", "100,200", "80,200", "60,200", "40,200", "20,200"}));
    }

    void favoritesStopAtSixteen()
    {
        for (int i = 0; i < 16; ++i)
            memory->addFavorite({i * 10, 200});
        QCOMPARE(memory->favorites.size(), std::size_t(16));
        // A full favourites list refuses the newcomer, where the recent list would drop its
        // oldest.
        memory->addFavorite({200, 100});
        QCOMPARE(memory->favorites.size(), std::size_t(16));
        QVERIFY(!memory->isFavorite({200, 100}));
        QCOMPARE(show(memory->favorites).last(), QStringLiteral("150,200"));

        // The result is the index the colour had. Removing it frees a place, so the add that was
        // refused before now succeeds.
        QCOMPARE(memory->removeFavorite({0, 200}), 0);
        memory->addFavorite({200, 100});
        QCOMPARE(show(memory->favorites).last(), QStringLiteral("200,100"));
        QCOMPARE(show(memory->favorites).first(), QStringLiteral("10,200"));

        // One that is the same as a favourite does not enter twice.
        memory->removeFavorite({10, 200});
        // There is room for one more here, so only the likeness to 20,200 (hue 1 and saturation 3
        // away) can keep this colour out.
        memory->addFavorite({21, 203});
        QCOMPARE(memory->favorites.size(), std::size_t(15));
    }

    // A stored list is read as long as it is; adding to it keeps the first
    // sixteen, and the new colour is the one cut off.
    void addingToAnOverlongStoredListCutsIt()
    {
        QStringList stored;
        for (int i = 0; i < 20; ++i)
            stored << QStringLiteral("%1,200").arg(i * 10);
        store->setStringList("fav_colors", stored);
        memory->load();
        QCOMPARE(memory->favorites.size(), std::size_t(20));

        // Saturation 100 is far from the stored 200, so the colour is new. It would be the 21st
        // entry, and cutting to sixteen drops it together with 160 to 190.
        memory->addFavorite({5, 100});
        QCOMPARE(show(memory->favorites), stored.mid(0, 16));
        QCOMPARE(store->getStringList("fav_colors"), std::optional(stored.mid(0, 16)));
    }

    void removeAndRestore()
    {
        memory->addFavorite({10, 200});
        memory->addFavorite({60, 200});
        memory->addFavorite({120, 200});

        QCOMPARE(memory->removeFavorite({200, 200}), -1);
        // The first favourite that is the same counts, not only an exact one.
        QCOMPARE(memory->removeFavorite({61, 203}), 1);
        QCOMPARE(show(memory->favorites), QStringList({"10,200", "120,200"}));
        // The index that removeFavorite() gave puts the colour back where it was.
        memory->restoreFavorite({60, 200}, 1);
        QCOMPARE(show(memory->favorites), QStringList({"10,200", "60,200", "120,200"}));

        // Restored after the list shrank: at the end.
        QCOMPARE(memory->removeFavorite({60, 200}), 1);
        QCOMPARE(memory->removeFavorite({120, 200}), 1);
        memory->restoreFavorite({60, 200}, 1);
        // Index 5 is past the two entries left, so it is taken as the end; a negative index
        // further down is taken as the front.
        memory->restoreFavorite({120, 200}, 5);
        QCOMPARE(show(memory->favorites), QStringList({"10,200", "60,200", "120,200"}));

        memory->removeFavorite({10, 200});
        memory->restoreFavorite({10, 200}, -3);
        QCOMPARE(show(memory->favorites), QStringList({"10,200", "60,200", "120,200"}));
        // A colour that is a favourite again is not put in twice.
        memory->restoreFavorite({11, 201}, 0);
        QCOMPARE(show(memory->favorites), QStringList({"10,200", "60,200", "120,200"}));
    }

    void loadSkipsMalformedEntries()
    {
        // Three entries survive: a sign is accepted, so "+3,4" gives 3,4. Refused are a wrong
        // number of parts, an empty part, a leading blank, hexadecimal and a number too big for a
        // 32-bit int.
        store->setStringList(
            "fav_colors",
            {"21,220", "7", "a,5", "1,2,3", "300,-4", "", "5,", " 5,6", "99999999999,1", "0x10,5", "+3,4"});
        // Neighbours here are 1 apart and would count as the same in used(); loading doesn't merge
        // them.
        QStringList many;
        for (int i = 0; i < 10; ++i)
            many << QStringLiteral("%1,200").arg(i);
        store->setStringList("recent_colors", many);

        memory->load();
        QVERIFY(memory->loaded);
        // Values are taken as stored, out of range or not, and so are lengths.
        QCOMPARE(show(memory->favorites), QStringList({"21,220", "300,-4", "3,4"}));
        QCOMPARE(show(memory->recent), many);
    }

    void loadOfAValueOfAnotherKind()
    {
        // A string where a list belongs reads as no favourites, and the recent colours still load.
        store->setString("fav_colors", "21,220");
        store->setStringList("recent_colors", {"1,200"});
        memory->load();
        QVERIFY(memory->loaded);
        QVERIFY(memory->favorites.empty());
        QCOMPARE(show(memory->recent), QStringList({"1,200"}));
    }

    void loadReadsOncePerRun()
    {
        memory->load();
        QVERIFY(memory->loaded);
        QVERIFY(memory->favorites.empty());
        // The first load counts even though it found nothing, so a later change to the store isn't
        // picked up and can't replace the lists in memory.
        store->setStringList("fav_colors", {"21,220"});
        memory->load();
        QVERIFY(memory->favorites.empty());
    }

    void savesBothListsFavoritesFirst()
    {
        memory->used({21, 220});
        // One used() writes both keys, the still empty favourites among them.
        QCOMPARE(store->keys(), QStringList({"fav_colors", "recent_colors"}));
        memory->addFavorite({5, 6});
        memory->used({-1, 300});

        // What reached the file, read by a new run.
        SettingsStore again(path());
        // The first memory and store are still alive, so the lists must have been written during
        // the calls and not on destruction.
        QCOMPARE(again.getStringList("fav_colors"), std::optional(QStringList({"5,6"})));
        QCOMPARE(again.getStringList("recent_colors"), std::optional(QStringList({"-1,300", "21,220"})));
        ColorMemory next(again);
        next.load();
        QCOMPARE(show(next.favorites), QStringList({"5,6"}));
        QCOMPARE(show(next.recent), QStringList({"-1,300", "21,220"}));
    }

    void unwritableStoreKeepsTheListsInMemory()
    {
        // The folder "missing" is never made, so saving has nowhere to go, and the memory must
        // carry on without it.
        SettingsStore nowhere(dir->filePath(QStringLiteral("missing/settings.json")));
        ColorMemory m(nowhere);
        m.load();
        m.used({21, 220});
        m.addFavorite({5, 6});
        QCOMPARE(show(m.recent), QStringList({"21,220"}));
        QCOMPARE(show(m.favorites), QStringList({"5,6"}));
        QVERIFY(!QFile::exists(nowhere.filePath()));
    }
};

QTEST_GUILESS_MAIN(TestColorMemory)
#include "tst_color_memory.moc"
