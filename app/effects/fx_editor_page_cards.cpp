// The effect editor's layer cards and their controls, the add-layer sheet,
// and the rules the sliders follow.

#include "app/effects/fx_editor_page.h"

#include "app/core/l10n.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dropdown.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/metrics.h"
#include "app/ui/range_slider.h"
#include "app/ui/reorder_list.h"
#include "app/ui/screen_guard.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace lumavex {

namespace {

// A text that opens or closes something when tapped.
class TapLabel : public ui::Label {
public:
    // The label itself holds the callback; an empty one is allowed, and a tap then does nothing.
    TapLabel(const QString& text, std::function<void()> onTap)
        : ui::Label(text, ui::TextStyle::titleMedium),
          m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A tap counts on release, not on press, so the user can still cancel by sliding off the text
    // before letting go.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The position is relative to the label, so rect() is the right area to test. Other mouse
        // buttons are ignored.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Turns the ASCII keys of the tables into QString for text keys, object names and list values.
QString latinText(std::string_view k)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(k.data(), qsizetype(k.size()));
}

// A labelled switch row.
QWidget* switchRow(const QString& label, const QString& name, ui::Switch** out)
{
    // The row is made without a parent; the caller must put it into a layout, which then gives it
    // an owner. The switch is handed back through `out` so that the caller can connect it and keep
    // it in step with the layer.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the label the spare width and keeps the switch at the right edge.
    line->addWidget(new ui::Label(label, ui::TextStyle::bodyMedium), 1);
    auto* sw = new ui::Switch;
    sw->setObjectName(name);
    sw->setAccessibleName(label);
    line->addWidget(sw);
    *out = sw;
    return row;
}

} // namespace

// ----- tables -----

const std::vector<FxExtraSlider>& fxTypeSliders(std::string_view type)
{
    // Built once, on first use. The keys and texts are views of string literals, which live as
    // long as the program, so callers may keep them. Each field name must be one that _put and
    // fieldOf know, and the order in a list is the order of the rows on the card.
    static const std::map<std::string_view, std::vector<FxExtraSlider>> table = {
        {"fill", {}},
        {"rainbow", {{"amount", "fxpRainbows", true}}},
        {"blocks", {{"size", "fxpBlock"}, {"fade", "fxpSoft"}}},
        {"comet", {{"amount", "fxpCount", true}, {"size", "fxpTail"}}},
        {"wave", {{"size", "fxpWavelength"}, {"amount", "fxpDepth"}}},
        {"sparkle", {{"amount", "fxpDensity"}, {"fade", "fxpFadeOut"}}},
        {"fire", {{"amount", "fxpSparks"}, {"fade", "fxpCooling"}, {"size", "fxpFlame"}}},
        {"breathe", {{"fade", "fxpLowest"}}},
        {"noise", {{"size", "fxpPatch"}, {"amount", "fxpContrast"}, {"fade", "fxpLowest"}}},
    };
    // Static because the function returns a reference: an unknown type gets this lasting empty
    // list, the same result as "fill", which has no extra sliders.
    static const std::vector<FxExtraSlider> none;
    const auto it = table.find(type);
    return it == table.end() ? none : it->second;
}

QString fxTypeIcon(std::string_view type)
{
    // A type missing here still gets an icon, the general "layers" one, so a new layer type shows
    // up without an entry.
    static const std::map<std::string_view, const char*> icons = {
        {"fill", "format_color_fill"}, {"rainbow", "looks"}, {"blocks", "view_column"},
        {"comet", "arrow_forward"},    {"wave", "waves"},    {"sparkle", "auto_awesome"},
        {"fire", "whatshot"},          {"breathe", "air"},   {"noise", "cloud"},
    };
    const auto it = icons.find(type);
    return QString::fromLatin1(it == icons.end() ? "layers" : it->second);
}

// ----- rules -----

std::int64_t FxEditorPageState::roundHalfAway(double v)
{
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so left and right
    // speeds behave alike.
    return std::llround(v);
}

std::int64_t FxEditorPageState::speedFromSlider(double v)
{
    // The dead zone makes standing still easy to hit. It is tested before rounding, so 2.9 and
    // -2.9 both become 0, though they would round to 3 and -3; exactly 3 stays 3.
    return std::abs(v) < kSpeedDeadZone ? 0 : roundHalfAway(v);
}

