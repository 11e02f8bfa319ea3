#pragma once
// Logical pixels to a monitor's device pixels, as the window is placed: each
// product of a coordinate and the monitor's scale (its DPI / 96) truncated
// toward zero, so that at 125 % the logical 10 is 12, not 13.

namespace lumavex::os::win {

inline int toDevicePixels(int logical, double scale)
{
    return static_cast<int>(logical * scale);
}

} // namespace lumavex::os::win
