// The wall setup page's screen: the presets, the fields and choosers of the
// layout (made once, so that a field keeps what the user types), the sketch
// or in its place the problem (or that the wall is too large to draw), the
// test patterns, the busy line and the buttons. A redraw only shows, hides
// and selects.

#include "app/effects/wall_page.h"

#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// Builds the page's widgets in makeView() and afterwards updates them in build(). Field, switch
// and chooser handlers wrap the user's input in a small setter and pass it to _change(), which
// applies it to the edited layout and redraws. build() does not write the text fields;
// syncFields() does, with m_filling set so that their handlers ignore it. The preset, pattern and
// button clicks call _preset(), _test(), _toLine() or _save() instead. makeView() must run first,
// because syncFields() uses the field pointers unchecked and build() returns early until m_save
// exists.
QVBoxLayout* wallPageColumn(QWidget* parent, int spacing = ui::metrics::gapMedium)
{
    auto* column = new QVBoxLayout(parent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Two fields side by side, sharing the width.
QWidget* wallPagePair(QWidget* a, QWidget* b)
{
    // The pair has no parent yet, but its layout is installed on it, so adding a and b makes it
    // their parent. The pair itself gets a parent when the caller adds it to a column.
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(ui::metrics::gapMedium);
    line->addWidget(a, 1);
    line->addWidget(b, 1);
    return pair;
}

ui::Label* wallPageText(const QString& text, const char* name, ui::TextStyle style = ui::TextStyle::bodyMedium,
                        ui::Role role = ui::Role::onSurface)
{
    auto* l = new ui::Label(text, style, role);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

} // namespace

// Makes a whole-number field without a label; the caller or build() sets that, since the label of
// some fields depends on the layout's type.
ui::TextField* WallPageState::_num(const char* name, std::int64_t min, std::int64_t max,
                                   std::function<void(WallLayout&, std::int64_t)> set)
{
    auto* field = new ui::TextField;
    field->setObjectName(QString::fromLatin1(name));
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(field, &ui::TextField::textChanged, this, [this, min, max, set](const QString& text) {
        if (m_filling)
            return;
        // Text that is empty, not a number or out of range changes nothing, so the layout keeps
        // its last valid value while the user is still typing. With a range of 1..16, clearing the
        // field and typing 12 applies 1 and then 12.
        if (const auto v = parseNum(text, min, max))
            _change([&set, v](WallLayout& l) { set(l, *v); });
    });
    return field;
}

ui::TextField* WallPageState::_mm(const char* name, const char* label,
                                  std::function<void(WallLayout&, std::int64_t)> set)
{
    auto* field = new ui::TextField;
    field->setObjectName(QString::fromLatin1(name));
    field->setLabel(t(label));
    field->edit()->setAccessibleName(field->label());
    field->setSuffix(QStringLiteral("mm"));
    connect(field, &ui::TextField::textChanged, this, [this, set](const QString& text) {
        if (m_filling)
            return;
        // The setter receives tenths of a millimetre, not millimetres: a typed 6.2 or 6,2 arrives
        // as 62. Text that parseMm() rejects leaves the pitch as it was.
        if (const auto v = parseMm(text))
            _change([&set, v](WallLayout& l) { set(l, *v); });
    });
    return field;
}

ui::SegmentedControl* WallPageState::_dir(const char* name, std::function<void(WallLayout&, bool)> set)
{
    auto* chooser = new ui::SegmentedControl;
    chooser->setObjectName(QString::fromLatin1(name));
    chooser->setShowCheck(false);
    chooser->addSegment(QStringLiteral("rows"), t("wlRows"), QStringLiteral("swap_horiz"));
    chooser->addSegment(QStringLiteral("cols"), t("wlCols"), QStringLiteral("swap_vert"));
    // This name suits the wiring of the LEDs. The chooser for the panel order is made by the same
    // method and gets its own name afterwards in makeView().
    chooser->setAccessibleName(t("wlWiring"));
    // There is no m_filling check here, and build() calls setSelected() without blocking signals.
    // The handler therefore relies on chosen being emitted for the user's choice and not for
    // setSelected(); otherwise a redraw would count as an edit.
    connect(chooser, &ui::SegmentedControl::chosen, this, [this, set](const QString& key) {
        const bool cols = key == QLatin1String("cols");
        _change([&set, cols](WallLayout& l) { set(l, cols); });
    });
    return chooser;
}

ui::SegmentedControl* WallPageState::_corner(const char* name, std::function<void(WallLayout&, Corner)> set)
{
    auto* chooser = new ui::SegmentedControl;
    chooser->setObjectName(QString::fromLatin1(name));
    chooser->setShowCheck(false);
    // The segment key is the corner's name from kCornerNames, which also completes the translation
    // key. build() selects a segment by the same name, so the two must keep matching.
    for (std::size_t i = 0; i < std::size(kCornerNames); ++i) {
        const QString key = qstr(std::string(kCornerNames[i]));
        chooser->addSegment(key, lumavex::tr(m_page, QStringLiteral("wlCorner.") + key));
    }
    connect(chooser, &ui::SegmentedControl::chosen, this, [this, set](const QString& key) {
        Corner chosen = Corner::tl;
        for (std::size_t i = 0; i < std::size(kCornerNames); ++i)
            if (key == qstr(std::string(kCornerNames[i])))
                chosen = static_cast<Corner>(i);
        _change([&set, chosen](WallLayout& l) { set(l, chosen); });
    });
    return chooser;
}

// Adds a row with the label and optional hint on the left and the switch on the right, and returns
// only the switch, for build() to set. A null hint leaves the hint line out.
ui::Switch* WallPageState::addSwitch(QVBoxLayout* into, const char* name, const char* label, const char* hint,
                                     std::function<void(WallLayout&, bool)> set)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::metrics::gapLarge);
    auto* texts = new QWidget;
    auto* column = wallPageColumn(texts, 0);
    column->addWidget(wallPageText(t(label), "switchLabel", ui::TextStyle::bodyLarge));
    if (hint)
        column->addWidget(wallPageText(t(hint), "switchHint", ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant));
    row->addWidget(texts, 1);
    auto* toggle = new ui::Switch;
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setAccessibleName(t(label));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    connect(toggle, &ui::Switch::toggled, this, [this, set](bool on) {
        if (m_filling)
            return;
        _change([&set, on](WallLayout& l) { set(l, on); });
    });
    into->addWidget(line);
    return toggle;
}

