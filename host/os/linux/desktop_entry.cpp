/*
 * Turns a command into the text of a desktop entry and gets the command back from such text.
 * Writing adds two layers in order: the arguments are quoted for the Exec syntax, then the joined
 * line gets the escapes of a string value. Reading removes them in reverse, escapes first and
 * quotes second. A failure at either layer gives nullopt, which the outer functions pass on. The
 * functions keep no state between calls.
 */
#include "host/os/linux/desktop_entry.h"

namespace lumavex::os {

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

// Characters that make an argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Inside quotes these four take a backslash.
bool isQuoteEscaped(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// Newline, tab and carriage return pass because escapeValue writes them as two-character escapes;
// the other control characters have no escape here.
bool isUnwritable(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\n' && u != '\t' && u != '\r') || u == 0x7f;
}

// An empty argument is quoted too, since without quotes it would vanish between two blanks. For
// example, a b$ becomes "a b\$", while 50% needs no quotes and becomes 50%%.
QString quoteArgument(const QString& argument, bool alwaysQuote)
{
    bool quote = alwaysQuote || argument.isEmpty();
    for (QChar c : argument)
        quote = quote || isReserved(c);
    QString out;
    if (quote)
        out += QLatin1Char('"');
    for (QChar c : argument) {
        if (quote && isQuoteEscaped(c))
            out += QLatin1Char('\\');
        out += c;
        // A literal percent sign, not a field code.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

// The escapes of a string value, applied over the quoted line.
QString escapeValue(const QString& line)
{
    QString out;
    for (QChar c : line) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

std::optional<QString> unescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // Stepping onto the escaped character keeps a second backslash from starting another
        // escape. A backslash at the very end has nothing to escape and fails.
        if (++i >= value.size())
            return std::nullopt;
        switch (value.at(i).unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<QString> desktopExecLine(const QStringList& command)
{
    if (command.isEmpty() || command.first().isEmpty())
        return std::nullopt;
    QStringList parts;
    for (qsizetype i = 0; i < command.size(); ++i) {
        for (QChar c : command.at(i))
            if (isUnwritable(c))
                return std::nullopt;
        parts << quoteArgument(command.at(i), i == 0);
    }
    // Backslashes double once per layer: the argument a\b is quoted as "a\\b", which then goes
    // into the file as "a\\\\b".
    return escapeValue(parts.join(QLatin1Char(' ')));
}

std::optional<QStringList> parseDesktopExec(const QString& value)
{
    const std::optional<QString> line = unescapeValue(value);
    if (!line)
        return std::nullopt;
    QStringList arguments;
    QString current;
    // Kept apart from the text in current, so that "" yields an empty argument while a run of
    // blanks yields none.
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = line->size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line->at(i);
        // Tested ahead of the quote state, since %% stands for one percent sign both inside and
        // outside quotes. A single % is kept as it is, so %u comes back as plain text.
        if (c == QLatin1Char('%') && i + 1 < n && line->at(i + 1) == QLatin1Char('%')) {
            current += c;
            inArgument = true;
            ++i;
        } else if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 >= n || !isQuoteEscaped(line->at(i + 1)))
                    return std::nullopt;
                current += line->at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    return arguments;
}

std::optional<QString> desktopEntryText(const QString& name, const QStringList& command)
{
    const std::optional<QString> exec = desktopExecLine(command);
    if (!exec)
        return std::nullopt;
    // The name is escaped but not quoted, as it is not split into arguments. A newline in it
    // becomes \n and so cannot begin a new key line.
    return kGroup + QStringLiteral("\nType=Application\nName=") + escapeValue(name) + QStringLiteral("\nExec=") + *exec
        + QStringLiteral("\nTerminal=false\n");
}

std::optional<QStringList> desktopEntryCommand(const QString& text)
{
    bool inGroup = false;
    std::optional<QString> exec;
    bool hidden = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the reading of keys, so an Exec line of another group is
            // not taken.
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only leading blanks go: trailing ones may belong to the value.
        QString value = raw.mid(raw.indexOf(QLatin1Char('=')) + 1);
        while (!value.isEmpty() && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
            value.remove(0, 1);
        // The value comes from the untrimmed line, so a CRLF line end would otherwise leave its
        // carriage return in the last argument.
        if (value.endsWith(QLatin1Char('\r')))
            value.chop(1);
        // The first Exec line wins, whereas a later Hidden line overrides an earlier one.
        if (key == QLatin1String("Exec") && !exec)
            exec = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (!exec || hidden)
        return std::nullopt;
    return parseDesktopExec(*exec);
}

} // namespace lumavex::os
