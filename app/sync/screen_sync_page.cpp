/*
 * Builds the page that edits a ScreenSyncEngine's settings and starts or stops its sync. The
 * constructor shows a spinner and starts _load, which prepares the engine for this device and then
 * swaps the spinner for the real widgets. After that, widget signals change the engine, and build
 * copies the engine's state back into the widgets, also when the engine itself reports a change.
 * The engine can be shared between pages, so _mine and _running compare hosts before its state is
 * taken as this device's. Coroutines that touch the page after a wait test a ScreenGuard first.
 */
#include "app/sync/screen_sync_page.h"

#include "app/core/l10n.h"
#include "app/sync/screen_sync.h"
#include "app/sync/screen_sync_preview.h"
#include "app/ui/ui.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace lumavex {

using engine::Value;

namespace {

// A typed number: digits only; empty or unreadable is 0, a number too long
// for 64 bits saturates.
std::int64_t typedNumber(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Checked by hand because toLongLong also takes a sign and surrounding spaces; "-5" gives 0
    // here, not -5.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // With only digits left, the conversion can fail only by overflow, so a failure means "too
    // large" and not "unreadable".
    return ok ? v : std::numeric_limits<std::int64_t>::max();
}

ui::Label* smallText(QWidget* parent, ui::Role role = ui::Role::onSurfaceVariant)
{
    auto* l = new ui::Label(QString(), ui::TextStyle::bodySmall, role, parent);
    l->setWordWrap(true);
    return l;
}

// A slider with its value shown after it.
QWidget* sliderRow(QWidget* parent, ui::Slider*& slider, ui::Label*& value)
{
    // The caller gets the row to place and, through the two references, the slider and label to
    // update later. Both are children of the row and are deleted with it.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    slider = new ui::Slider(ui::Slider::Size::Standard, row);
    value = new ui::Label(QString(), ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant, row);
    // Reserves room for the text, so the slider keeps its length while the value grows from one
    // digit to three.
    value->setMinimumWidth(56);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(slider, 1);
    h->addWidget(value);
    return row;
}

// Shows a state without acting on it. The switches' toggled signals lead to _edit or
// switchAutostart, so an unblocked change made by build would count as the user's own.
void setChecked(ui::Switch* s, bool on)
{
    if (s->isChecked() == on)
        return;
    const QSignalBlocker quiet(s);
    s->setChecked(on);
}

// Compares numbers rather than text, so a field reading "007" is left alone when the value is 7.
// An empty field also reads as 0 but is still filled, so that a stored 0 becomes visible.
void setShownText(ui::TextField* field, int value)
{
    const QString text = QString::number(value);
    if (typedNumber(field->text()) == value && !field->text().isEmpty())
        return;
    const QSignalBlocker quiet(field);
    field->setText(text);
}

} // namespace

// A null engine means the shared instance. The engine is held as a plain pointer and not owned, so
// it must outlive the page.
ScreenSyncPage::ScreenSyncPage(DevicePtr device_, QString title_, bool camera_, ScreenSyncEngine* engine,
                               QWidget* parent)
    : ui::Page(parent),
      device(std::move(device_)),
      title(std::move(title_)),
      camera(camera_),
      m_engine(engine ? engine : &ScreenSyncEngine::instance())
{
    setTitle(lumavex::tr(this, QStringLiteral("ss.title")) + QStringLiteral(" · ") + title);
    auto* waiting = new QWidget;
    auto* centre = new QVBoxLayout(waiting);
    centre->addStretch();
    centre->addWidget(new ui::Spinner(48, waiting), 0, Qt::AlignCenter);
    centre->addStretch();
    setBody(waiting, Scroll::None);

    // Connected before loading starts; changes reported during the load reach _changed, but build
    // ignores them until m_loaded is set.
    m_listener = connect(m_engine, &ScreenSyncEngine::changed, this, &ScreenSyncPage::_changed);
    _load();
}

ScreenSyncPage::~ScreenSyncPage()
{
    disconnect(m_listener);
}

QCoro::Task<> ScreenSyncPage::open(ui::Navigator& navigator, DevicePtr device, QString title, ScreenSyncEngine* engine)
{
    auto pushing = navigator.push(new ScreenSyncPage(std::move(device), std::move(title), false, engine));
    co_await std::move(pushing);
}

