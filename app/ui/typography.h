#pragma once
// The Material 3 type scale over the desktop's UI font, with CJK text
// falling back to Noto Sans CJK in the order of the user's language.

#include <QFont>
#include <QLocale>
#include <QStringList>

namespace lumavex::ui {

enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

// Size and line height in logical pixels, weight on the CSS scale.
struct TypeSpec {
    int size;
    int lineHeight;
    int weight;
};

TypeSpec typeSpec(TextStyle style);

// The font of a style: the UI family, then the CJK fallbacks.
QFont font(TextStyle style);

// The families fonts are drawn from, first the desktop's UI font. The CJK
// fallbacks follow the locale (Traditional Chinese, Japanese and Korean put
// their own forms first).
QStringList fontFamilies();
void setTextLocale(const QLocale& locale);

} // namespace lumavex::ui
