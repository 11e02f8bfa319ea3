#pragma once
// The effect editor: the screen on which the user builds a layered effect.
// It works on a copy of the recipe it is given. With a controller (`host`)
// that controller shows the effect live while it is edited, and saving
// stores it there first and selects it; without one (the library) the effect
// is previewed in the app only and saving puts it on the ticked controllers.
//
// Timing: a burst of edits sends one preview 100 ms after its first edit
// (later edits do not push it back), and the preview is sent again every
// 30 s; previews never wait for one another. Closing cancels both timers and
// tells the controller to stop the preview.
//
// The page answers true after a successful save, false when the user left
// through the discard question, nothing when it closed without changes. A
// save still running when the page is left goes on to its end (the selecting
// request and the ticked controllers included) and shows nothing.

#include "app/core/api_device.h"
#include "app/effects/fx_editor_pickers.h"
#include "app/effects/fx_engine.h"
#include "app/effects/fx_gallery_page.h"
#include "app/shared/clock.h"
#include "app/ui/page.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QVBoxLayout;

namespace lumavex {

class FxEditorPage;
class FxPreview;

namespace ui {
class Button;
class IconView;
class Label;
class ReorderList;
class SectionLabel;
class Slider;
class Spinner;
} // namespace ui

// What the editor reaches beyond itself; tests put in their own.
struct FxEditorServices {
    Clock* clock = nullptr; // Clock::system()
    std::optional<FxPickers> pickers; // fxPickers()

    FxEditorServices withDefaults() const;
};

// One extra slider of a layer card: the layer field it sets, its label's
// text key, and whether it has six steps.
struct FxExtraSlider {
    std::string_view field;
    std::string_view label;
    bool stepped = false;
};

// The extra sliders of each layer type, in their order.
const std::vector<FxExtraSlider>& fxTypeSliders(std::string_view type);
// The Material icon that stands for a layer type.
QString fxTypeIcon(std::string_view type);

class FxEditorPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{100};
    static constexpr std::chrono::milliseconds kResend{30000};
    static constexpr int kStripLeds = 60;
    static constexpr qreal kStripHeight = 22;
    static constexpr int kPhotoColors = 6;
    static constexpr int kSpeedDeadZone = 3;
    // The colours a palette gets when a layer first asks for one.
    static constexpr std::string_view kStarterPalette[] = {"#ff5e3a", "#2a6fdb"};
    // Where the add button starts on an empty palette (orange).
    static constexpr std::string_view kFirstPaletteColor = "#ff9800";

    FxEditorPageState(FxEditorPage* page, FxEditorServices services);
    ~FxEditorPageState() override;

    // The opening steps: the working copy, the open card, and with a host
    // the light switched on, one preview and the 30 s re-send.
    void initState();
    // Cancels both timers and, with a host, stops the preview on it.
    void dispose();
    // Updates the view from the present state; a slider being dragged is
    // kept and only given its value.
    void build();

    std::optional<QString> _host() const;
    // One edit: applies it, redraws, marks the effect changed and schedules
    // the preview.
    void _changedNow(const std::function<void()>& change);
    QCoro::Task<> _preview();
    QWidget* _layerCard(int shownIndex);
    QWidget* _slider(const QString& label, std::function<QString()> valueText, std::function<void(double)> onChange,
                     std::function<double()> value, double minimum, double maximum, int steps = 0);
    static void _put(FxLayer& layer, std::string_view field, std::int64_t value);
    static std::int64_t fieldOf(const FxLayer& layer, std::string_view field);
    QWidget* _colorChoice(int layerIndex);
    QWidget* _paletteRow();
    QCoro::Task<> _addLayer();
    QCoro::Task<> _save();
    QCoro::Task<bool> _leave();

    // Control rules, kept apart so that each can be checked on its own.
    static std::int64_t roundHalfAway(double v);
    static std::int64_t speedFromSlider(double v);
    static int stepPosition(std::int64_t value);
    static std::int64_t stepValue(double position);
    static QString speedText(const QWidget* context, std::int64_t speed);
    // The colour choice's chip key for a layer colour ("#" for any "#...").
    static std::string colorKey(const std::string& color);
    // What choosing a chip does to the layer (and the palette).
    static void chooseColor(FxRecipe& recipe, FxLayer& layer, const std::string& key);
    // Whether a long press may remove a palette colour.
    static bool mayRemovePaletteColor(const FxRecipe& recipe);
    // The layer order after a card moves in the shown (reversed) list.
    template<typename T>
    static void reorderShown(std::vector<T>& bottomFirst, int from, int to);

