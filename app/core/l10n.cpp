/*
 * Finds interface texts in a tab-separated resource, one row for each key and one column for each
 * language, with the column picked from a locale. `tr` and `trLocale` go through `lookUp`, whose
 * index is built at the first call and decodes a row when it is first asked for; `fill` then puts
 * in the arguments. `parseTable` and `table` decode everything at once and count bad rows, so the
 * rules for a valid row stand twice and must stay alike. The index caches without a lock, so texts
 * are to be asked for from one thread.
 */
#include "app/core/l10n.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringView>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <utility>

// The text file is a resource of a static library, so nothing pulls its
// registration in unless it is named; Q_INIT_RESOURCE cannot stand inside a
// namespace.
static void initTextResource()
{
    Q_INIT_RESOURCE(l10n);
}

namespace lumavex {

namespace l10n {

namespace {

QString unescape(QStringView cell)
{
    if (!cell.contains(u'\\'))
        return cell.toString();
    QString out;
    out.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // A backslash at the very end has nothing to escape and stays as it is.
        if (c != u'\\' || i + 1 == cell.size()) {
            out += c;
            continue;
        }
        const QChar next = cell[i + 1];
        if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'\\')
            out += u'\\';
        else {
            // Not one of ours: keep both characters.
            out += c;
            continue;
        }
        // Steps over the second character of the pair. Without this, the second of two backslashes
        // before an "n" would start an escape of its own and give a line break.
        ++i;
    }
    return out;
}

} // namespace

TextTable parseTable(const QByteArray& data)
{
    TextTable table;
    QString text = QString::fromUtf8(data);
    // A byte order mark left in front would keep the header line from being recognised below.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool first = true;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // `first` is cleared by the first line whatever it holds, so a later row whose key is
        // "key" is read as data.
        if (std::exchange(first, false) && line.startsWith(u"key\t"))
            continue;
        if (line.isEmpty())
            continue;
        // The line is split before the cells are unescaped, so a tab within a text has to be
        // written as an escape; a raw one makes an extra cell and the row counts as bad.
        const QList<QStringView> cells = line.split(u'\t');
        if (cells.size() != 1 + kLanguageCount || cells[0].isEmpty()) {
            ++table.badRows;
            continue;
        }
        const QString key = cells[0].toString();
        // The first row of a key wins; a repeated one only raises the count.
        if (table.texts.contains(key)) {
            ++table.badRows;
            continue;
        }
        Texts texts;
        for (int i = 0; i < kLanguageCount; ++i)
            texts[i] = unescape(cells[i + 1]);
        table.keys.append(key);
        table.texts.insert(key, std::move(texts));
    }
    return table;
}

const TextTable& table()
{
    static const TextTable parsed = [] {
        initTextResource();
        QFile file(QStringLiteral(":/l10n/texts.tsv"));
        // A resource that cannot be opened gives an empty table, which is then kept for the rest
        // of the run.
        if (!file.open(QIODevice::ReadOnly))
            return TextTable{};
        return parseTable(file.readAll());
    }();
    return parsed;
}

TextIndex::TextIndex(QByteArray data) : m_data(std::move(data))
{
    // The view is taken from the member, since `data` has been moved from. The rows keep views
    // into these bytes, so `m_data` must not change while the index lives.
    QByteArrayView rest(m_data);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    bool first = true;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        // A last line without a line break takes all that is left, and the empty rest ends the
        // loop.
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (std::exchange(first, false) && line.startsWith("key\t"))
            continue;
        const qsizetype tab = line.indexOf('\t');
        // Position 0 means an empty key and -1 no tab at all. As many tabs as languages is the
        // same rule as the cell count in `parseTable`, but bad rows are passed over uncounted.
        if (tab <= 0 || line.count('\t') != kLanguageCount)
            continue;
        // Keys stay bytes of the table until they are asked for.
        const QByteArrayView key = line.first(tab);
        // The first row of a key wins here too.
        if (!m_rows.contains(key))
            m_rows.insert(key, line.sliced(tab + 1));
    }
}

