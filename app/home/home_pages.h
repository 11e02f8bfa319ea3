#pragma once
// The screens the home screen opens that live elsewhere, reached through
// functions of their own so that each can arrive without the home screen
// changing. Until the account and members screens are built, each is a page
// with its title only.

#include "app/core/api_device.h"
#include "app/core/places.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <array>
#include <exception>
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

// The account screen over the context's navigator; completes when it is closed.
QCoro::Task<> openAccount(QWidget* context);

// The members screen of a place over the context's navigator; completes when
// it is closed.
QCoro::Task<> openMembers(QWidget* context, PlacePtr place);

// A failure as the user reads it: the translated sentence for a cloud error
// the table has one for, else the error's own text form.
QString cloudMessage(const QWidget* context, std::exception_ptr failure);

} // namespace lumavex
