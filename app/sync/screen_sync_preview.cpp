/*
 * Draws a row of RGB zone colours as adjoining rectangles: setColors stores the bytes and asks for
 * a repaint, and paintEvent later draws the bytes stored by then over the whole widget.
 */
#include "app/sync/screen_sync_preview.h"

#include <QPaintEvent>
#include <QPainter>

namespace lumavex {

void PreviewPainter::paint(QPainter& painter, const QRectF& area) const
{
    // Integer division drops an incomplete last triple, so the loop stays inside the bytes: 7
    // bytes give 2 zones.
    const qsizetype zones = colors.size() / 3;
    if (zones == 0 || area.width() <= 0)
        return;
    const qreal share = area.width() / qreal(zones);
    const auto* c = reinterpret_cast<const unsigned char*>(colors.constData());
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < zones; ++i) {
        painter.setBrush(QColor(c[3 * i], c[3 * i + 1], c[3 * i + 2]));
        painter.drawRect(QRectF(area.left() + share * qreal(i), area.top(), share + 0.5, area.height()));
    }
}

Preview::Preview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void Preview::setColors(const QByteArray& colors)
{
    m_colors = colors;
    update();
}

void Preview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PreviewPainter preview(m_colors);
    preview.paint(painter, QRectF(rect()));
}

} // namespace lumavex
