#pragma once
// The start of the application: `appMain`, which the program's call into the
// library reaches, and the application object `LedApp`, which fixes the
// shell's title, its light and dark themes, the languages it offers and its
// first screen, the home screen.

#include "app/home/home_services.h"

#include <QList>
#include <QLocale>
#include <QStringList>

class QWidget;

namespace lumavex {

// The languages the app offers, in order: English, Chinese in Simplified and
// in Traditional script, French, Spanish, Japanese, Korean.
QList<QLocale> supportedLocales();

// The offered locale for the system's preferred languages (tags such as
// "zh-Hant-TW" or "fr_CA", most preferred first): the first tag whose language
// is offered picks it, Chinese by script (or, without one, Taiwan, Hong Kong
// and Macao read Traditional). English when none matches.
QLocale pickLocale(const QStringList& preferred);

// Puts the picked locale in force for the app's texts and for Qt's own
// controls, and answers it.
QLocale startLocale(const QStringList& preferred);

class LedApp {
public:
    static constexpr const char* kTitle = "LUMAVEX LED";

    // The application shell: the navigator with the home screen at its root,
    // in the theme that follows the desktop's light or dark setting. The
    // services reach the home screen (tests put in their own).
    QWidget* build(HomeServices services = {}) const;
};

// Runs on the UI thread once the program has started the library; `arguments`
// are the program's command-line arguments without its name. Picks the
// language, starts the user interface and, without waiting for it, the screen
// sync engine's start-up. The program owns the answered view.
QWidget* appMain(const QStringList& arguments);

} // namespace lumavex
