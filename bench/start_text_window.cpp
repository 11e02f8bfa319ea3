// A Qt widget window that shows text, started as the program is: a title,
// eight labels and four buttons, so that it pays the font set-up that any
// program with text pays. The start-up benchmark holds the program's first
// frame against it, beside the bare window.

#include "host/first_frame.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("text"));
    window.resize(420, 760);
    auto* column = new QVBoxLayout(&window);
    auto* title = new QLabel(QStringLiteral("Lights at home"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    for (int i = 1; i <= 8; ++i)
        column->addWidget(new QLabel(QStringLiteral("Living room light %1 — on, 80 %").arg(i)));
    auto* buttons = new QGridLayout;
    const char* names[] = {"All on", "All off", "Add a light", "Settings"};
    for (int i = 0; i < 4; ++i)
        buttons->addWidget(new QPushButton(QString::fromLatin1(names[i])), i / 2, i % 2);
    column->addLayout(buttons);
    column->addStretch();
    lumavex::noteFirstFrame(&window);
    window.show();
    return app.exec();
}
