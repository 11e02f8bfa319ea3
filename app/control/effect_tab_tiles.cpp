// The effect tab's tiles and the grid that lays them out by its width.

#include "app/control/effect_tab.h"

#include "app/ui/icons.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

constexpr int kFxTileBar = 8;
constexpr int kFxTileBarRadius = 4;
constexpr int kFxTilePadding = 8;
constexpr int kFxTileIconGap = 4;
// A target, not a hard limit: columns() divides by it but keeps three columns even where each one
// comes out narrower.
constexpr int kFxTileMinColumnWidth = 96;

QFont fxTileFont(bool bold)
{
    QFont f = ui::font(ui::TextStyle::labelMedium);
    f.setBold(bold);
    return f;
}

} // namespace

// ----- tile -----

FxTile::FxTile(const QString& label, QWidget* parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    // The controller's name is plain text, in the tool tip too (which reads
    // text that looks like markup as rich text).
    setToolTip(Qt::convertFromPlainText(label));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    ui::followTheme(this);
}

void FxTile::setIconName(const QString& name)
{
    m_icon = name;
    update();
}

void FxTile::setSwatch(std::vector<QColor> colors)
{
    m_swatch = std::move(colors);
    update();
}

void FxTile::setSelected(bool selected)
{
    // The button's own checked state holds the selection, and paintEvent reads it from there.
    if (isChecked() == selected)
        return;
    setChecked(selected);
    update();
}