    // Save dialog rules: the name as typed is too long; the Save button.
    static bool nameTooLong(const QString& typed);
    static bool maySave(const QString& typed, bool hasHost, int ticked);
    static QString trimName(const QString& typed);

    // The layer with this identity, or null.
    FxLayer* layerById(std::uint64_t id);
    int indexOf(std::uint64_t id) const;
    std::uint64_t idAt(int layerIndex) const { return m_ids[std::size_t(layerIndex)]; }

    FxRecipe _r;
    std::string _name;
    std::set<std::uint64_t> _expanded; // layers by identity (see m_ids)
    std::unique_ptr<ClockTimer> _debounce;
    std::unique_ptr<ClockTimer> _resend;
    std::optional<QString> _error;
    bool _dirty = false;
    bool _saving = false;
    // Cards whose "More" section is open (a matter of the view, not an edit).
    std::set<std::uint64_t> moreOpen;

    // Previews sent, saves ended (for tests and tools).
    int previews = 0;

private:
    struct SaveChoice {
        QString typed;
        std::vector<DevicePtr> ticked;
    };
    QCoro::Task<std::optional<SaveChoice>> saveDialog();
    void buildView();
    void buildCards();
    QString cardShape() const;
    std::uint64_t addId();
    bool shown() const;
    QWidget* context() const;
    QCoro::Task<std::optional<QColor>> pickColor(QColor initial);

    FxEditorPage* m_page;
    FxEditorServices m_services;
    std::vector<std::uint64_t> m_ids; // one identity per layer, bottom first
    std::uint64_t m_nextId = 1;
    bool m_disposed = false;

    // The view.
    ui::Button* m_saveButton = nullptr;
    ui::Spinner* m_spinner = nullptr;
    ui::IconView* m_statusIcon = nullptr;
    ui::Label* m_status = nullptr;
    FxPreview* m_strip = nullptr;
    QWidget* m_paletteBox = nullptr;
    QVBoxLayout* m_paletteColumn = nullptr;
    QString m_paletteShape;
    ui::Button* m_addLayer = nullptr;
    ui::Label* m_layersHint = nullptr;
    ui::ReorderList* m_cards = nullptr;
    QString m_shape;
    // Brings the cards' controls to the present values without rebuilding.
    std::vector<std::function<void()>> m_syncs;
};

class FxEditorPage : public ui::Page {
    Q_OBJECT
public:
    FxEditorPage(std::optional<QString> host, std::optional<FxRgb> rgb, FxRecipe recipe, std::string name,
                 std::optional<std::int64_t> id, std::vector<DevicePtr> devices, FxEditorServices services = {},
                 QWidget* parent = nullptr);
    explicit FxEditorPage(FxEditorArgs args, FxEditorServices services = {});
    ~FxEditorPage() override;

    // The editor the gallery opens.
    static FxEditorFactory factory();

    const std::optional<QString> host;
    const std::optional<FxRgb> rgb;
    const FxRecipe recipe;
    const std::string name;
    const std::optional<std::int64_t> id;
    const std::vector<DevicePtr> devices;

    FxEditorPageState* state() const { return m_state; }

protected:
    QCoro::Task<bool> mayLeave() override;
    void onDispose() override;

private:
    FxEditorPageState* m_state;
};

template<typename T>
void FxEditorPageState::reorderShown(std::vector<T>& bottomFirst, int from, int to)
{
    const int n = int(bottomFirst.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to)
        return;
    std::vector<T> shownList(bottomFirst.rbegin(), bottomFirst.rend());
    T moving = std::move(shownList[std::size_t(from)]);
    shownList.erase(shownList.begin() + from);
    shownList.insert(shownList.begin() + to, std::move(moving));
    bottomFirst.assign(std::make_move_iterator(shownList.rbegin()), std::make_move_iterator(shownList.rend()));
}

} // namespace lumavex
