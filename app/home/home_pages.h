#pragma once
// The screens the home screen opens that live elsewhere, reached through
// functions of their own so that each can arrive without the home screen
// changing. Until the effect gallery and the about screen are built, each
// is a page with its title only.

#include "app/core/api_device.h"

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace lumavex {

// The effect gallery over the context's navigator, for these controllers,
// with a host to save to and a preview colour (none: neither). Completes
// when it is closed; whether an effect was saved from it.
QCoro::Task<bool> openFxGallery(QWidget* context, std::vector<DevicePtr> devices, std::optional<QString> host,
                                std::optional<std::array<int, 3>> color);

// The about screen over the context's navigator; completes when it is closed.
QCoro::Task<> openAbout(QWidget* context);

} // namespace lumavex
