/*
 * Lays the heading out in a margin-free horizontal box whose stretch factors, 0 for the icon and
 * the trailing view and 1 for the title, give the spare width to the title.
 */
#include "app/control/card_head.h"

#include <QHBoxLayout>
#include <QWidget>

#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"

namespace lumavex {

QWidget* _head(QWidget* context, const QString& icon, const QString& title, QWidget* trailing)
{
    auto* row = new QWidget(context);
    row->setObjectName(QStringLiteral("cardHead"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::metrics::gapSmall);

    auto* iconView = new ui::IconView(icon, ui::Role::primary, row);
    iconView->setIconSize(ui::metrics::smallIconSize);
    layout->addWidget(iconView, 0, Qt::AlignVCenter);

    auto* label = new ui::Label(title, ui::TextStyle::titleMedium, ui::Role::onSurface, row);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(label, 1, Qt::AlignVCenter);

    // Adding the view to the layout reparents it to the row, which is how ownership passes; with
    // null the title is simply the last item.
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace lumavex
