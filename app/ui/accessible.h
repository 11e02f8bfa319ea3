#pragma once
// What assistive technology reads of the kit's own widgets, so that every
// screen built from them is read alike:
// - a clickable card or row is a button named by its title, pressed through
//   its press action; one shown as chosen ("selected" or "current") is
//   checked and selected;
// - any button of the kit or of a screen (Qt's own keep Qt's reading),
//   the kit's switches and check boxes, and an icon button (a
//   menu button when it holds a menu, a check box when it shows an on or
//   off), a chip a check box (filter), a radio button (choice) or a button
//   (action): each is pressed, and toggled, as a click would, so that a
//   screen listening for clicks hears of it;
// - a segmented control is a list of page tabs, one per segment, each with
//   its text, its selected state and a press action;
// - a drop-down is a combo box with its chosen item's text as its value;
// - a menu a widget opens (ui::Menu, QMenu) is its child in the tree while
//   it is open; the kit's menu names that widget as its parent and reads
//   its items with their texts and checked states;
// - a sheet or dialog panel is a dialog named by its own name, a dialog's
//   by its title or else its text;
// - a page is a pane named by its title.
// Each widget installs this from its constructor; installing it twice does
// nothing.

namespace lumavex::ui {

void installAccessible();

} // namespace lumavex::ui
