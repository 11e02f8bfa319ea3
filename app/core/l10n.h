#pragma once
// Every text the application shows, in seven languages, looked up by key.
//
// The table is a read-only data file compiled into the app (l10n_texts.tsv),
// parsed once at its first use. Its columns are, in order: English, Chinese in
// Simplified script, Chinese in Traditional script, French, Spanish, Japanese
// and Korean. A key that the table lacks shows as itself, so a name composed at
// run time ("fx." and an effect the controller made up) still reads sensibly.
//
// Inside a QObject subclass, Q_OBJECT's static `tr` hides this one: call it as
// `lumavex::tr(this, "key")` there.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <utility>

class QWidget;

namespace lumavex {

inline constexpr int kLanguageCount = 7;

// One placeholder value: `tr` replaces "{name}" by `value`. Numbers are written
// in decimal, texts go in unchanged.
struct TrArg {
    QString name;
    QString value;

    TrArg(QString n, QString v) : name(std::move(n)), value(std::move(v)) {}
    TrArg(QString n, const char* v) : name(std::move(n)), value(QString::fromUtf8(v)) {}
    TrArg(QString n, QStringView v) : name(std::move(n)), value(v.toString()) {}
    TrArg(QString n, bool v) : name(std::move(n)), value(v ? QStringLiteral("true") : QStringLiteral("false")) {}
    TrArg(QString n, double v) : name(std::move(n)), value(QString::number(v, 'g', QLocale::FloatingPointShortest)) {}
    template<std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TrArg(QString n, T v)
        : name(std::move(n)),
          value(QString::number(v))
    {
    }
};

// Placeholder values in order, for example {{"name", scene}, {"n", 3}}.
using TrArgs = QList<TrArg>;

// A locale as its language, script and country codes ("zh", "Hans", "TW"),
// each empty when absent. QLocale cannot hold every combination a system may
// ask for (it turns zh-Hans-TW into zh_CN), so the column is chosen from these.
struct LocaleCodes {
    QString language;
    QString script;
    QString country;

    static LocaleCodes of(const QLocale& locale);
    // A BCP 47 or POSIX tag such as "zh-Hans-TW", "fr_CA" or "pt_BR.UTF-8".
    // Retired codes are replaced by their successors ("iw" → "he", "DD" →
    // "DE"); letter case is kept as written.
    static LocaleCodes fromTag(QStringView tag);
};

// The table's column for a locale: 0 English (also for every language the
// table does not carry, and for none), 1 Simplified Chinese, 2 Traditional
// Chinese, 3 French, 4 Spanish, 5 Japanese, 6 Korean. Chinese reads
// Traditional for the script Hant and for Taiwan, Hong Kong and Macao whatever
// the script. Codes are compared exactly.
int langIndex(const LocaleCodes& locale);
int langIndex(const QLocale& locale);

// The text of `key` in the language of the view (its locale()), placeholders
// filled from `args`. A null view means the application's default locale.
QString tr(const QWidget* context, const QString& key);
QString tr(const QWidget* context, const QString& key, const TrArgs& args);
QString tr(const QLocale& locale, const QString& key);
QString tr(const QLocale& locale, const QString& key, const TrArgs& args);

// The text of `key` for `locale` as it stands, placeholders left in; for texts
// shown outside any view (the tray menu).
QString trLocale(const QLocale& locale, const QString& key);

// Loads Qt's own translations (standard buttons, dialogs, text field menus)
// for the table's language of `locale` and installs them in the running
// application, replacing those of an earlier call. English needs none. Answers
// whether the toolkit now speaks that language (false without an application
// or when Qt's file for it is missing).
bool installToolkitTranslations(const QLocale& locale);

namespace l10n {

using Texts = std::array<QString, kLanguageCount>;

struct TextTable {
    QStringList keys; // in the file's order
    QHash<QString, Texts> texts;
    int badRows = 0; // rows left out: wrong number of cells, no key, a repeated key
};

// The compiled-in table, parsed at the first call.
const TextTable& table();

// Reads the table's file format: UTF-8, one row per line, the key and then
// the seven texts separated by tabs; "\n", "\t" and "\\" inside a text stand
// for a line break, a tab and a backslash. A first line that starts with
// "key" and a tab is a header. Malformed rows are counted and left out.
TextTable parseTable(const QByteArray& data);

// The table as the screens read it: made with only the rows' keys found, it
// reads a row's texts the first time its key is asked for, so that a start
// does not read every text of the seven languages. It keeps the rows that
// `parseTable` keeps.
class TextIndex {
public:
    explicit TextIndex(QByteArray data);
    // The row's texts, or null when the table has no such row.
    const Texts* find(const QString& key);

private:
    QByteArray m_data;
    QHash<QByteArrayView, QByteArrayView> m_rows;
    QHash<QString, Texts> m_read;
};

// Fills the placeholders of `text` in one pass: each "{name}" that names an
// argument becomes its value (the first argument of that name), every other
// piece of text stays as it is. Values are never searched for placeholders
// themselves, so a user's scene called "Party {n}" keeps its name.
QString fill(const QString& text, const TrArgs& args);

} // namespace l10n

} // namespace lumavex
