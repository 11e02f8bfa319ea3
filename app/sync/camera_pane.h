#pragma once
// The camera half of screen sync: a camera looks at a TV, the user puts four
// corners onto the TV screen in the camera picture, and every camera frame is
// resampled through that quadrilateral into a 64 × 36 upright picture that
// the screen sync engine takes like a captured display (external mode). The
// pane shows a live thumbnail of the camera picture under the draggable quad,
// buttons to turn the picture and to reset the corners, and a switch that
// locks exposure and focus. The quad and the turn are stored per controller.
//
// Files: camera_pane.cpp (opening, frames, corners, storing, closing),
// camera_pane_picture.cpp (the pixel arithmetic), camera_pane_view.cpp (the
// widgets and their painting).

#include "app/sync/camera_backend.h"
#include "app/sync/camera_pane_picture.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace lumavex {

class Clock;
class ScreenSyncEngine;
class SettingsStore;

namespace ui {
class Button;
class Label;
class Spinner;
class Switch;
} // namespace ui

class CameraPaneState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kThumbEvery{200};
    // How near a press must come to a corner to take it.
    static constexpr double kGrabRadius = 56;
    static constexpr const char* kQuadKey = "cam_quad_";

    CameraPaneState(QString host, ScreenSyncEngine& engine, CameraBackend& cameras, QObject* parent = nullptr);
    ~CameraPaneState() override;

    const QString host;

    std::shared_ptr<OpenCamera> controller;
    // The last thumbnail; null before the first.
    QImage thumb;
    CamQuad quad = defaultQuad(0);
    // Clockwise quarter turn of the camera picture: 0, 90, 180 or 270.
    int rot = 0;
    bool locked = false;
    bool busy = false;
    bool failed = false;
    // On the engine's clock; none before the first thumbnail.
    std::optional<std::chrono::milliseconds> lastThumbMs;
    int dragged = -1;

    // Started with the pane, not awaited: opens the camera, takes the stored
    // quad and streams the frames to _onImage; any failure sets `failed`.
    QCoro::Task<> _init();
    void _onImage(const CameraImage& image);
    // A frame as a picture; none for a frame that must be dropped.
    static std::optional<AnyCamPicture> _picture(const CameraImage& image);
    // The turn and quad stored as `text`, when it holds eight finite numbers
    // and an integer turn.
    static std::optional<std::pair<int, CamQuad>> storedQuad(const QString& text);

    // Dragging on the picture shown, which is `size` pixels.
    void press(QPointF at, QSizeF size);
    void move(QPointF at, QSizeF size);
    void release();
    // Moves corner `corner` by `by` (fractions of the picture shown) and stores it.
    void nudge(int corner, QPointF by);
    // Turns the picture a quarter clockwise; the quad stays on the same part of it.
    void turn();
    void reset();
    QCoro::Task<> _setLock(bool on);
    void _save();
    // Stops the stream and lets the camera go in the background; drops the thumbnail.
    void dispose();
    bool isDisposed() const override { return m_disposed; }

    // Where corner `i` is on a picture shown `size` pixels large.
    QPointF cornerInView(int i, QSizeF size) const;

signals:
    // After every change the pane shows.
    void changed();

private:
    void takeThumbnail(CamThumbnail t);
    SettingsStore& settings() const;

    ScreenSyncEngine* m_engine;
    CameraBackend* m_cameras;
    Clock* m_clock;
    bool m_disposed = false;
};

class CameraView;

class CameraPane : public QWidget {
    Q_OBJECT
public:
    // The camera view is at most this high.
    static constexpr int kMaxViewHeight = 380;
    static constexpr int kWaitingHeight = 200;

    // `cameras` null: the machine's.
    CameraPane(QString host, ScreenSyncEngine& engine, CameraBackend* cameras = nullptr, QWidget* parent = nullptr);
    ~CameraPane() override;

    CameraPaneState& state() const { return *m_state; }
    void dispose();

    // The parts of the view (tests read them).
    struct View {
        ui::Label* noCamera = nullptr;
        QWidget* waiting = nullptr;
        QWidget* shown = nullptr;
        CameraView* camera = nullptr;
        ui::Label* corners = nullptr;
        ui::Button* rotate = nullptr;
        ui::Button* reset = nullptr;
        ui::Switch* lock = nullptr;
    };
    const View& view() const { return m_view; }

private:
    void build();

    CameraPaneState* m_state;
    View m_view;
};

} // namespace lumavex
