/*
 * Plays a flat effect as dots: a ticker drives the state, which renders a frame into the
 * renderer's buffer, and a child widget paints that buffer. The painter and the renderer hold
 * plain pointers into the state, so replacing the coordinates means dropping the renderer and
 * resetting the painter's pointers before the next paint. The renderer is made when the first
 * frame falls due, and the ticker on the first show. Sizing and painting share the same static
 * geometry functions, so the box's shape and the dots in it agree.
 */
#include "app/effects/fx2d_preview.h"

#include "app/core/l10n.h"
#include "app/ui/frame_ticker.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumavex {

namespace {

// The dots: a widget of their own, so that a frame repaints nothing else.
// A thousand antialiased circles through QPainter cost more than the frame
// budget allows, so each dot is stamped from one coverage mask (made again
// only when the radius changes) into a picture laid over the black box.
class PreviewPainter : public QWidget {
public:
    explicit PreviewPainter(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // Both pointers are borrowed from the preview's state, which must clear or replace them before
    // the data behind them goes away.
    const WallCoords* coords = nullptr;
    const std::vector<std::uint8_t>* out = nullptr; // null: every dot black

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::fillRounded(p, QRectF(rect()), ui::metrics::cornerMedium, Qt::black);
        if (!coords)
            return;
        // Dots are laid out in device pixels so that they stay sharp on a scaled display: at a
        // ratio of 1.5, a widget 320 wide gets a picture 480 wide.
        const qreal dpr = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * dpr).toSize();
        if (pixels.isEmpty())
            return;
        if (m_dots.size() != pixels)
            m_dots = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // The picture is reused between frames and a new QImage starts with undefined contents, so
        // it must be cleared before anything is blended onto it.
        m_dots.fill(Qt::transparent);

        const QRectF inside = Fx2dPreview::dotArea(size());
        const QSizeF area = inside.size();
        makeMask(Fx2dPreview::dotRadius(coords->map, area) * dpr);
        const std::size_t n = coords->xy.size() / 2;
        // The colours need three bytes per LED; a shorter buffer draws black dots instead of being
        // read past its end.
        const bool coloured = out && out->size() >= n * 3;
        for (std::size_t i = 0; i < n; ++i) {
            if (coords->xy[2 * i] == 255)
                continue;
            const QPointF c = (inside.topLeft() + Fx2dPreview::dotCentre(*coords, i, area)) * dpr;
            if (coloured)
                stamp(c, (*out)[3 * i], (*out)[3 * i + 1], (*out)[3 * i + 2]);
            else
                stamp(c, 0, 0, 0);
        }
        // Stamping writes raw device pixels; the ratio set here makes drawImage map them back onto
        // the widget's logical size.
        m_dots.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(0, 0), m_dots);
    }

private:
    // The coverage (0..255) of a disc of radius r centred in a square of
    // m_side pixels.
    void makeMask(double r)
    {
        // The initial radius of -1 matches no real one, so the first paint builds the mask.
        if (r == m_radius)
            return;
        m_radius = r;
        // The two extra pixels leave room for the soft rim on both sides.
        m_side = int(std::ceil(2 * r)) + 2;
        m_mask.assign(std::size_t(m_side) * std::size_t(m_side), 0);
        const double mid = m_side / 2.0;
        for (int y = 0; y < m_side; ++y)
            for (int x = 0; x < m_side; ++x) {
                const double d = std::hypot(x + 0.5 - mid, y + 0.5 - mid);
                // Coverage falls from 1 to 0 over one pixel across the rim. With r = 3.3 the side
                // is 9; a pixel 3 away from the centre gets 3.8 - 3 = 0.8, stored as 204, and one
                // 4 away gets 0.
                const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
                m_mask[std::size_t(y * m_side + x)] = std::uint8_t(std::lround(cover * 255));
            }
    }

    // The mask in one colour, laid over what is there.
    void stamp(QPointF centre, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        // Centres snap to whole pixels so that one mask serves all dots, which moves a dot by at
        // most half a pixel per axis.
        const int ox = int(std::lround(centre.x() - m_side / 2.0));
        const int oy = int(std::lround(centre.y() - m_side / 2.0));
        const int w = m_dots.width(), h = m_dots.height();
        for (int y = 0; y < m_side; ++y) {
            const int ty = oy + y;
            if (ty < 0 || ty >= h)
                continue;
            auto* line = reinterpret_cast<QRgb*>(m_dots.scanLine(ty));
            const std::uint8_t* cover = &m_mask[std::size_t(y * m_side)];
            for (int x = 0; x < m_side; ++x) {
                const int tx = ox + x;
                const unsigned a = cover[x];
                if (a == 0 || tx < 0 || tx >= w)
                    continue;
                const QRgb old = line[tx];
                const unsigned keep = 255 - a;
                // The picture holds premultiplied colours, so the source is weighted by its
                // coverage and the old value by the rest; 127 rounds the division. A source of 200
                // at coverage 128 over nothing gives 100, with alpha 128.
                const auto mix = [a, keep](unsigned src, unsigned dst) { return (src * a + dst * keep + 127) / 255; };
                line[tx] =
                    qRgba(int(mix(r, unsigned(qRed(old)))), int(mix(g, unsigned(qGreen(old)))),
                          int(mix(b, unsigned(qBlue(old)))), int(a + (unsigned(qAlpha(old)) * keep + 127) / 255));
            }
        }
    }

    QImage m_dots;
    std::vector<std::uint8_t> m_mask;
    double m_radius = -1;
    int m_side = 0;
};

} // namespace