// Gives a pointer into the cache of decoded rows, or null for an unknown key. A later call may
// insert a row and move the others, so the text is to be used or copied before the next key is
// asked for.
const Texts* TextIndex::find(const QString& key)
{
    const auto read = m_read.constFind(key);
    if (read != m_read.cend())
        return &*read;
    // The temporary bytes of the key live until the end of this statement, which is long enough
    // for the search.
    const auto row = m_rows.constFind(QByteArrayView(key.toUtf8()));
    if (row == m_rows.cend())
        return nullptr;
    Texts texts;
    QByteArrayView rest = *row;
    for (int i = 0; i < kLanguageCount; ++i) {
        const qsizetype tab = rest.indexOf('\t');
        // The last cell has no tab after it and takes the whole rest. Escapes are resolved only
        // after the cut, so an escaped tab cannot split a cell.
        texts[i] = unescape(QString::fromUtf8(tab < 0 ? rest : rest.first(tab)));
        rest = tab < 0 ? QByteArrayView() : rest.sliced(tab + 1);
    }
    return &*m_read.insert(key, std::move(texts));
}

QString fill(const QString& text, const TrArgs& args)
{
    if (args.isEmpty())
        return text;
    const QStringView view(text);
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    // Inserted values go straight to `out` and are not searched again, so a value that holds "{n}"
    // itself stays as it is.
    while (at < view.size()) {
        const qsizetype open = view.indexOf(u'{', at);
        if (open < 0) {
            out += view.mid(at);
            break;
        }
        out += view.mid(at, open - at);
        const qsizetype close = view.indexOf(u'}', open + 1);
        if (close < 0) {
            // An opening brace that is never closed is kept as plain text with all that follows
            // it.
            out += view.mid(open);
            break;
        }
        const QStringView name = view.mid(open + 1, close - open - 1);
        const TrArg* hit = nullptr;
        for (const TrArg& arg : args) {
            if (arg.name == name) {
                hit = &arg;
                break;
            }
        }
        if (hit) {
            out += hit->value;
            at = close + 1;
        } else {
            // Only the brace is copied and the search goes on right behind it, so a placeholder
            // further in is still found: "{a{n}" with n = 3 gives "{a3".
            out += u'{';
            at = open + 1;
        }
    }
    return out;
}

} // namespace l10n

namespace {

// The text of one column; a cell left empty falls back to English, so a
// damaged row still shows something readable.
const QString* lookUp(const QString& key, int column)
{
    static l10n::TextIndex index = [] {
        initTextResource();
        QFile file(QStringLiteral(":/l10n/texts.tsv"));
        // When the file cannot be opened the index is empty, and `tr` shows the keys themselves.
        return l10n::TextIndex(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }();
    const l10n::Texts* texts = index.find(key);
    if (!texts)
        return nullptr;
    const QString& text = (*texts)[column];
    if (!text.isEmpty())
        return &text;
    if (!(*texts)[0].isEmpty())
        return &(*texts)[0];
    // With the English cell empty as well, the key counts as unknown and is shown in place of a
    // text.
    return nullptr;
}

QLocale localeOf(const QWidget* context)
{
    // Without a widget the application's default locale counts.
    return context ? context->locale() : QLocale();
}

} // namespace

LocaleCodes LocaleCodes::of(const QLocale& locale)
{
    // QLocale keeps every code in its current form already ("iw" reads as
    // Hebrew); its C locale has no language of its own.
    LocaleCodes codes;
    // Left empty for these two, the language matches no case in `langIndex`, which leads to
    // English.
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        codes.language = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript)
        codes.script = QLocale::scriptToCode(locale.script());
    if (locale.territory() != QLocale::AnyTerritory)
        codes.country = QLocale::territoryToCode(locale.territory());
    return codes;
}

