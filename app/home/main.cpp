/*
 * Builds a plain root view that shows only the application's title, centred, and hands it to the
 * caller, who owns it.
 */
#include "app/home/main.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace lumavex {

QWidget* appMain(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    // Stands in for the home screen until it exists.
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("appRoot"));
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(QStringLiteral("LUMAVEX LED"), root);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    // font() gives a copy, so the doubled size, 9 points to 18 for example, takes effect only
    // through setFont().
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    title->setFont(font);
    layout->addWidget(title);
    return root;
}

} // namespace lumavex
