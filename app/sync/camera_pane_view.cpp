// The camera pane's widgets: the camera picture with the quad, the texts,
// the buttons and the lock switch.

#include "app/sync/camera_pane_view.h"

#include "app/core/l10n.h"
#include "app/sync/camera_pane.h"
#include "app/ui/ui.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

const QColor CameraView::kAmber = QColor(0xFF, 0xC1, 0x07);
const QColor CameraView::kGreen = QColor(0x4C, 0xAF, 0x50);

namespace {

// 30 pixels: the dot's diameter of 18 plus 6 on each side, which leaves room for the focus ring to
// run around the dot and not over it.
constexpr int kHandleSize = 2 * int(CameraView::kDotRadius) + 12;

// A corner the keyboard reaches: the view paints the dot, the handle its
// focus ring; the mouse goes through it to the view.
class CornerHandle : public QWidget {
public:
    CornerHandle(CameraPaneState& state, int index, QWidget* parent) : QWidget(parent), m_state(state), m_index(index)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(kHandleSize, kHandleSize);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const double step = CameraView::kKeyStep * ((event->modifiers() & Qt::ShiftModifier) ? 5 : 1);
        QPointF by;
        switch (event->key()) {
        case Qt::Key_Left: by = {-step, 0}; break;
        case Qt::Key_Right: by = {step, 0}; break;
        case Qt::Key_Up: by = {0, -step}; break;
        case Qt::Key_Down: by = {0, step}; break;
        default: QWidget::keyPressEvent(event); return;
        }
        m_state.nudge(m_index, by);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::Theme::color(ui::Role::primary), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    CameraPaneState& m_state;
    int m_index;
};

// A corner reads as a button named for its corner (the view names it),
// which the arrow keys move; a plain widget would read as a nameless filler.
QAccessibleInterface* cornerAccessible(const QString&, QObject* object)
{
    // Qt may ask this about any object. CornerHandle has no Q_OBJECT, so its class name reads
    // QWidget and the dynamic_cast tells it apart; null lets Qt try its other factories.
    auto* corner = dynamic_cast<CornerHandle*>(object);
    return corner ? new QAccessibleWidget(corner, QAccessible::Button) : nullptr;
}

} // namespace

