/*
 * Asks which drawing of an F the wall shows and hands the answer back to the awaiting caller.
 * wallPickF fills a dialog with eight tiles, and a click on one closes it with that tile's code;
 * the two buttons below give kWallScrambled or no value. Each tile gets its picture from
 * wallGlyphF, paints it itself and describes it in words for screen readers.
 */
#include "app/effects/wall_wiring_dialog.h"

#include "app/core/l10n.h"
#include "app/ui/dialog.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"

#include <QGridLayout>
#include <QPainter>

#include <algorithm>

namespace lumavex {

WallGlyphTile::WallGlyphTile(int code, QWidget* parent) : QAbstractButton(parent), m_code(code)
{
    setObjectName(QStringLiteral("glyph") + QString::number(code));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setGlyph(wallGlyphF(code));
    ui::followTheme(this);
}

void WallGlyphTile::setGlyph(WallGlyph glyph)
{
    m_glyph = std::move(glyph);
    // The drawing in words: its number and its cells, row by row.
    QStringList rows;
    for (int y = 0; y < m_glyph.h; ++y) {
        QString row;
        for (int x = 0; x < m_glyph.w; ++x)
            row += m_glyph.lit(x, y) ? QLatin1Char('#') : QLatin1Char('.');
        rows << row;
    }
    // The spoken number starts at 1, so code 0 is read as 1.
    setAccessibleName(lumavex::tr(this, QStringLiteral("wlTest.letter")) + QLatin1Char(' ')
                      + QString::number(m_code + 1));
    setAccessibleDescription(rows.join(QLatin1Char(' ')));
    update();
}

double WallGlyphTile::cellSide(const WallGlyph& glyph, QSizeF tile)
{
    // A default glyph has no cells, and its zero sides must not become divisors.
    if (glyph.w <= 0 || glyph.h <= 0)
        return 0;
    // The smaller ratio keeps the cells square and inside the tile: 5 × 7 cells in 60 × 60 give
    // min(12, 8.57) = 8.57.
    return std::min(tile.width() / glyph.w, tile.height() / glyph.h);
}

QSize WallGlyphTile::sizeHint() const
{
    return {72, 72};
}

void WallGlyphTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    ui::fillRounded(p, box, ui::metrics::cornerSmall, Qt::black);
    ui::strokeRounded(p, box, ui::metrics::cornerSmall,
                      hasFocus() ? ui::Theme::color(ui::Role::primary) : ui::Theme::color(ui::Role::outlineVariant),
                      hasFocus() ? 2.0 : 1.0);
    // The cells inside the border, so that the border never covers one.
    constexpr qreal kPad = 6;
    const QRectF inside = box.adjusted(kPad, kPad, -kPad, -kPad);
    const double side = cellSide(m_glyph, inside.size());
    // Cell edges fall on fractions of a pixel, and smoothing them would leave grey seams between
    // neighbouring lit cells.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_glyph.h; ++y)
        for (int x = 0; x < m_glyph.w; ++x)
            if (m_glyph.lit(x, y))
                p.fillRect(QRectF(inside.left() + x * side, inside.top() + y * side, side, side), Qt::white);
}

QCoro::Task<std::optional<int>> wallPickF(QWidget* context)
{
    auto* d = new ui::Dialog(lumavex::tr(context, QStringLiteral("wlWhichF")));
    d->setObjectName(QStringLiteral("wallPickF"));
    auto* tiles = new QWidget;
    auto* grid = new QGridLayout(tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(ui::metrics::gapSmall);
    for (int code = 0; code < 8; ++code) {
        auto* tile = new WallGlyphTile(code);
        // The code is captured by value because the loop variable is gone by the time of a click.
        QObject::connect(tile, &QAbstractButton::clicked, d, [d, code] { d->done(code); });
        // Codes 0 to 3, the upright shapes, fill the upper row and the transposed ones, 4 to 7,
        // the lower.
        grid->addWidget(tile, code / 4, code % 4);
    }
    d->setContent(tiles);
    d->addAction(lumavex::tr(context, QStringLiteral("wlFMess")), ui::Button::Kind::Text, QVariant(kWallScrambled))
        ->setObjectName(QStringLiteral("scrambled"));
    d->addAction(lumavex::tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text)
        ->setObjectName(QStringLiteral("cancel"));
    auto opening = d->open<int>(context);
    co_return co_await std::move(opening);
}

} // namespace lumavex
