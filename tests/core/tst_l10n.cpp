/*
 * Checks the localisation table and the functions that read it: the compiled-in texts against a
 * key list, against rules for placeholders and against the keys used in the application sources,
 * then language choice, argument filling, row parsing and the toolkit's own translations. A small
 * scanner blanks comments from a source text, finds translation calls and returns their literal
 * keys with positions, which are then looked up in the table. Many tests read the same table from
 * l10n::table(). The tests that change process-wide state, the default locale and the installed
 * toolkit translations, depend on the order of their own steps.
 */
#include "app/core/l10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace lumavex;

namespace {

// The environment variable wins when it is set and not empty. Otherwise the root is found by going
// up two directories from this source file, from tests/core to the directory above tests. A
// relative __FILE__ would be resolved against the working directory, so that fallback depends on
// how the compiler was called.
QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("LUMAVEX_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

// Returns a set, so a translation may reorder or repeat names without differing from the English
// text: "{n} of {count}" and "{count}: {n}, {n}" both give n and count. Braces around nothing or
// around text with spaces do not match.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("\\{(\\w+)\\}"));
    QSet<QString> names;
    for (const auto& m : name.globalMatch(text))
        names.insert(m.captured(1));
    return names;
}

// Blanks out comments, keeping string literals and line breaks, so that a
// commented-out call is not taken for a use.
QString withoutComments(const QString& code)
{
    // Characters are overwritten in place and not removed, so every offset and line break stays
    // where it was in the input. literalKeys relies on this for its line numbers.
    QString out = code;
    enum { Code, Line, Block, String, Char } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        // A null character stands in for the one past the end, so a slash or star in last place
        // matches neither comment mark.
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/') {
                state = Line;
                out[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                state = Block;
                out[i] = u' ';
            } else if (c == u'"') {
                state = String;
            } else if (c == u'\'') {
                state = Char;
            }
            break;
        case Line:
            // The line break ends the comment and is itself kept.
            if (c == u'\n')
                state = Code;
            else
                out[i] = u' ';
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                // Both closing characters are blanked and stepped over, so the slash cannot pair
                // with a following slash or star to open another comment.
                out[i] = out[i + 1] = u' ';
                ++i;
                state = Code;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        case String:
        case Char:
            // A backslash takes the next character with it, so in "a\"b" the middle quote does not
            // end the literal. The text itself is left unchanged.
            if (c == u'\\')
                ++i;
            else if (c == (state == String ? u'"' : u'\''))
                state = Code;
            break;
        }
    }
    return out;
}

// The key is the text between the quotes as written, with escapes not decoded. The position reads
// "path:line" for use in a failure message.
struct KeyUse {
    QString key;
    QString where;
};