CameraView::CameraView(CameraPaneState& state, int maxHeight, QWidget* parent)
    : QWidget(parent),
      m_state(state),
      m_maxHeight(maxHeight)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events come only while a button is held, so plain hovering does not
    // reach m_state.move().
    setMouseTracking(false);
    // A static initialiser runs once in the program, so many views install the factory once. It
    // comes before the handles are made, so that no handle is described without it.
    static const bool readable = [] {
        QAccessible::installFactory(cornerAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    for (int i = 0; i < 4; ++i)
        m_corners[std::size_t(i)] = new CornerHandle(state, i, this);
    refresh();
}

double CameraView::aspect() const
{
    const QImage& t = m_state.thumb;
    if (t.isNull() || t.width() < 1 || t.height() < 1)
        return 0;
    const bool across = m_state.rot == 90 || m_state.rot == 270;
    return across ? double(t.height()) / t.width() : double(t.width()) / t.height();
}

int CameraView::heightForWidth(int width) const
{
    const double a = aspect();
    if (a <= 0)
        return 0;
    // At aspect 2 a width of 320 gives 160; at aspect 0.5 it gives 640, which is cut to
    // m_maxHeight when that is smaller.
    return std::min(m_maxHeight, int(std::floor(width / a)));
}

QSize CameraView::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

// Painting, the handles and the mouse all take this rectangle, so they agree on where the picture
// lies. An empty one means that there is no picture to draw or press.
QRectF CameraView::pictureRect() const
{
    const double a = aspect();
    if (a <= 0)
        return {};
    // The tightest of three limits wins. For aspect 2 in a view of 400 × 150 with a cap of 300, h
    // is min(300, 150, 200) = 150 and w is 300, which leaves 50 free on the left and right.
    double h = std::min<double>({double(m_maxHeight), double(height()), width() / a});
    double w = h * a;
    return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

void CameraView::refresh()
{
    // The view's height follows the thumbnail's shape and the turn.
    if (const double a = aspect(); a != m_shownAspect) {
        // updateGeometry() makes the layout ask for the height again, so it is called only when
        // the shape changed and not at each refresh. A new size arrives later, and resizeEvent()
        // then places the corners anew.
        m_shownAspect = a;
        updateGeometry();
    }
    const QRectF r = pictureRect();
    const bool shown = !r.isEmpty();
    static const char* const keys[] = {"cs.corner0", "cs.corner1", "cs.corner2", "cs.corner3"};
    for (int i = 0; i < 4; ++i) {
        QWidget* handle = m_corners[std::size_t(i)];
        handle->setVisible(shown);
        handle->setAccessibleName(lumavex::tr(this, QString::fromLatin1(keys[i])));
        if (!shown)
            continue;
        const QPointF at = r.topLeft() + m_state.cornerInView(i, r.size());
        // move() takes the top left corner, so half the handle's size comes off: a corner at x =
        // 100.4 puts the handle at 100 - 15 = 85.
        handle->move(int(std::lround(at.x())) - kHandleSize / 2, int(std::lround(at.y())) - kHandleSize / 2);
        // The quad is kept in image fractions, but the description must match what is seen, so the
        // turn is applied first: a view point of 0.25, 0.3 reads as 25 %, 30 %.
        const QPointF v = toView(m_state.quad[std::size_t(i)], m_state.rot);
        handle->setAccessibleDescription(
            QStringLiteral("%1 %, %2 %").arg(std::lround(v.x() * 100)).arg(std::lround(v.y() * 100)));
    }
    update();
}

void CameraView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void CameraView::paintEvent(QPaintEvent*)
{
    const QRectF r = pictureRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // The thumbnail turned clockwise by whole quarter turns, filling the view.
    const int quarters = m_state.rot / 90;
    p.save();
    p.translate(r.center());
    p.rotate(90.0 * quarters);
    // The turn swaps the sides of what is drawn, so for odd quarters they are swapped beforehand:
    // for a rectangle of 100 × 200 the image is drawn as 200 × 100, which covers 100 × 200 once
    // turned.
    const QSizeF drawn = quarters % 2 ? QSizeF(r.height(), r.width()) : r.size();
    p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), m_state.thumb);
    // The corners below come in the view's own coordinates, so the painter's turn must be gone
    // before they are drawn.
    p.restore();

    QPolygonF outline;
    for (int i = 0; i < 4; ++i)
        outline << r.topLeft() + m_state.cornerInView(i, r.size());
    const QPen amber(kAmber, kOutline);
    p.setPen(amber);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(i == 0 ? kGreen : QColor(Qt::white));
        p.drawEllipse(outline[i], kDotRadius, kDotRadius);
    }
}

void CameraView::mousePressEvent(QMouseEvent* event)
{
    const QRectF r = pictureRect();
    if (event->button() != Qt::LeftButton || r.isEmpty())
        return QWidget::mousePressEvent(event);
    m_state.press(event->position() - r.topLeft(), r.size());
    // A press that caught a corner also gives it the focus, so the arrow keys can go on from where
    // the mouse left it.
    if (m_state.dragged >= 0)
        m_corners[std::size_t(m_state.dragged)]->setFocus(Qt::MouseFocusReason);
}

void CameraView::mouseMoveEvent(QMouseEvent* event)
{
    const QRectF r = pictureRect();
    if (r.isEmpty())
        return;
    m_state.move(event->position() - r.topLeft(), r.size());
}

void CameraView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_state.release();
}

