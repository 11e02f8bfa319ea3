#include "app/effects/fx_preview.h"

#include "app/ui/frame_ticker.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

const QColor kBackground(0x15, 0x16, 0x1a);
constexpr qreal kGlowOpacity = 0.55;
constexpr qreal kGlowSigma = 0.45; // of the height

// One pass of a box blur of radius r along rows (horizontal) or columns, on
// premultiplied pixels.
void boxPass(QImage& img, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    std::vector<QRgb> line(static_cast<std::size_t>(len));
    const int window = 2 * r + 1;
    for (int k = 0; k < lines; ++k) {
        auto px = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(k))[i]
                              : reinterpret_cast<QRgb*>(img.scanLine(i))[k];
        };
        for (int i = 0; i < len; ++i)
            line[static_cast<std::size_t>(i)] = px(i);
        auto at = [&](int i) { return i < 0 || i >= len ? QRgb(0) : line[static_cast<std::size_t>(i)]; };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb c = at(i);
            sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
        }
        for (int i = 0; i < len; ++i) {
            px(i) = qRgba(sr / window, sg / window, sb / window, sa / window);
            const QRgb in = at(i + r + 1), out = at(i - r);
            sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    }
}

// A Gaussian blur of the given sigma, as three box blurs.
void gaussianBlur(QImage& img, qreal sigma)
{
    if (sigma < 0.5)
        return;
    // Box widths whose three passes have the Gaussian's variance.
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m =
        std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    for (int pass = 0; pass < 3; ++pass) {
        const int size = pass < m ? lower : upper;
        boxPass(img, (size - 1) / 2, true);
        boxPass(img, (size - 1) / 2, false);
    }
}

QColor ledColor(const std::vector<std::uint8_t>& out, int i)
{
    const auto k = static_cast<std::size_t>(i) * 3;
    return QColor(out[k], out[k + 1], out[k + 2]);
}

// The strip's own layer: a widget of its own, so that a frame repaints
// nothing else.
class StripPainter : public QWidget {
public:
    explicit StripPainter(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("LED strip preview"));
    }
    const FxEngine* engine = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal W = width(), h = height();
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, W, h), h / 2, h / 2);
        p.fillPath(bar, kBackground);
        if (!engine || engine->count() <= 0 || W <= 0 || h <= 0)
            return;
        p.setClipPath(bar);
        const int n = engine->count();
        const qreal w = W / n;
        const auto& out = engine->out();

        // The glows, blurred together (the blur is linear), with room for the
        // blur to spread past the edges before it is clipped.
        const qreal sigma = kGlowSigma * h;
        const int pad = static_cast<int>(std::ceil(3 * sigma + 0.3 * w)) + 1;
        QImage glow(static_cast<int>(std::ceil(W)) + 2 * pad, static_cast<int>(std::ceil(h)) + 2 * pad,
                    QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        {
            QPainter g(&glow);
            g.setRenderHint(QPainter::Antialiasing);
            g.setOpacity(kGlowOpacity);
            g.setCompositionMode(QPainter::CompositionMode_Plus);
            for (int i = 0; i < n; ++i)
                g.fillRect(QRectF(pad + i * w - 0.3 * w, pad, 1.6 * w, h), ledColor(out, i));
        }
        gaussianBlur(glow, sigma);
        p.drawImage(QPointF(-pad, -pad), glow);

        for (int i = 0; i < n; ++i) {
            QPainterPath dot;
            const qreal radius = 0.2 * w;
            dot.addRoundedRect(QRectF(i * w + 0.18 * w, 0.28 * h, 0.64 * w, 0.44 * h), radius, radius);
            p.fillPath(dot, ledColor(out, i));
        }
        p.setClipping(false);
    }
};

} // namespace

class FxPreview::State {
public:
    explicit State(FxPreview* view, ui::FrameClock* clock) : m_view(view), m_clock(clock) {}

    FxEngine& engine()
    {
        if (!_e) {
            _e = std::make_unique<FxEngine>(m_view->m_recipe, m_view->m_count);
            m_painter->engine = _e.get();
        }
        return *_e;
    }

    void ensurePainter()
    {
        if (!m_painter) {
            m_painter = new StripPainter(m_view);
            m_painter->setGeometry(m_view->rect());
            m_painter->show();
        }
    }

    void startTicker()
    {
        if (!_ticker)
            _ticker = new ui::FrameTicker(
                m_view, [this](std::int64_t elapsed) { _tick(elapsed); }, m_clock);
        _ticker->start();
    }

    void _tick(std::int64_t elapsed)
    {
        const std::int64_t diff = elapsed - lastTick;
        if (diff < FxPreview::kFrameUs)
            return;
        lastTick = elapsed;
        const int dt = static_cast<int>(std::clamp<std::int64_t>(diff / 1000, 1, FxPreview::kMaxDt));
        engine().render(m_view->m_color.value_or(FxPreview::kDefaultColor), dt);
        m_lastDt = dt;
        ++frames;
        m_painter->update();
    }

    void rebuilt()
    {
        if (_e)
            _e->update(m_view->m_recipe);
    }

    FxPreview* m_view;
    ui::FrameClock* m_clock;
    std::unique_ptr<FxEngine> _e;
    ui::FrameTicker* _ticker = nullptr;
    std::int64_t lastTick = 0;
    int frames = 0;
    int m_lastDt = 0;
    StripPainter* m_painter = nullptr;
};

FxPreview::FxPreview(FxRecipe recipe, int count, qreal height, std::optional<FxRgb> color, QWidget* parent,
                     ui::FrameClock* clock)
    : QWidget(parent),
      m_recipe(std::move(recipe)),
      m_count(std::max(1, count)),
      m_height(height),
      m_color(color),
      m_state(std::make_unique<State>(this, clock))
{
    setFixedHeight(static_cast<int>(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_state->ensurePainter();
}

FxPreview::~FxPreview()
{
    // The ticker and the painter outlive the state by a moment (they are
    // children): leave them nothing to call or read.
    if (m_state->_ticker)
        m_state->_ticker->stop();
    m_state->m_painter->engine = nullptr;
}

void FxPreview::rebuild(FxRecipe recipe, std::optional<FxRgb> color)
{
    m_recipe = std::move(recipe);
    m_color = color;
    m_state->rebuilt();
}

const FxEngine* FxPreview::engine() const
{
    return m_state->_e.get();
}

int FxPreview::frames() const
{
    return m_state->frames;
}

int FxPreview::lastDt() const
{
    return m_state->m_lastDt;
}

QWidget* FxPreview::strip() const
{
    return m_state->m_painter;
}

QSize FxPreview::sizeHint() const
{
    return {m_count * 8, static_cast<int>(std::ceil(m_height))};
}

void FxPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_state->startTicker();
}

void FxPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_state->m_painter->setGeometry(rect());
    m_state->engine(); // made when first laid out
}

} // namespace lumavex
