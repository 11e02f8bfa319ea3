#pragma once
// The UI kit every screen is built from, in one include. Each piece has its
// own header with a short description:
//
//   theme.h            Role, Scheme, Theme (light/dark roles, 200 ms blend), followTheme
//   typography.h       TextStyle, font(), the type scale
//   metrics.h          corner, spacing and component sizes
//   motion.h           timing:: durations (shortened by tests), standardEasing()
//   icons.h            Icons (Material icons by name), IconView
//   label.h            Label: text in a type style and a colour role
//   button.h           Button: filled, tonal, outlined, text
//   icon_button.h      IconButton: standard, filled, tonal, outlined
//   chip.h             Chip: choice, filter, action
//   segmented_control.h SegmentedControl
//   switch.h           Switch
//   slider.h           Slider, BigSlider
//   check_box.h        CheckBox
//   dropdown.h         Dropdown
//   text_field.h       TextField
//   card.h             Card: filled, outlined, tinted, clickable
//   list_row.h         ListRow: one- and two-line rows
//   section_label.h    SectionLabel, Divider
//   flow_layout.h      FlowLayout: rows that wrap
//   progress.h         Spinner, LinearProgress
//   menu.h             Menu: pop-up menus
//   long_press.h       LongPress: hold or right click
//   haptics.h          haptics:: (no-ops on the desktop)
//   page.h, app_bar.h  Page (app bar over a body), AppBar
//   navigator.h        Navigator: push a page, await its answer
//   screen_guard.h     ScreenGuard: "still shown?" after co_await
//   answer.h           Answer, answerAs<T>: what pages, sheets and dialogs answer
//   modal.h            Modal: what sheets and dialogs share
//   bottom_sheet.h     BottomSheet
//   dialog.h           Dialog, confirm(), askText()
//   snack_bar.h        showSnackBar(), SnackBar
//   refresh.h          RefreshAction: refresh button and F5 with a busy spinner

#include "app/ui/answer.h"
#include "app/ui/app_bar.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/check_box.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/long_press.h"
#include "app/ui/menu.h"
#include "app/ui/metrics.h"
#include "app/ui/modal.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/slider.h"
#include "app/ui/snack_bar.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"
