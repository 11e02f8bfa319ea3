/*
 * Paints a circle in a theme colour behind one optional centred widget. The fixed square size
 * makes half the width a radius that rounds the shape fully.
 */
#include "app/ui/disc.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/paint.h"

namespace lumavex::ui {

Disc::Disc(int diameter, Role role, QWidget* content, QWidget* parent) : QWidget(parent), m_role(role)
{
    setFixedSize(diameter, diameter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content, 0, Qt::AlignCenter);
    followTheme(this);
}

void Disc::setRole(Role role)
{
    // Setting the same role again causes no repaint.
    if (m_role == role)
        return;
    m_role = role;
    update();
}

void Disc::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, QRectF(rect()), width() / 2.0, Theme::color(m_role));
}

} // namespace lumavex::ui