bool ScreenSyncPage::_mine() const
{
    // A page without a device never matches, even if the engine's host is empty too.
    return device && m_engine->host == device->host;
}

bool ScreenSyncPage::_running() const
{
    // A running engine may be driving another controller; this page must then offer start, not
    // stop.
    return m_engine->running && _mine();
}

QCoro::Task<> ScreenSyncPage::_load()
{
    // Each wait below returns to the event loop, where the page can be closed. The guard then
    // tests false, and no member may be read any more.
    const ui::ScreenGuard shown(this);
    ScreenSyncEngine* engine = m_engine;
    const QString host = device ? device->host : QString();
    try {
        // Skipped when the engine already runs for this device, so reopening the page leaves that
        // sync and its live settings undisturbed.
        if (!engine->running || !_mine()) {
            auto counting = ScreenSyncEngine::pixelsOf(host);
            const int count = co_await std::move(counting);
            if (!shown)
                co_return;
            // Tested again here because the engine's state can change during the wait. The LED
            // count is fetched before the stop, so a failure in that step leaves the other
            // controller's sync running.
            if (engine->running) {
                // The other controller's sync ends: one engine drives one controller.
                auto stopping = engine->stop();
                co_await std::move(stopping);
                if (!shown)
                    co_return;
            }
            auto loading = engine->load(host, count);
            co_await std::move(loading);
            if (!shown)
                co_return;
        }
        // Camera mode asks for neither the screen list nor the autostart state; build hides the
        // autostart row there.
        if (!camera) {
            auto listing = engine->loadScreens();
            co_await std::move(listing);
            if (!shown)
                co_return;
            auto asking = engine->autostartFor(host);
            const bool on = co_await std::move(asking);
            if (!shown)
                co_return;
            m_autostart = on;
        }
    } catch (const std::exception&) {
        // The spinner stays; nothing here may close the page.
        if (shown)
            emit loadFinished();
        // m_loaded stays false, so later engine changes make build return at once instead of using
        // widgets that were never made.
        co_return;
    }
    if (!shown)
        co_return;
    // The order matters: build does nothing until m_loaded is set, and both fillFields and build
    // need the pointers that makeList stores in m_view. The number fields are filled only here;
    // build leaves them out, so it cannot rewrite text while the user types.
    m_loaded = true;
    setBody(makeList());
    fillFields();
    build();
    emit loadFinished();
}

void ScreenSyncPage::_changed()
{
    if (!isDisposed())
        build();
}

// The change is made first, so that build, relayout and save all work with the new value. A
// running sync is laid out again only if it belongs to this device. Every widget signal wired to
// this method takes the whole path, including the save.
void ScreenSyncPage::_edit(const std::function<void(ScreenSyncEngine&)>& change)
{
    change(*m_engine);
    build();
    if (_running())
        m_engine->relayout();
    m_engine->save();
}

void ScreenSyncPage::onDispose()
{
    // Cut before the stop below, so that changes it reports no longer reach a closing page.
    disconnect(m_listener);
    if (!camera)
        return;
    // Not awaited, because this method cannot wait; the stop finishes on its own after the page
    // has gone.
    if (_running())
        m_engine->stop();
    // Sent whether or not a sync was running, so the request to keep the screen on cannot outlast
    // the page.
    keepScreenOn(false);
}

// Members are read only before the wait, so no ScreenGuard is needed even when onDispose calls
// this. The channel is held by the coroutine and lives until the answer arrives.
QCoro::Task<> ScreenSyncPage::keepScreenOn(bool on)
{
    // Its answer does not matter; a program without it changes nothing.
    auto channel =
        std::make_shared<engine::MethodChannel>(m_engine->messenger(), QLatin1String(channels::mic::kChannel));
    auto asking = channel->call(QLatin1String(channels::mic::kKeepScreenOn), Value(on));
    co_await std::move(asking);
}

