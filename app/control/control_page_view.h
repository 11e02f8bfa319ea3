#pragma once
// The control page's view once a state is known: the widgets that stay put
// across redraws (so that a slider or the wheel being dragged survives every
// poll) and the small painted controls of the page. Private to the control
// page's files.

#include "app/control/color_memory.h"
#include "app/shared/json.h"
#include "app/ui/card.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace lumavex {

class ColorWheel;

namespace ui {
class BigSlider;
class Chip;
class FlowLayout;
class IconView;
class Label;
class RefreshAction;
class SegmentedControl;
} // namespace ui

// The round power button of the hero card: 96 across, filled with the
// light's colour and glowing while on, outlined while off; the change of
// look runs over kChange. Checkable, so assistive technology reads it as a
// toggle whose state is the light's.
class PowerButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 96;
    static constexpr int kGlow = 16; // room for the glow around the circle
    static inline std::chrono::milliseconds kChange{250};

    explicit PowerButton(QWidget* parent = nullptr);
    // Shows the state; animates when `on` changes after the first call.
    void showState(bool on, const QColor& color);
    QColor color() const { return m_color; }
    // The icon's colour when on: near-black over a light colour.
    static QColor iconColorOn(const QColor& light);
    // How far the look is towards "on", 0..1.
    double look() const { return m_look; }

    QSize sizeHint() const override { return {kDiameter + 2 * kGlow, kDiameter + 2 * kGlow}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {} // the page's state decides

private:
    QColor m_color;
    double m_look = 0;
    bool m_shown = false;
    QVariantAnimation m_change;
};

// A colour circle: a preset, a swatch, or the add button (an icon instead
// of a fill). A selected one has a thick ring in the primary colour.
class ColorDot : public QAbstractButton {
    Q_OBJECT
public:
    ColorDot(int diameter, QWidget* parent = nullptr);
    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }
    void setFill(const QColor& fill);
    QColor fillColor() const { return m_fill; }
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    // An icon drawn in a role's colour instead of the fill ("" for none).
    void setIcon(const QString& name, ui::Role role);
    QString iconName() const { return m_icon; }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {} // the page's state decides

private:
    int m_diameter;
    QColor m_fill;
    QString m_icon;
    ui::Role m_iconRole = ui::Role::primary;
};

// A card that reports its inner width, so that its content can follow it.
class WidthCard : public ui::Card {
    Q_OBJECT
public:
    explicit WidthCard(QWidget* parent = nullptr) : ui::Card(Kind::Filled, parent) {}
    std::function<void(int width)> onWidth;
    int innerWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The page's widgets, made once with the first state.
struct ControlView {
    QScrollArea* scroll = nullptr;
    QVBoxLayout* column = nullptr;
    ui::RefreshAction* refresh = nullptr;

    // Section 1: the update banner (local) or the cloud banner.
    QWidget* banner = nullptr;
    QVBoxLayout* bannerSlot = nullptr;
    std::optional<Json> bannerFrom; // what the banner was made from

    // The hero card.
    ui::Card* hero = nullptr;
    PowerButton* power = nullptr;
    ui::Label* onText = nullptr;
    ui::Label* summary = nullptr;
    ui::Chip* where = nullptr;

    // The brightness card.
    ui::Card* brightness = nullptr;
    ui::Label* brightnessValue = nullptr;
    ui::BigSlider* level = nullptr;

    // The tabs.
    ui::SegmentedControl* tabBar = nullptr;
    QStringList tabKeys;

    // The colour tab.
    WidthCard* colorPanel = nullptr;
    QWidget* wheelRoom = nullptr;
    ColorWheel* wheel = nullptr;
    bool wheelHeld = false; // between a move of the user's and its release
    std::vector<ColorDot*> presets;
    QVBoxLayout* swatchSlot = nullptr;
    QString swatchesShown; // what the favourite and recent rows show

    // The white tab.
    ui::Card* whitePanel = nullptr;
    ui::Label* whiteValue = nullptr;
    ui::BigSlider* white = nullptr;
    QWidget* chipRow = nullptr;
    ui::FlowLayout* chipLayout = nullptr;
    std::vector<std::pair<int, ui::Chip*>> chips; // kelvin, chip
    std::pair<int, int> whiteRange{0, -1}; // the range the chips were made for

    // The effect tab and the cards under the tabs.
    QWidget* fxPanel = nullptr;
    QVBoxLayout* fxSlot = nullptr;
    QWidget* cards = nullptr;
    QVBoxLayout* cardSlot = nullptr;
    // One card's place under the tabs: its holder, and what the card in it
    // was made from (none before the first build).
    struct CardPlace {
        QWidget* holder = nullptr;
        QVBoxLayout* layout = nullptr;
        std::optional<Json> from;
    };
    std::vector<CardPlace> cardPlaces;
};

// HSV(hue / 254 × 360, sat / 254 within 0..1, value 1), for any integers.
QColor hueSatColor(int hue, int sat);
// Relative luminance as for contrast: linear sRGB weighted 0.2126, 0.7152, 0.0722.
double relativeLuminance(const QColor& c);
// Empties a place of its widgets; they go at once from the screen.
void clearPlace(QVBoxLayout* place);

} // namespace lumavex
