// The effect editor's colours: a layer's colour choice, the palette row,
// and the rules they follow.

#include "app/effects/fx_editor_page.h"

#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/screen_guard.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// A round colour swatch that can be tapped.
class ColorDot : public QAbstractButton {
public:
    ColorDot(const QColor& colour, int diameter, QWidget* parent = nullptr)
        : QAbstractButton(parent),
          m_diameter(diameter)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Qt repaints a widget with this attribute when the pointer enters or leaves it, which
        // paintEvent needs to show or drop the hover layer.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setColor(colour);
        ui::followTheme(this);
    }
    // The accessible name follows the colour as hex text, so assistive tools can tell one dot from
    // another. The constructor calls this too, so a new dot has its name from the start.
    void setColor(const QColor& colour)
    {
        m_color = colour;
        setAccessibleName(qstr(colorHex(colour)));
        update();
    }
    QColor color() const { return m_color; }
    // The extra 8 pixels are the 4-pixel margin that paintEvent leaves on each side: a diameter of
    // 28 asks for a 36-pixel square and draws a 28-pixel dot. Change the two together.
    QSize sizeHint() const override { return {m_diameter + 8, m_diameter + 8}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        // The state layer fills the whole square and is painted first. The dot then covers its
        // middle, so the feedback shows as a ring and does not tint the colour itself.
        const double layer = ui::stateLayerOpacity(this, isDown());
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
            p.drawEllipse(QRectF(rect()));
        }
        p.setPen(QPen(ui::Theme::color(ui::Role::outlineVariant), 1.5));
        p.setBrush(m_color);
        p.drawEllipse(r);
    }

private:
    int m_diameter;
    QColor m_color;
};

} // namespace

// Folds a layer's colour text into the key of its chip. A fixed colour such as "#ff0000" becomes
// "#", while words such as "palette" or "rainbow" come back unchanged. An empty text stays empty
// and matches no chip.
std::string FxEditorPageState::colorKey(const std::string& color)
{
    return !color.empty() && color[0] == '#' ? std::string("#") : color;
}

// Applies a tapped chip to the layer. It changes just the values it is given, so the caller has to
// wrap it in _changedNow, as _colorChoice does.
void FxEditorPageState::chooseColor(FxRecipe& recipe, FxLayer& layer, const std::string& chip)
{
    if (chip == "#") {
        // A layer that already has a fixed colour keeps it, so tapping the chip again does not
        // reset "#ff0000" to white. A layer coming from "rainbow" or another word starts at white.
        if (layer.color.empty() || layer.color[0] != '#')
            layer.color = "#ffffff";
        return;
    }
    layer.color = chip;
    // A layer set to the palette needs colours to draw from, so an empty palette gets the starter
    // set. A palette that already has entries is left as it is.
    if (chip == "palette" && recipe.palette.empty())
        recipe.palette.assign(std::begin(kStarterPalette), std::end(kStarterPalette));
}

// Keeps the last palette colour while a layer refers to the palette. With two colours one may go;
// with one, it may go only if usesPalette finds no such layer. Layers that are switched off count
// as well.
bool FxEditorPageState::mayRemovePaletteColor(const FxRecipe& recipe)
{
    return !(recipe.palette.size() <= 1 && recipe.usesPalette());
}

