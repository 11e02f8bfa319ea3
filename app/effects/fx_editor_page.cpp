// The effect editor's page, its state and timing: opening, the preview
// debounce and re-send, the top of the screen and closing.

#include "app/effects/fx_editor_page.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/effects/fx_api.h"
#include "app/effects/fx_preview.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/reorder_list.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace lumavex {

namespace {

// Stops the live preview; the page is gone by then, and a failure changes
// nothing anyone could see.
QCoro::Task<> stopPreviewQuietly(QString host)
{
    // The host was taken by value, so nothing here reaches back into the page while the request is
    // under way.
    try {
        auto stop = FxApi::stopPreview(std::move(host));
        co_await std::move(stop);
    } catch (...) {
    }
}

} // namespace

FxEditorServices FxEditorServices::withDefaults() const
{
    // Works on a copy and fills only the empty entries, so a caller may replace the clock alone
    // and still get the default pickers.
    FxEditorServices s = *this;
    if (!s.clock)
        s.clock = &Clock::system();
    if (!s.pickers)
        s.pickers = fxPickers();
    return s;
}

// ----- page -----

FxEditorPage::FxEditorPage(std::optional<QString> host, std::optional<FxRgb> rgb, FxRecipe recipe, std::string name,
                           std::optional<std::int64_t> id, std::vector<DevicePtr> devices, FxEditorServices services,
                           QWidget* parent)
    : ui::Page(parent),
      host(std::move(host)),
      rgb(rgb),
      recipe(std::move(recipe)),
      name(std::move(name)),
      id(id),
      devices(std::move(devices)),
      m_state(nullptr)
{
    setObjectName(QStringLiteral("FxEditorPage"));
    // The state is a QObject child of the page and is deleted with it. initState must come before
    // build: it creates the widgets and layer ids that build reads.
    m_state = new FxEditorPageState(this, std::move(services));
    m_state->initState();
    m_state->build();
}

FxEditorPage::FxEditorPage(FxEditorArgs args, FxEditorServices services)
    : FxEditorPage(std::move(args.host), args.rgb, std::move(args.recipe), std::move(args.name), args.id,
                   std::move(args.devices), std::move(services))
{
}

FxEditorPage::~FxEditorPage() = default;

FxEditorFactory FxEditorPage::factory()
{
    // The page is created without a parent, so whoever calls the factory takes charge of it.
    return [](FxEditorArgs args) -> ui::Page* { return new FxEditorPage(std::move(args)); };
}

QCoro::Task<bool> FxEditorPage::mayLeave()
{
    return m_state->_leave();
}

void FxEditorPage::onDispose()
{
    m_state->dispose();
}

// ----- state -----

FxEditorPageState::FxEditorPageState(FxEditorPage* page, FxEditorServices services)
    : QObject(page),
      m_page(page),
      m_services(services.withDefaults())
{
}

FxEditorPageState::~FxEditorPageState() = default;

std::optional<QString> FxEditorPageState::_host() const
{
    return m_page->host;
}

bool FxEditorPageState::shown() const
{
    // The disposed flag is tested first, so after dispose the answer is false whatever the screen
    // guard would say.
    return !m_disposed && ui::ScreenGuard(m_page).shown();
}

QWidget* FxEditorPageState::context() const
{
    return m_page;
}

std::uint64_t FxEditorPageState::addId()
{
    // Each layer gets a number of its own, which stays with it when its index changes through a
    // move.
    return m_nextId++;
}

FxLayer* FxEditorPageState::layerById(std::uint64_t id)
{
    // The pointer leads into the layer vector: use it at once, since adding, removing or moving
    // layers can leave it dangling or on another layer.
    const int at = indexOf(id);
    return at < 0 ? nullptr : &_r.layers[std::size_t(at)];
}

