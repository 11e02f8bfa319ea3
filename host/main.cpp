// The program LUMAVEX: a window that hosts the application library.

#include "host/host_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("LUMAVEX"));
    QApplication::setOrganizationName(QStringLiteral("Lumavex"));
    QApplication app(argc, argv);

    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    lumavex::HostWindow window(arguments);
    if (!window.start()) {
        std::fprintf(stderr, "LUMAVEX: %s\n", qPrintable(window.errorString()));
        return 1;
    }
    return app.exec();
}
