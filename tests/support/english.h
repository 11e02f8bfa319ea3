#pragma once
// A text of the program's table in English, as the tests compare what a
// screen shows with it.

#include "app/core/l10n.h"

#include <QLocale>
#include <QString>

namespace lumavex::test {

inline QString en(const char* key, const TrArgs& args = {})
{
    return lumavex::tr(QLocale(QLocale::English), QString::fromLatin1(key), args);
}

} // namespace lumavex::test