int FxEditorPageState::indexOf(std::uint64_t id) const
{
    // m_ids runs parallel to _r.layers, so a position found here is also the layer's index. Every
    // change to one list must be made to the other.
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

void FxEditorPageState::initState()
{
    // Edits go to this copy; the recipe held by the page stays as it was handed in.
    _r = m_page->recipe.copy();
    _name = m_page->name;
    m_ids.clear();
    for (std::size_t i = 0; i < _r.layers.size(); ++i)
        m_ids.push_back(addId());
    // Only the last layer starts expanded; an empty recipe has none to expand.
    if (!m_ids.empty())
        _expanded = {m_ids.back()};
    // The widgets must exist before the first preview is sent, because its failure is reported
    // through build().
    buildView();
    if (const auto host = _host()) {
        // Neither is awaited: the screen is usable at once.
        Api::set(*host, QStringLiteral("on=1"));
        _preview();
        // Sends the current recipe again at every interval, edited or not. Without a host neither
        // this timer nor the first request is started.
        _resend = m_services.clock->every(kResend, [this] { _preview(); });
    }
}

void FxEditorPageState::dispose()
{
    // May be called more than once; only the first call stops the preview.
    if (m_disposed)
        return;
    m_disposed = true;
    // Both timers go before the stop request, so neither can start a new preview after it.
    _debounce.reset();
    _resend.reset();
    if (const auto host = _host())
        stopPreviewQuietly(*host);
}

// The way to make an edit: the change runs first, then the page is marked dirty and redrawn from
// the new values. With edits at 0, 40 and 90 ms one preview goes out at 100 ms holding all three;
// an edit at 110 ms starts the next wait.
void FxEditorPageState::_changedNow(const std::function<void()>& change)
{
    change();
    _dirty = true;
    build();
    // Only the first edit of a burst starts the timer: the preview goes out
    // 100 ms after it, carrying every edit made meanwhile.
    if (!_debounce)
        _debounce = m_services.clock->after(kDebounce, [this] {
            _debounce.reset();
            _preview();
        });
}

QCoro::Task<> FxEditorPageState::_preview()
{
    const auto host = _host();
    if (!host)
        co_return;
    // Taken before the wait, since the page can be closed while the request is under way. After
    // the wait it is tested ahead of any member, because this object may no longer exist.
    const ui::ScreenGuard guard(this);
    ++previews;
    try {
        // Sends a copy, so edits made during the request do not touch what is being sent.
        auto send = FxApi::preview(*host, _r.copy());
        co_await std::move(send);
        // Redraws only when there is an error to clear; the regular re-sends would otherwise
        // rebuild the page each time for nothing.
        if (guard && !m_disposed && _error) {
            _error.reset();
            build();
        }
    } catch (...) {
        if (guard && !m_disposed) {
            // The status line keeps this text until a later preview succeeds, so a passing failure
            // clears itself with the next good send.
            _error = fxErrorText(m_page, std::current_exception());
            build();
        }
    }
}

// Creates the fixed widgets once and leaves the status, hint, palette box and cards empty. build()
// fills them and may run any number of times afterwards.
void FxEditorPageState::buildView()
{
    const int pad = ui::metrics::pagePadding;
    m_saveButton = new ui::Button(lumavex::tr(m_page, QStringLiteral("fxSave")), ui::Button::Kind::Text);
    m_saveButton->setObjectName(QStringLiteral("fxSave"));
    connect(m_saveButton, &ui::Button::clicked, this, [this] { _save(); });
    m_spinner = new ui::Spinner(24);
    m_spinner->setObjectName(QStringLiteral("fxSaving"));
    m_spinner->setAccessibleName(lumavex::tr(m_page, QStringLiteral("fxSave")));
    // Shares its place in the app bar with the save button; build() shows one or the other
    // depending on _saving.
    m_spinner->hide();
    auto* action = new QWidget;
    auto* actionRow = new QHBoxLayout(action);
    actionRow->setContentsMargins(0, 0, ui::metrics::gapSmall, 0);
    actionRow->addWidget(m_saveButton);
    actionRow->addWidget(m_spinner);
    m_page->appBar()->addActionWidget(action);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(pad, ui::metrics::gapSmall, pad, pad);
    column->setSpacing(ui::metrics::gapMedium);

    auto* status = new QHBoxLayout;
    status->setSpacing(ui::metrics::gapSmall);
    m_statusIcon = new ui::IconView(QStringLiteral("visibility"));
    m_statusIcon->setIconSize(ui::metrics::smallIconSize);
    m_status = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    m_status->setObjectName(QStringLiteral("fxStatus"));
    m_status->setWordWrap(true);
    status->addWidget(m_statusIcon, 0, Qt::AlignTop);
    status->addWidget(m_status, 1);
    column->addLayout(status);

    m_strip = new FxPreview(_r, kStripLeds, kStripHeight, m_page->rgb);
    m_strip->setObjectName(QStringLiteral("fxStrip"));
    column->addWidget(m_strip);

    m_paletteBox = new QWidget;
    m_paletteBox->setObjectName(QStringLiteral("fxPaletteBox"));
    m_paletteColumn = new QVBoxLayout(m_paletteBox);
    m_paletteColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_paletteBox);

    auto* heading = new ui::SectionLabel(lumavex::tr(m_page, QStringLiteral("fxLayers")));
    m_addLayer = new ui::Button(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("fxAddLayer")),
                                ui::Button::Kind::Tonal);
    m_addLayer->setObjectName(QStringLiteral("fxAddLayer"));
    connect(m_addLayer, &ui::Button::clicked, this, [this] { _addLayer(); });
    heading->setTrailing(m_addLayer);
    column->addWidget(heading);
    m_layersHint = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    m_layersHint->setObjectName(QStringLiteral("fxLayersHint"));
    m_layersHint->setWordWrap(true);
    column->addWidget(m_layersHint);

    m_cards = new ui::ReorderList;
    m_cards->setObjectName(QStringLiteral("fxLayerCards"));
    m_cards->setSpacing(ui::metrics::gapSmall);
    connect(m_cards, &ui::ReorderList::moved, this, [this](int from, int to) {
        // Read before the change, because rebuilding the cards removes the handle that has the
        // focus.
        const bool byKeys = qobject_cast<ui::DragHandle*>(QApplication::focusWidget()) != nullptr;
        _changedNow([this, from, to] {
            // The same move is applied to layers and ids, which keeps the lists parallel. The new
            // id order also alters cardShape, and so causes the cards to be rebuilt.
            reorderShown(_r.layers, from, to);
            reorderShown(m_ids, from, to);
        });
        // The cards were rebuilt: the keyboard stays on the moved card.
        if (byKeys)
            if (QWidget* handle = m_cards->handle(to))
                handle->setFocus(Qt::OtherFocusReason);
    });
    column->addWidget(m_cards);
    column->addStretch(1);
    m_page->setBody(body);
}

