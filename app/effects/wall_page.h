#pragma once
// The wall setup page: how one controller's LED strip is laid out as a flat
// wall (a folded strip or matrix, pillars, panels or rings), checked on the
// real wall with test patterns the controller lights, its wiring corrected
// with the letter-F check, and stored on the controller, or the controller
// turned back into a plain line.
//
// Every write carries the controller's write token, which the first write
// gets by a press of the controller's button (one press at a time; a later
// write while it is awaited waits for the same press) and keeps for the
// page's lifetime; a refusal for a missing, expired or wrong token drops it,
// so that the next write asks for a new press (every refusal whose code
// begins with "unlock", and "no_unlock"). While a pattern is shown,
// every accepted edit sends it again for the edited layout; closing the page
// then turns it off (not awaited).
//
// Edits work on a copy of the stored layout; nothing is kept in settings.

#include "app/core/api_device.h"
#include "app/effects/fx2d_coords.h"
#include "app/effects/wall_info.h"
#include "app/effects/wall_layout.h"
#include "app/shared/clock.h"
#include "app/shared/shared_outcome.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace lumavex {

class WallPage;
class WallSketch;

namespace ui {
class Button;
class Chip;
class Label;
class SegmentedControl;
class Switch;
class TextField;
} // namespace ui

// The text of a layout's kind and size ("16 × 8 wall", "4 panels, 16 × 16").
QString wallTypeName(const QWidget* context, const WallLayout& layout);

// The text of a wall failure: the controller's code (a LinkError's) or the
// failure's own text, as the user reads it.
QString _wallErr(const QWidget* context, const std::string& code);
QString _wallErr(const QWidget* context, const std::exception& failure);

class WallPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxPanels = 16;
    // The test patterns in the order of their chips.
    static inline const QStringList kPatterns = {QStringLiteral("first"), QStringLiteral("rowcol"),
                                                 QStringLiteral("letter"), QStringLiteral("panels"),
                                                 QStringLiteral("wall")};
    static inline const QString kOff = QStringLiteral("off");

    enum class Preset { matrix, pillars, panels, ring };

    WallPageState(WallPage* page, Clock* clock);
    ~WallPageState() override;

    // The edited layout and the fields from the stored one.
    void initState();
    // Turns a shown pattern off (not awaited); nothing is touched after it.
    void dispose();
    void build();

    // The strip's LED count as the controller reports it.
    std::int64_t _n() const;
    // A square-ish matrix for n LEDs: the largest c with c × c ≤ n columns
    // (at most 128), n ÷ c rows, each within 1..128.
    static WallLayout _matrixFor(std::int64_t n);
    static WallLayout presetFor(Preset preset, std::int64_t n);
    void _preset(Preset preset);
    // One edit step: applies the change, redraws, drops the wiring cycle, and
    // sends a shown pattern again for the edited layout (without asking).
    void _change(const std::function<void(WallLayout&)>& apply);

    // The skipped-pixels text (counted from 1, "a" or "a-b" parts) as runs
    // sorted by start; nothing when the text is invalid.
    static std::optional<std::vector<WallSkip>> _parseSkip(const QString& text);
    // The rings text: every part that reads as an integer, in order.
    static std::vector<std::int64_t> parseRings(const QString& text);
    static QString skipText(const std::vector<WallSkip>& runs);
    static QString ringsText(const std::vector<std::int64_t>& rings);
    // A whole number within min..max, or nothing.
    static std::optional<std::int64_t> parseNum(const QString& text, std::int64_t min, std::int64_t max);
    // Millimetres ("," or "." as the decimal sign) within 0.1..1000 as
    // tenths, or nothing; and tenths written as millimetres.
    static std::optional<std::int64_t> parseMm(const QString& text);
    static QString mmText(std::int64_t tenths);

    // Why the layout may not be sent, or nothing.
    std::optional<QString> _problem() const;
    // The coordinates the sketch shows: nothing while there is a problem or
    // the layout is beyond the picture limits.
    std::optional<WallCoords> coords() const;

    // The token, asking for a press when none is held; nothing when no press
    // came or the unlock request failed (that one silently).
    QCoro::Task<std::optional<QString>> _unlock();
    // The token for sending the edited layout: nothing (after saying why)
    // while it has a problem, and as `_unlock` otherwise.
    QCoro::Task<std::optional<QString>> tokenForLayout();
    QCoro::Task<> _test(QString pattern, bool ask = true);
    QCoro::Task<> _save();
    QCoro::Task<> _toLine();

    // The wiring check: the dialog and what follows, the scramble step, and
    // copying a wiring's start, direction and snake.
    QCoro::Task<> _pickF();
    void _nextWiring();
    void _wire(const WallLayout& wiring);

    WallLayout _l{WallType::matrix};
    std::optional<QString> _token;
    std::optional<QString> _busy;
    std::optional<QString> _pattern;
    std::optional<std::vector<WallLayout>> _others;
    std::size_t _otherIndex = 0;

    // The view (tests find the rest by object name).
    ui::TextField* _ringsText = nullptr;
    ui::TextField* _skipText = nullptr;