// Maps a stored value of 0 to 100 to one of the six slider steps: 0 to 19 give 1, 20 to 39 give 2,
// 50 gives 3, and 100 alone gives 6.
int FxEditorPageState::stepPosition(std::int64_t value)
{
    return int(value / 20) + 1; // truncated toward zero
}

// The way back from a step to a stored value: 1 gives 0, 3 gives 40, 6 gives 100. A step survives
// the round trip, but a value between steps does not: 50 is shown as step 3, and choosing step 3
// stores 40.
std::int64_t FxEditorPageState::stepValue(double position)
{
    return (roundHalfAway(position) - 1) * 20;
}

QString FxEditorPageState::speedText(const QWidget* context, std::int64_t speed)
{
    // Zero gets a word instead of a number, since it has no direction to draw.
    if (speed == 0)
        return lumavex::tr(context, QStringLiteral("fxpStill"));
    // The arrow carries the sign, so the number is shown without it: -40 becomes "← 40".
    return (speed < 0 ? QStringLiteral("← ") : QStringLiteral("→ ")) + QString::number(std::abs(speed));
}

// Writes one of the three fields the extra sliders can set; any other name leaves the layer
// untouched. Keep it in step with fieldOf, which reads the same names.
void FxEditorPageState::_put(FxLayer& layer, std::string_view field, std::int64_t value)
{
    if (field == "size")
        layer.size = value;
    else if (field == "amount")
        layer.amount = value;
    else if (field == "fade")
        layer.fade = value;
}

std::int64_t FxEditorPageState::fieldOf(const FxLayer& layer, std::string_view field)
{
    // An unknown field reads as 0, matching _put, which ignores it.
    return field == "size" ? layer.size : field == "amount" ? layer.amount : field == "fade" ? layer.fade : 0;
}

// ----- controls -----

QWidget* FxEditorPageState::_slider(const QString& label, std::function<QString()> valueText,
                                    std::function<void(double)> onChange, std::function<double()> value, double minimum,
                                    double maximum, int steps)
{
    // Builds the row without a value: the slider and its text are filled by the sync function
    // registered below, so the first showing and later updates take the same path. The caller owns
    // the returned row once it is in a layout.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* name = new ui::Label(label, ui::TextStyle::bodyMedium);
    // Fixed least widths for the name and the value keep the sliders of a card lined up and stop
    // them from shifting as the number gains digits.
    name->setMinimumWidth(96);
    line->addWidget(name);
    auto* slider = new ui::Slider;
    slider->setRange(minimum, maximum);
    slider->setDivisions(steps);
    slider->setAccessibleName(label);
    line->addWidget(slider, 1);
    auto* shownValue = new ui::Label(QString(), ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant);
    shownValue->setObjectName(QStringLiteral("value"));
    shownValue->setMinimumWidth(48);
    shownValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(shownValue);
    // The slider does not store anything itself; what a move means, rounding included, is up to
    // onChange.
    connect(slider, &ui::Slider::changed, this, [onChange](double v) { onChange(v); });
    // The widgets are held through QPointer because a card can be destroyed while its sync
    // function is still in the list; the function then does nothing.
    m_syncs.push_back([slider = QPointer(slider), shownValue = QPointer(shownValue), valueText, value] {
        if (!slider || !shownValue)
            return;
        // The slider clamps what it shows into its range.
        slider->setValue(value());
        // The text is made from the stored value, not from the slider position, so it shows what
        // rounding or the dead zone left. The slider gets the same text as the label.
        const QString text = valueText();
        shownValue->setText(text);
        slider->setValueText(text);
    });
    return row;
}

