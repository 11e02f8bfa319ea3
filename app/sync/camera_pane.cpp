// The camera pane's state: opening the camera, each frame, the corners, the
// turn, the lock, storing the quad, closing.

#include "app/sync/camera_pane.h"

#include "app/platform/settings_store.h"
#include "app/shared/clock.h"
#include "app/shared/json.h"
#include "app/sync/screen_sync.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lumavex {

namespace {

// Stops the stream and lets the camera go; their failures change nothing.
QCoro::Task<> letGo(std::shared_ptr<OpenCamera> camera, bool streaming)
{
    // The caller passes false when no stream was ever started on the camera. Stopping and
    // releasing have separate try blocks, so a stream that fails to stop still leads to the
    // release. The camera is taken by value because this coroutine outlives its caller: dispose()
    // doesn't wait for it, and the pane may be deleted between the two steps.
    if (streaming) {
        try {
            auto stopping = camera->stopImageStream();
            co_await std::move(stopping);
        } catch (const std::exception&) {
        }
    }
    try {
        auto releasing = camera->release();
        co_await std::move(releasing);
    } catch (const std::exception&) {
    }
}

} // namespace

CameraPaneState::CameraPaneState(QString host_, ScreenSyncEngine& engine, CameraBackend& cameras, QObject* parent)
    : QObject(parent),
      host(std::move(host_)),
      m_engine(&engine),
      m_cameras(&cameras),
      m_clock(&engine.clock())
{
}

// A pane that was already disposed passes through here without effect, because dispose() does its
// work only once.
CameraPaneState::~CameraPaneState()
{
    dispose();
}

SettingsStore& CameraPaneState::settings() const
{
    return m_engine->settingsStore();
}

QCoro::Task<> CameraPaneState::_init()
{
    // The pane can go away during any co_await below. The guard is tested after listing and after
    // opening, before a member is touched again.
    const ui::ScreenGuard shown(this);
    CameraBackend* cameras = m_cameras;
    std::shared_ptr<OpenCamera> camera;
    bool handedOver = false;
    try {
        auto listing = cameras->cameras();
        const std::vector<CameraDescription> list = co_await std::move(listing);
        if (!shown)
            co_return;
        if (list.empty())
            throw CameraError("no camera");
        // The first camera on the back wins; without one, the first in the list is taken,
        // whichever way it faces.
        auto chosen = std::find_if(list.begin(), list.end(),
                                   [](const CameraDescription& c) { return c.lens == CameraDescription::Lens::Back; });
        const CameraDescription description = chosen != list.end() ? *chosen : list.front();

        auto opening = cameras->open(description);
        camera = co_await std::move(opening);
        if (!camera)
            throw CameraError("no camera");
        // The camera opened after the pane had gone. No member holds it yet, so it has to be let
        // go here or it would stay on.
        if (!shown) {
            letGo(std::move(camera), false);
            co_return;
        }
        // The sensor's turn and a default quad that looks upright under it are the starting point.
        // A stored entry replaces both together, since a quad is placed by eye under a particular
        // turn.
        int newRot = reducedTurn(description.sensorOrientation);
        CamQuad newQuad = defaultQuad(newRot);
        if (const std::optional<QString> text = settings().getString(QLatin1String(kQuadKey) + host)) {
            if (const auto stored = storedQuad(*text)) {
                newRot = stored->first;
                newQuad = stored->second;
            }
        }
        // From here on dispose() finds the camera in `controller` and releases it, so handedOver
        // keeps the catch block from releasing it a second time. This comes before changed() and
        // before the stream starts, so that a failure in either leaves the camera with the pane.
        controller = camera;
        handedOver = true;
        rot = newRot;
        quad = newQuad;
        emit changed();

        // The camera keeps this handler and can outlive the pane while letGo runs, hence a guarded
        // pointer instead of a bare `this`.
        const QPointer<CameraPaneState> self(this);
        auto streaming = camera->startImageStream([self](const CameraImage& image) {
            if (self)
                self->_onImage(image);
        });
        co_await std::move(streaming);
    } catch (const std::exception&) {
        if (camera && !handedOver)
            letGo(std::move(camera), false);
        if (shown) {
            failed = true;
            emit changed();
        }
    }
}

std::optional<std::pair<int, CamQuad>> CameraPaneState::storedQuad(const QString& text)
{
    // Reads what _save writes: x and y of each corner in turn, in the order of the quad. Numbers
    // outside 0 to 1 are accepted, as rectify clamps each sample to the picture. A stored turn of
    // -90 comes back as 270.
    const std::optional<Json> doc = json::parse(text.toUtf8());
    if (!doc || !doc->is_object())
        return std::nullopt;
    const Json* q = json::getArray(*doc, "q");
    const std::optional<std::int64_t> storedRot = json::getInt(*doc, "rot");
    if (!q || q->size() != 8 || !storedRot)
        return std::nullopt;
    double v[8];
    for (std::size_t i = 0; i < 8; ++i) {
        const std::optional<double> n = json::asNumber((*q)[i]);
        if (!n || !std::isfinite(*n))
            return std::nullopt;
        v[i] = *n;
    }
    return std::pair<int, CamQuad>{
        reducedTurn(*storedRot),
        CamQuad{QPointF(v[0], v[1]), QPointF(v[2], v[3]), QPointF(v[4], v[5]), QPointF(v[6], v[7])}};
}

std::optional<AnyCamPicture> CameraPaneState::_picture(const CameraImage& image)
{
    return pictureOf(image);
}