QCoro::Task<> ScreenSyncPage::pressStart()
{
    const ui::ScreenGuard shown(this);
    ScreenSyncEngine* engine = m_engine;
    // Copied because it is read after the waits, when the page and its own field may be gone.
    const bool inCamera = camera;
    if (_running()) {
        auto stopping = engine->stop();
        co_await std::move(stopping);
        if (inCamera && shown)
            keepScreenOn(false);
        co_return;
    }
    auto starting = engine->start(inCamera);
    const bool started = co_await std::move(starting);
    // If the page closed while the start was pending, onDispose has already released the screen.
    // Asking again now would keep it on with no page left to release it.
    if (started && inCamera && shown)
        keepScreenOn(true);
}

QCoro::Task<> ScreenSyncPage::switchAutostart(bool on)
{
    const ui::ScreenGuard shown(this);
    // An engine change during the wait runs build; without this flag it would set the switch back
    // to the old m_autostart before the answer came.
    m_switching = true;
    auto switching = m_engine->setAutostart(device ? device->host : QString(), title, on);
    const bool done = co_await std::move(switching);
    if (!shown)
        co_return;
    // Cleared before build, which would otherwise skip the switch. If turning it on was refused,
    // m_autostart is still false and build sets the switch to off.
    m_switching = false;
    // Only what the program did shows; otherwise the switch springs back.
    if (done)
        m_autostart = on;
    build();
}

