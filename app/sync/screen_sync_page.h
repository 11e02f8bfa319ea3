#pragma once
// The screen sync page of one controller: which screen to follow, where the
// LEDs lie around the picture, depth, smoothing and colour strength, a live
// strip of the colours sent, start and stop, and the start with the system.
//
// Everything it changes lives in the engine, so a sync started here goes on
// after the page closes (in camera mode, closing stops it).

#include "app/core/api_device.h"
#include "app/ui/page.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace lumavex {

class CameraBackend;
class CameraPane;
class Preview;
class ScreenSyncEngine;

namespace ui {
class Button;
class Dropdown;
class Label;
class Navigator;
class SectionLabel;
class Slider;
class Switch;
class TextField;
} // namespace ui

class ScreenSyncPage : public ui::Page {
    Q_OBJECT
public:
    // `engine` null: the engine of the run; `cameras` null: the machine's.
    ScreenSyncPage(DevicePtr device, QString title, bool camera = false, ScreenSyncEngine* engine = nullptr,
                   CameraBackend* cameras = nullptr, QWidget* parent = nullptr);
    ~ScreenSyncPage() override;

    // Pushes the page for light 0 of a local controller and ends once it is
    // closed (the control page then reloads the light). `engine` null: the
    // engine of the run; in camera mode with the camera pane over `cameras`
    // (null: the machine's).
    static QCoro::Task<> open(ui::Navigator& navigator, DevicePtr device, QString title,
                              ScreenSyncEngine* engine = nullptr, bool camera = false,
                              CameraBackend* cameras = nullptr);

    const DevicePtr device;
    const QString title;
    const bool camera;

    ScreenSyncEngine& engine() const { return *m_engine; }
    bool loaded() const { return m_loaded; }
    bool autostart() const { return m_autostart; }
    // The engine holds this controller's settings, and runs for it.
    bool _mine() const;
    bool _running() const;

    // Applies a change to the engine's settings, shows it, takes it into a
    // running sync of this controller and stores it.
    void _edit(const std::function<void(ScreenSyncEngine&)>& change);

    // The parts of the view (tests read them).
    struct View {
        ui::Label* intro = nullptr;
        ui::Label* noStrip = nullptr;
        QWidget* rest = nullptr;
        QWidget* chooserRow = nullptr;
        ui::Dropdown* chooser = nullptr;
        ui::Label* captureHint = nullptr;
        // In camera mode, once loaded with a strip.
        CameraPane* cameraPane = nullptr;
        ui::TextField* top = nullptr;
        ui::TextField* right = nullptr;
        ui::TextField* bottom = nullptr;
        ui::TextField* left = nullptr;
        ui::TextField* offset = nullptr;
        ui::Label* count = nullptr;
        ui::Switch* reverse = nullptr;
        ui::Slider* depth = nullptr;
        ui::Label* depthValue = nullptr;
        ui::SectionLabel* smoothHeading = nullptr;
        ui::Slider* smooth = nullptr;
        ui::Label* smoothValue = nullptr;
        ui::SectionLabel* saturationHeading = nullptr;
        ui::Slider* saturation = nullptr;
        ui::Label* saturationValue = nullptr;
        Preview* preview = nullptr;
        ui::Button* startButton = nullptr;
        ui::Label* error = nullptr;
        ui::Label* sendError = nullptr;
        QWidget* autostartRow = nullptr;
        ui::Switch* autostart = nullptr;
        ui::Label* hint = nullptr;
    };
    const View& view() const { return m_view; }

signals:
    // After `_load` has finished (or failed).
    void loadFinished();

protected:
    void onDispose() override;

private:
    QCoro::Task<> _load();
    void _changed();
    void build();
    QWidget* makeList();
    void fillFields();
    QCoro::Task<> pressStart();
    QCoro::Task<> switchAutostart(bool on);
    QCoro::Task<> keepScreenOn(bool on);

    ScreenSyncEngine* m_engine;
    CameraBackend* m_cameras;
    bool m_loaded = false;
    bool m_autostart = false;
    bool m_switching = false;
    View m_view;
    QMetaObject::Connection m_listener;
};

} // namespace lumavex
