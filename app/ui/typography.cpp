#include "app/ui/typography.h"

#include <QFontInfo>
#include <QGuiApplication>

namespace lumavex::ui {

namespace {

QLocale& textLocale()
{
    static QLocale locale = QLocale::system();
    return locale;
}

QStringList cjkFamilies(const QLocale& locale)
{
    const QString sc = QStringLiteral("Noto Sans CJK SC");
    const QString tc = QStringLiteral("Noto Sans CJK TC");
    const QString jp = QStringLiteral("Noto Sans CJK JP");
    const QString kr = QStringLiteral("Noto Sans CJK KR");
    switch (locale.language()) {
    case QLocale::Japanese: return {jp, sc, tc, kr};
    case QLocale::Korean: return {kr, sc, tc, jp};
    case QLocale::Chinese:
        if (locale.script() == QLocale::TraditionalHanScript)
            return {tc, sc, jp, kr};
        return {sc, tc, jp, kr};
    default: return {sc, tc, jp, kr};
    }
}

} // namespace

TypeSpec typeSpec(TextStyle style)
{
    switch (style) {
    case TextStyle::displayLarge: return {57, 64, 400};
    case TextStyle::displayMedium: return {45, 52, 400};
    case TextStyle::displaySmall: return {36, 44, 400};
    case TextStyle::headlineLarge: return {32, 40, 400};
    case TextStyle::headlineMedium: return {28, 36, 400};
    case TextStyle::headlineSmall: return {24, 32, 400};
    case TextStyle::titleLarge: return {22, 28, 400};
    case TextStyle::titleMedium: return {16, 24, 500};
    case TextStyle::titleSmall: return {14, 20, 500};
    case TextStyle::bodyLarge: return {16, 24, 400};
    case TextStyle::bodyMedium: return {14, 20, 400};
    case TextStyle::bodySmall: return {12, 16, 400};
    case TextStyle::labelLarge: return {14, 20, 500};
    case TextStyle::labelMedium: return {12, 16, 500};
    case TextStyle::labelSmall: return {11, 16, 500};
    }
    return {14, 20, 400};
}

QStringList fontFamilies()
{
    // Every label asks: the answer is found once for the desktop's font and
    // the text locale, and again only when one of them changes.
    struct Found {
        QString appFont;
        QString locale;
        QStringList families;
    };
    static Found found;
    const QString appFont = QGuiApplication::font().key();
    const QString locale = textLocale().name() + textLocale().scriptToString(textLocale().script());
    if (found.families.isEmpty() || found.appFont != appFont || found.locale != locale) {
        // The desktop's font by its real name: an alias such as "Sans Serif" is
        // no family of the font database, and the CJK font would then draw Latin too.
        found.families = QStringList{QFontInfo(QGuiApplication::font()).family()} + cjkFamilies(textLocale());
        found.appFont = appFont;
        found.locale = locale;
    }
    return found.families;
}

void setTextLocale(const QLocale& locale)
{
    textLocale() = locale;
}

QFont font(TextStyle style)
{
    const TypeSpec spec = typeSpec(style);
    QFont f = QGuiApplication::font();
    f.setFamilies(fontFamilies());
    f.setPixelSize(spec.size);
    f.setWeight(static_cast<QFont::Weight>(spec.weight));
    return f;
}

} // namespace lumavex::ui
