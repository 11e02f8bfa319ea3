// A bare Qt widget window, started as the program is: the measure the
// start-up benchmark holds the program's first frame against.

#include "host/first_frame.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(420, 760);
    lumavex::noteFirstFrame(&window);
    window.show();
    return app.exec();
}