// Builds the chips for one layer, plus a dot for a fixed colour or a hint for "current". Whether
// the dot and the hint exist is decided here once; the callbacks put in m_syncs refresh just the
// chip selection and the dot's colour. The index must be that of an existing layer.
QWidget* FxEditorPageState::_colorChoice(int layerIndex)
{
    // The handlers keep the layer's id and not its index, and look the layer up again when they
    // run. They do nothing if it is gone by then.
    const std::uint64_t id = idAt(layerIndex);
    const FxLayer& layer = _r.layers[std::size_t(layerIndex)];
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fxColorChoice"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    auto* chips = new QWidget;
    auto* flow = new ui::FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    // The keys are the values colorKey returns and chooseColor accepts, so all three must agree.
    // For a fire layer "rainbow" carries a different label, just as FxRecipe::swatch gives it
    // different colours.
    const struct {
        const char* key;
        QString label;
    } choices[] = {
        {"#", QStringLiteral("fxcFixed")},
        {"palette", QStringLiteral("fxcPalette")},
        {"current", QStringLiteral("fxcCurrent")},
        {"rainbow", layer.type == "fire" ? QStringLiteral("fxcClassicFire") : QStringLiteral("fxcRainbow")},
    };
    for (const auto& choice : choices) {
        auto* chip = new ui::Chip(lumavex::tr(m_page, choice.label), ui::Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("chip:") + QString::fromLatin1(choice.key));
        flow->addWidget(chip);
        const std::string k = choice.key;
        connect(chip, &ui::Chip::clicked, this, [this, id, k] {
            _changedNow([this, id, k] {
                if (FxLayer* l = layerById(id))
                    chooseColor(_r, *l, k);
            });
        });
        // The callback can outlive the chip, because m_syncs holds it and not the chip. The
        // QPointer turns null when the chip is deleted, and the callback then does nothing.
        m_syncs.push_back([this, id, k, chip = QPointer(chip)] {
            if (const FxLayer* l = layerById(id); l && chip)
                chip->setSelected(colorKey(l->color) == k);
        });
    }
    if (colorKey(layer.color) == "#") {
        auto* dot = new ColorDot(hexColor(layer.color), 28);
        dot->setObjectName(QStringLiteral("fxLayerColor"));
        flow->addWidget(dot);
        // The coroutine is a lambda without captures that takes what it needs as parameters.
        // Parameters are copied into the coroutine frame, while captures would stay in the lambda
        // object, which may be destroyed with the dot while the picker is open.
        connect(dot, &ColorDot::clicked, this, [this, id] {
            [](FxEditorPageState* self, std::uint64_t id) -> QCoro::Task<> {
                const ui::ScreenGuard guard(self);
                const FxLayer* l = self->layerById(id);
                if (!l)
                    co_return;
                auto ask = self->pickColor(hexColor(l->color));
                const auto picked = co_await std::move(ask);
                // The guard is tested before self is used, since the screen may have closed during
                // the wait. The layer is looked up afresh because it may have been removed in that
                // time.
                if (!picked || !guard || !self->layerById(id))
                    co_return;
                const std::string hex = colorHex(*picked);
                self->_changedNow([self, id, hex] {
                    if (FxLayer* l = self->layerById(id))
                        l->color = hex;
                });
            }(this, id);
        });
        m_syncs.push_back([this, id, dot = QPointer(dot)] {
            if (const FxLayer* l = layerById(id); l && dot)
                dot->setColor(hexColor(l->color));
        });
    }
    column->addWidget(chips);
    if (layer.color == "current") {
        auto* hint = new ui::Label(lumavex::tr(m_page, QStringLiteral("fxcCurrentHint")), ui::TextStyle::bodySmall,
                                   ui::Role::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("fxcCurrentHint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    return box;
}

// Builds the palette editor: a tap on a dot changes its colour, a long press removes it, and the
// buttons after the dots append a colour or replace the whole palette. Unlike layers, palette
// entries have no id, so the handlers go by index and check it against the current size.
QWidget* FxEditorPageState::_paletteRow()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("fxPaletteRow"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::grid);
    column->addWidget(
        new ui::Label(lumavex::tr(m_page, QStringLiteral("fxPalette")), ui::TextStyle::titleSmall, ui::Role::primary));
    auto* hint = new ui::Label(lumavex::tr(m_page, QStringLiteral("fxPaletteHint")), ui::TextStyle::bodySmall,
                               ui::Role::onSurfaceVariant);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* dots = new QWidget;
    auto* flow = new ui::FlowLayout(dots, ui::metrics::grid, ui::metrics::grid);
    flow->setContentsMargins(0, 0, 0, 0);

    for (int i = 0; i < int(_r.palette.size()); ++i) {
        auto* dot = new ColorDot(hexColor(_r.palette[std::size_t(i)]), 32);
        dot->setObjectName(QStringLiteral("fxPaletteColor"));
        flow->addWidget(dot);
        connect(dot, &ColorDot::clicked, this, [this, i] {
            [](FxEditorPageState* self, int i) -> QCoro::Task<> {
                const ui::ScreenGuard guard(self);
                if (i >= int(self->_r.palette.size()))
                    co_return;
                auto ask = self->pickColor(hexColor(self->_r.palette[std::size_t(i)]));
                const auto picked = co_await std::move(ask);
                // The index is checked a second time because the palette may have become shorter
                // while the picker was open.
                if (!picked || !guard || i >= int(self->_r.palette.size()))
                    co_return;
                const std::string hex = colorHex(*picked);
                self->_changedNow([self, i, hex] { self->_r.palette[std::size_t(i)] = hex; });
            }(this, i);
        });
        // Both conditions are tested at the time of the press, not when the row is built, because
        // a layer may have started or stopped using the palette since then.
        ui::LongPress::attach(dot, [this, i] {
            if (i >= int(_r.palette.size()) || !mayRemovePaletteColor(_r))
                return;
            _changedNow([this, i] { _r.palette.erase(_r.palette.begin() + i); });
        });
    }
    // A full palette gets no add button. The handler tests the limit again after the wait, as the
    // palette may have filled up while the picker was open.
    if (int(_r.palette.size()) < FxRecipe::kMaxPalette) {
        auto* add = new ui::IconButton(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("add")),
                                       ui::IconButton::Kind::Outlined);
        add->setObjectName(QStringLiteral("fxPaletteAdd"));
        add->setAccessibleName(lumavex::tr(m_page, QStringLiteral("add")));
        flow->addWidget(add);
        connect(add, &ui::IconButton::clicked, this, [this] {
            [](FxEditorPageState* self) -> QCoro::Task<> {
                const ui::ScreenGuard guard(self);
                // The picker opens on the last palette colour, or on kFirstPaletteColor when there
                // is none to start from.
                const std::string start =
                    self->_r.palette.empty() ? std::string(kFirstPaletteColor) : self->_r.palette.back();
                auto ask = self->pickColor(hexColor(start));
                const auto picked = co_await std::move(ask);
                if (!picked || !guard || int(self->_r.palette.size()) >= FxRecipe::kMaxPalette)
                    co_return;
                const std::string hex = colorHex(*picked);
                self->_changedNow([self, hex] { self->_r.palette.push_back(hex); });
            }(this);
        });
    }
    if (m_services.pickers->pickPhotoPalette) {
        auto* photo =
            new ui::IconButton(QStringLiteral("photo_library"), lumavex::tr(m_page, QStringLiteral("ph_pick")),
                               ui::IconButton::Kind::Outlined);
        photo->setObjectName(QStringLiteral("fxPalettePhoto"));
        photo->setAccessibleName(lumavex::tr(m_page, QStringLiteral("ph_pick")));
        flow->addWidget(photo);
        connect(photo, &ui::IconButton::clicked, this, [this] {
            [](FxEditorPageState* self) -> QCoro::Task<> {
                const ui::ScreenGuard guard(self);
                auto ask = self->m_services.pickers->pickPhotoPalette(self->m_page, kPhotoColors);
                const auto picked = co_await std::move(ask);
                // An empty answer is no palette: the one shown stays.
                if (!picked || picked->empty() || !guard)
                    co_return;
                std::vector<std::string> palette;
                // The picker is told the limit, but its answer is cut to kPhotoColors here too,
                // keeping the first colours. The result replaces the palette and is not added to
                // it.
                for (const QColor& c : *picked)
                    if (int(palette.size()) < kPhotoColors)
                        palette.push_back(colorHex(c));
                self->_changedNow([self, palette] { self->_r.palette = palette; });
            }(this);
        });
    }
    column->addWidget(dots);
    return box;
}

// Hands the picker's task straight to the caller, who awaits it. The member must be filled,
// because calling an empty std::function throws; fxPickers sees to that.
QCoro::Task<std::optional<QColor>> FxEditorPageState::pickColor(QColor initial)
{
    return m_services.pickers->pickColor(m_page, initial);
}

} // namespace lumavex
