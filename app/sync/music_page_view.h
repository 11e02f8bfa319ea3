#pragma once
// The music page's widgets, for the page itself and for tests that read and
// press them.

#include "app/sync/music_page.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <vector>

class QVBoxLayout;

namespace lumavex {

namespace ui {
class Button;
class Card;
class CheckBox;
class Chip;
class Label;
class ListRow;
class SectionLabel;
class SegmentedControl;
class Slider;
} // namespace ui

// The round indicator: filled with the sync's colour and glowing in it while
// sync runs, greyed out otherwise.
class MeterIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 120;
    static constexpr std::chrono::milliseconds kFade{40};

    explicit MeterIndicator(QWidget* parent = nullptr);
    void setState(bool active, const QColor& color);
    bool active() const { return m_active; }
    QColor target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
    QColor m_target = Qt::black;
    QColor m_shown = Qt::black;
    QVariantAnimation m_fade;
};

// One level from 0 to 1 as a horizontal bar.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    explicit MeterBar(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
};

struct MusicPage::View {
    struct Meter {
        ui::Label* label = nullptr;
        MeterBar* bar = nullptr;
    };

    ui::SegmentedControl* way = nullptr;
    ui::Label* wayText = nullptr;
    ui::Card* rtOffCard = nullptr;
    ui::Label* rtOffText = nullptr;
    MeterIndicator* indicator = nullptr;
    ui::SectionLabel* effectHeading = nullptr;
    QWidget* chipBox = nullptr;
    std::vector<ui::Chip*> chips;
    ui::SectionLabel* lightsHeading = nullptr;
    QWidget* lightsBox = nullptr;
    QVBoxLayout* lightsColumn = nullptr;
    std::vector<ui::ListRow*> rows;
    std::vector<ui::CheckBox*> boxes;
    ui::SegmentedControl* modes = nullptr;
    ui::Label* modeText = nullptr;
    ui::Label* sensitivityLabel = nullptr;
    ui::Slider* sensitivity = nullptr;
    ui::Label* brightnessLabel = nullptr;
    ui::Slider* brightness = nullptr;
    Meter volume;
    Meter bass;
    Meter treble;
    ui::Label* sendError = nullptr;
    ui::Button* mainButton = nullptr;
    ui::Label* errorText = nullptr;
    ui::Label* hint = nullptr;
};

} // namespace lumavex