class Fx2dPreview::State {
public:
    State(Fx2dPreview* view, WallCoords coords, int mode, std::int64_t speed, FxRgb colour, std::string text,
          ui::FrameClock* clock)
        : m_view(view),
          coords(std::move(coords)),
          mode(mode),
          speed(speed),
          colour(colour),
          text(std::move(text)),
          m_clock(clock)
    {
    }

    Fx2d& fx()
    {
        // The renderer keeps a pointer to the coordinates stored here, so it must be reset
        // whenever they are replaced.
        if (!_fx)
            _fx.emplace(mode, coords);
        return *_fx;
    }

    void startTicker()
    {
        // The ticker is created once, as a child of the view; later shows just start it again.
        if (!timer)
            timer = new ui::FrameTicker(
                m_view, [this](std::int64_t elapsed) { _tick(elapsed); }, m_clock);
        timer->start();
    }

    // One frame every kTickUs of the ticker's time; a long gap (hidden,
    // scrolled out) is not made up for.
    void _tick(std::int64_t elapsed)
    {
        if (elapsed < due)
            return;
        due += kTickUs;
        // With a frame due at 33000 and a tick at 100000, the next due time would be 66000,
        // already past, so it becomes 133000 and one frame is drawn instead of three.
        if (due <= elapsed)
            due = elapsed + kTickUs;
        fx().render(colour, speed, text);
        ++frames;
        painter->out = &_fx->out();
        painter->update();
    }

    // Replaces the renderer (the next frame starts the animation again).
    void restart()
    {
        // Resetting the renderer frees the buffer the painter points to, so that pointer is
        // cleared in the same call, before any paint can run.
        _fx.reset();
        painter->out = nullptr;
        painter->coords = &coords;
        painter->update();
    }

    Fx2dPreview* m_view;
    WallCoords coords; // what `_fx` reads
    int mode;
    std::int64_t speed;
    FxRgb colour;
    std::string text;
    ui::FrameClock* m_clock;
    std::optional<Fx2d> _fx;
    ui::FrameTicker* timer = nullptr;
    std::int64_t due = 0;
    int frames = 0;
    PreviewPainter* painter = nullptr;
};

