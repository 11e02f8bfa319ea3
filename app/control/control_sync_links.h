#pragma once
// The screens the control page opens that live in other areas: the music and
// screen sync screens and the controller's web page. Each is reached through
// a function of its own, so that tests of the control page can tell which
// screen it asked for. Every call completes when its screen is closed.

#include "app/core/api_device.h"

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace lumavex {

class CameraBackend;

// Music sync for the light, over the context's navigator.
QCoro::Task<> openMusicPage(QWidget* context, DevicePtr device, QString title);
// Screen sync for the light (camera: with the camera pane, whose frames feed
// the sync instead of a monitor; `cameras` null: the machine's).
QCoro::Task<> openScreenSyncPage(QWidget* context, DevicePtr device, QString title, bool camera,
                                 CameraBackend* cameras = nullptr);
// The controller's own web page, handed to the browser.
QCoro::Task<> openDeviceSettings(QWidget* context, QString title, QString url);

} // namespace lumavex
