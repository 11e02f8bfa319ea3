#pragma once
// The kit's sizes in logical pixels (Material 3 figures). Screens use these
// names instead of bare numbers, so that every screen looks like one program.

namespace lumavex::ui::metrics {

// Corner scale; "full" corners are half the height and are computed.
inline constexpr int cornerExtraSmall = 4;
inline constexpr int cornerSmall = 8;
inline constexpr int cornerMedium = 12;
inline constexpr int cornerLarge = 16;
inline constexpr int cornerExtraLarge = 28;

// Spacing on a 4-pixel grid.
inline constexpr int grid = 4;
inline constexpr int pagePadding = 16;
inline constexpr int gapSmall = 8;
inline constexpr int gapMedium = 12;
inline constexpr int gapLarge = 16;
inline constexpr int gapExtraLarge = 24;

// Components.
inline constexpr int iconSize = 24;
inline constexpr int smallIconSize = 18;
inline constexpr int buttonHeight = 40;
inline constexpr int buttonPadding = 24;
inline constexpr int buttonPaddingWithIcon = 16;
inline constexpr int iconButtonSize = 40;
inline constexpr int chipHeight = 32;
inline constexpr int segmentedHeight = 40;
inline constexpr int switchTrackWidth = 52;
inline constexpr int switchTrackHeight = 32;
inline constexpr int switchThumbOff = 16;
inline constexpr int switchThumbOn = 24;
inline constexpr int switchThumbPressed = 28;
inline constexpr int sliderTrack = 4;
inline constexpr int sliderHandle = 20;
inline constexpr int sliderHeight = 48;
inline constexpr int sliderInset = 24; // track ends inset from the widget's sides
inline constexpr int bigSliderTrack = 28;
inline constexpr int bigSliderThumbRadius = 14;
inline constexpr int cardPadding = 16;
inline constexpr int listRowOneLine = 56;
inline constexpr int listRowTwoLine = 72;
inline constexpr int listSidePadding = 16;
inline constexpr int appBarHeight = 64;
inline constexpr int snackBarMinHeight = 48;
inline constexpr int snackBarMargin = 16;
inline constexpr int snackBarMinWidth = 288;
inline constexpr int snackBarMaxWidth = 600;
inline constexpr int dialogPadding = 24;
inline constexpr int dialogMinWidth = 280;
inline constexpr int dialogMaxWidth = 560;
inline constexpr int sheetMaxWidth = 640;
inline constexpr int sheetHandleWidth = 32;
inline constexpr int sheetHandleHeight = 4;
inline constexpr int textFieldHeight = 56;

// State layers over a component's content colour.
inline constexpr double hoverOpacity = 0.08;
inline constexpr double pressOpacity = 0.10;
inline constexpr double focusOpacity = 0.10;
inline constexpr double disabledContent = 0.38;
inline constexpr double disabledContainer = 0.12;
inline constexpr double scrimOpacity = 0.32;

} // namespace lumavex::ui::metrics