Fx2dPreview::Fx2dPreview(WallCoords coords, int mode, std::int64_t speed, FxRgb colour, std::string text,
                         QWidget* parent, ui::FrameClock* clock)
    : QWidget(parent),
      m_state(std::make_unique<State>(this, std::move(coords), mode, speed, colour, std::move(text), clock))
{
    setObjectName(QStringLiteral("fx2dPreview"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_state->painter = new PreviewPainter(this);
    m_state->painter->coords = &m_state->coords;
    m_state->painter->show();
    setAccessibleName(lumavex::tr(this, QStringLiteral("fx2d.title")));
    // A mode outside the table gets no description, since it would index past the names.
    if (mode >= 0 && mode < kFx2dModeCount)
        setAccessibleDescription(QString::fromLatin1(kFx2dModes[mode].data(), qsizetype(kFx2dModes[mode].size())));
}

Fx2dPreview::~Fx2dPreview()
{
    // The ticker and the painter are children and outlive the state by a
    // moment: leave them nothing to call or read.
    if (m_state->timer)
        m_state->timer->stop();
    m_state->painter->coords = nullptr;
    m_state->painter->out = nullptr;
}

void Fx2dPreview::rebuild(WallCoords coords, int mode, std::int64_t speed, FxRgb colour, std::string text)
{
    State& s = *m_state;
    s.speed = speed;
    s.colour = colour;
    s.text = std::move(text);
    // Speed, colour and text are stored above this check because the next frame reads them from
    // the state, so they change without a restart.
    if (mode == s.mode && coords == s.coords)
        return;
    // The old aspect has to be compared before the coordinates are overwritten below.
    const bool newAspect = aspect(coords.map) != aspect(s.coords.map);
    s._fx.reset();
    s.coords = std::move(coords);
    s.mode = mode;
    s.restart();
    if (mode >= 0 && mode < kFx2dModeCount)
        setAccessibleDescription(QString::fromLatin1(kFx2dModes[mode].data(), qsizetype(kFx2dModes[mode].size())));
    // The height for a given width depends on the aspect, so the layout must ask for it again.
    if (newAspect)
        updateGeometry();
}

const WallCoords& Fx2dPreview::coords() const
{
    return m_state->coords;
}

int Fx2dPreview::mode() const
{
    return m_state->mode;
}

std::int64_t Fx2dPreview::speed() const
{
    return m_state->speed;
}

FxRgb Fx2dPreview::colour() const
{
    return m_state->colour;
}

const std::string& Fx2dPreview::text() const
{
    return m_state->text;
}

const Fx2d* Fx2dPreview::renderer() const
{
    // The pointer is good until a rebuild replaces the renderer.
    return m_state->_fx ? &*m_state->_fx : nullptr;
}

int Fx2dPreview::frames() const
{
    return m_state->frames;
}

QWidget* Fx2dPreview::painter() const
{
    return m_state->painter;
}

double Fx2dPreview::aspect(const WallMap& map)
{
    // Adding 1 turns the largest positions into extents and rules out dividing by 0. A full 16 × 8
    // grid of equal pitch reaches 254 and 119, giving 255 / 120 = 2.125.
    const double a = double(map.maxX + 1) / double(map.maxY + 1);
    return std::clamp(a, kMinAspect, kMaxAspect);
}

double Fx2dPreview::scale(const WallMap& map, QSizeF area)
{
    // An axis whose positions are all 0 counts as scale 1 instead of dividing by 0. Taking the
    // smaller scale keeps the wall's proportions.
    const double sx = map.maxX > 0 ? area.width() / double(map.maxX) : 1.0;
    const double sy = map.maxY > 0 ? area.height() / double(map.maxY) : 1.0;
    return std::min(sx, sy);
}

double Fx2dPreview::dotRadius(const WallMap& map, QSizeF area)
{
    const double s = scale(map, area);
    // On a grid, scaleX / 256 is the step between two columns, so a radius of 0.42 steps leaves a
    // gap between neighbours until the clamp applies. A scaleX of 4335 is a step of 16.93, hence a
    // radius of 7.11 at scale 1. Rings use a fixed step of 6.
    const double base = map.isGrid ? map.scaleX / 256.0 * s : 6.0 * s;
    return std::clamp(base * 0.42, kMinRadius, kMaxRadius);
}

QPointF Fx2dPreview::dotCentre(const WallCoords& coords, std::size_t i, QSizeF area)
{
    const double s = scale(coords.map, area);
    return {double(coords.posX(i)) * s, double(coords.posY(i)) * s};
}

QRectF Fx2dPreview::dotArea(QSizeF box)
{
    // A box narrower than both insets gives an empty area rather than a negative one: 20 wide
    // would otherwise be -4.
    return QRectF(kInset, kInset, std::max(0.0, box.width() - 2 * kInset), std::max(0.0, box.height() - 2 * kInset));
}

int Fx2dPreview::heightForWidth(int width) const
{
    return std::max(1, int(std::lround(width / aspect(m_state->coords.map))));
}

QSize Fx2dPreview::sizeHint() const
{
    constexpr int kWidth = 320;
    return {kWidth, heightForWidth(kWidth)};
}

void Fx2dPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state->startTicker();
}

void Fx2dPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the painter, so it is resized by hand to cover the box.
    m_state->painter->setGeometry(rect());
}

} // namespace lumavex
