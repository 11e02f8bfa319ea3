#pragma once
// The effect gallery: the screen new effects start from. It lists the
// built-in templates, each with a running strip preview, then a blank start
// and a pasted share code; a pick opens the effect editor on a fresh recipe.
//
// With a host the editor previews on that controller and saves to it first;
// without one (the library, opened from the home screen) it previews in the
// app only and saves to the controllers the user ticks. The gallery answers
// true, and closes itself, once an editor opened from it has saved.

#include "app/core/api_device.h"
#include "app/effects/fx_engine.h"
#include "app/ui/page.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumavex {

// What the gallery hands the effect editor.
struct FxEditorArgs {
    std::optional<QString> host;
    std::optional<FxRgb> rgb;
    FxRecipe recipe;
    std::string name;
    std::optional<std::int64_t> id; // always none from the gallery
    std::vector<DevicePtr> devices;
};

// Makes the editor page for a pick; the page answers true after it saved.
using FxEditorFactory = std::function<ui::Page*(FxEditorArgs)>;

class FxGalleryPage : public ui::Page {
    Q_OBJECT
public:
    static constexpr int kPreviewLeds = 40;
    static constexpr qreal kPreviewHeight = 14;

    FxGalleryPage(std::optional<QString> host, std::vector<DevicePtr> devices, std::optional<FxRgb> rgb,
                  QWidget* parent = nullptr);

    // The editor every gallery opens; none gives a stand-in page that shows
    // the picked effect.
    static void setEditorFactory(FxEditorFactory factory);

    const std::optional<QString>& host() const { return m_host; }
    const std::vector<DevicePtr>& devices() const { return m_devices; }
    const std::optional<FxRgb>& rgb() const { return m_rgb; }

    // The open step: pushes the editor on the recipe and waits for it.
    QCoro::Task<> _open(FxRecipe recipe, std::string name);

private:
    QCoro::Task<> _paste();

    const std::optional<QString> m_host;
    const std::vector<DevicePtr> m_devices;
    const std::optional<FxRgb> m_rgb;
};

} // namespace lumavex