// Builds the card for one position of the shown list, which must lie from 0 to one less than the
// number of layers. Whether the card and its "More" section are open is decided here, so changing
// either needs a new card; values inside it are brought up to date through m_syncs.
QWidget* FxEditorPageState::_layerCard(int shownIndex)
{
    const int n = int(_r.layers.size());
    // The list shows the top layer first while the recipe stores the bottom one first. With three
    // layers, shown position 0 is layer 2 and position 2 is layer 0.
    const int li = n - 1 - shownIndex;
    // The handlers below capture this identity rather than the index, because a move or a deletion
    // shifts the indices while a handler still exists.
    const std::uint64_t id = idAt(li);
    // Good for use during this call only: adding or erasing layers can invalidate the reference,
    // so no lambda may capture it.
    const FxLayer& layer = _r.layers[std::size_t(li)];
    const QString typeName = lumavex::tr(m_page, QStringLiteral("fxt_") + qstr(layer.type));
    const bool expanded = _expanded.count(id) > 0;

    auto* card = new ui::Card(ui::Card::Kind::Filled);
    card->setObjectName(QStringLiteral("fxLayerCard"));
    card->setProperty("layerId", QVariant::fromValue<qulonglong>(id));
    card->column()->setSpacing(ui::metrics::gapSmall);

    // Header: icon, name, show/hide, delete, open/close, handle.
    auto* header = new QHBoxLayout;
    header->setSpacing(ui::metrics::grid);
    auto* icon = new ui::IconView(fxTypeIcon(layer.type));
    icon->setObjectName(QStringLiteral("fxTypeIcon"));
    header->addWidget(icon);
    header->addSpacing(ui::metrics::gapSmall);
    // Shared by the name and the arrow button, so both open and close the card in the same way.
    auto toggle = [this, id] {
        // erase returns 0 when the card was not open, and in that case it is opened instead.
        if (!_expanded.erase(id))
            _expanded.insert(id);
        build(); // opening a card is no edit
    };
    auto* title = new TapLabel(typeName, toggle);
    title->setObjectName(QStringLiteral("fxCardName"));
    title->setElided(true); // the buttons keep their room in a narrow window
    header->addWidget(title, 1);
    auto* eye = new ui::IconButton(QStringLiteral("visibility"), lumavex::tr(m_page, QStringLiteral("fxOn")));
    eye->setObjectName(QStringLiteral("fxEye"));
    eye->setAccessibleName(lumavex::tr(m_page, QStringLiteral("fxOn")));
    header->addWidget(eye);
    connect(eye, &ui::IconButton::clicked, this, [this, id] {
        _changedNow([this, id] {
            // The layer is looked up again at the time of the tap; if it is gone, the change does
            // nothing.
            if (FxLayer* l = layerById(id))
                l->on = !l->on;
        });
    });
    // Shows the on state twice, in the colour of the type icon and in the shape of the eye, so a
    // hidden layer can be told apart even when its card is closed.
    m_syncs.push_back([this, id, icon = QPointer(icon), eye = QPointer(eye)] {
        const FxLayer* l = layerById(id);
        if (!l || !icon || !eye)
            return;
        icon->setRole(l->on ? ui::Role::primary : ui::Role::outline);
        eye->setIconName(l->on ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
    });
    // An effect keeps at least one layer, so a lone card gets no delete button.
    if (n > 1) {
        auto* del = new ui::IconButton(QStringLiteral("delete"), lumavex::tr(m_page, QStringLiteral("fxDelete")));
        del->setObjectName(QStringLiteral("fxDeleteLayer"));
        del->setAccessibleName(lumavex::tr(m_page, QStringLiteral("fxDelete")));
        header->addWidget(del);
        connect(del, &ui::IconButton::clicked, this, [this, id] {
            _changedNow([this, id] {
                const int at = indexOf(id);
                // Checked again at the tap, since the number of layers may have changed after the
                // button was made; erasing with an index of -1 would be undefined behaviour.
                if (at < 0 || _r.layers.size() <= 1)
                    return;
                // The layers and m_ids are parallel lists, so both must lose the same position in
                // the same step; otherwise later cards would edit the wrong layer. The two sets go
                // by identity and simply drop it.
                _r.layers.erase(_r.layers.begin() + at);
                m_ids.erase(m_ids.begin() + at);
                _expanded.erase(id);
                moreOpen.erase(id);
            });
        });
    }
    auto* open = new ui::IconButton(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), typeName);
    open->setObjectName(QStringLiteral("fxOpenCard"));
    open->setAccessibleName(typeName);
    open->setCheckable(true);
    open->setChecked(expanded);
    connect(open, &ui::IconButton::clicked, this, toggle);
    header->addWidget(open);
    auto* handle = new ui::DragHandle(typeName);
    handle->setAccessibleDescription(lumavex::tr(m_page, QStringLiteral("fxLayersHint")));
    header->addWidget(handle);
    card->column()->addLayout(header);
    // A closed card ends at its header and registers just the header's sync function.
    if (!expanded)
        return card;

    // A rainbow layer gets no colour choice, unlike the other types.
    if (layer.type != "rainbow")
        card->column()->addWidget(_colorChoice(li));

    // Wraps a getter so that it finds the layer by identity at each call. It gives 0 if the layer
    // no longer exists, which lets a sync function outlive its layer.
    auto read = [this, id](std::function<std::int64_t(const FxLayer&)> get) {
        return [this, id, get] {
            const FxLayer* l = layerById(id);
            return l ? get(*l) : std::int64_t(0);
        };
    };

    // Sparkle has no speed row, and a fill has one only when coloured by the palette or the
    // rainbow. This is settled while the card is built, so a colour change that adds or removes
    // the row needs the card rebuilt.
    const bool speed =
        layer.type != "sparkle" && (layer.type != "fill" || layer.color == "palette" || layer.color == "rainbow");
    if (speed) {
        auto get = read([](const FxLayer& l) { return l.speed; });
        // The slider's value passes through the dead zone before it is stored, so a drag to 2
        // stores 0 and the text then says that the layer stands still.
        auto* row = _slider(
            lumavex::tr(m_page, QStringLiteral("fxpSpeed")), [this, get] { return speedText(m_page, get()); },
            [this, id](double v) {
                _changedNow([this, id, v] {
                    if (FxLayer* l = layerById(id))
                        l->speed = speedFromSlider(v);
                });
            },
            [get] { return double(get()); }, double(FxLayer::kSpeedMin), double(FxLayer::kSpeedMax));
        row->setObjectName(QStringLiteral("speed"));
        card->column()->addWidget(row);
    }

    for (const FxExtraSlider& extra : fxTypeSliders(layer.type)) {
        // Copied into the lambdas below as a view; that is sound because it points into the static
        // table of fxTypeSliders.
        const std::string_view field = extra.field;
        auto get = read([field](const FxLayer& l) { return fieldOf(l, field); });
        const QString label = lumavex::tr(m_page, latinText(extra.label));
        QWidget* row = nullptr;
        if (extra.stepped) {
            // Six positions with five gaps between them. The user sees 1 to 6, while the layer
            // stores 0 to 100 in steps of 20.
            row = _slider(
                label, [get] { return QString::number(stepPosition(get())); },
                [this, id, field](double p) {
                    _changedNow([this, id, field, p] {
                        if (FxLayer* l = layerById(id))
                            _put(*l, field, stepValue(p));
                    });
                },
                [get] { return double(stepPosition(get())); }, 1, 6, 5);
        } else {
            // Size has its own lower bound; the other fields may go down to 0.
            const double low = field == "size" ? double(FxLayer::kSizeMin) : 0.0;
            row = _slider(
                label, [get] { return QString::number(get()); },
                [this, id, field](double v) {
                    _changedNow([this, id, field, v] {
                        if (FxLayer* l = layerById(id))
                            _put(*l, field, roundHalfAway(v));
                    });
                },
                [get] { return double(get()); }, low, 100);
        }
        row->setObjectName(latinText(field));
        card->column()->addWidget(row);
    }

    // "More": closed until opened; opening it is no edit either.
    const bool more = moreOpen.count(id) > 0;
    auto* moreButton = new ui::Button(more ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                      lumavex::tr(m_page, QStringLiteral("fxMore")), ui::Button::Kind::Text);
    moreButton->setObjectName(QStringLiteral("fxMore"));
    moreButton->setCheckable(true);
    moreButton->setChecked(more);
    connect(moreButton, &ui::Button::clicked, this, [this, id] {
        // The same toggle as for the card itself, but kept in its own set, so a card that is
        // closed and opened again still has its "More" section as it was left.
        if (!moreOpen.erase(id))
            moreOpen.insert(id);
        build();
    });
    card->column()->addWidget(moreButton, 0, Qt::AlignLeft);
    // Everything from here on belongs to the "More" section, so neither its controls nor their
    // sync functions exist while it is closed.
    if (!more)
        return card;

    auto opacity = read([](const FxLayer& l) { return l.opacity; });
    auto* opacityRow = _slider(
        lumavex::tr(m_page, QStringLiteral("fxOpacity")), [opacity] { return QString::number(opacity()) + "%"; },
        [this, id](double v) {
            _changedNow([this, id, v] {
                if (FxLayer* l = layerById(id))
                    l->opacity = roundHalfAway(v);
            });
        },
        [opacity] { return double(opacity()); }, 0, double(FxLayer::kPercentMax));
    opacityRow->setObjectName(QStringLiteral("opacity"));
    card->column()->addWidget(opacityRow);

    auto* blendRow = new QHBoxLayout;
    blendRow->addWidget(new ui::Label(lumavex::tr(m_page, QStringLiteral("fxBlend")), ui::TextStyle::bodyMedium), 1);
    auto* blend = new ui::Dropdown;
    blend->setObjectName(QStringLiteral("fxBlendList"));
    blend->setAccessibleName(lumavex::tr(m_page, QStringLiteral("fxBlend")));
    // Each entry pairs the blend name stored in the recipe with its translated text, so the choice
    // does not depend on the language.
    for (std::string_view b : FxLayer::kBlends)
        blend->addItem(latinText(b), lumavex::tr(m_page, QStringLiteral("fxb_") + latinText(b)));
    blendRow->addWidget(blend);
    card->column()->addLayout(blendRow);
    auto* blendHint = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    blendHint->setObjectName(QStringLiteral("fxBlendHint"));
    blendHint->setWordWrap(true);
    card->column()->addWidget(blendHint);
    connect(blend, &ui::Dropdown::chosen, this, [this, id](const QString& chosen) {
        _changedNow([this, id, chosen] {
            if (FxLayer* l = layerById(id))
                l->blend = chosen.toStdString();
        });
    });
    // The hint follows the stored blend, so it changes together with the list entry after each
    // choice.
    m_syncs.push_back([this, id, blend = QPointer(blend), blendHint = QPointer(blendHint)] {
        const FxLayer* l = layerById(id);
        if (!l || !blend || !blendHint)
            return;
        blend->setCurrent(qstr(l->blend));
        blendHint->setText(lumavex::tr(m_page, QStringLiteral("fxbHint_") + qstr(l->blend)));
    });

    auto* rangeHead = new QHBoxLayout;
    const QString rangeLabel = lumavex::tr(m_page, QStringLiteral("fxRange"));
    rangeHead->addWidget(new ui::Label(rangeLabel, ui::TextStyle::bodyMedium), 1);
    auto* rangeText = new ui::Label(QString(), ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant);
    rangeText->setObjectName(QStringLiteral("value"));
    rangeHead->addWidget(rangeText);
    card->column()->addLayout(rangeHead);
    auto* range = new ui::RangeSlider;
    range->setObjectName(QStringLiteral("range"));
    range->setAccessibleName(rangeLabel);
    range->setRange(0, 100);
    // A hundred divisions over 0 to 100 make each stop a whole percent.
    range->setDivisions(100);
    card->column()->addWidget(range);
    // Kept in a variable because it is used twice: as the ordinary sync function and to put the
    // ends back after a refused move.
    auto syncRange = [this, id, range = QPointer(range), rangeText = QPointer(rangeText)] {
        const FxLayer* l = layerById(id);
        if (!l || !range || !rangeText)
            return;
        range->setValues(double(l->from), double(l->to));
        const QString text = QString::number(l->from) + QStringLiteral("–") + QString::number(l->to) + "%";
        rangeText->setText(text);
        range->setValueText(text);
    };
    // Refusing the move leaves the recipe alone and marks no edit: with both ends at 40 the slider
    // returns to the stored values. 40 and 41 are accepted. As accepted ends are at least 1 apart
    // within 0 to 100, they stay different after rounding, so from remains below to.
    connect(range, &ui::RangeSlider::changed, this, [this, id, syncRange](double start, double end) {
        // Ends closer than 1 are no range: the move is not taken.
        if (end - start < 1) {
            syncRange();
            return;
        }
        _changedNow([this, id, start, end] {
            if (FxLayer* l = layerById(id)) {
                l->from = roundHalfAway(start);
                l->to = roundHalfAway(end);
            }
        });
    });
    m_syncs.push_back(syncRange);

    // Filled by switchRow, which has to run before the connect below uses it.
    ui::Switch* mirror = nullptr;
    card->column()->addWidget(
        switchRow(lumavex::tr(m_page, QStringLiteral("fxMirror")), QStringLiteral("fxMirror"), &mirror));
    connect(mirror, &ui::Switch::toggled, this, [this, id](bool on) {
        _changedNow([this, id, on] {
            if (FxLayer* l = layerById(id))
                l->mirror = on;
        });
    });
    m_syncs.push_back([this, id, mirror = QPointer(mirror)] {
        if (const FxLayer* l = layerById(id); l && mirror) {
            // Without the blocker, a toggled signal raised by setChecked would reach the handler
            // above, and a mere update of the view would count as an edit.
            const QSignalBlocker quiet(mirror);
            mirror->setChecked(l->mirror);
        }
    });
    // Bounce is offered for comets alone; the switch is otherwise built and kept in step like the
    // mirror one.
    if (layer.type == "comet") {
        ui::Switch* bounce = nullptr;
        card->column()->addWidget(
            switchRow(lumavex::tr(m_page, QStringLiteral("fxBounce")), QStringLiteral("fxBounce"), &bounce));
        connect(bounce, &ui::Switch::toggled, this, [this, id](bool on) {
            _changedNow([this, id, on] {
                if (FxLayer* l = layerById(id))
                    l->bounce = on;
            });
        });
        m_syncs.push_back([this, id, bounce = QPointer(bounce)] {
            if (const FxLayer* l = layerById(id); l && bounce) {
                const QSignalBlocker quiet(bounce);
                bounce->setChecked(l->bounce);
            }
        });
    }
    return card;
}

