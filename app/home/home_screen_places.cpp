// The home screen's place sheet, opened by the place title.

#include "app/home/home_screen.h"

namespace lumavex {

QCoro::Task<> DeviceListPageState::_placeSheet()
{
    co_return;
}

} // namespace lumavex
