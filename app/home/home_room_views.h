#pragma once
// The widgets of the home screen's room sections, kept across redraws like
// the light cards: a section's header (the room's name, its count, a switch
// for the whole room and the room's menu) updates in place, so a switch being
// pressed or a menu that is open survives a refresh; a section holds its
// header and its lights as a grid of cards or a column of tiles.

#include "app/home/home_light_views.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumavex {

namespace ui {
class IconButton;
class Label;
class Menu;
class Switch;
} // namespace ui

// What a section header shows. Two equal looks draw the same header.
struct RoomHeaderLook {
    QString name;
    int count = 0;
    // The switch, while any light of the section has a known state.
    std::optional<bool> on;
    // The room's menu (a room of an admin place).
    bool menu = false;

    friend bool operator==(const RoomHeaderLook&, const RoomHeaderLook&) = default;
};

// What a header's controls do; replaced at every redraw.
struct RoomHeaderActions {
    std::function<void(bool)> onSwitch;
    std::function<void()> onRename;
    std::function<void()> onDelete;
};

class RoomHeader : public QWidget {
    Q_OBJECT
public:
    RoomHeader();

    void setLook(const RoomHeaderLook& look, RoomHeaderActions actions);
    const RoomHeaderLook& look() const { return m_look; }

    ui::Switch* roomSwitch() const { return m_switch; }
    ui::IconButton* menuButton() const { return m_menuButton; }
    ui::Menu* menu() const { return m_menu; }

private:
    RoomHeaderLook m_look;
    RoomHeaderActions m_actions;
    bool m_drawn = false;
    ui::Label* m_name;
    ui::Label* m_count;
    ui::Switch* m_switch;
    ui::IconButton* m_menuButton;
    ui::Menu* m_menu;
};

// One section: its header (hidden while the list has no real room) and its
// lights, as cards or tiles.
class RoomSectionView : public QWidget {
    Q_OBJECT
public:
    RoomSectionView();

    RoomHeader* header() const { return m_header; }
    CardGrid* grid() const { return m_grid; }
    TileColumn* column() const { return m_column; }

    // Shows these lights; the views are the cards or the tiles by `grid`.
    void setLights(const std::vector<QWidget*>& views, bool grid);
    // The lights shown, in order.
    const std::vector<QWidget*>& views() const;
    // Takes the lights out without dropping them, so that another section
    // can take one over.
    void release();

private:
    RoomHeader* m_header;
    CardGrid* m_grid;
    TileColumn* m_column;
    bool m_showsGrid = true;
};

} // namespace lumavex
