#include <QApplication>
#include <QWidget>
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("LUMAVEX");
    w.resize(1280, 720);
    w.show();
    return app.exec();
}