void CameraPaneState::_onImage(const CameraImage& image)
{
    // A frame that arrives while another is being handled is dropped, not queued, and so is one
    // still under way when the pane was disposed.
    if (busy || m_disposed)
        return;
    busy = true;
    // Cleared however this ends, a failure included.
    struct Free {
        bool& flag;
        ~Free() { flag = false; }
    } free{busy};

    const std::optional<AnyCamPicture> wrapped = _picture(image);
    if (!wrapped)
        return;
    const CamPicture& picture = std::visit([](const auto& p) -> const CamPicture& { return p; }, *wrapped);
    ScreenSyncEngine& engine = *m_engine;
    // Frames go to the engine only while it runs in external mode for this pane's controller. The
    // thumbnail below doesn't depend on that, so the corners can be placed before syncing starts.
    if (engine.running && engine.external && engine.host == host)
        engine.pushFrame(rectify(picture, quad));
    const std::chrono::milliseconds now = m_clock->now();
    // With a thumbnail at 1000 ms, a frame at 1150 ms makes none and one at 1200 ms does. The time
    // is noted before the size is checked, so a frame too small for a thumbnail also starts a new
    // wait.
    if (!lastThumbMs || now - *lastThumbMs >= kThumbEvery) {
        lastThumbMs = now;
        CamThumbnail t = thumbnail(picture);
        // A frame only a few rows high has no thumbnail to show.
        if (t.width > 0 && t.height > 0)
            takeThumbnail(std::move(t));
    }
}

void CameraPaneState::takeThumbnail(CamThumbnail t)
{
    // Decoded after this frame's work; a pane gone by then drops the image
    // (and one already deleted never runs this).
    QMetaObject::invokeMethod(
        this,
        [this, t = std::move(t)] {
            // This image only borrows the bytes of `t`, which die with the lambda; the copy()
            // below gives `thumb` its own.
            QImage decoded(reinterpret_cast<const uchar*>(t.rgba.constData()), t.width, t.height, t.width * 4,
                           QImage::Format_RGBA8888);
            if (m_disposed)
                return;
            thumb = decoded.copy();
            emit changed();
        },
        Qt::QueuedConnection);
}

QPointF CameraPaneState::cornerInView(int i, QSizeF size) const
{
    const QPointF v = toView(quad[std::size_t(i)], rot);
    return {v.x() * size.width(), v.y() * size.height()};
}

void CameraPaneState::press(QPointF at, QSizeF size)
{
    // A press with no corner in reach leaves -1, which makes move() do nothing. The search starts
    // at the grab radius and wants a smaller distance, so a corner exactly 56 pixels away isn't
    // taken.
    dragged = -1;
    double nearest = kGrabRadius;
    for (int i = 0; i < 4; ++i) {
        const QPointF d = cornerInView(i, size) - at;
        const double distance = std::hypot(d.x(), d.y());
        // Strictly nearer: a tie keeps the lower index.
        if (distance < nearest) {
            nearest = distance;
            dragged = i;
        }
    }
}

void CameraPaneState::move(QPointF at, QSizeF size)
{
    // An empty size would divide by zero below.
    if (dragged < 0 || size.isEmpty())
        return;
    const QPointF p(std::clamp(at.x() / size.width(), 0.0, 1.0), std::clamp(at.y() / size.height(), 0.0, 1.0));
    // The quad is kept in coordinates of the unturned picture, so the clamped point is turned back
    // first. Nothing is stored while dragging; release() does that once at the end.
    quad[std::size_t(dragged)] = toImage(p, rot);
    emit changed();
}

void CameraPaneState::release()
{
    dragged = -1;
    _save();
}

void CameraPaneState::nudge(int corner, QPointF by)
{
    if (corner < 0 || corner > 3)
        return;
    // The step is added in the turned view, so that "right" means right on the picture shown,
    // whatever the turn.
    const QPointF v = toView(quad[std::size_t(corner)], rot) + by;
    quad[std::size_t(corner)] = toImage({std::clamp(v.x(), 0.0, 1.0), std::clamp(v.y(), 0.0, 1.0)}, rot);
    _save();
    emit changed();
}

void CameraPaneState::turn()
{
    // Only the turn changes: the quad is held in unturned coordinates and so stays on the same
    // part of the picture. 270 wraps to 0.
    rot = (rot + 90) % 360;
    _save();
    emit changed();
}

void CameraPaneState::reset()
{
    quad = defaultQuad(rot);
    _save();
    emit changed();
}

QCoro::Task<> CameraPaneState::_setLock(bool on)
{
    // The switch shows the new state at once and keeps it even if the camera refuses both locks.
    locked = on;
    emit changed();
    // A copy of the pointer keeps the camera alive across the awaits, even if dispose() empties
    // `controller` meanwhile. No member is touched after the first await.
    const std::shared_ptr<OpenCamera> camera = controller;
    if (!camera)
        co_return;
    // Cameras that cannot lock one of them keep it automatic.
    try {
        auto exposure = camera->setExposureLocked(on);
        co_await std::move(exposure);
    } catch (const std::exception&) {
    }
    try {
        auto focus = camera->setFocusLocked(on);
        co_await std::move(focus);
    } catch (const std::exception&) {
    }
}

void CameraPaneState::_save()
{
    Json q = Json::array();
    for (const QPointF& p : quad) {
        q.push_back(p.x());
        q.push_back(p.y());
    }
    Json doc = Json::object();
    doc["rot"] = rot;
    doc["q"] = std::move(q);
    settings().setString(QLatin1String(kQuadKey) + host, qstr(json::dump(doc)));
}

void CameraPaneState::dispose()
{
    if (m_disposed)
        return;
    // Set before anything else, so that frames and thumbnails already queued are ignored from here
    // on. Emptying `controller` in the same step as reading it leaves the release to letGo alone.
    m_disposed = true;
    if (std::shared_ptr<OpenCamera> camera = std::exchange(controller, nullptr))
        letGo(std::move(camera), true);
    thumb = QImage();
}

} // namespace lumavex
