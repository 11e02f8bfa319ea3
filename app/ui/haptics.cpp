/*
 * Passes each haptic call, as its kind, to a single observer function if one is set.
 */
#include "app/ui/haptics.h"

namespace lumavex::ui::haptics {

namespace {

std::function<void(Kind)>& observer()
{
    static std::function<void(Kind)> o;
    return o;
}

void feel(Kind kind)
{
    // Calling an empty std::function would throw, so it is tested first; without an observer
    // nothing happens.
    if (auto& o = observer())
        o(kind);
}

} // namespace

void selectionClick()
{
    feel(Kind::SelectionClick);
}
void lightImpact()
{
    feel(Kind::LightImpact);
}
void mediumImpact()
{
    feel(Kind::MediumImpact);
}
void heavyImpact()
{
    feel(Kind::HeavyImpact);
}
void vibrate()
{
    feel(Kind::Vibrate);
}

void setObserver(std::function<void(Kind)> o)
{
    observer() = std::move(o);
}

} // namespace lumavex::ui::haptics