LocaleCodes LocaleCodes::fromTag(QStringView tag)
{
    // Retired codes and their successors. None of them leads to a language
    // or country that picks a column, so they never change the column; they
    // keep the codes the same as the platform's own locale type reports them.
    static const QHash<QString, QString> languages = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    static const QHash<QString, QString> countries = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    const auto isAlpha = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter() && c.unicode() < 128; });
    };
    const auto isDigits = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    };

    // A POSIX name may carry an encoding or a modifier: "zh_TW.UTF-8@x".
    const qsizetype end = std::min(tag.indexOf(u'.') < 0 ? tag.size() : tag.indexOf(u'.'),
                                   tag.indexOf(u'@') < 0 ? tag.size() : tag.indexOf(u'@'));
    tag = tag.left(end);

    LocaleCodes codes;
    QList<QStringView> parts;
    qsizetype from = 0;
    // Runs one step past the end so that the last part is added too. An empty tag gives a single
    // empty part, which the length check below refuses.
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == u'-' || tag[i] == u'_') {
            parts.append(tag.mid(from, i - from));
            from = i + 1;
        }
    }
    // A tag such as "C" is too short for a language and gives empty codes, hence the English
    // column.
    if (parts.isEmpty() || parts[0].size() < 2 || parts[0].size() > 8 || !isAlpha(parts[0]))
        return codes;
    // Letter case is kept, and both the maps and `langIndex` compare exactly, so the tag is
    // expected in the usual form, like "zh-Hant-TW".
    codes.language = languages.value(parts[0].toString(), parts[0].toString());
    // `next` moves on only past a script, so the country is found in "zh-Hant-HK" as well as in
    // "zh-HK".
    qsizetype next = 1;
    if (next < parts.size() && parts[next].size() == 4 && isAlpha(parts[next]))
        codes.script = parts[next++].toString();
    // A country is two letters or three digits: "es-419" gives the country "419".
    if (next < parts.size()
        && ((parts[next].size() == 2 && isAlpha(parts[next])) || (parts[next].size() == 3 && isDigits(parts[next])))) {
        codes.country = countries.value(parts[next].toString(), parts[next].toString());
    }
    return codes;
}

// The numbers are the columns of the text table and also the indexes of `catalogues` below, so all
// three must keep the same order.
int langIndex(const LocaleCodes& locale)
{
    if (locale.language == u"zh") {
        // The traditional script decides before the country does: "zh-Hant-CN" gives 2. Without it
        // the country counts, so "zh-HK" gives 2 and plain "zh" gives 1.
        if (locale.script == u"Hant")
            return 2;
        return locale.country == u"TW" || locale.country == u"HK" || locale.country == u"MO" ? 2 : 1;
    }
    if (locale.language == u"fr")
        return 3;
    if (locale.language == u"es")
        return 4;
    if (locale.language == u"ja")
        return 5;
    if (locale.language == u"ko")
        return 6;
    return 0;
}

int langIndex(const QLocale& locale)
{
    return langIndex(LocaleCodes::of(locale));
}

QString tr(const QLocale& locale, const QString& key, const TrArgs& args)
{
    const QString* text = lookUp(key, langIndex(locale));
    // An unknown key comes back as it is, without its arguments.
    return text ? l10n::fill(*text, args) : key;
}

QString tr(const QLocale& locale, const QString& key)
{
    return trLocale(locale, key);
}

QString tr(const QWidget* context, const QString& key, const TrArgs& args)
{
    return tr(localeOf(context), key, args);
}

QString tr(const QWidget* context, const QString& key)
{
    return trLocale(localeOf(context), key);
}

// The text comes back unfilled, so placeholders such as "{n}" stay in it.
QString trLocale(const QLocale& locale, const QString& key)
{
    const QString* text = lookUp(key, langIndex(locale));
    return text ? *text : key;
}

bool installToolkitTranslations(const QLocale& locale)
{
    // Qt's own catalogue for each column of the table; English needs none.
    static constexpr const char* catalogues[kLanguageCount] = {
        nullptr, "qtbase_zh_CN", "qtbase_zh_TW", "qtbase_fr", "qtbase_es", "qtbase_ja", "qtbase_ko",
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Owned by the application object; the pointer clears itself with it.
    static QPointer<QTranslator> installed;
    // The old catalogue goes first, so neither English nor a failed load leaves the previous
    // language in place.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const char* catalogue = catalogues[langIndex(locale)];
    // English counts as success with nothing installed.
    if (!catalogue)
        return true;
    auto* translator = new QTranslator(app);
    if (!translator->load(QString::fromLatin1(catalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Remembered only once it is loaded and installed, so the next call removes just what is
    // really in use.
    installed = translator;
    return true;
}

} // namespace lumavex