void WallPageState::makeView()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(ui::metrics::gapMedium);

    column->addWidget(wallPageText(lumavex::tr(m_page, QStringLiteral("wlIntro"), {{QStringLiteral("n"), _n()}}),
                                   "intro", ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant));

    // The presets.
    column->addWidget(new ui::SectionLabel(t("wlKind")));
    auto* presets = new QWidget;
    auto* presetFlow = new ui::FlowLayout(presets, ui::metrics::gapSmall, ui::metrics::gapSmall);
    presetFlow->setContentsMargins(0, 0, 0, 0);
    const std::pair<Preset, const char*> presetKeys[] = {
        {Preset::matrix, "Matrix"}, {Preset::pillars, "Pillars"}, {Preset::panels, "Panels"}, {Preset::ring, "Ring"}};
    for (const auto& [preset, key] : presetKeys) {
        // The two parts join into one translation key, so Matrix gives wlKindMatrix. The same word
        // ends the chip's object name, presetMatrix.
        auto* chip = new ui::Chip(t((std::string("wlKind") + key).c_str()), ui::Chip::Kind::Action);
        chip->setObjectName(QStringLiteral("preset") + QString::fromLatin1(key));
        chip->setAccessibleName(chip->text());
        connect(chip, &ui::Chip::clicked, this, [this, p = preset] { _preset(p); });
        presetFlow->addWidget(chip);
    }
    column->addWidget(presets);

    // Matrices and panels.
    m_gridBox = new QWidget;
    auto* grid = wallPageColumn(m_gridBox);
    grid->addWidget(new ui::SectionLabel(t("wlSize")));
    // The setters write straight into the layout they are given, which is why the range has to be
    // enforced by _num() before they run. The same two fields serve a matrix and a single panel;
    // build() swaps their labels.
    m_w = _num("w", 1, WallLayout::kMaxSide, [](WallLayout& l, std::int64_t v) { l.w = v; });
    m_h = _num("h", 1, WallLayout::kMaxSide, [](WallLayout& l, std::int64_t v) { l.h = v; });
    grid->addWidget(wallPagePair(m_w, m_h));
    m_pitchX = _mm("pitchX", "wlPitchX", [](WallLayout& l, std::int64_t v) { l.pitchX = v; });
    m_pitchY = _mm("pitchY", "wlPitchY", [](WallLayout& l, std::int64_t v) { l.pitchY = v; });
    grid->addWidget(wallPagePair(m_pitchX, m_pitchY));
    grid->addWidget(new ui::SectionLabel(t("wlWiring")));
    m_cols = _dir("cols", [](WallLayout& l, bool v) { l.cols = v; });
    grid->addWidget(m_cols);
    m_snake = addSwitch(grid, "snake", "wlSnake", "wlSnakeHint", [](WallLayout& l, bool v) { l.snake = v; });
    grid->addWidget(wallPageText(t("wlStart"), "startLabel"));
    m_start = _corner("start", [](WallLayout& l, Corner v) { l.start = v; });
    m_start->setAccessibleName(t("wlStart"));
    grid->addWidget(m_start);
    column->addWidget(m_gridBox);

    // The panel order.
    m_panelBox = new QWidget;
    auto* panels = wallPageColumn(m_panelBox);
    panels->addWidget(new ui::SectionLabel(t("wlPanelOrder")));
    // Each field limits its own direction only: 16 across and 16 down both pass here. Whether the
    // layout as a whole may be sent is decided by _problem().
    m_across = _num("across", 1, kMaxPanels, [](WallLayout& l, std::int64_t v) { l.pw = v; });
    m_across->setLabel(t("wlAcross"));
    m_down = _num("down", 1, kMaxPanels, [](WallLayout& l, std::int64_t v) { l.ph = v; });
    m_down->setLabel(t("wlDown"));
    panels->addWidget(wallPagePair(m_across, m_down));
    m_pcols = _dir("pcols", [](WallLayout& l, bool v) { l.pcols = v; });
    m_pcols->setAccessibleName(t("wlPanelOrder"));
    panels->addWidget(m_pcols);
    m_psnake = addSwitch(panels, "psnake", "wlSnake", nullptr, [](WallLayout& l, bool v) { l.psnake = v; });
    m_pturn = addSwitch(panels, "pturn", "wlTurn", nullptr, [](WallLayout& l, bool v) { l.pturn = v; });
    panels->addWidget(wallPageText(t("wlPanelStart"), "panelStartLabel"));
    m_pstart = _corner("pstart", [](WallLayout& l, Corner v) { l.pstart = v; });
    m_pstart->setAccessibleName(t("wlPanelStart"));
    panels->addWidget(m_pstart);
    column->addWidget(m_panelBox);

    // Rings.
    m_ringBox = new QWidget;
    auto* rings = wallPageColumn(m_ringBox);
    rings->addWidget(new ui::SectionLabel(t("wlRings")));
    _ringsText = new ui::TextField;
    _ringsText->setObjectName(QStringLiteral("rings"));
    _ringsText->setHint(QStringLiteral("24, 16, 1"));
    _ringsText->setSupportingText(t("wlRingsHint"));
    _ringsText->edit()->setAccessibleName(t("wlRings"));
    connect(_ringsText, &ui::TextField::textChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        // parseRings() keeps the parts that read as integers and drops the rest, so "24, x, 1"
        // yields 24 and 1. Unlike the other text fields, this one has no rejected input: each
        // change of the text replaces the whole list, even with an empty one.
        _change([&text](WallLayout& l) { l.rings = parseRings(text); });
    });
    rings->addWidget(_ringsText);
    column->addWidget(m_ringBox);

    // Skipped pixels.
    column->addWidget(new ui::SectionLabel(t("wlSkip")));
    _skipText = new ui::TextField;
    _skipText->setObjectName(QStringLiteral("skip"));
    _skipText->setHint(QStringLiteral("11-12, 23-24"));
    _skipText->setSupportingText(t("wlSkipHint"));
    _skipText->edit()->setAccessibleName(t("wlSkip"));
    connect(_skipText, &ui::TextField::textChanged, this, [this](const QString& text) {
        if (m_filling)
            return;
        // An invalid text keeps the runs as they were; the problem says why.
        const auto runs = _parseSkip(text);
        // _change() runs even when the text did not parse, because the redraw it brings is what
        // makes build() ask _problem() again. Returning early here would leave the old message on
        // the screen and the save button in its old state.
        _change([&runs](WallLayout& l) {
            if (runs)
                l.skip = *runs;
        });
    });
    column->addWidget(_skipText);

    // The sketch, or the problem in its place.
    m_sketch = new WallSketch;
    m_sketch->setObjectName(QStringLiteral("sketch"));
    column->addWidget(m_sketch);
    m_sketchHint = wallPageText({}, "sketchHint", ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    column->addWidget(m_sketchHint);
    m_problem = wallPageText({}, "problem", ui::TextStyle::bodyMedium, ui::Role::error);
    column->addWidget(m_problem);
    m_tooLarge = wallPageText(t("wlTooLarge"), "tooLarge", ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    column->addWidget(m_tooLarge);

    // The test patterns.
    column->addWidget(new ui::SectionLabel(t("wlCheck")));
    column->addWidget(
        wallPageText(t("wlCheckHint"), "checkHint", ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant));
    auto* chips = new QWidget;
    auto* chipFlow = new ui::FlowLayout(chips, ui::metrics::gapSmall, ui::metrics::gapSmall);
    chipFlow->setContentsMargins(0, 0, 0, 0);
    for (const QString& p : kPatterns) {
        auto* chip = new ui::Chip(lumavex::tr(m_page, QStringLiteral("wlTest.") + p), ui::Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("pattern.") + p);
        chip->setAccessibleName(chip->text());
        connect(chip, &ui::Chip::clicked, this, [this, p] {
            // A QCoro task starts running when called and goes on without being awaited, so
            // build() below runs as soon as _test() first suspends or ends. That puts the chip's
            // selection back to _pattern, which may not have changed yet.
            _test(p, true);
            // The chip shows the pattern the wall shows, not the click.
            build();
        });
        chipFlow->addWidget(chip);
        m_patternChips.push_back(chip);
    }
    m_testOff = new ui::Chip(t("wlTestOff"), ui::Chip::Kind::Action);
    m_testOff->setObjectName(QStringLiteral("testOff"));
    m_testOff->setIconName(QStringLiteral("stop"));
    m_testOff->setAccessibleName(m_testOff->text());
    connect(m_testOff, &ui::Chip::clicked, this, [this] { _test(kOff, true); });
    chipFlow->addWidget(m_testOff);
    column->addWidget(chips);
    m_question = wallPageText({}, "question", ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    column->addWidget(m_question);

    // Busy.
    m_busyRow = new QWidget;
    m_busyRow->setObjectName(QStringLiteral("busy"));
    auto* busyLine = new QHBoxLayout(m_busyRow);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->setSpacing(ui::metrics::gapMedium);
    busyLine->addWidget(new ui::Spinner(24), 0, Qt::AlignVCenter);
    m_busyText = wallPageText({}, "busyText");
    busyLine->addWidget(m_busyText, 1);
    column->addWidget(m_busyRow);

    // The buttons.
    auto* buttons = new QWidget;
    auto* buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, ui::metrics::gapSmall, 0, 0);
    buttonLine->setSpacing(ui::metrics::gapSmall);
    buttonLine->addStretch(1);
    // This asks about the layout stored on the controller, not the edited one: a controller that
    // is already a plain line gets no such button. m_toLine then stays null, and build() has to
    // check it.
    if (m_page->info.layout.type != WallType::line) {
        m_toLine = new ui::Button(t("wlBackToLine"), ui::Button::Kind::Text);
        m_toLine->setObjectName(QStringLiteral("toLine"));
        m_toLine->setAccessibleName(m_toLine->text());
        connect(m_toLine, &ui::Button::clicked, this, [this] { _toLine(); });
        buttonLine->addWidget(m_toLine);
    }
    m_save = new ui::Button(t("wlSave"), ui::Button::Kind::Filled);
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setAccessibleName(m_save->text());
    connect(m_save, &ui::Button::clicked, this, [this] { _save(); });
    buttonLine->addWidget(m_save);
    column->addWidget(buttons);
    column->addStretch(1);

    m_page->setBody(body);
}

// Copies the edited layout into the text fields. It is for changes that did not come from typing;
// calling it after each keystroke would rewrite a half-typed text, such as "6." in a pitch field,
// under the user's cursor.
void WallPageState::syncFields()
{
    // setText() can emit textChanged, and without the flag each field would run _change() while
    // later fields still show the old layout. The flag must be cleared again at the end, or typing
    // would have no effect.
    m_filling = true;
    m_w->setText(QString::number(_l.w));
    m_h->setText(QString::number(_l.h));
    m_pitchX->setText(mmText(_l.pitchX));
    m_pitchY->setText(mmText(_l.pitchY));
    m_across->setText(QString::number(_l.pw));
    m_down->setText(QString::number(_l.ph));
    _ringsText->setText(ringsText(_l.rings));
    _skipText->setText(skipText(_l.skip));
    m_filling = false;
}

QString WallPageState::sketchText() const
{
    const QString kind = wallTypeName(m_page, _l);
    // Corner, direction and snake are added only for the two types whose fields for them are
    // shown. For panels they describe the wiring inside a panel (start, cols, snake), not the
    // order of the panels (pstart, pcols, psnake).
    if (_l.type != WallType::matrix && _l.type != WallType::panels)
        return kind;
    const QString corner = lumavex::tr(m_page, QStringLiteral("wlCorner.") + qstr(std::string(name(_l.start))));
    return kind + QStringLiteral(" · ") + corner + QStringLiteral(" · ") + t(_l.cols ? "wlCols" : "wlRows")
        + (_l.snake ? QStringLiteral(" · ") + t("wlSnake") : QString());
}

void WallPageState::build()
{
    // m_save is created near the end of makeView(), so a redraw requested while the widgets are
    // still being made does nothing instead of using null pointers. After disposal it does nothing
    // either.
    if (!m_save || m_disposed)
        return;
    const bool grid = _l.type == WallType::matrix || _l.type == WallType::panels;
    const bool panels = _l.type == WallType::panels;
    m_gridBox->setVisible(grid);
    m_panelBox->setVisible(panels);
    m_ringBox->setVisible(_l.type == WallType::ring);
    m_w->setLabel(t(panels ? "wlPanelW" : "wlW"));
    m_h->setLabel(t(panels ? "wlPanelH" : "wlH"));
    m_cols->setSelected(_l.cols ? QStringLiteral("cols") : QStringLiteral("rows"));
    m_start->setSelected(qstr(std::string(name(_l.start))));
    m_pcols->setSelected(_l.pcols ? QStringLiteral("cols") : QStringLiteral("rows"));
    m_pstart->setSelected(qstr(std::string(name(_l.pstart))));
    {
        // setChecked() emits toggled when the state differs, for instance after a preset turned
        // snake on. m_filling is not set here, so without the blockers that would call _change()
        // from within the redraw, dropping the wiring cycle and sending a shown pattern again.
        const QSignalBlocker a(m_snake), b(m_psnake), c(m_pturn);
        m_snake->setChecked(_l.snake);
        m_psnake->setChecked(_l.psnake);
        m_pturn->setChecked(_l.pturn);
    }

    const std::optional<QString> problem = _problem();
    // From here exactly one of three things is visible: the problem text when there is a problem,
    // the sketch with its hint when there are coordinates, or the too-large text when there is
    // neither.
    const std::optional<WallCoords> c = problem ? std::nullopt : coords();
    m_problem->setVisible(problem.has_value());
    m_problem->setText(problem.value_or(QString()));
    // A layout the check takes but beyond any picture: no sketch, and why.
    m_tooLarge->setVisible(!problem && !c);
    m_sketch->setVisible(c.has_value());
    m_sketchHint->setVisible(c.has_value());
    if (c)
        m_sketchHint->setText(lumavex::tr(m_page, QStringLiteral("wlSketchHint"),
                                          {{QStringLiteral("on"), c->map.placed}, {QStringLiteral("n"), _n()}}));
    m_sketch->setAccessibleName(sketchText());
    // The description copies the hint's text, so this has to come after the hint was updated
    // above.
    m_sketch->setAccessibleDescription(m_sketchHint->text());
    m_sketch->setCoords(c);

    for (ui::Chip* chip : m_patternChips) {
        // Recovers the pattern's name from the object name given in makeView(). sizeof counts the
        // closing null, so 9 - 1 = 8 characters are cut and "pattern.rowcol" becomes "rowcol".
        // Changing the prefix in one place only would break the selection.
        const QString p = chip->objectName().mid(int(sizeof("pattern.")) - 1);
        chip->setVisible(p != QLatin1String("panels") || panels);
        // An empty _pattern equals no name, so no chip is selected while no pattern is shown.
        chip->setSelected(_pattern == p);
        chip->setEnabled(!_busy);
    }
    // The off chip depends on a pattern being shown, not on _busy, so it stays usable while the
    // pattern chips are disabled.
    m_testOff->setVisible(_pattern.has_value());
    m_question->setVisible(_pattern.has_value());
    m_question->setText(_pattern ? lumavex::tr(m_page, QStringLiteral("wlTestAsk.") + *_pattern) : QString());

    m_busyRow->setVisible(_busy.has_value());
    m_busyText->setText(_busy.value_or(QString()));
    m_busyRow->setAccessibleName(_busy.value_or(QString()));
    if (m_toLine)
        m_toLine->setEnabled(!_busy);
    // A problem in the edited layout blocks saving but not the way back to a plain line, whose
    // button above is disabled only while something is in progress.
    m_save->setEnabled(!_busy && !problem);
}

} // namespace lumavex
