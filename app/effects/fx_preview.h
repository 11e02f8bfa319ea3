#pragma once
// A recipe running on a simulated LED strip inside the app, without any
// controller: the engine renders at most every 25 ms of display time and the
// strip is painted as a row of glowing dots on a dark rounded bar.
//
// The parent gives the settings and calls `rebuild` when they change: the
// engine keeps running and carries the animation on when the layers keep
// their types (see FxEngine::update). Only the strip's own widget repaints on
// a frame. A hidden or scrolled-out preview renders nothing; the first frame
// after it is seen again moves the animation by at most 100 ms.

#include "app/effects/fx_engine.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace lumavex {

namespace ui {
class FrameClock;
}

class FxPreview : public QWidget {
    Q_OBJECT
public:
    // Used by layers in the "current" colour mode when no colour is given.
    static constexpr FxRgb kDefaultColor{255, 128, 0};
    static constexpr std::int64_t kFrameUs = 25000;
    static constexpr int kMaxDt = 100;

    // `height` in logical pixels; the strip takes the full width. A null
    // clock is the display's.
    FxPreview(FxRecipe recipe, int count, qreal height, std::optional<FxRgb> color, QWidget* parent = nullptr,
              ui::FrameClock* clock = nullptr);
    ~FxPreview() override;

    // New settings from the parent. The LED count stays the one the preview
    // was made with.
    void rebuild(FxRecipe recipe, std::optional<FxRgb> color);

    const FxRecipe& recipe() const { return m_recipe; }
    std::optional<FxRgb> color() const { return m_color; }
    int count() const { return m_count; }
    qreal stripHeight() const { return m_height; }

    // For tests and tools: the engine (null before first use), the number of
    // rendered frames, the dt of the last one, and the strip's own widget.
    const FxEngine* engine() const;
    int frames() const;
    int lastDt() const;
    QWidget* strip() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class State;
    FxRecipe m_recipe;
    int m_count;
    qreal m_height;
    std::optional<FxRgb> m_color;
    std::unique_ptr<State> m_state;
};

} // namespace lumavex
