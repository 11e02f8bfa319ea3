// The window's place and size in device pixels: logical pixels times the
// monitor's DPI / 96, truncated toward zero.

#include "host/os/windows/window_placement.h"

#include "tests/windows/win_check.h"

#include <string>

using namespace lumavex::os::win;

int wmain()
{
    struct Case {
        int dpi;
        int logical;
        int device;
    };
    const Case cases[] = {
        {96, 10, 10},      {96, 1280, 1280}, {120, 10, 12}, // 12.5: not 13
        {120, 1280, 1600}, {120, 720, 900},  {144, 10, 15}, {144, 1280, 1920}, {168, 10, 17}, // 17.5
        {168, 1280, 2240}, {168, 720, 1260}, {168, 3, 5}, // 5.25
        {120, -10, -12}, // a monitor left of the main one: toward zero, not down
        {168, -10, -17},
    };
    for (const Case& c : cases)
        WCHECK_EQ(toDevicePixels(c.logical, c.dpi / 96.0), c.device,
                  std::to_string(c.logical) + " at " + std::to_string(c.dpi) + " DPI");
    return wincheck::finish("test_window_placement");
}
