/*
 * Draws one room: a header row with name, count, switch and menu, above its lights as a grid of
 * cards or a column of tiles. The header takes a look together with its callbacks, and redraws
 * only when the look differs from the one drawn last. The section keeps both layouts for its whole
 * life and hands the light views to one of them while emptying the other.
 */
#include "app/home/home_room_views.h"

#include "app/core/l10n.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/metrics.h"
#include "app/ui/switch.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumavex {

RoomHeader::RoomHeader()
{
    setObjectName(QStringLiteral("roomHeader"));
    // Counts the changes of look after the first drawing; setLook raises it.
    setProperty("redraws", 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapMedium, ui::metrics::gapSmall, 0);
    row->setSpacing(ui::metrics::gapSmall);
    m_name = new ui::Label(QString(), ui::TextStyle::titleSmall, ui::Role::primary);
    m_name->setObjectName(QStringLiteral("roomName"));
    m_name->setElided(true);
    // As wide as its text while it fits, cut with an ellipsis when not.
    m_name->setSizePolicy(QSizePolicy::Preferred, m_name->sizePolicy().verticalPolicy());
    // Lets the layout squeeze the name below the width of its text, so that the elision can take
    // effect in a narrow row.
    m_name->setMinimumWidth(1);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    m_count = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    m_count->setObjectName(QStringLiteral("roomCount"));
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_switch = new ui::Switch;
    m_switch->setObjectName(QStringLiteral("roomSwitch"));
    m_switch->hide();
    // The callback is looked up at each flip, not captured here, so setLook can replace the
    // actions without connecting again.
    connect(m_switch, &ui::Switch::toggled, this, [this](bool on) {
        if (m_actions.onSwitch)
            m_actions.onSwitch(on);
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_menuButton = new ui::IconButton(QStringLiteral("more_vert"), lumavex::tr(this, QStringLiteral("room")));
    m_menuButton->setObjectName(QStringLiteral("roomMenu"));
    m_menuButton->hide();
    m_menu = new ui::Menu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("roomMenuItems"));
    m_menu
        ->addItem(QStringLiteral("edit"), lumavex::tr(this, QStringLiteral("rename")),
                  [this] {
                      if (m_actions.onRename)
                          m_actions.onRename();
                  })
        ->setObjectName(QStringLiteral("rename"));
    m_menu
        ->addItem(QStringLiteral("delete"), lumavex::tr(this, QStringLiteral("deleteRoom")),
                  [this] {
                      if (m_actions.onDelete)
                          m_actions.onDelete();
                  })
        ->setObjectName(QStringLiteral("deleteRoom"));
    // With the menu as context object the connection ends when the menu is destroyed, so the
    // lambda never runs on one that is gone.
    connect(m_menuButton, &ui::IconButton::clicked, m_menu, [this] { m_menu->popupBelow(m_menuButton); });
    row->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    // The row keeps one height with or without its controls.
    setMinimumHeight(ui::metrics::gapMedium + ui::metrics::iconButtonSize);
}

void RoomHeader::setLook(const RoomHeaderLook& look, RoomHeaderActions actions)
{
    // Taken before the comparison: an unchanged look may still come with new callbacks, and the
    // early return below would leave the old ones in place.
    m_actions = std::move(actions);
    if (m_drawn && look == m_look) {
        // A flip the lights did not follow (a refused cloud command) is put back.
        if (look.on && m_switch->isChecked() != *look.on) {
            // Keeps a toggled signal caused by setChecked away from onSwitch, where it would pass
            // for a flip by the user.
            const QSignalBlocker quiet(m_switch);
            m_switch->setChecked(*look.on);
        }
        return;
    }
    // Three different looks in a row leave the count at 2, as the first one only fills the empty
    // header.
    if (m_drawn)
        setProperty("redraws", property("redraws").toInt() + 1);
    m_drawn = true;
    m_look = look;
    m_name->setText(look.name);
    m_count->setText(QString::number(look.count));
    setProperty("room", look.name);
    setAccessibleName(look.name);
    if (look.on) {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(*look.on);
    }
    // Named for what it switches and how, as a screen reader reads it out.
    m_switch->setAccessibleName(look.name + QStringLiteral(" · ") + lumavex::tr(this, QStringLiteral("power")));
    m_switch->setVisible(look.on.has_value());
    m_menuButton->setAccessibleName(look.name + QStringLiteral(" · ") + lumavex::tr(this, QStringLiteral("room")));
    m_menuButton->setVisible(look.menu);
}

RoomSectionView::RoomSectionView()
{
    setObjectName(QStringLiteral("roomSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new RoomHeader;
    m_header->hide();
    column->addWidget(m_header);
    m_grid = new CardGrid;
    m_grid->setObjectName(QStringLiteral("grid"));
    column->addWidget(m_grid);
    m_column = new TileColumn;
    m_column->setObjectName(QStringLiteral("tiles"));
    m_column->hide();
    column->addWidget(m_column);
}

// An unchanged list is not set again, which spares the layout the work. Going from grid to column
// with three lights, the column takes the three views first, then the grid is set to none and
// hidden. With no lights both are hidden.
void RoomSectionView::setLights(const std::vector<QWidget*>& views, bool grid)
{
    m_showsGrid = grid;
    if (grid) {
        if (m_grid->views() != views)
            m_grid->setViews(views);
        if (!m_column->tiles().empty())
            m_column->setTiles({});
    } else {
        if (m_column->tiles() != views)
            m_column->setTiles(views);
        if (!m_grid->views().empty())
            m_grid->setViews({});
    }
    m_grid->setVisible(grid && !views.empty());
    m_column->setVisible(!grid && !views.empty());
}

// Follows the layout chosen by the last setLights; copy the list to keep it across another
// setLights or release.
const std::vector<QWidget*>& RoomSectionView::views() const
{
    return m_showsGrid ? m_grid->views() : m_column->tiles();
}

// Empties both layouts but leaves the chosen one as it was, so views() is empty until the next
// setLights.
void RoomSectionView::release()
{
    if (!m_grid->views().empty())
        m_grid->setViews({});
    if (!m_column->tiles().empty())
        m_column->setTiles({});
}

} // namespace lumavex