// Every call `tr(context, "key"…)` and `trLocale(locale, "key")` whose key is
// a whole literal (a literal followed by `+` is a composed key and is left out).
QList<KeyUse> literalKeys(const QString& file)
{
    QFile f(file);
    // A file that can't be opened gives the same empty list as one without calls.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString code = withoutComments(QString::fromUtf8(f.readAll()));
    // The character before the name must be neither a word character nor a dot, which rules out
    // str( and x.tr(. A colon is allowed, so lumavex::tr( matches; QObject::tr( matches too and is
    // dropped below by its first argument.
    static const QRegularExpression call(QStringLiteral("(?<![\\w.])(tr|trLocale)\\s*\\("));
    // Group 1 is the wrapper, if there is one, and group 2 the key. An escaped character counts as
    // one unit, so \" does not end the key.
    static const QRegularExpression literal(
        QStringLiteral("^\\s*(?:(QStringLiteral|QLatin1String|QString)\\s*\\(\\s*)?u?\"((?:[^\"\\\\]|\\\\.)*)\"\\s*"));
    QList<KeyUse> uses;
    for (const auto& m : call.globalMatch(code)) {
        // Walk to the end of the first argument.
        qsizetype i = m.capturedEnd();
        // Counts the brackets opened inside the first argument, so that commas within them are
        // passed over. In tr(view(), "k") the inner pair takes the depth to 1 and back to 0, and
        // the comma after it ends the argument.
        int depth = 0;
        bool quoted = false;
        for (; i < code.size(); ++i) {
            const QChar c = code[i];
            // Brackets and commas inside a string literal do not count towards the structure of
            // the call.
            if (quoted) {
                if (c == u'\\')
                    ++i;
                else if (c == u'"')
                    quoted = false;
                continue;
            }
            if (c == u'"') {
                if (depth == 0 && code.mid(m.capturedEnd(), i - m.capturedEnd()).trimmed().isEmpty())
                    break; // Qt's own tr("source text")
                quoted = true;
            } else if (c == u'(' || c == u'[' || c == u'{') {
                ++depth;
            } else if (c == u')' || c == u']' || c == u'}') {
                // A closing bracket at depth 0 belongs to the call itself: there was one argument
                // or none, and the check after the loop drops the call.
                if (depth-- == 0)
                    break;
            } else if (c == u',' && depth == 0) {
                break;
            }
        }
        // Of the ways out of the loop, just the comma leads to a second argument. A quote, the
        // closing bracket or the end of the text means there is no key to read.
        if (i >= code.size() || code[i] != u',')
            continue;
        // The view starts just after the comma, so the pattern's ^ ties the literal to the start
        // of the second argument. Without it a literal further on in the file could be taken for
        // the key.
        const auto lit = literal.match(QStringView(code).mid(i + 1));
        if (!lit.hasMatch())
            continue;
        // The match counts from the start of the view, so its offset is moved back to one in the
        // whole text.
        qsizetype after = i + 1 + lit.capturedEnd();
        // A wrapped literal must have its wrapper closed straight after it; then the check below
        // looks at what follows the bracket.
        if (!lit.captured(1).isEmpty()) {
            while (after < code.size() && code[after].isSpace())
                ++after;
            if (after >= code.size() || code[after] != u')')
                continue;
            ++after;
        }
        while (after < code.size() && code[after].isSpace())
            ++after;
        // A whole key is followed by a comma or the call's closing bracket. For "fx." + name the
        // next character is the plus sign, so the fragment is not reported as a key.
        if (after >= code.size() || (code[after] != u',' && code[after] != u')'))
            continue;
        const qsizetype line = code.left(m.capturedStart()).count(u'\n') + 1;
        uses.append({lit.captured(2), QStringLiteral("%1:%2").arg(file).arg(line)});
    }
    return uses;
}

} // namespace

// A header, good rows and every kind of row the reader leaves out.
constexpr const char* kMalformedTable = "\xEF\xBB\xBFkey\ten\tzh-Hans\tzh-Hant\tfr\tes\tja\tko\r\n"
                                        "good\tA\\nB\t1\t2\t3\t4\t5\t6\r\n"
                                        "short\tonly two\n"
                                        "\tno key\t1\t2\t3\t4\t5\t6\n"
                                        "good\trepeated\t1\t2\t3\t4\t5\t6\n"
                                        "\n"
                                        "tabs\tA\\tB\\\\n\\q\t1\t2\t3\t4\t5\t6\t7\n"
                                        "last\tx\t\t\t\t\t\t";

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the rows for the
// slot of the same name, which then runs once for each row and reads its columns with QFETCH.
class TestL10n : public QObject {
    Q_OBJECT
private slots:
    void tableHasTheKeysInOrder()
    {
        // From the source tree the runner names: a compiler cache that rewrites
        // source paths as relative ones would send QFINDTESTDATA astray.
        QFile list(sourceDir() + QStringLiteral("/tests/core/data/l10n_keys.txt"));
        QVERIFY2(list.open(QIODevice::ReadOnly), "data/l10n_keys.txt is missing");
        // Skipping empty parts keeps the list's final line break from adding an empty key.
        QStringList keys = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // The count is fixed here as well as in the list, so adding or removing a key means
        // changing the table, the list and this number together.
        QCOMPARE(keys.size(), 834);

        const l10n::TextTable& table = l10n::table();
        // Rows the parser rejects are counted and not kept, so a damaged row shows up here as well
        // as in the comparison of keys.
        QCOMPARE(table.badRows, 0);
        QCOMPARE(table.keys, keys);
    }

    // The parser keeps a row whose texts are empty, as the row "last" in the malformed table
    // shows, so empty cells have to be looked for here.
    void everyKeyHasSevenTexts()
    {
        const l10n::TextTable& table = l10n::table();
        for (const QString& key : table.keys) {
            for (int column = 0; column < kLanguageCount; ++column)
                QVERIFY2(!table.texts[key][column].isEmpty(),
                         qPrintable(QStringLiteral("%1, column %2").arg(key).arg(column)));
        }
    }