// Creates and wires the widgets once; their changing values come from fillFields and build. All
// parts that need a usable strip sit under v.rest, so build can hide them with one call.
QWidget* ScreenSyncPage::makeList()
{
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::pagePadding, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(ui::metrics::gapMedium);
    View& v = m_view;

    v.intro = new ui::Label(lumavex::tr(this, QString::fromLatin1(camera ? "cs.intro" : "ss.intro")),
                            ui::TextStyle::bodyMedium, ui::Role::onSurface, list);
    v.intro->setWordWrap(true);
    column->addWidget(v.intro);
    v.noStrip = new ui::Label(lumavex::tr(this, QStringLiteral("ss.noStrip")), ui::TextStyle::bodyMedium,
                              ui::Role::error, list);
    v.noStrip->setWordWrap(true);
    column->addWidget(v.noStrip);

    v.rest = new QWidget(list);
    auto* rest = new QVBoxLayout(v.rest);
    rest->setContentsMargins(0, 0, 0, 0);
    rest->setSpacing(ui::metrics::gapMedium);
    column->addWidget(v.rest);
    // Takes the spare height, so the content stays at the top even when v.rest is hidden.
    column->addStretch();

    // The screen chooser.
    v.chooserRow = new QWidget(v.rest);
    auto* chooser = new QVBoxLayout(v.chooserRow);
    chooser->setContentsMargins(0, 0, 0, 0);
    chooser->setSpacing(ui::metrics::grid);
    const QString screenText = lumavex::tr(this, QStringLiteral("ss.screen"));
    chooser->addWidget(new ui::Label(screenText, ui::TextStyle::labelMedium, ui::Role::onSurfaceVariant, v.chooserRow));
    v.chooser = new ui::Dropdown(v.chooserRow);
    v.chooser->setAccessibleName(screenText);
    chooser->addWidget(v.chooser);
    v.captureHint = smallText(v.chooserRow);
    v.captureHint->setText(lumavex::tr(this, QStringLiteral("ss.captureHint")));
    chooser->addWidget(v.captureHint);
    rest->addWidget(v.chooserRow);
    // Goes straight to the engine and not through _edit, so the page itself neither rebuilds nor
    // saves here.
    connect(v.chooser, &ui::Dropdown::chosen, this, [this](const QString& id) { m_engine->setScreen(id); });

    // Where the LEDs lie.
    rest->addWidget(new ui::SectionLabel(lumavex::tr(this, QStringLiteral("ss.layout")), v.rest));
    auto* order = smallText(v.rest);
    order->setText(lumavex::tr(this, QStringLiteral("ss.order")));
    rest->addWidget(order);
    auto* fields = new ui::FlowLayout;
    // One builder serves all the number fields: the member pointer says which layout value a field
    // writes, and isOffset picks its bounds. The inner handler captures copies, because it runs
    // long after makeList has returned.
    auto makeField = [&](const char* key, int ScreenLayout::*edge, bool isOffset) {
        auto* f = new ui::TextField(v.rest);
        f->setLabel(lumavex::tr(this, QString::fromLatin1(key)));
        f->setFixedWidth(150);
        // Empty text matches too, so a field can be cleared before a new number is typed;
        // meanwhile it counts as 0.
        f->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
        f->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
        connect(f, &ui::TextField::textChanged, this, [this, f, edge, isOffset](const QString& text) {
            // Kept in 64 bits until it is bounded: narrowed to int first, 4294967297 would turn
            // into 1 and pass as an ordinary count.
            const std::int64_t typed = typedNumber(text);
            const int value = isOffset ? ScreenLayout::boundedOffset(typed) : ScreenLayout::boundedCount(typed);
            // A number beyond the bounds shows as the one that is kept.
            if (!text.isEmpty() && typed != value) {
                // Without the block, setText would emit textChanged and run this handler again
                // inside itself.
                const QSignalBlocker quiet(f);
                f->setText(QString::number(value));
            }
            _edit([edge, value](ScreenSyncEngine& e) { e.layout.*edge = value; });
        });
        fields->addWidget(f);
        return f;
    };
    v.top = makeField("ss.top", &ScreenLayout::t, false);
    v.right = makeField("ss.right", &ScreenLayout::r, false);
    v.bottom = makeField("ss.bottom", &ScreenLayout::b, false);
    v.left = makeField("ss.left", &ScreenLayout::l, false);
    v.offset = makeField("ss.offset", &ScreenLayout::o, true);
    auto* fieldBox = new QWidget(v.rest);
    fieldBox->setLayout(fields);
    rest->addWidget(fieldBox);
    v.count = smallText(v.rest);
    rest->addWidget(v.count);

    auto* reverseRow = new ui::ListRow(lumavex::tr(this, QStringLiteral("ss.reverse")), QString(), v.rest);
    v.reverse = new ui::Switch;
    v.reverse->setAccessibleName(lumavex::tr(this, QStringLiteral("ss.reverse")));
    reverseRow->setTrailing(v.reverse);
    rest->addWidget(reverseRow);
    connect(v.reverse, &ui::Switch::toggled, this,
            [this](bool on) { _edit([on](ScreenSyncEngine& e) { e.layout.rev = on; }); });

    // Depth, smoothing, strength.
    const QString depthText = lumavex::tr(this, QStringLiteral("ss.depth"));
    rest->addWidget(new ui::SectionLabel(depthText, v.rest));
    rest->addWidget(sliderRow(v.rest, v.depth, v.depthValue));
    // Range and divisions are set before the signal is connected, so no adjustment they cause can
    // reach _edit and overwrite the stored depth. The sliders below follow the same order.
    v.depth->setRange(ScreenLayout::minDepth, ScreenLayout::maxDepth);
    v.depth->setDivisions(24);
    v.depth->setAccessibleName(depthText);
    connect(v.depth, &ui::Slider::changed, this,
            [this](double d) { _edit([d](ScreenSyncEngine& e) { e.layout.d = d; }); });

    v.smoothHeading = new ui::SectionLabel(QString(), v.rest);
    rest->addWidget(v.smoothHeading);
    rest->addWidget(sliderRow(v.rest, v.smooth, v.smoothValue));
    v.smooth->setRange(0, 400);
    // 400 over 20 divisions gives steps of 20 ms.
    v.smooth->setDivisions(20);
    connect(v.smooth, &ui::Slider::changed, this,
            [this](double ms) { _edit([ms](ScreenSyncEngine& e) { e.smoothMs = ms; }); });

    v.saturationHeading = new ui::SectionLabel(QString(), v.rest);
    rest->addWidget(v.saturationHeading);
    rest->addWidget(sliderRow(v.rest, v.saturation, v.saturationValue));
    v.saturation->setRange(1, 3);
    // A span of 2 over 20 divisions gives steps of 0.1, which matches the single decimal shown
    // beside the slider.
    v.saturation->setDivisions(20);
    connect(v.saturation, &ui::Slider::changed, this,
            [this](double x) { _edit([x](ScreenSyncEngine& e) { e.saturation = x; }); });

    v.preview = new Preview(v.rest);
    v.preview->setAccessibleName(lumavex::tr(this, QStringLiteral("ss.title")));
    rest->addWidget(v.preview);

    v.startButton = new ui::Button(QStringLiteral("play_arrow"), lumavex::tr(this, QStringLiteral("m.start")),
                                   ui::Button::Kind::Filled, v.rest);
    rest->addWidget(v.startButton, 0, Qt::AlignLeft);
    connect(v.startButton, &ui::Button::clicked, this, [this] { pressStart(); });

    v.error = smallText(v.rest, ui::Role::error);
    rest->addWidget(v.error);
    v.sendError = smallText(v.rest, ui::Role::error);
    rest->addWidget(v.sendError);

    auto* autostartRow = new ui::ListRow(lumavex::tr(this, QStringLiteral("ss.autostart")),
                                         lumavex::tr(this, QStringLiteral("ss.autostartD")), v.rest);
    v.autostart = new ui::Switch;
    v.autostart->setAccessibleName(lumavex::tr(this, QStringLiteral("ss.autostart")));
    autostartRow->setTrailing(v.autostart);
    v.autostartRow = autostartRow;
    rest->addWidget(autostartRow);
    connect(v.autostart, &ui::Switch::toggled, this, [this](bool on) { switchAutostart(on); });

    v.hint = smallText(v.rest);
    v.hint->setText(lumavex::tr(this, QString::fromLatin1(camera ? "cs.hint" : "ss.hint")));
    rest->addWidget(v.hint);
    return list;
}

