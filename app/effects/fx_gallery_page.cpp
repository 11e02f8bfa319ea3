#include "app/effects/fx_gallery_page.h"

#include "app/core/l10n.h"
#include "app/effects/fx_preview.h"
#include "app/effects/fx_share_dialogs.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/screen_guard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// Holds the one shared factory as a local static, so it exists on first use whatever order other
// statics are set up in. It starts as an empty function, which _open tests for.
FxEditorFactory& editorFactory()
{
    static FxEditorFactory factory;
    return factory;
}

// Stands in for the effect editor until it is built: shows the picked
// effect's name and its strip, and never saves.
ui::Page* placeholderEditor(FxEditorArgs args)
{
    auto* page = new ui::Page;
    page->setTitle(tr(page, QStringLiteral("fxNew")));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::pagePadding, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(ui::metrics::gapMedium);
    auto* name = new ui::Label(qstr(args.name), ui::TextStyle::titleMedium);
    // The name can come from a pasted code. Qt's default format would show text that looks like
    // markup as rich text instead of as typed.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);
    column->addWidget(new FxPreview(args.recipe, 60, 22, args.rgb));
    auto* where = new ui::Label(tr(page, args.host ? QStringLiteral("fxPreviewOn") : QStringLiteral("fxPreviewApp")),
                                ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    where->setWordWrap(true);
    column->addWidget(where);
    column->addStretch(1);
    page->setBody(body);
    return page;
}

// A clickable card: a title (and a subtitle or a preview) on the left, an icon on the right.
ui::Card* pickCard(const QString& title, QWidget* below, const QString& icon)
{
    auto* card = new ui::Card;
    card->setClickable(true);
    card->setAccessibleName(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(ui::metrics::gapMedium);
    auto* text = new QVBoxLayout;
    text->setSpacing(ui::metrics::gapSmall);
    text->addWidget(new ui::Label(title, ui::TextStyle::titleMedium));
    // The blank card passes null here and shows its title alone.
    if (below)
        text->addWidget(below);
    // The stretch of 1 gives the text all spare width and so keeps the icon at the right edge.
    row->addLayout(text, 1);
    row->addWidget(new ui::IconView(icon), 0, Qt::AlignVCenter);
    card->column()->addLayout(row);
    return card;
}

} // namespace

FxGalleryPage::FxGalleryPage(std::optional<QString> host, std::vector<DevicePtr> devices, std::optional<FxRgb> rgb,
                             QWidget* parent)
    : Page(parent),
      m_host(std::move(host)),
      m_devices(std::move(devices)),
      m_rgb(rgb)
{
    setObjectName(QStringLiteral("FxGalleryPage"));
    // Qualified because inside the class the plain name would find QObject's own tr and hide the
    // namespace function.
    setTitle(lumavex::tr(this, m_host ? QStringLiteral("fxGallery") : QStringLiteral("fxLibrary")));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    const int pad = ui::metrics::pagePadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(ui::metrics::gapMedium);
    auto* hint = new ui::Label(lumavex::tr(this, QStringLiteral("fxGalleryHint")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    hint->setWordWrap(true);
    column->addWidget(hint);

    for (std::string_view key : fxTemplateKeys()) {
        // The key "ocean" gives the text key "tpl_ocean". The size is passed along because a view
        // does not promise a closing zero.
        const QString title = lumavex::tr(this, QStringLiteral("tpl_") + QString::fromLatin1(key.data(), key.size()));
        auto* preview = new FxPreview(fxTemplate(key), kPreviewLeds, kPreviewHeight, m_rgb);
        auto* card = pickCard(title, preview, QStringLiteral("arrow_forward"));
        card->setObjectName(QStringLiteral("tpl_") + QString::fromLatin1(key.data(), key.size()));
        const std::string k(key);
        // The recipe is read again at each click, so it is independent of the one in the preview.
        // The translated title becomes the effect's starting name.
        connect(card, &ui::Card::clicked, this, [this, k, title] { _open(fxTemplate(k), title.toStdString()); });
        column->addWidget(card);
    }

    auto* blank = pickCard(lumavex::tr(this, QStringLiteral("fxBlank")), nullptr, QStringLiteral("add"));
    blank->setObjectName(QStringLiteral("fxBlank"));
    // Starts from one fill layer and an empty name, where a template would pass its title.
    connect(blank, &ui::Card::clicked, this,
            [this] { _open(FxRecipe({FxLayer::fresh("fill", /*hasPalette=*/false)}), std::string()); });
    column->addWidget(blank);

    auto* subtitle = new ui::Label(lumavex::tr(this, QStringLiteral("fxPasteHint")), ui::TextStyle::bodyMedium,
                                   ui::Role::onSurfaceVariant);
    subtitle->setWordWrap(true);
    auto* paste = pickCard(lumavex::tr(this, QStringLiteral("fxPaste")), subtitle, QStringLiteral("content_paste"));
    paste->setObjectName(QStringLiteral("fxPaste"));
    connect(paste, &ui::Card::clicked, this, [this] { _paste(); });
    column->addWidget(paste);
    column->addStretch(1);
    setBody(body);
}

void FxGalleryPage::setEditorFactory(FxEditorFactory factory)
{
    editorFactory() = std::move(factory);
}

// Takes the recipe and name by value: the coroutine is still suspended after the click handler has
// returned, and references to the handler's temporaries would dangle by then.
QCoro::Task<> FxGalleryPage::_open(FxRecipe recipe, std::string name)
{
    // Must be made before the first wait, so that it can tell afterwards whether the page may
    // still be used.
    const ui::ScreenGuard shown(this);
    ui::Navigator* nav = navigator();
    if (!nav)
        co_return;
    // Filled in the order of the struct's fields. The host, colour and devices are copied, because
    // the page needs them again for the next pick.
    FxEditorArgs args{m_host, m_rgb, std::move(recipe), std::move(name), std::nullopt, m_devices};
    ui::Page* editor = editorFactory() ? editorFactory()(std::move(args)) : placeholderEditor(std::move(args));
    auto push = nav->push<bool>(editor);
    const auto saved = co_await std::move(push);
    // An editor that closes without an answer counts as not saved, and the gallery stays open for
    // another pick.
    if (saved.value_or(false) && shown)
        pop(true);
}

QCoro::Task<> FxGalleryPage::_paste()
{
    const ui::ScreenGuard shown(this);
    auto ask = fxPasteCode(this);
    auto pasted = co_await std::move(ask);
    // Ends here when there is no code to open. The guard is tested before _open because that reads
    // this page's members.
    if (!pasted || !shown)
        co_return;
    // The pair holds the name first and the recipe second, the reverse of the order _open takes
    // them in.
    co_await _open(std::move(pasted->second), std::move(pasted->first));
}

} // namespace lumavex
