/*
 * Arranges a row as a horizontal box of icon, text column and trailing controls. The constructor
 * sets up both layouts; addLine and addView then append to the column and addTrailing to the row,
 * so the order of calls is the order on screen.
 */
#include "app/control/card_row.h"

#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace lumavex {

CardRow::CardRow(const QString& icon, QWidget* parent)
    : ui::Pressable(parent),
      m_row(new QHBoxLayout(this)),
      m_lines(new QVBoxLayout),
      m_icon(new ui::IconView(icon, ui::Role::primary, this))
{
    m_row->setContentsMargins(0, ui::metrics::grid, 0, ui::metrics::grid);
    m_row->setSpacing(ui::metrics::gapMedium);
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(0);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The column was created without a parent, and this call hands it to the row's layout. Its
    // stretch of 1 pushes later controls to the end.
    m_row->addLayout(m_lines, 1);
    ui::followTheme(this);
}

ui::Label* CardRow::addLine(const QString& text, ui::TextStyle style, ui::Role role, const char* name)
{
    auto* line = new ui::Label(text, style, role, this);
    line->setObjectName(QString::fromLatin1(name));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    m_lines->addWidget(line);
    return line;
}

void CardRow::addView(QWidget* view)
{
    m_lines->addWidget(view);
}

void CardRow::addTrailing(QWidget* control)
{
    m_row->addWidget(control, 0, Qt::AlignVCenter);
}

void CardRow::paintEvent(QPaintEvent*)
{
    // A row that can't be clicked gives no press feedback, so nothing is drawn behind its
    // children.
    if (!isClickable())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double layer = ui::stateLayerOpacity(this, pressed());
    if (layer > 0)
        ui::fillRounded(p, QRectF(rect()), ui::metrics::cornerSmall,
                        ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
}

} // namespace lumavex
