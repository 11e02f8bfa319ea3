#pragma once
// Haptic feedback, as the screens call it. A desktop has none, so every call
// does nothing; tests may watch the calls through an observer.

#include <functional>

namespace lumavex::ui::haptics {

enum class Kind { SelectionClick, LightImpact, MediumImpact, HeavyImpact, Vibrate };

// A choice was made: a colour, a tab, a chip, a preset.
void selectionClick();
void lightImpact();
// A power button, opening the quick sheet, removing a favourite.
void mediumImpact();
void heavyImpact();
void vibrate();

// Tests: sees every call (null removes the observer).
void setObserver(std::function<void(Kind)> observer);

} // namespace lumavex::ui::haptics