private:
    bool shown() const;
    void say(const QString& text);
    QString t(const char* key) const;
    // A failed write: drops the token for a refused one, then tells.
    void failed(const std::exception& failure);
    void makeView();
    void syncFields();
    ui::TextField* _num(const char* name, std::int64_t min, std::int64_t max,
                        std::function<void(WallLayout&, std::int64_t)> set);
    ui::TextField* _mm(const char* name, const char* label, std::function<void(WallLayout&, std::int64_t)> set);
    ui::SegmentedControl* _dir(const char* name, std::function<void(WallLayout&, bool)> set);
    ui::SegmentedControl* _corner(const char* name, std::function<void(WallLayout&, Corner)> set);
    ui::Switch* addSwitch(QVBoxLayout* into, const char* name, const char* label, const char* hint,
                          std::function<void(WallLayout&, bool)> set);
    QString sketchText() const;

    WallPage* m_page;
    Clock* m_clock;
    bool m_disposed = false;
    // The press being awaited, shared by every write that needs it.
    SharedOutcome<std::optional<QString>> m_press;
    // Field texts are set by the page itself (not the user's typing).
    bool m_filling = false;

    QWidget* m_gridBox = nullptr;
    QWidget* m_panelBox = nullptr;
    QWidget* m_ringBox = nullptr;
    ui::TextField* m_w = nullptr;
    ui::TextField* m_h = nullptr;
    ui::TextField* m_pitchX = nullptr;
    ui::TextField* m_pitchY = nullptr;
    ui::TextField* m_across = nullptr;
    ui::TextField* m_down = nullptr;
    ui::SegmentedControl* m_cols = nullptr;
    ui::SegmentedControl* m_start = nullptr;
    ui::SegmentedControl* m_pcols = nullptr;
    ui::SegmentedControl* m_pstart = nullptr;
    ui::Switch* m_snake = nullptr;
    ui::Switch* m_psnake = nullptr;
    ui::Switch* m_pturn = nullptr;
    WallSketch* m_sketch = nullptr;
    ui::Label* m_sketchHint = nullptr;
    ui::Label* m_problem = nullptr;
    ui::Label* m_tooLarge = nullptr; // in the sketch's place when no picture holds the wall
    std::vector<ui::Chip*> m_patternChips;
    ui::Chip* m_testOff = nullptr;
    ui::Label* m_question = nullptr;
    QWidget* m_busyRow = nullptr;
    ui::Label* m_busyText = nullptr;
    ui::Button* m_toLine = nullptr;
    ui::Button* m_save = nullptr;
};

class WallPage : public ui::Page {
    Q_OBJECT
public:
    // `clock` times the press (null: the system clock).
    WallPage(DevicePtr device, WallInfo info, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~WallPage() override;

    const DevicePtr device;
    const WallInfo info;

    WallPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    WallPageState* m_state;
};

// The sketch of the wiring: a dot for every LED on the wall, the line
// through them in strip order, the first LED ringed and the last in red, on
// black. Its accessible name says what it shows in words.
class WallSketch : public QWidget {
    Q_OBJECT
public:
    explicit WallSketch(QWidget* parent = nullptr);

    void setCoords(std::optional<WallCoords> coords);
    const std::optional<WallCoords>& coords() const { return m_coords; }

    // The drawing's measures for an area of `area` logical pixels: the dot
    // radius and the line width.
    static double dotRadius(const WallMap& map, QSizeF area);
    static double lineWidth(const WallMap& map, QSizeF area);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<WallCoords> m_coords;
};

} // namespace lumavex
