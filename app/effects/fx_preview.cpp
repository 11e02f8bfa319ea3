#include "app/effects/fx_preview.h"

#include "app/ui/frame_ticker.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumavex {

namespace {

const QColor kBackground(0x15, 0x16, 0x1a);
constexpr qreal kGlowOpacity = 0.55;
constexpr qreal kGlowSigma = 0.45; // of the height

// The share of a Gaussian of `sigma` around `x` that falls within [a, b]:
// a box of full strength from a to b, blurred, seen at x.
double blurredBox(double x, double a, double b, double sigma)
{
    const double k = 1.0 / (sigma * std::sqrt(2.0));
    return 0.5 * (std::erf((b - x) * k) - std::erf((a - x) * k));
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

        // The glows: each LED's rectangle blurred on its own and laid over
        // the ones before it at 0.55 opacity (not added up), as in the
        // controller's own preview. A blurred rectangle is the product of
        // its blurred width and its blurred height, so each pixel is worked
        // out from the few glows that reach it.
        const double sigma = kGlowSigma * h;
        const int iw = static_cast<int>(std::ceil(W)), ih = static_cast<int>(std::ceil(h));
        std::vector<double> across(static_cast<std::size_t>(ih));
        for (int y = 0; y < ih; ++y)
            across[static_cast<std::size_t>(y)] = blurredBox(y + 0.5, 0, h, sigma);
        QImage glow(iw, ih, QImage::Format_ARGB32_Premultiplied);
        const double reach = 0.3 * w + 4 * sigma;
        // The glows that reach one column: their share along it and their colour.
        struct Reach {
            double along, r, g, b;
        };
        std::vector<Reach> glows;
        for (int x = 0; x < iw; ++x) {
            const double cx = x + 0.5;
            const int first = std::max(0, static_cast<int>(std::floor((cx - 1.3 * w - 4 * sigma) / w)));
            const int last = std::min(n - 1, static_cast<int>(std::ceil((cx + reach) / w)));
            glows.clear();
            for (int i = first; i <= last; ++i) {
                const QColor c = ledColor(out, i);
                glows.push_back({kGlowOpacity * blurredBox(cx, i * w - 0.3 * w, i * w + 1.3 * w, sigma), c.redF(),
                                 c.greenF(), c.blueF()});
            }
            for (int y = 0; y < ih; ++y) {
                double r = 0, g = 0, b = 0, a = 0;
                for (const Reach& glow : glows) {
                    const double alpha = glow.along * across[static_cast<std::size_t>(y)];
                    r = glow.r * alpha + r * (1 - alpha);
                    g = glow.g * alpha + g * (1 - alpha);
                    b = glow.b * alpha + b * (1 - alpha);
                    a = alpha + a * (1 - alpha);
                }
                const auto byte = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
                reinterpret_cast<QRgb*>(glow.scanLine(y))[x] = qRgba(byte(r), byte(g), byte(b), byte(a));
            }
        }
        p.drawImage(QPointF(0, 0), glow);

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
