// The music page's screen. The widgets are made once; build() sets their
// texts, values and visibility from the state after every change (and after
// every PCM block while sync runs), so a slider being dragged stays put.

#include "app/sync/music_page_view.h"
#include "app/core/l10n.h"
#include "app/sync/music_page.h"
#include "app/ui/ui.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace lumavex {

using ui::Role;
using ui::Theme;

namespace {

const std::array<MusicMode, 4> kModes{MusicMode::pulse, MusicMode::beat, MusicMode::spectrum, MusicMode::flash};

// The name serves both as the segment's key and as the ending of the translation keys, so changing
// one here means changing the texts as well. The last return covers a value outside the four
// modes.
QString modeName(MusicMode mode)
{
    switch (mode) {
    case MusicMode::pulse: return QStringLiteral("pulse");
    case MusicMode::beat: return QStringLiteral("beat");
    case MusicMode::spectrum: return QStringLiteral("spectrum");
    case MusicMode::flash: return QStringLiteral("flash");
    }
    return QStringLiteral("beat");
}

QString shownValue(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

MeterIndicator::MeterIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
    m_fade.setDuration(int(kFade.count()));
    // m_target is the colour last asked for, m_shown the one painted. The animation moves the
    // second towards the first and asks for a repaint at each step.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.value<QColor>();
        update();
    });
    // Theme colours are looked up while painting, so a theme change needs only a repaint.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void MeterIndicator::setState(bool active, const QColor& color)
{
    m_active = active;
    if (color == m_target)
        return;
    m_target = color;
    m_fade.stop();
    // The fade begins at the colour now on screen, not at the previous target. A new colour
    // arriving halfway from red to blue goes on from that purple without a jump.
    m_fade.setStartValue(m_shown);
    m_fade.setEndValue(color);
    m_fade.start();
    update();
}

void MeterIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    const qreal glow = 12;
    // The dot is inset by 12 on each side, which leaves the room the glow is drawn in.
    const QRectF dot = all.adjusted(glow, glow, -glow, -glow);
    QColor fill = m_active ? m_shown : Theme::color(Role::surfaceContainerHighest);
    if (m_active) {
        // The glow: a soft ring in the same colour.
        QRadialGradient g(all.center(), all.width() / 2);
        QColor edge = fill;
        edge.setAlpha(0);
        QColor inner = fill;
        inner.setAlpha(140);
        // The stop sits at the dot's rim: the gradient's radius is half the widget, so the rim
        // lies at dot width over full width. At a width of 96 the dot is 72 wide and the stop is
        // at 0.75. From there the alpha falls from 140 to 0 at the widget's edge; the part further
        // in is covered by the dot drawn next.
        g.setColorAt(dot.width() / all.width(), inner);
        g.setColorAt(1.0, edge);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(all);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(dot);
    // The note must stand out from a colour that changes with the music. Lightness here is the HSL
    // one: white has 1.0 and gets a black note, pure red has 0.5 and gets a white one. When
    // inactive, the theme's colour is used.
    const QColor note = m_active ? (fill.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white))
                                 : Theme::color(Role::onSurfaceVariant);
    ui::Icons::draw(p, dot, QStringLiteral("music_note"), note, 40);
}

MeterBar::MeterBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(8);
    setMinimumWidth(80);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void MeterBar::setValue(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    // build() sets the bars after every PCM block, so an unchanged value is dropped before it
    // costs a repaint.
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleDescription(shownValue(value));
    update();
}

void MeterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r = rect();
    const qreal radius = r.height() / 2;
    p.setBrush(Theme::color(Role::surfaceContainerHighest));
    p.drawRoundedRect(r, radius, radius);
    if (m_value > 0) {
        QRectF on = r;
        // A rounded bar narrower than its height would lose its shape, so any value above 0 fills
        // at least a circle. On a bar 200 wide and 8 high, 0.01 would give 2 and is raised to 8.
        // Exactly 0 draws no fill at all.
        on.setWidth(std::max(r.height(), r.width() * m_value));
        p.setBrush(Theme::color(Role::primary));
        p.drawRoundedRect(on, radius, radius);
    }
}