QStringList FxTile::labelLines(const QString& label, const QFont& font, int width)
{
    QStringList lines;
    if (label.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(label, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the span is read, since setting it decides how much text
        // the line takes.
        line.setLineWidth(width);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const QFontMetrics fm(font);
    for (std::size_t i = 0; i < spans.size() && i < 2; ++i) {
        // With more than two lines, the second takes the whole rest of the label, not just its own
        // span. "Slow", "ocean", "wave" becomes "Slow" and then "ocean wave", elided if that is
        // wider than the tile's text.
        if (i == 1 && spans.size() > 2)
            lines << fm.elidedText(label.mid(spans[i].first).simplified(), Qt::ElideRight, width);
        else
            lines << label.mid(spans[i].first, spans[i].second).trimmed();
    }
    return lines;
}

void FxTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const bool selected = isChecked();
    const QColor fill = ui::Theme::color(selected ? ui::Role::primaryContainer : ui::Role::surfaceContainerLow);
    const QColor ink = ui::Theme::color(selected ? ui::Role::onPrimaryContainer : ui::Role::onSurface);
    ui::fillRounded(p, r, ui::metrics::cornerMedium, fill);
    const double layer = ui::stateLayerOpacity(this, isDown());
    if (layer > 0)
        ui::fillRounded(p, r, ui::metrics::cornerMedium, ui::withAlpha(ink, layer));

    // Bold changes the text's width, so a label may wrap differently once selected. Wrapping, line
    // height and drawing must all use this one font.
    const QFont font = fxTileFont(selected);
    const QFontMetrics fm(font);
    const int textWidth = std::max(0, width() - 2 * kFxTilePadding);
    const QStringList lines = labelLines(text(), font, textWidth);
    const qreal textHeight = lines.size() * fm.height();
    // The icon's height is reserved even when no icon name is set, so the label does not move when
    // one arrives.
    const qreal topHeight = m_swatch.empty() ? ui::metrics::iconSize : kFxTileBar;
    const qreal block = topHeight + kFxTileIconGap + textHeight;
    // Centres the block but starts it at least 4 px from the top, so a block too tall for the tile
    // runs over at the bottom.
    qreal y = std::max<qreal>(kFxTilePadding / 2.0, (height() - block) / 2.0);
    if (m_swatch.empty()) {
        if (!m_icon.isEmpty())
            ui::Icons::draw(p, QRectF(0, y, width(), ui::metrics::iconSize), m_icon, ink);
    } else {
        const QRectF bar(kFxTilePadding, y, width() - 2.0 * kFxTilePadding, kFxTileBar);
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        // A single colour is handled apart because the stops below divide by size - 1. Three
        // colours land at 0, 0.5 and 1.
        if (m_swatch.size() == 1) {
            gradient.setColorAt(0, m_swatch.front());
            gradient.setColorAt(1, m_swatch.front());
        } else {
            for (std::size_t i = 0; i < m_swatch.size(); ++i)
                gradient.setColorAt(double(i) / double(m_swatch.size() - 1), m_swatch[i]);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(bar, kFxTileBarRadius, kFxTileBarRadius);
    }
    y += topHeight + kFxTileIconGap;
    // Drawn as plain text: a controller's name is never read as markup.
    p.setFont(font);
    p.setPen(ink);
    for (const QString& line : lines) {
        p.drawText(QRectF(kFxTilePadding, y, textWidth, fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += fm.height();
    }
    if (ui::hasKeyboardFocus(this))
        ui::strokeRounded(p, r, ui::metrics::cornerMedium, ui::Theme::color(ui::Role::primary), 2);
}

// ----- grid -----

FxTileGrid::FxTileGrid(std::function<double(int)> ratio, QWidget* parent) : QWidget(parent), m_ratio(std::move(ratio))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a parent layout to ask heightForWidth(), as the number of rows depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FxTileGrid::addTile(QWidget* tile)
{
    // The grid becomes the tile's Qt parent and so owns it. Moving a widget to a new parent hides
    // it, hence the show() below. arrange() uses the stored pointer on each resize, so a tile must
    // stay alive while it is in m_tiles.
    tile->setParent(this);
    m_tiles.push_back(tile);
    tile->show();
    updateGeometry();
    arrange();
}

int FxTileGrid::columns(int width)
{
    // 400 px gives 4 columns, 200 px gives 2, which is raised to 3, and 576 px or more gives 6.
    return std::clamp(width / kFxTileMinColumnWidth, 3, 6);
}

QSize FxTileGrid::tileSize(int width) const
{
    const int cols = columns(width);
    const double w = std::max(0.0, double(width - (cols - 1) * kGap) / cols);
    // The function is given the grid's width, not the tile's, and answers the tile's width divided
    // by its height, so it must not answer 0. Without a function the tiles are square.
    const double ratio = m_ratio ? m_ratio(width) : 1.0;
    return {int(std::floor(w)), int(std::lround(w / ratio))};
}

int FxTileGrid::heightForWidth(int width) const
{
    if (m_tiles.empty())
        return 0;
    const int cols = columns(width);
    // Rounds up, so a part-filled last row counts: 7 tiles in 3 columns make (7 + 2) / 3 = 3 rows,
    // with 2 gaps between them.
    const int rows = int((m_tiles.size() + std::size_t(cols) - 1) / std::size_t(cols));
    return rows * tileSize(width).height() + (rows - 1) * kGap;
}

QSize FxTileGrid::sizeHint() const
{
    const int w = std::max(width(), 3 * kFxTileMinColumnWidth);
    return {w, heightForWidth(w)};
}

QSize FxTileGrid::minimumSizeHint() const
{
    return {3 * 48, heightForWidth(std::max(width(), 3 * 48))};
}

void FxTileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void FxTileGrid::arrange()
{
    const int w = width();
    const int cols = columns(w);
    const QSize tile = tileSize(w);
    // The step stays fractional and each position is rounded on its own, so rounding errors do not
    // add up along a row. With a gap of 8, 390 px gives 4 columns of 91.5 and a step of 99.5: the
    // tiles are 91 wide and start at 0, 100, 199 and 299.
    const double step = double(w - (cols - 1) * kGap) / cols + kGap;
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int col = int(i % std::size_t(cols));
        const int row = int(i / std::size_t(cols));
        m_tiles[i]->setGeometry(int(std::lround(col * step)), row * (tile.height() + kGap), tile.width(),
                                tile.height());
    }
    // Holds the grid at the height its rows need. It is set only on a change, because a new
    // minimum makes the parent lay out again and may resize the grid, which leads back here.
    if (minimumHeight() != heightForWidth(w))
        setMinimumHeight(heightForWidth(w));
}

} // namespace lumavex
