#pragma once
// The screens the home screen opens that live elsewhere, reached through
// functions of their own so that each can arrive without the home screen
// changing.

#include "app/core/api_device.h"
#include "app/core/cloud_message.h"
#include "app/core/places.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace lumavex {

class Cloud;

// The effect gallery over the context's navigator, for these controllers,
// with a host to save to and a preview colour (none: neither). Completes
// when it is closed; whether an effect was saved from it.
QCoro::Task<bool> openFxGallery(QWidget* context, std::vector<DevicePtr> devices, std::optional<QString> host,
                                std::optional<std::array<int, 3>> color);

// The about screen over the context's navigator; completes when it is closed.
QCoro::Task<> openAbout(QWidget* context);

// The account screen over the context's navigator, over `cloud` (null: the
// program's session); completes when it is closed.
QCoro::Task<> openAccount(QWidget* context, Cloud* cloud = nullptr);

// The members screen of a cloud place over the context's navigator, over
// `cloud` (null: the program's session); completes when it is closed.
QCoro::Task<> openMembers(QWidget* context, PlacePtr place, Cloud* cloud = nullptr);

// The voice assistants screen over the context's navigator, over `cloud`
// (null: the program's session); completes when it is closed.
QCoro::Task<> openVoice(QWidget* context, Cloud* cloud = nullptr);

// cloudMessage (app/core/cloud_message.h) turns a cloud failure into the
// sentence the user reads.

} // namespace lumavex