MusicPage::MusicPage(DevicePtr device, QString title, DeviceTitle titleOf, engine::Messenger* messenger, Clock* clock,
                     QWidget* parent)
    : ui::Page(parent),
      m_state(MusicPageState::make(std::move(device), messenger, clock)),
      m_title(std::move(title)),
      m_titleOf(std::move(titleOf)),
      m_v(std::make_unique<View>())
{
    // The order counts: the state's refresh() calls build(), and build() uses the pointers that
    // makeWidgets() fills in, so the probe starts last.
    m_state->attach(this);
    makeWidgets();
    build();
    // The task is dropped on purpose of no waiting here: a QCoro coroutine runs on without its
    // Task object, and this one holds the state itself. Its results reach the page through
    // refresh().
    auto probing = m_state->_probe();
}

MusicPage::~MusicPage()
{
    // Closed without the navigator (a test, the program's end).
    m_state->dispose();
    // A probe or start that is still waiting can keep the state alive after the page is gone, so
    // its pointer back to the page has to be cleared.
    m_state->attach(nullptr);
}

void MusicPage::onDispose()
{
    // Stops sync while the page object still exists. The destructor's second call then does
    // nothing, because dispose() returns early once it has run.
    m_state->dispose();
}

QCoro::Task<> MusicPage::open(ui::Navigator& navigator, DevicePtr device, QString title, DeviceTitle titleOf)
{
    // The page is created without a parent and handed to the navigator; this task ends when the
    // push does.
    auto* page = new MusicPage(std::move(device), std::move(title), std::move(titleOf));
    auto pushing = navigator.push(page);
    co_await std::move(pushing);
}

void MusicPage::meter(MeterBar* bar, double value)
{
    bar->setValue(value);
}

