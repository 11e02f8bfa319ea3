#pragma once
// One of the controllers' ten flat effects playing on a picture of the wall:
// a coloured dot at every LED's position on a black rounded box, a new frame
// every 33 ms of display time while the preview can be seen (not while it is
// hidden or scrolled out of sight).
//
// The preview keeps its own copy of the coordinates, which its renderer
// reads. The creator hands it fresh settings with `rebuild` whenever it
// redraws: the animation runs on through a change of speed, colour or text,
// and through coordinates that are equal in value (a control page computes
// them anew on every poll); only another mode or other coordinates start it
// again from its first frame.

#include "app/effects/fx2d_coords.h"
#include "app/effects/fx2d_render.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace lumavex {

namespace ui {
class FrameClock;
}

class Fx2dPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t kTickUs = 33000;
    // The box's width over its height, and the dots' radius, are kept within these.
    static constexpr double kMinAspect = 0.4, kMaxAspect = 3.0;
    static constexpr double kMinRadius = 1.0, kMaxRadius = 8.0;
    // The dots sit this far inside the box.
    static constexpr int kInset = 12;

    // `mode` is the index in kFx2dModes; `text` (UTF-8) is the wall's text
    // for the text mode. A null clock is the display's.
    Fx2dPreview(WallCoords coords, int mode, std::int64_t speed, FxRgb colour, std::string text,
                QWidget* parent = nullptr, ui::FrameClock* clock = nullptr);
    ~Fx2dPreview() override;

    // New settings from the creator (see above for what restarts).
    void rebuild(WallCoords coords, int mode, std::int64_t speed, FxRgb colour, std::string text);

    const WallCoords& coords() const;
    int mode() const;
    std::int64_t speed() const;
    FxRgb colour() const;
    const std::string& text() const;
    // For tests and tools: the renderer (null before the first frame), the
    // frames it rendered, and the dots' own widget.
    const Fx2d* renderer() const;
    int frames() const;
    QWidget* painter() const;

    // The geometry the dots are drawn with, for an area of `area` logical
    // pixels: the box's aspect ratio, the one scale of both axes, the dots'
    // radius and the centre of LED i (meaningless for one not on the wall).
    static double aspect(const WallMap& map);
    static double scale(const WallMap& map, QSizeF area);
    static double dotRadius(const WallMap& map, QSizeF area);
    static QPointF dotCentre(const WallCoords& coords, std::size_t i, QSizeF area);
    // Where the dots are drawn within the painter's box of size `box`.
    static QRectF dotArea(QSizeF box);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class State;
    std::unique_ptr<State> m_state;
};

} // namespace lumavex