    // Column 0 is English and sets the names the other columns must have. A name lost or misspelt
    // in a translation would leave an argument unused or a placeholder visible on screen.
    void placeholdersMatchInEveryColumn()
    {
        // Compared with the names found in the English texts as an exact set: a new name must be
        // added here, and one whose last use goes must be taken out.
        const QSet<QString> inUse = {
            "host", "name", "n",  "id", "url", "v", "placed", "count",  "ms", "code",  "x",
            "m",    "h",    "mb", "p",  "e",   "s", "ssid",   "reason", "t",  "email", "home",
            "px",   "max",  "w",  "on", "d",   "a", "k",      "from",   "to", "what",
        };
        QSet<QString> seen;
        const l10n::TextTable& table = l10n::table();
        for (const QString& key : table.keys) {
            const l10n::Texts& texts = table.texts[key];
            const QSet<QString> english = placeholders(texts[0]);
            seen |= english;
            for (int column = 1; column < kLanguageCount; ++column) {
                QVERIFY2(placeholders(texts[column]) == english,
                         qPrintable(QStringLiteral("%1, column %2: %3").arg(key).arg(column).arg(texts[column])));
            }
        }
        QCOMPARE(seen, inUse);
    }

    void tellingRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("searching") << "searching"
                                   << "Looking for controllers on your network…";
        QTest::newRow("notFound") << "notFound"
                                  << "No controllers found";
        QTest::newRow("lightOff") << "lightOff"
                                  << "Off";
        QTest::newRow("offline") << "offline"
                                 << "offline";
        QTest::newRow("lightN") << "lightN"
                                << "Light {n}";
        QTest::newRow("controller") << "controller"
                                    << "LED Controller {id}";
        QTest::newRow("savedOffline") << "savedOffline"
                                      << "{host} can’t be reached right now. Saved — it will be retried.";
        QTest::newRow("fx.none") << "fx.none"
                                 << "Solid";
        QTest::newRow("myHome") << "myHome"
                                << "Home";
        QTest::newRow("allDone") << "allDone"
                                 << "{n} lights switched";
        QTest::newRow("hsApplied") << "hsApplied"
                                   << "{name}: {n} lights set";
        QTest::newRow("upd.banner") << "upd.banner"
                                    << "LUMAVEX {v} is available.";
        QTest::newRow("ss.trayOpen") << "ss.trayOpen"
                                     << "Open LUMAVEX";
        QTest::newRow("ss.trayQuit") << "ss.trayQuit"
                                     << "Quit";
        // The row label differs from the key here. The expected text holds a real line break,
        // which the table writes as a backslash and an n.
        QTest::newRow("line break") << "web.inBrowser"
                                    << "This page opened in your web browser:\n{url}";
    }
    void tellingRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QCOMPARE(trLocale(QLocale(QLocale::English), key), english);
    }

    // Each translation must hold the name as often as its English text does. The total counts keys
    // and not occurrences, so a text that holds the name twice adds one.
    void productNameStaysInEveryColumn()
    {
        const l10n::TextTable& table = l10n::table();
        int naming = 0;
        for (const QString& key : table.keys) {
            const l10n::Texts& texts = table.texts[key];
            const qsizetype inEnglish = texts[0].count(QStringLiteral("LUMAVEX"));
            if (inEnglish > 0)
                ++naming;
            for (int column = 1; column < kLanguageCount; ++column) {
                QVERIFY2(texts[column].count(QStringLiteral("LUMAVEX")) == inEnglish,
                         qPrintable(QStringLiteral("%1, column %2").arg(key).arg(column)));
            }
        }
        QCOMPARE(naming, 21);
    }

    void keysUsedInSourcesExist()
    {
        const QDir app(sourceDir() + QStringLiteral("/app"));
        // Iterating a missing directory yields no files, and the test would then pass without
        // having checked a key.
        QVERIFY2(app.exists(), qPrintable(app.path()));
        const l10n::TextTable& table = l10n::table();
        // Unknown keys are gathered over all files before the check, so one run reports every one
        // of them with its position.
        QStringList unknown;
        QDirIterator it(app.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            for (const KeyUse& use : literalKeys(it.next())) {
                if (!table.texts.contains(use.key))
                    unknown << use.where + QStringLiteral(": ") + use.key;
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
    }

    void keyScanFindsCalls()
    {
        // The scan itself: a source that uses one known and one unknown key
        // in the forms the app writes.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sample.cpp"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"(
            a = lumavex::tr(this, "cancel");
            b = tr(view(), QStringLiteral("noSuchKey"), {{"n", 2}});
            c = tr(this, "fx." + name);
            d = trLocale(QLocale::system(),
                         "ss.trayQuit");
            e = QObject::tr("Plain Qt text");
            // f = tr(this, "commentedOut");
        )");
        // Closing writes out the buffered text before literalKeys opens the same path for reading.
        f.close();
        QStringList keys;
        for (const KeyUse& use : literalKeys(path))
            keys << use.key;
        // Uses come back in the order of the source. The composed "fx." key, the plain Qt text and
        // the commented-out call must be missing from the list.
        QCOMPARE(keys, (QStringList{"cancel", "noSuchKey", "ss.trayQuit"}));
    }

    // The columns are 0 English, 1 Simplified Chinese, 2 Traditional Chinese, 3 French, 4 Spanish,
    // 5 Japanese and 6 Korean. A language without a column gets 0.
    void langIndexOfTags_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("column");
        QTest::newRow("zh-Hant") << "zh-Hant" << 2;
        QTest::newRow("zh-HK") << "zh-HK" << 2;
        QTest::newRow("zh-MO") << "zh-MO" << 2;
        QTest::newRow("zh-Hans alone") << "zh-Hans" << 1;
        QTest::newRow("zh alone") << "zh" << 1;
        // Either sign of Traditional Chinese is enough: here the region TW outweighs the script
        // Hans, and in the next row the script Hant outweighs the region CN.
        QTest::newRow("zh-Hans-TW") << "zh-Hans-TW" << 2;
        QTest::newRow("zh-Hant-CN") << "zh-Hant-CN" << 2;
        // The underscore form with an encoding suffix is read like the hyphenated tag.
        QTest::newRow("zh_SG posix") << "zh_SG.UTF-8" << 1;
        QTest::newRow("pt") << "pt" << 0;
        QTest::newRow("fr-CA") << "fr-CA" << 3;
        QTest::newRow("es-419") << "es-419" << 4;
        QTest::newRow("ja") << "ja" << 5;
        QTest::newRow("ko") << "ko" << 6;
        QTest::newRow("en-US") << "en-US" << 0;
        QTest::newRow("de") << "de" << 0;
        QTest::newRow("no language") << "" << 0;
        // Codes are matched with their case. "ZH" is not taken for Chinese and falls back to 0,
        // while "zh-hant" is Chinese with an unrecognised script and so gets 1, like plain "zh".
        QTest::newRow("case counts") << "ZH-Hant" << 0;
        QTest::newRow("script case counts") << "zh-hant" << 1;
    }
    void langIndexOfTags()
    {
        QFETCH(QString, tag);
        QFETCH(int, column);
        QCOMPARE(langIndex(LocaleCodes::fromTag(tag)), column);
    }

    // Old language and region codes are replaced while the tag is read, so later comparisons need
    // just the current ones: iw-DD becomes he and DE, in-ZR becomes id and CD.
    void retiredCodesTakeTheirSuccessors()
    {
        const LocaleCodes hebrew = LocaleCodes::fromTag(u"iw-DD");
        QCOMPARE(hebrew.language, QStringLiteral("he"));
        QCOMPARE(hebrew.country, QStringLiteral("DE"));
        QCOMPARE(LocaleCodes::fromTag(u"in-ZR").language, QStringLiteral("id"));
        QCOMPARE(LocaleCodes::fromTag(u"in-ZR").country, QStringLiteral("CD"));
        QCOMPARE(langIndex(LocaleCodes::fromTag(u"fr-FX")), 3);
    }

    // The same column choice starting from a QLocale, which must agree with the choice made from
    // tags, including the fallback to 0 for the C locale.
    void langIndexOfQLocales_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("column");
        QTest::newRow("zh Hant") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript) << 2;
        QTest::newRow("zh HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << 2;
        QTest::newRow("zh Hans") << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript) << 1;
        QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW")) << 2;
        QTest::newRow("pt") << QLocale(QLocale::Portuguese) << 0;
        QTest::newRow("fr CA") << QLocale(QLocale::French, QLocale::Canada) << 3;
        QTest::newRow("es") << QLocale(QLocale::Spanish) << 4;
        QTest::newRow("ja") << QLocale(QLocale::Japanese) << 5;
        QTest::newRow("ko") << QLocale(QLocale::Korean) << 6;
        QTest::newRow("C") << QLocale::c() << 0;
    }
    void langIndexOfQLocales()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, column);
        QCOMPARE(langIndex(locale), column);
    }

    void trFillsPlaceholders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<TrArgs>("args");
        QTest::addColumn<QString>("expected");
        // A missing key comes back as its own text, and its arguments have no effect.
        QTest::newRow("missing key answers itself") << "fx.made_up" << TrArgs{{"n", 1}} << "fx.made_up";
        QTest::newRow("controller with id") << "controller" << TrArgs{{"id", "0A1F"}} << "LED Controller 0A1F";
        QTest::newRow("controller without id") << "controller" << TrArgs{} << "LED Controller {id}";
        QTest::newRow("number in decimal") << "allDone" << TrArgs{{"n", 12}} << "12 lights switched";
        QTest::newRow("two placeholders")
            << "hsApplied" << TrArgs{{"name", "Evening"}, {"n", 3}} << "Evening: 3 lights set";
        // Filling one argument after another would first give "Party {n}: {n} lights set" and then
        // "Party 3: 3 lights set". The text a user typed must not be changed by later arguments.
        QTest::newRow("value naming a placeholder stays as typed")
            << "hsApplied" << TrArgs{{"name", "Party {n}"}, {"n", 3}} << "Party {n}: 3 lights set";
        // The same rule when the inserted text names an argument still to come: replacing in turn
        // would give "Leads 90 segments, 90 LEDs".
        QTest::newRow("value naming a later argument stays as typed")
            << "lkLeader" << TrArgs{{"n", "{px}"}, {"px", 90}} << "Leads {px} segments, 90 LEDs";
        QTest::newRow("argument without placeholder ignored") << "lightN" << TrArgs{{"x", 1}, {"n", 2}} << "Light 2";
        QTest::newRow("placeholder without argument stays")
            << "ss.count" << TrArgs{{"placed", 10}} << "10 of the strip’s {count} pixels placed";
        QTest::newRow("every occurrence")
            << "wlSketchHint" << TrArgs{{"on", 5}, {"n", 6}} << "5 of 6 pixels on the wall";
        QTest::newRow("line break kept") << "web.inBrowser" << TrArgs{{"url", "http://10.0.0.2/"}}
                                         << "This page opened in your web browser:\nhttp://10.0.0.2/";
    }
    void trFillsPlaceholders()
    {
        QFETCH(QString, key);
        QFETCH(TrArgs, args);
        QFETCH(QString, expected);
        QCOMPARE(lumavex::tr(QLocale(QLocale::English), key, args), expected);
    }

    void trWithoutArgumentsKeepsPlaceholders()
    {
        QCOMPARE(lumavex::tr(QLocale(QLocale::English), QStringLiteral("controller")),
                 QStringLiteral("LED Controller {id}"));
        QCOMPARE(lumavex::tr(QLocale(QLocale::English), QStringLiteral("fx.made_up")), QStringLiteral("fx.made_up"));
    }

    void fillIsOnePass()
    {
        // The first brace is plain text because another brace follows it, so the inner {n} becomes
        // 7 and the outer pair stays. The unclosed "{n" at the end is left alone.
        QCOMPARE(l10n::fill(QStringLiteral("{{n}} {n"), {{"n", 7}}), QStringLiteral("{7} {n"));
        // Inserted text is not scanned again, so a value that looks like its own placeholder
        // neither loops nor changes.
        QCOMPARE(l10n::fill(QStringLiteral("{n}{n}"), {{"n", "{n}"}}), QStringLiteral("{n}{n}"));
        // When a name is given twice, the first value is used.
        QCOMPARE(l10n::fill(QStringLiteral("{a}"), {{"a", 1}, {"a", 2}}), QStringLiteral("1"));
    }

    void trLocaleTakesTheLocalesColumn()
    {
        const l10n::Texts& texts = l10n::table().texts[QStringLiteral("cancel")];
        QCOMPARE(trLocale(QLocale(QLocale::Korean), QStringLiteral("cancel")), texts[6]);
        // The locale names Taiwan and no script, yet the Traditional column is chosen.
        QCOMPARE(trLocale(QLocale(QLocale::Chinese, QLocale::Taiwan), QStringLiteral("cancel")), texts[2]);
        QCOMPARE(trLocale(QLocale(QLocale::German), QStringLiteral("cancel")), texts[0]);
        // No placeholders are filled and a missing key answers itself.
        QCOMPARE(trLocale(QLocale(QLocale::Korean), QStringLiteral("lightN")),
                 l10n::table().texts[QStringLiteral("lightN")][6]);
        QCOMPARE(trLocale(QLocale(QLocale::Korean), QStringLiteral("fxpal.made_up")), QStringLiteral("fxpal.made_up"));
    }

    void trFollowsTheViewsLocale()
    {
        QWidget view;
        view.setLocale(QLocale(QLocale::Japanese));
        const l10n::Texts& texts = l10n::table().texts[QStringLiteral("lightN")];
        // The expected text is built from the table's Japanese column, so rewording the
        // translation does not break this test.
        QCOMPARE(lumavex::tr(&view, QStringLiteral("lightN"), {{"n", 2}}), QString(texts[5]).replace("{n}", "2"));
        QCOMPARE(lumavex::tr(&view, QStringLiteral("lightN")), texts[5]);

        // Without a view the application's default locale holds.
        const QLocale before;
        // The default locale belongs to the whole process. It is put back before the comparison
        // because a failing QCOMPARE returns at once and would leave Korean set for the tests that
        // follow.
        QLocale::setDefault(QLocale(QLocale::Korean));
        // The cast gives the null pointer a widget type, which selects the overload that takes a
        // view.
        const QString korean = lumavex::tr(static_cast<const QWidget*>(nullptr), QStringLiteral("lightN"));
        QLocale::setDefault(before);
        QCOMPARE(korean, texts[6]);
    }

    void malformedRowsAreLeftOut()
    {
        const QByteArray data = kMalformedTable;
        const l10n::TextTable table = l10n::parseTable(data);
        QCOMPARE(table.keys, (QStringList{"good", "last"}));
        // The four are the short row, the row without a key, the repeated key and the row with one
        // column too many. The header and the blank line are not counted.
        QCOMPARE(table.badRows, 4);
        // The first of two rows with the same key is kept, so the text is not "repeated".
        QCOMPARE(table.texts[QStringLiteral("good")][0], QStringLiteral("A\nB"));
        // The last column comes without the carriage return that ends its row in the data.
        QCOMPARE(table.texts[QStringLiteral("good")][6], QStringLiteral("6"));

        const l10n::TextTable escapes = l10n::parseTable("tabs\tA\\tB\\\\n\\q\t1\t2\t3\t4\t5\t6");
        QCOMPARE(escapes.texts[QStringLiteral("tabs")][0], QStringLiteral("A\tB\\n\\q"));
        // Bytes that are not valid UTF-8, in a row with too few columns, must give an empty table.
        QCOMPARE(l10n::parseTable("\xff\xfe\t\t").keys.size(), 0);
    }

    // The screens read the table row by row: the same rows, the same texts.
    void indexReadsWhatTheTableKeeps()
    {
        const QByteArray data = kMalformedTable;
        l10n::TextIndex index(data);
        const l10n::TextTable table = l10n::parseTable(data);
        // Covers the kept rows, each reason for leaving a row out, the header's own "key" and a
        // key that is nowhere in the data. The index must answer null exactly where the table has
        // no entry.
        for (const char* key : {"good", "last", "short", "", "tabs", "key", "missing"}) {
            const l10n::Texts* texts = index.find(key);
            QCOMPARE(texts != nullptr, table.texts.contains(key));
            if (texts)
                QCOMPARE(*texts, table.texts[key]);
        }

        // The resource is read directly, so the index and the table each parse the shipped texts
        // and can be compared key by key.
        QFile file(QStringLiteral(":/l10n/texts.tsv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        l10n::TextIndex compiledIn(file.readAll());
        const l10n::TextTable& whole = l10n::table();
        for (const QString& key : whole.keys) {
            const l10n::Texts* texts = compiledIn.find(key);
            QVERIFY2(texts, qPrintable(key));
            QCOMPARE(*texts, whole.texts[key]);
        }
    }

    void toolkitSpeaksTheTablesLanguage()
    {
        const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Without the installed files the translated texts can't appear, so the test is skipped
        // and not failed.
        if (!QFile::exists(dir + QStringLiteral("/qtbase_fr.qm")))
            QSKIP("Qt's own translations are not installed (Debian package qt6-translations-l10n)");
        const QString cancel = QStringLiteral("Cancel");
        QVERIFY(installToolkitTranslations(QLocale(QLocale::French)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
        QVERIFY(installToolkitTranslations(QLocale(QLocale::Chinese, QLocale::Taiwan)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        // German has no column in the table, so the toolkit must go back to its English source
        // text. Running this after French and Chinese also shows that the earlier translation no
        // longer applies, and the call still reports success.
        QVERIFY(installToolkitTranslations(QLocale(QLocale::German)));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    }
};

// Supplies main() with the application object that the QWidget and translation tests need. The moc
// output is included after it because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_MAIN(TestL10n)
#include "tst_l10n.moc"
