/*
 * Tests how settings are kept in a JSON file and where the program's own folder lies. Stores are
 * opened on one path in a temporary folder that all cases share, and a second store on that path
 * stands for a restart of the program. Damaged content and a path that cannot be opened are set up
 * by hand before the store is constructed, because the constructor is what reads the file.
 */
#include "app/platform/app_support_dir.h"
#include "app/platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;

class TestSettingsStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path() const { return dir.filePath("settings.json"); }

private slots:
    void init()
    {
        QFile::remove(path());
        // Qt Test runs init() before every case and every data row. Sweeping all plain files also
        // clears kept copies of unreadable files, which have names of their own. Folders are not
        // touched.
        const auto entries = QDir(dir.path()).entryList(QDir::Files);
        for (const QString& f : entries)
            QFile::remove(dir.filePath(f));
    }

    void valuesOfEachKindSurviveARestart()
    {
        {
            // The inner scope destroys this store, so the values checked below can only come from
            // the file.
            SettingsStore s(path());
            QVERIFY(s.setString("place", QString::fromUtf8("Küche \xe5\xae\xb6")));
            QVERIFY(s.setStringList("manual_hosts", {"10.0.0.5", "lamp.local:8080"}));
            QVERIFY(s.setStringList("empty_list", {}));
            QVERIFY(s.setDouble("screen_saturation", 1.25));
            // The int 120 is converted to double on the way in and must come back as 120.0,
            // although it has no fraction.
            QVERIFY(s.setDouble("screen_smooth_ms", 120));
            QVERIFY(s.setBool("grid_view", true));
            QVERIFY(s.setBool("other", false));
            QVERIFY(s.setString("gone", "x"));
            QVERIFY(s.remove("gone"));
        }
        SettingsStore s(path());
        QCOMPARE(s.getString("place"), std::optional(QString::fromUtf8("Küche \xe5\xae\xb6")));
        QCOMPARE(s.getStringList("manual_hosts"), std::optional(QStringList{"10.0.0.5", "lamp.local:8080"}));
        // An empty list that was stored is a value of its own: it comes back as an empty list, not
        // as nullopt.
        QCOMPARE(s.getStringList("empty_list"), std::optional(QStringList{}));
        QCOMPARE(s.getDouble("screen_saturation"), std::optional(1.25));
        QCOMPARE(s.getDouble("screen_smooth_ms"), std::optional(120.0));
        QCOMPARE(s.getBool("grid_view"), std::optional(true));
        QCOMPARE(s.getBool("other"), std::optional(false));
        QVERIFY(!s.contains("gone"));
        QVERIFY(!s.getString("missing"));
        // A value of another kind reads as missing.
        QVERIFY(!s.getBool("place"));
        QVERIFY(!s.getString("grid_view"));
        QVERIFY(!s.getStringList("place"));
        QVERIFY(s.keptAside().isEmpty());
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated JSON") << QByteArray(R"({"place":"a",)");
        QTest::newRow("not an object") << QByteArray(R"(["a"])");
        // The JSON is well formed except for the byte 0xFF, which never occurs in UTF-8.
        QTest::newRow("bad UTF-8") << QByteArray("{\"place\":\"\xff\"}");
        // Zero bytes count as unreadable too, not as a store without values.
        QTest::newRow("empty file") << QByteArray();
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        {
            // The scope closes the file, which flushes its content to disk before the store reads
            // it.
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The user is told, with the rules as they are by default.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("settings\\.json could not be read; kept it as "
                                                ".*settings\\.json\\.unreadable-.* and started afresh"));
        SettingsStore s(path());
        QVERIFY(s.keys().isEmpty());
        QVERIFY(!s.keptAside().isEmpty());
        QFile aside(s.keptAside());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
        // The store works on afresh, and the kept copy stays untouched.
        QVERIFY(s.setBool("grid_view", true));
        // This second store opens while the first is still alive, so setBool() must have put the
        // value in the file by the time it returned.
        QCOMPARE(SettingsStore(path()).getBool("grid_view"), std::optional(true));
        aside.seek(0);
        QCOMPARE(aside.readAll(), content);
    }

    // A file that cannot be opened (another program holds it; here a folder
    // stands in its place) is not a damaged one: it is left where it is, and
    // the store runs on in memory without writing over it.
    void fileThatCannotBeOpenedIsLeftAlone()
    {
        QVERIFY(QDir(dir.path()).mkdir("settings.json"));
        {
            // With a file inside, the folder is not empty, and its survival is checked at the end.
            QFile inside(path() + "/inside");
            QVERIFY(inside.open(QIODevice::WriteOnly));
        }
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("settings\\.json cannot be opened .*left it as it is, changes stay in "
                                                "memory for this run"));
        SettingsStore s(path(), std::chrono::milliseconds(1));
        QVERIFY(s.keptAside().isEmpty());
        QVERIFY(s.keys().isEmpty());
        // The result tells whether the value reached the file; false does not mean that the value
        // was dropped.
        QVERIFY(!s.setBool("grid_view", true)); // not in the file
        QCOMPARE(s.getBool("grid_view"), std::optional(true)); // in memory
        QVERIFY(QFileInfo(path()).isDir());
        QVERIFY(QFileInfo::exists(path() + "/inside"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"settings.json"});
        // init() removes only files, so a folder left here would stand in the way of the next
        // case.
        QVERIFY(QDir(path()).removeRecursively());
    }

    void fileIsPrivateAndWrittenWhole()
    {
        SettingsStore s(path());
        QVERIFY(s.setString("k", "v"));
        QFileInfo info(path());
        // The mask keeps only the two read bits, so an empty result means that neither group nor
        // others can read the file.
        QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    }

    void safePathSegments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "LUMAVEX"
                               << "LUMAVEX";
        QTest::newRow("slashes") << "a/b\\c"
                                 << "a_b_c";
        QTest::newRow("reserved") << "a:b*c?d\"e<f>g|h"
                                  << "a_b_c_d_e_f_g_h";
        // Used as a path segment, two dots would lead to the parent folder; they become a single
        // underscore.
        QTest::newRow("dots only") << ".."
                                   << "_";
        // The leading space goes as well, and nothing is put in place of what is trimmed.
        QTest::newRow("trailing dot and space") << " Lumavex. "
                                                << "Lumavex";
        QTest::newRow("control character") << QString("a\nb") << "a_b";
    }
    void safePathSegments()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safePathSegment(name), safe);
    }

    void supportFolderIsPrivate()
    {
        QTemporaryDir home;
        // The variable and both names have to be set before the call, since the path is built from
        // them: data home, then organization, then application.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QCoreApplication::setOrganizationName("Lumavex");
        QCoreApplication::setApplicationName("LUMAVEX");
        const QString d = appSupportDir();
        QCOMPARE(d, home.path() + "/Lumavex/LUMAVEX");
        QVERIFY(QFileInfo(d).isDir());
        QCOMPARE(QFileInfo(d).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