void FxEditorPageState::build()
{
    // Does nothing before buildView has made the widgets or once the page is disposed, so callers
    // need not check either.
    if (!shown() || !m_status)
        return;
    m_page->setTitle(_name.empty() ? lumavex::tr(m_page, QStringLiteral("fxNew")) : qstr(_name));
    m_saveButton->setVisible(!_saving);
    // A recipe without layers cannot be saved.
    m_saveButton->setEnabled(!_r.layers.empty());
    m_spinner->setVisible(_saving);

    if (_error) {
        m_statusIcon->setName(QStringLiteral("error_outline"));
        m_statusIcon->setRole(ui::Role::error);
        m_status->setRole(ui::Role::error);
        m_status->setText(*_error);
    } else {
        m_statusIcon->setName(QStringLiteral("visibility"));
        m_statusIcon->setRole(ui::Role::onSurfaceVariant);
        m_status->setRole(ui::Role::onSurfaceVariant);
        m_status->setText(
            lumavex::tr(m_page, _host() ? QStringLiteral("fxPreviewOn") : QStringLiteral("fxPreviewApp")));
    }

    m_strip->rebuild(_r, m_page->rgb);

    // The palette row: rebuilt only when its colours or its buttons change.
    const bool paletteShown = _r.usesPalette() || !_r.palette.empty();
    m_paletteBox->setVisible(paletteShown);
    // A text key for the row's look. "on" separates a shown but empty palette from a hidden one;
    // two removable colours a and b give "on|a|b|removable".
    QString paletteShape = paletteShown ? QStringLiteral("on") : QString();
    for (const auto& c : _r.palette)
        paletteShape += QLatin1Char('|') + qstr(c);
    if (paletteShown && mayRemovePaletteColor(_r))
        paletteShape += QStringLiteral("|removable");
    if (paletteShape != m_paletteShape) {
        m_paletteShape = paletteShape;
        while (QLayoutItem* item = m_paletteColumn->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                // Hidden at once but deleted later, since build() can be running from a signal of
                // a control in this very row. The layout item is not a QObject, and takeAt has
                // handed it over, so it is deleted directly.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (paletteShown) {
            QWidget* row = _paletteRow();
            m_paletteColumn->addWidget(row);
            row->show();
        }
    }

    // At the limit the add button is disabled and the hint explains why.
    const bool full = int(_r.layers.size()) >= FxRecipe::kMaxLayers;
    m_addLayer->setEnabled(!full);
    m_layersHint->setText(lumavex::tr(m_page, full ? QStringLiteral("fxLayersFull") : QStringLiteral("fxLayersHint")));

    const QString shape = cardShape();
    // With an unchanged shape the existing cards stay and only take over new values, so a control
    // in use keeps its focus and any drag in progress.
    if (shape != m_shape) {
        m_shape = shape;
        buildCards();
    } else {
        for (const auto& sync : m_syncs)
            sync();
    }
}

// Builds a key that differs whenever the cards need other controls. For two layers with ids 4 and
// 5, the second expanded, it reads "2|5:type:colour:1:0|4:type:colour:0:0". Anything new that adds
// or removes controls on a card has to go into this key, or the old cards stay.
QString FxEditorPageState::cardShape() const
{
    // What decides which controls the cards hold; values alone do not.
    QString shape = QString::number(_r.layers.size());
    // Runs from the last layer to the first. The test comes before the decrement, so an unsigned
    // index ends at 0 and an empty recipe skips the loop.
    for (std::size_t i = _r.layers.size(); i-- > 0;) {
        const FxLayer& l = _r.layers[i];
        const std::uint64_t id = m_ids[i];
        shape += QStringLiteral("|%1:%2:%3:%4:%5")
                     .arg(id)
                     .arg(qstr(l.type), qstr(colorKey(l.color)))
                     .arg(_expanded.count(id) ? 1 : 0)
                     .arg(moreOpen.count(id) ? 1 : 0);
    }
    return shape;
}

void FxEditorPageState::buildCards()
{
    // The old sync functions belong to the cards about to be removed, so they are dropped first
    // and cannot be called on controls that are gone.
    m_syncs.clear();
    m_cards->clear();
    for (int shownIndex = 0; shownIndex < int(_r.layers.size()); ++shownIndex) {
        QWidget* card = _layerCard(shownIndex);
        m_cards->addItem(card, card->findChild<ui::DragHandle*>());
    }
    // Values are filled in only once every card is in the list, through the same functions build()
    // uses when the shape is unchanged.
    for (const auto& sync : m_syncs)
        sync();
}

} // namespace lumavex
