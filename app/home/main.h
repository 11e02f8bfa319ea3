#pragma once
// The application's main: builds the application and answers its root view.

#include <QStringList>

class QWidget;

namespace lumavex {

// Runs on the UI thread once the program has started the library; `arguments`
// are the program's command-line arguments without its name. The program owns
// the answered view.
QWidget* appMain(const QStringList& arguments);

} // namespace lumavex