void ScreenSyncPage::fillFields()
{
    const ScreenLayout& l = m_engine->layout;
    setShownText(m_view.top, l.t);
    setShownText(m_view.right, l.r);
    setShownText(m_view.bottom, l.b);
    setShownText(m_view.left, l.l);
    setShownText(m_view.offset, l.o);
}

void ScreenSyncPage::build()
{
    // Engine changes can call this before loading is done, when m_view still holds null pointers.
    if (!m_loaded || !m_view.rest)
        return;
    const ScreenSyncEngine& e = *m_engine;
    View& v = m_view;
    // A single LED does not count as a strip: with 0 or 1 pixels only the notice shows, and the
    // hidden widgets are not updated.
    const bool strip = e.pixels > 1;
    v.noStrip->setVisible(!strip);
    v.rest->setVisible(strip);
    if (!strip)
        return;

    // The chooser, rebuilt only when the list changed.
    const bool choose = e.screens.size() >= 2;
    v.chooserRow->setVisible(choose);
    if (choose) {
        const QString mainText = lumavex::tr(this, QStringLiteral("ss.screenMain"));
        const QString captureText = lumavex::tr(this, QStringLiteral("ss.capture"));
        QStringList wanted;
        for (int i = 0; i < int(e.screens.size()); ++i)
            wanted << e.screens[size_t(i)].id + QLatin1Char('\n')
                    + e.screens[size_t(i)].label(i, mainText, captureText);
        // The property remembers what the dropdown was last filled with, as id and label pairs, so
        // a new size or name also causes a refill. Before the first fill it reads as an empty
        // list, which cannot equal wanted with its two or more entries.
        if (v.chooser->property("items").toStringList() != wanted) {
            v.chooser->clear();
            for (int i = 0; i < int(e.screens.size()); ++i)
                v.chooser->addItem(e.screens[size_t(i)].id, e.screens[size_t(i)].label(i, mainText, captureText));
            v.chooser->setProperty("items", wanted);
        }
        // Applied on every build with a chooser, as the chosen screen can change while the list
        // stays the same. Without a current screen the capture hint is hidden.
        const std::optional<Monitor> current = e.currentScreen();
        if (current)
            v.chooser->setCurrent(current->id);
        v.captureHint->setVisible(current && current->capture);
    }

    const int placedLeds = e.placed();
    v.count->setText(lumavex::tr(this, QStringLiteral("ss.count"),
                                 {{QStringLiteral("placed"), placedLeds}, {QStringLiteral("count"), e.pixels}}));
    // Too few and too many both count as wrong: for 120 pixels, 118 and 122 placed LEDs each turn
    // the text to the error colour.
    v.count->setRole(placedLeds != e.pixels ? ui::Role::error : ui::Role::onSurfaceVariant);
    setChecked(v.reverse, e.layout.rev);

    // NaN is handled first, because clamping would not remove it and rounding it to a whole number
    // has no defined result.
    const double depth = std::isnan(e.layout.d)
        ? ScreenLayout::minDepth
        : std::clamp(e.layout.d, ScreenLayout::minDepth, ScreenLayout::maxDepth);
    // During a drag the handle belongs to the user; writing the stored value back could pull it
    // away. The other two sliders are treated alike.
    if (!v.depth->isDragging())
        v.depth->setValue(depth);
    // Depth is stored as a fraction, so 0.25 within the bounds shows as 25 %.
    v.depthValue->setText(QString::number(std::lround(depth * 100)) + QStringLiteral(" %"));
    v.depth->setAccessibleDescription(v.depthValue->text());

    // NaN and infinity cannot be rounded to a whole number, so the heading shows 0 for them.
    const long smoothShown = std::isfinite(e.smoothMs) ? std::lround(e.smoothMs) : 0;
    v.smoothHeading->setText(lumavex::tr(this, QStringLiteral("ss.smooth"), {{QStringLiteral("ms"), smoothShown}}));
    if (!v.smooth->isDragging())
        v.smooth->setValue(e.smoothMs);
    // Read from the slider, while the heading shows the engine's value; the two can differ when
    // the handle does not stand exactly at the stored value.
    v.smoothValue->setText(QString::number(std::lround(v.smooth->value())) + QStringLiteral(" ms"));
    v.smooth->setAccessibleName(v.smoothHeading->text());
    v.smooth->setAccessibleDescription(v.smoothValue->text());

    const QString strength = QString::number(e.saturation, 'f', 1);
    v.saturationHeading->setText(lumavex::tr(this, QStringLiteral("ss.saturation"), {{QStringLiteral("x"), strength}}));
    if (!v.saturation->isDragging())
        v.saturation->setValue(e.saturation);
    v.saturationValue->setText(QString::number(v.saturation->value(), 'f', 1));
    v.saturation->setAccessibleName(v.saturationHeading->text());
    v.saturation->setAccessibleDescription(v.saturationValue->text());

    const bool runs = _running();
    // Stored colours alone do not say which controller they were for, so a sync of this device
    // must be running as well.
    const bool showPreview = runs && e.lastColors.has_value();
    v.preview->setVisible(showPreview);
    if (showPreview)
        v.preview->setColors(*e.lastColors);

    v.startButton->setIconName(runs ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
    v.startButton->setText(lumavex::tr(this, QString::fromLatin1(runs ? "m.stop" : "m.start")));
    v.startButton->setAccessibleName(v.startButton->text());
    // A running sync can always be stopped, whatever the edges read now.
    v.startButton->setEnabled(placedLeds > 0 || runs);

    // Shown even when nothing runs, since a failed start leaves no sync behind. The host check
    // keeps another controller's error off this page.
    const bool showError = e.error.has_value() && _mine();
    v.error->setVisible(showError);
    if (showError) {
        // Codes without a text of their own fall through to a general message that contains the
        // code, so an unfamiliar failure is still visible.
        const QString& code = *e.error;
        if (code == QLatin1String("camera_blocked"))
            v.error->setText(lumavex::tr(this, QStringLiteral("ss.capBlocked")));
        else if (code == QLatin1String("no_capture"))
            v.error->setText(lumavex::tr(this, QStringLiteral("ss.capGone")));
        else if (code == QLatin1String("no_picture"))
            v.error->setText(lumavex::tr(this, QStringLiteral("ss.capNoPicture")));
        else
            v.error->setText(lumavex::tr(this, QStringLiteral("ss.error"), {{QStringLiteral("code"), code}}));
    }
    // Unlike the error above, this one needs a running sync and disappears once it stops.
    const bool showSendError = runs && e.sendError.has_value();
    v.sendError->setVisible(showSendError);
    if (showSendError)
        v.sendError->setText(
            lumavex::tr(this, QStringLiteral("ss.sendError"), {{QStringLiteral("code"), *e.sendError}}));

    // Outside a pending request, the switch is set from m_autostart on each build, which is how a
    // refused change gets undone on screen.
    v.autostartRow->setVisible(!camera);
    // While the program is asked, the switch shows the user's choice.
    if (!m_switching)
        setChecked(v.autostart, m_autostart);
}

} // namespace lumavex