void MusicPage::makeWidgets()
{
    // Creates every widget except the light rows, whose number is known only after the probe;
    // buildLights() makes those. Texts set here stay fixed, while labels created empty get theirs
    // in build().
    View& v = *m_v;
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(ui::metrics::pagePadding, ui::metrics::pagePadding, ui::metrics::pagePadding,
                            ui::metrics::pagePadding);
    col->setSpacing(ui::metrics::gapMedium);

    v.way = new ui::SegmentedControl;
    v.way->addSegment(QStringLiteral("together"), lumavex::tr(this, QStringLiteral("m.together")));
    v.way->addSegment(QStringLiteral("phone"), lumavex::tr(this, QStringLiteral("m.phone")));
    v.way->setAccessibleName(lumavex::tr(this, QStringLiteral("m.together")) + QStringLiteral(" / ")
                             + lumavex::tr(this, QStringLiteral("m.phone")));
    connect(v.way, &ui::SegmentedControl::chosen, this, [this](const QString& key) {
        // The lights, senders and packets of a running sync belong to the way it was started in,
        // so the choice cannot change until it stops. build() disables the control for the same
        // reason.
        if (m_state->running)
            return;
        m_state->together = key == QLatin1String("together");
        build();
    });
    col->addWidget(v.way);
    v.wayText = new ui::Label({}, ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    v.wayText->setWordWrap(true);
    col->addWidget(v.wayText);

    v.rtOffCard = new ui::Card;
    v.rtOffCard->setRole(Role::errorContainer);
    v.rtOffText =
        new ui::Label(lumavex::tr(this, QStringLiteral("rtOff")), ui::TextStyle::bodyMedium, Role::onErrorContainer);
    v.rtOffText->setWordWrap(true);
    v.rtOffCard->column()->addWidget(v.rtOffText);
    col->addWidget(v.rtOffCard);

    v.indicator = new MeterIndicator;
    v.indicator->setAccessibleName(lumavex::tr(this, QStringLiteral("music")));
    col->addWidget(v.indicator, 0, Qt::AlignHCenter);

    // "Together": the effect chips and the lights.
    v.effectHeading = new ui::SectionLabel(lumavex::tr(this, QStringLiteral("m.effect")));
    col->addWidget(v.effectHeading);
    v.chipBox = new QWidget;
    auto* flow = new ui::FlowLayout(v.chipBox);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& fx : MusicPageState::soundEffects()) {
        auto* chip = new ui::Chip(lumavex::tr(this, QStringLiteral("fx.") + fx), ui::Chip::Kind::Choice);
        chip->setAccessibleName(chip->text());
        // Allowed while sync runs: chooseFx() then sends the new effect, or each light's
        // substitute for it, to the lights in use. The name is captured by value, since the loop
        // variable is only a reference.
        connect(chip, &ui::Chip::clicked, this, [this, fx] { m_state->chooseFx(fx); });
        flow->addWidget(chip);
        v.chips.push_back(chip);
    }
    col->addWidget(v.chipBox);
    v.lightsHeading = new ui::SectionLabel(lumavex::tr(this, QStringLiteral("m.lights")));
    col->addWidget(v.lightsHeading);
    v.lightsBox = new QWidget;
    v.lightsColumn = new QVBoxLayout(v.lightsBox);
    v.lightsColumn->setContentsMargins(0, 0, 0, 0);
    v.lightsColumn->setSpacing(0);
    col->addWidget(v.lightsBox);

    // "This light only": the modes.
    v.modes = new ui::SegmentedControl;
    // The segment's key is the mode's name; the handler below finds the mode again by comparing
    // names.
    for (MusicMode m : kModes)
        v.modes->addSegment(modeName(m), lumavex::tr(this, QStringLiteral("m.") + modeName(m)));
    v.modes->setShowCheck(false);
    v.modes->setAccessibleName(lumavex::tr(this, QStringLiteral("m.") + modeName(MusicMode::beat)));
    // Unlike the way, the mode may change during sync, because it is handed to the renderer anew
    // with each block.
    connect(v.modes, &ui::SegmentedControl::chosen, this, [this](const QString& key) {
        for (MusicMode m : kModes)
            if (modeName(m) == key)
                m_state->mode = m;
        build();
    });
    col->addWidget(v.modes);
    v.modeText = new ui::Label({}, ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    v.modeText->setWordWrap(true);
    col->addWidget(v.modeText);

    // Adds a heading and a slider to the column and stores both through the reference parameters,
    // so build() can reach them later. The slider takes its accessible name from the heading.
    auto slider = [&](const QString& key, double lo, double hi, ui::Label*& label, ui::Slider*& s) {
        label = new ui::Label(lumavex::tr(this, key), ui::TextStyle::titleSmall);
        col->addWidget(label);
        s = new ui::Slider;
        s->setRange(lo, hi);
        s->setAccessibleName(label->text());
        col->addWidget(s);
    };
    slider(QStringLiteral("sensitivity"), 0.5, 2.0, v.sensitivityLabel, v.sensitivity);
    connect(v.sensitivity, &ui::Slider::changed, this, [this](double g) {
        // The limits repeat the slider's range. This handler does not call build(), so it updates
        // the spoken value itself.
        m_state->analyser.gain = std::clamp(g, 0.5, 2.0);
        m_v->sensitivity->setAccessibleDescription(shownValue(m_state->analyser.gain));
    });
    slider(QStringLiteral("brightness"), 0.1, 1.0, v.brightnessLabel, v.brightness);
    connect(v.brightness, &ui::Slider::changed, this, [this](double b) {
        // Works before sync was ever started: setBrightness() creates a renderer if there is none,
        // and startAlone() carries its brightness over to the new one.
        m_state->setBrightness(b);
        m_v->brightness->setAccessibleDescription(shownValue(m_state->brightness()));
    });

    // One row per meter. The pairs hold pointers into the View, so the label and bar made here are
    // stored where build() looks for them. The common minimum width lets the bars line up as long
    // as no label needs more than 72.
    for (auto [meter, key] : {std::pair{&v.volume, "m.volume"}, {&v.bass, "m.bass"}, {&v.treble, "m.treble"}}) {
        auto* row = new QHBoxLayout;
        meter->label = new ui::Label(lumavex::tr(this, QString::fromLatin1(key)), ui::TextStyle::labelLarge);
        meter->label->setMinimumWidth(72);
        meter->bar = new MeterBar;
        meter->bar->setAccessibleName(meter->label->text());
        row->addWidget(meter->label);
        row->addWidget(meter->bar, 1);
        col->addLayout(row);
    }

    v.sendError = new ui::Label({}, ui::TextStyle::bodySmall, Role::error);
    v.sendError->setWordWrap(true);
    col->addWidget(v.sendError);

    v.mainButton = new ui::Button(QStringLiteral("play_arrow"), lumavex::tr(this, QStringLiteral("m.start")),
                                  ui::Button::Kind::Filled);
    connect(v.mainButton, &ui::Button::clicked, this, [this] {
        // The state is read at the moment of the click, so one button serves for both actions.
        if (m_state->running) {
            m_state->_stop();
        } else {
            // running stays false until a start has finished, so a second click in the meantime
            // lands here again; _start() returns at once while another start is waiting. The
            // dropped task goes on by itself.
            auto starting = m_state->_start();
        }
    });
    col->addWidget(v.mainButton, 0, Qt::AlignHCenter);

    v.errorText = new ui::Label({}, ui::TextStyle::bodyMedium, Role::error);
    v.errorText->setWordWrap(true);
    col->addWidget(v.errorText);

    v.hint = new ui::Label({}, ui::TextStyle::bodySmall, Role::onSurfaceVariant);
    v.hint->setWordWrap(true);
    col->addWidget(v.hint);
    col->addStretch(1);

    setTitle(lumavex::tr(this, QStringLiteral("music")) + QStringLiteral(" · ") + m_title);
    setBody(body);
}

void MusicPage::buildLights()
{
    View& v = *m_v;
    const MusicPageState& s = *m_state;
    // Rows are made anew only when the number of lights changes. For an equal number they are
    // reused, and the second loop below gives them the current titles and checks.
    if (v.rows.size() != s.syncLights.size()) {
        for (ui::ListRow* row : v.rows)
            delete row;
        v.rows.clear();
        v.boxes.clear();
        for (std::size_t i = 0; i < s.syncLights.size(); ++i) {
            auto* row = new ui::ListRow;
            auto* box = new ui::CheckBox;
            box->setCheckable(true);
            row->setTrailing(box);
            row->setClickable(true);
            // The handler keeps an index, not a pointer, because the probe replaces the whole
            // list. The index is checked against the list as it is at the time of the click.
            const auto toggle = [this, i] {
                if (m_state->running || i >= m_state->syncLights.size())
                    return;
                m_state->syncLights[i].selected = !m_state->syncLights[i].selected;
                build();
            };
            connect(row, &ui::ListRow::clicked, this, toggle);
            connect(box, &ui::CheckBox::clicked, this, toggle);
            v.lightsColumn->addWidget(row);
            v.rows.push_back(row);
            v.boxes.push_back(box);
        }
    }
    for (std::size_t i = 0; i < s.syncLights.size(); ++i) {
        const auto& l = s.syncLights[i];
        // Without a title function the host serves as the title.
        const QString title = m_titleOf ? m_titleOf(this, *l.device) : l.device->host;
        v.rows[i]->setTitle(title);
        const QString picked = l.pick(s.chosenFx);
        // The subtitle appears only where the light will run something else. With snd_level
        // chosen, a light that has only snd_breathe shows that effect's name, and a light that has
        // snd_level shows nothing.
        v.rows[i]->setSubtitle(picked == s.chosenFx ? QString() : lumavex::tr(this, QStringLiteral("fx.") + picked));
        // The check mark follows the state, not the box's own toggling, so a click on the row and
        // one on the box end up the same.
        v.boxes[i]->setChecked(l.selected);
        v.boxes[i]->setEnabled(!s.running);
        v.boxes[i]->setAccessibleName(title);
        v.rows[i]->setEnabled(!s.running);
    }
}

void MusicPage::build()
{
    // A late refresh must not touch the widgets of a page that has been disposed.
    if (isDisposed())
        return;
    View& v = *m_v;
    const MusicPageState& s = *m_state;

    v.way->setVisible(s.canTogether);
    v.way->setSelected(s.together ? QStringLiteral("together") : QStringLiteral("phone"));
    v.way->setEnabled(!s.running);
    const bool oldFw = !s.canTogether && s.syncLights.empty();
    v.wayText->setVisible(s.canTogether || oldFw);
    if (s.canTogether)
        v.wayText->setText(lumavex::tr(
            this, MusicPageState::_pc(s.together ? QStringLiteral("m.together.d") : QStringLiteral("m.phone.d"))));
    else if (oldFw)
        v.wayText->setText(lumavex::tr(this, QStringLiteral("m.oldFw.pc")));

    // The realtime switch concerns only the "phone" way, which streams frames to the light;
    // "together" uses a different sender.
    v.rtOffCard->setVisible(s.rtOff && !s.together);
    v.indicator->setState(s.running, s.meterColor);

    v.effectHeading->setVisible(s.together);
    v.chipBox->setVisible(s.together);
    v.lightsHeading->setVisible(s.together);
    v.lightsBox->setVisible(s.together);
    for (std::size_t i = 0; i < v.chips.size(); ++i)
        v.chips[i]->setSelected(MusicPageState::soundEffects()[int(i)] == s.chosenFx);
    buildLights();

    v.modes->setVisible(!s.together);
    v.modes->setSelected(modeName(s.mode));
    v.modeText->setVisible(!s.together);
    v.modeText->setText(lumavex::tr(this, QStringLiteral("m.") + modeName(s.mode) + QStringLiteral(".d")));

    // Only the slider's position waits for the drag to end; the spoken value is updated in any
    // case.
    if (!v.sensitivity->isDragging())
        v.sensitivity->setValue(s.analyser.gain);
    v.sensitivity->setAccessibleDescription(shownValue(s.analyser.gain));
    v.brightnessLabel->setVisible(!s.together);
    v.brightness->setVisible(!s.together);
    if (!v.brightness->isDragging())
        v.brightness->setValue(s.brightness());
    v.brightness->setAccessibleDescription(shownValue(s.brightness()));

    // The analyser is not reset by a stop and would go on showing its last block, so the bars are
    // set to 0 by hand.
    meter(v.volume.bar, s.running ? s.analyser.level : 0.0);
    meter(v.bass.bar, s.running ? s.analyser.bass : 0.0);
    meter(v.treble.bar, s.running ? s.analyser.treble : 0.0);

    // The text of a failed block can still be there after a stop, hence the test for running.
    // While sync runs, the next block that goes through clears it.
    const bool showSendError = s.running && s.sendError.has_value();
    v.sendError->setVisible(showSendError);
    if (showSendError)
        v.sendError->setText(*s.sendError);

    v.mainButton->setIconName(s.running ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
    v.mainButton->setText(lumavex::tr(this, s.running ? QStringLiteral("m.stop") : QStringLiteral("m.start")));
    v.mainButton->setAccessibleName(v.mainButton->text());

    // Shown whether or not sync runs: a refused microphone leaves it stopped, while the watchdog
    // reports silence during a running one.
    v.errorText->setVisible(s.errorKey.has_value());
    if (s.errorKey) {
        const QString& key = *s.errorKey;
        // Only these two messages go through _pc(); other keys, such as micDenied, are translated
        // as they are.
        const bool pc = key == QLatin1String("micNone") || key == QLatin1String("micSilent");
        v.errorText->setText(lumavex::tr(this, pc ? MusicPageState::_pc(key) : key));
    }

    v.hint->setText(lumavex::tr(
        this, MusicPageState::_pc(s.together ? QStringLiteral("m.hint.together") : QStringLiteral("m.hint"))));
}

} // namespace lumavex