// Lets the user pick a type in a sheet and puts the new layer on top. The limits are checked
// before the sheet opens and again after it closes, because the recipe can change while the
// coroutine waits.
QCoro::Task<> FxEditorPageState::_addLayer()
{
    if (int(_r.layers.size()) >= FxRecipe::kMaxLayers)
        co_return;
    // Tells after the wait whether this object still exists; it has to be made before the first
    // co_await.
    const ui::ScreenGuard guard(this);
    auto* sheet = new ui::BottomSheet;
    sheet->setObjectName(QStringLiteral("fxAddLayerSheet"));
    auto* heading = new ui::Label(lumavex::tr(m_page, QStringLiteral("fxAddLayer")), ui::TextStyle::titleMedium);
    heading->setContentsMargins(0, 0, 0, ui::metrics::gapSmall);
    sheet->column()->addWidget(heading);
    // Counted once for the whole sheet: when the effect already has its full number of stateful
    // layers, the rows of stateful types are disabled.
    const bool statefulFull = _r.statefulCount() >= FxRecipe::kMaxStateful;
    for (std::string_view type : FxLayer::kTypes) {
        const QString t = latinText(type);
        auto* row = new ui::ListRow(lumavex::tr(m_page, QStringLiteral("fxt_") + t),
                                    lumavex::tr(m_page, QStringLiteral("fxd_") + t));
        row->setObjectName(QStringLiteral("fxt_") + t);
        row->setLeadingIcon(fxTypeIcon(type), ui::Role::primary);
        row->setClickable(true);
        row->setAccessibleName(lumavex::tr(m_page, QStringLiteral("fxt_") + t));
        // A temporary layer is made just to ask whether its type is stateful, so that rule stays
        // in FxLayer.
        const bool stateful = FxLayer(std::string(type)).stateful();
        row->setEnabled(!(stateful && statefulFull));
        // Closes the sheet with the type name, which becomes the result awaited below.
        connect(row, &ui::ListRow::clicked, sheet, [sheet, t] { sheet->done(t); });
        sheet->column()->addWidget(row);
    }
    auto open = sheet->open<QString>(m_page);
    const auto chosen = co_await std::move(open);
    // The order matters: the guard is tested before _r is read, because after the wait the object
    // may be gone. Closing the sheet without a choice ends here too.
    if (!chosen || !guard || int(_r.layers.size()) >= FxRecipe::kMaxLayers)
        co_return;
    const std::string type = chosen->toStdString();
    // The disabled rows reflect the state when the sheet opened, so the limit is tested again
    // against the present layers.
    if (FxLayer(type).stateful() && _r.statefulCount() >= FxRecipe::kMaxStateful)
        co_return;
    _changedNow([this, type] {
        // The end of the list is the top layer, so the new card appears first. The layer is told
        // whether the palette already holds colours.
        _r.layers.push_back(FxLayer::fresh(type, !_r.palette.empty()));
        // The identity must be added in the same change as the layer, at the same position, so
        // that both lists match again before the redraw.
        m_ids.push_back(addId());
        // Replaces the whole set: the new card opens and the others close.
        _expanded = {m_ids.back()};
    });
}

} // namespace lumavex