CameraPane::CameraPane(QString host, ScreenSyncEngine& engine, CameraBackend* cameras, QWidget* parent)
    : QWidget(parent),
      m_state(new CameraPaneState(std::move(host), engine, cameras ? *cameras : CameraBackend::platform(), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    View& v = m_view;

    // The notice, the spinner and the picture block are all made once; build() shows one of the
    // three at a time.
    v.noCamera = new ui::Label(lumavex::tr(this, QStringLiteral("cs.noCamera")), ui::TextStyle::bodyMedium,
                               ui::Role::error, this);
    v.noCamera->setWordWrap(true);
    column->addWidget(v.noCamera);

    v.waiting = new QWidget(this);
    v.waiting->setFixedHeight(kWaitingHeight);
    auto* centre = new QVBoxLayout(v.waiting);
    centre->addWidget(new ui::Spinner(48, v.waiting), 0, Qt::AlignCenter);
    column->addWidget(v.waiting);

    v.shown = new QWidget(this);
    column->addWidget(v.shown);
    auto* shown = new QVBoxLayout(v.shown);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(ui::metrics::gapSmall);
    v.camera = new CameraView(*m_state, kMaxViewHeight, v.shown);
    v.camera->setAccessibleName(lumavex::tr(this, QStringLiteral("cs.title")));
    v.camera->setAccessibleDescription(lumavex::tr(this, QStringLiteral("cs.corners")));
    shown->addWidget(v.camera);
    v.corners = new ui::Label(lumavex::tr(this, QStringLiteral("cs.corners")), ui::TextStyle::bodySmall,
                              ui::Role::onSurfaceVariant, v.shown);
    v.corners->setWordWrap(true);
    shown->addWidget(v.corners);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ui::metrics::gapSmall);
    v.rotate = new ui::Button(QStringLiteral("rotate_right"), lumavex::tr(this, QStringLiteral("cs.rotate")),
                              ui::Button::Kind::Text, v.shown);
    v.rotate->setAccessibleName(v.rotate->text());
    v.reset = new ui::Button(QStringLiteral("crop_free"), lumavex::tr(this, QStringLiteral("cs.reset")),
                             ui::Button::Kind::Text, v.shown);
    v.reset->setAccessibleName(v.reset->text());
    buttons->addWidget(v.rotate);
    buttons->addWidget(v.reset);
    buttons->addStretch();
    shown->addLayout(buttons);
    connect(v.rotate, &ui::Button::clicked, m_state, &CameraPaneState::turn);
    connect(v.reset, &ui::Button::clicked, m_state, &CameraPaneState::reset);

    const QString lockText = lumavex::tr(this, QStringLiteral("cs.lock"));
    auto* lockRow = new ui::ListRow(lockText, lumavex::tr(this, QStringLiteral("cs.lockD")), v.shown);
    v.lock = new ui::Switch;
    v.lock->setAccessibleName(lockText);
    lockRow->setTrailing(v.lock);
    shown->addWidget(lockRow);
    connect(v.lock, &ui::Switch::toggled, m_state, [this](bool on) { m_state->_setLock(on); });

    // Connected and built before _init(), so that the pane has its first look and no change that
    // _init() reports is missed.
    connect(m_state, &CameraPaneState::changed, this, &CameraPane::build);
    build();
    m_state->_init();
}

CameraPane::~CameraPane()
{
    dispose();
}

void CameraPane::dispose()
{
    m_state->dispose();
}

void CameraPane::build()
{
    const CameraPaneState& s = *m_state;
    View& v = m_view;
    const bool hasThumb = !s.thumb.isNull();
    v.noCamera->setVisible(s.failed);
    // A failure hides the picture even when a thumbnail is there; without a failure, the spinner
    // stays until the first thumbnail.
    v.waiting->setVisible(!s.failed && !hasThumb);
    v.shown->setVisible(!s.failed && hasThumb);
    if (v.lock->isChecked() != s.locked) {
        // The switch is following the state here. Unblocked, setChecked() would emit toggled and
        // send the value back through _setLock().
        const QSignalBlocker quiet(v.lock);
        v.lock->setChecked(s.locked);
    }
    v.camera->refresh();
}

} // namespace lumavex
