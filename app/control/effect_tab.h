#pragma once
// The control page's effect tab: the built-in effects, the user's own
// effects saved on the controller ("My effects"), colours from a photo, the
// flat effects of an LED wall with their preview and scrolling text, the
// effect library, the music effects, the palette and the speed. Only the
// sections the controller's state and extras call for are shown.
//
// The panel is made once and follows `ControlPageState::built`: each build
// shows the page's state anew. A section whose makings (the names it lists,
// the answers it reads) did not change keeps its widgets and only shows the
// new selection, so that a poll never takes away the speed slider being
// dragged, the text being typed or a section the user opened or closed.
//
// Every choice goes through the page: the page's state changes at once and
// the change is sent as a set query (`ControlPageState::_set`), whose
// percent-encoding keeps a controller's effect name from adding keys.

#include "app/core/api_device.h"
#include "app/effects/fx_api.h"
#include "app/effects/fx_engine_render.h"

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace lumavex {

class ControlPage;
class ControlPageState;
struct WallCoords;

namespace ui {
class Card;
class Page;
} // namespace ui

// One tile of an effect grid: an icon (built-in effects) or a colour bar (the
// user's effects) over a label of at most two lines. Painted by hand, with
// the label as plain text. Checked = selected, for assistive technology.
class FxTile : public QAbstractButton {
    Q_OBJECT
public:
    FxTile(const QString& label, QWidget* parent = nullptr);
    void setIconName(const QString& name);
    QString iconName() const { return m_icon; }
    // The colour bar instead of an icon.
    void setSwatch(std::vector<QColor> colors);
    const std::vector<QColor>& swatch() const { return m_swatch; }
    QString label() const { return text(); }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }

    // The label cut to at most two lines at `width` (an ellipsis ends a cut).
    static QStringList labelLines(const QString& label, const QFont& font, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {} // the page's state decides

private:
    QString m_icon;
    std::vector<QColor> m_swatch;
};

// Tiles in columns that follow the grid's width: floor(W / 96) columns kept
// within 3..6, 8 apart, each tile as wide as its column and as high as the
// ratio of the grid's width makes it.
class FxTileGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    // Width → a tile's width-to-height ratio.
    explicit FxTileGrid(std::function<double(int width)> ratio, QWidget* parent = nullptr);
    void addTile(QWidget* tile);
    const std::vector<QWidget*>& tiles() const { return m_tiles; }

    static int columns(int width);
    QSize tileSize(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    std::function<double(int)> m_ratio;
    std::vector<QWidget*> m_tiles;
};

// The panel of the effect tab.
class EffectTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxUserFx = FxApi::kMaxUserFx;
    static constexpr int kCopyNameMax = 28; // characters
    static constexpr int kTextMax = 32;
    static constexpr int kPhotoColors = 5;
    static constexpr int kSpeedMin = 1;
    static constexpr int kSpeedMax = 100;

    EffectTab(ControlPage* context, ControlPageState* page);
    ~EffectTab() override;

    // Shows the state: the sections whose conditions hold, each brought up
    // to date.
    void _effectPanel(const LightState& s);

    // The light's colour for the effect gallery and editor.
    static FxRgb _lightRgb(const LightState& s);
    // An effect's and a palette's label; a name without a text shows its key.
    QString fxLabel(const QString& name) const;
    QString paletteLabel(const QString& name) const;
    // The drop-down's value: `pal` when listed, else "own".
    static QString shownPalette(const LightState& s);
    // A copy's name: the name and " 2" when that fits kCopyNameMax.
    static QString copyName(const QString& name);
    // The scrolling text as sent: printable ASCII only, the rest dropped.
    static QString keptText(const QString& text);
    // The built-in grid's tile ratio for its width.
    static double builtInRatio(int width);
    // The built-in grid's icon for an effect name.
    static QString fxIcon(const QString& name);

    // The controller's saved effects; none when the page is a cloud page,
    // the controller does not offer them, or the list does not read.
    std::optional<std::vector<UserFx>> userEffects() const;

    ui::Card* card() const { return m_card; }

private:
    struct Section;

    bool shown() const;
    QString host() const;
    // Makes the section again when `shape` changed; shows or hides it.
    void place(Section& section, bool show, const QString& shape,
               const std::function<QWidget*(std::function<void(const LightState&)>&)>& make, const LightState& s);

    // The sections.
    QWidget* _builtIn(const LightState& s, std::function<void(const LightState&)>& update);
    QWidget* _myEffects(const std::vector<UserFx>& list, std::function<void(const LightState&)>& update);
    QWidget* _photoColors();
    QWidget* _flat(const LightState& s, std::function<void(const LightState&)>& update);
    QWidget* _library(const LightState& s, std::function<void(const LightState&)>& update);
    QWidget* _sound(const LightState& s, std::function<void(const LightState&)>& update);
    QWidget* _palette(const LightState& s, std::function<void(const LightState&)>& update);
    QWidget* _speed(const LightState& s, std::function<void(const LightState&)>& update);
    // Choice chips of names, with the selection following `fx`.
    QWidget* chipsOf(const QStringList& names, std::function<void(const LightState&)>& update);
    // An expandable section of chips (library, music).
    QWidget* expandable(const QString& name, const QString& title, const QStringList& names, const LightState& s,
                        QWidget* note, std::function<void(const LightState&)>& update);

    // What the controls do.
    void chooseFx(const QString& name, bool switchOn);
    void choosePalette(const QString& name);
    void moveSpeed(double value);

    // My effects.
    QWidget* tile(bool selected, std::function<void()> onTap, std::function<void()> onLongPress, QWidget* content);
    QCoro::Task<> openEditor(ui::Page* screen);
    QCoro::Task<> more(UserFx fx);
    void reload();
    void sayFailed(std::exception_ptr error);

    QCoro::Task<> pickPhoto();
    QCoro::Task<> sendText(QString typed);

    ControlPage* m_context;
    ControlPageState* m_page;
    ui::Card* m_card = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<std::unique_ptr<Section>> m_sections;
};

// The widget that previews a flat effect on the wall: one place, so that
// the wall's own preview can take the strip preview's place in one line.
struct FlatPreviewArgs {
    const WallCoords* coords = nullptr;
    int mode = 0;
    int speed = 50;
    FxRgb color;
    QString text;
};
QWidget* flatPreviewWidget(const FlatPreviewArgs& args);

} // namespace lumavex
