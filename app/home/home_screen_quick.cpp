// The quick sheet of a long press: a light's switch and level slider, its
// place and room chips, Remove and Open. The sheet keeps a level and an on
// state of its own from the moment it opens; the home screen's light changes
// only once the controller has answered.

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

// The lowest level is 1, not 0: being off is a state of its own, held in the sheet's on flag, and
// sliding down to the end leaves the light on.
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 254;

// A task that has already ended, returned by callbacks whose page is gone, so that the caller
// still gets a valid task.
QCoro::Task<> nothing()
{
    co_return;
}

// Runs `then` once the guarded action has ended, however it ended.
QCoro::Task<> quickChipsThen(QCoro::Task<bool> action, std::function<void()> then)
{
    // The result is dropped, so a refused action leads to the redraw just as a successful one
    // does. Both parameters are taken by value and live in the coroutine's frame, because the
    // caller does not keep the task.
    co_await std::move(action);
    if (then)
        then();
}

QString percentText(int level)
{
    return QString::number(scales::levelPercent(level)) + QLatin1Char('%');
}

// The sheet and what it shows of its own.
class QuickSheet : public ui::BottomSheet {
public:
    // The user's choice as the sheet shows it. It starts from the values given to _quick and is
    // then moved only by the sheet's own switch and slider, not by answers from the light.
    int level = kMinLevel;
    bool on = false;
    // These pointers are null until _quick has made the widgets: showOn needs power, showLevel
    // needs both percent and slider, and fillChips needs chips.
    ui::Switch* power = nullptr;
    ui::Slider* slider = nullptr;
    ui::Label* percent = nullptr;
    QVBoxLayout* chips = nullptr;
    // Makes the place and room chips (again).
    std::function<void()> fillChips;

    void showLevel()
    {
        percent->setText(percentText(level));
        // Read out with the slider, which has no value of its own for
        // assistive technology.
        slider->setAccessibleDescription(percent->text());
    }
    void showOn()
    {
        // The blocker holds back the toggled signal of setChecked. Without it each step of the
        // slider that turns the switch on would run the switch's handler and send a command nobody
        // asked for.
        const QSignalBlocker quiet(power);
        power->setChecked(on);
    }
};

} // namespace

// Opens the quick sheet for a light on the LAN. An unknown level starts at 128 and an unknown on
// state as off. The place key is the controller's id, or its host while no id is known.
QCoro::Task<> DeviceListPageState::_quickLan(DevicePtr device)
{
    if (!device)
        co_return;
    const QPointer<DeviceListPageState> self(this);
    std::function<void()> remove;
    // Only a light added by hand can be removed. For others the function stays empty, and _quick
    // then leaves the button out.
    if (device->manual)
        remove = [self, device] {
            if (self)
                self->_confirmRemove(device);
        };
    QuickOptions options;
    options.remove = std::move(remove);
    // The callbacks hand over to member tasks: a lambda's captures would not
    // outlive the sheet that holds it.
    auto quick = _quick(
        device->level.value_or(128), device->on.value_or(false),
        [self, device] {
            if (self)
                self->_open(device);
        },
        device->id ? *device->id : device->host,
        [self, device](int level) { return self ? self->quickLevel(device, level) : nothing(); },
        [self, device](bool on) { return self ? self->quickSwitch(device, on) : nothing(); },
        deviceTitle(m_page, *device), std::move(options));
    co_await std::move(quick);
}

// Level and on state go out in one request, so a light that was off comes on at the chosen level:
// 120 is sent as level=120&on=1.
QCoro::Task<> DeviceListPageState::quickLevel(DevicePtr device, int level)
{
    const ui::ScreenGuard alive(this);
    auto setting = Api::set(device->host, QStringLiteral("level=%1&on=1").arg(level), device->light);
    const std::optional<LightState> answer = co_await std::move(setting);
    // A request that failed is never shown as done.
    if (!answer || !alive)
        co_return;
    // The patch carries the same two values as the request, so the home screen shows the light as
    // on even if it was off before.
    m_lights->_patch(device, {{QStringLiteral("level"), level}, {QStringLiteral("on"), true}});
}

// The counterpart of quickLevel for the switch: it sends and patches only the on state and leaves
// the known level alone.
QCoro::Task<> DeviceListPageState::quickSwitch(DevicePtr device, bool on)
{
    const ui::ScreenGuard alive(this);
    auto setting = Api::setOn(device, on);
    const bool answered = co_await std::move(setting);
    // Without an answer the home screen's light keeps its old state; the refresh at the end of
    // _quick brings it up to date.
    if (!answered || !alive)
        co_return;
    m_lights->_patch(device, {{QStringLiteral("on"), on}});
}

// The sheet shared by LAN and cloud lights. It knows nothing of how a light is reached: the
// callbacks send, the place key finds the chips, and the options add the cloud icon or the Remove
// button. The task ends after the sheet has closed and the lights have been read again.
QCoro::Task<> DeviceListPageState::_quick(int level, bool on, std::function<void()> onOpen, QString placeKey,
                                          std::function<QCoro::Task<>(int)> onLevel,
                                          std::function<QCoro::Task<>(bool)> onSwitch, QString title,
                                          QuickOptions options)
{
    const ui::ScreenGuard alive(this);
    ui::haptics::mediumImpact();

    auto* sheet = new QuickSheet;
    sheet->setObjectName(QStringLiteral("quickSheet"));
    // A level outside the range is pulled in: 0 becomes 1 and 255 becomes 254.
    sheet->level = std::clamp(level, kMinLevel, kMaxLevel);
    sheet->on = on;
    QVBoxLayout* column = sheet->column();
    column->setSpacing(ui::metrics::gapMedium);

    // The title with the sheet's own switch.
    auto* head = new QHBoxLayout;
    head->setSpacing(ui::metrics::gapSmall);
    if (options.remote) {
        auto* cloud = new ui::IconView(QStringLiteral("cloud"), ui::Role::onSurfaceVariant);
        cloud->setObjectName(QStringLiteral("remote"));
        cloud->setIconSize(18);
        head->addWidget(cloud);
    }
    auto* name = new ui::Label(title, ui::TextStyle::titleLarge);
    name->setObjectName(QStringLiteral("quickTitle"));
    // The title takes the free width and is cut short when it is too long, so the switch stays in
    // view.
    name->setElided(true);
    head->addWidget(name, 1);
    sheet->power = new ui::Switch;
    sheet->power->setObjectName(QStringLiteral("quickSwitch"));
    sheet->power->setAccessibleName(title);
    // Has to come after the switch is made, since showOn writes straight to it.
    sheet->showOn();
    head->addWidget(sheet->power);
    column->addLayout(head);

    // The level: shown in the sheet while sliding, sent once on release.
    auto* levelRow = new QHBoxLayout;
    levelRow->setSpacing(ui::metrics::gapSmall);
    levelRow->addWidget(new ui::IconView(QStringLiteral("brightness_low")));
    sheet->slider = new ui::Slider;
    sheet->slider->setObjectName(QStringLiteral("quickLevel"));
    sheet->slider->setAccessibleName(lumavex::tr(m_page, QStringLiteral("brightness")));
    // Range and value are set before the slider's signals are connected further down, so filling
    // in the starting level cannot send a command.
    sheet->slider->setRange(kMinLevel, kMaxLevel);
    sheet->slider->setValue(sheet->level);
    levelRow->addWidget(sheet->slider, 1);
    levelRow->addWidget(new ui::IconView(QStringLiteral("brightness_high")));
    sheet->percent = new ui::Label(QString(), ui::TextStyle::labelLarge);
    sheet->percent->setObjectName(QStringLiteral("quickPercent"));
    sheet->percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", so the slider does not move as the text changes.
    sheet->percent->setMinimumWidth(sheet->percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 2);
    // Has to wait until now: it writes to the percent label and to the slider, and both must
    // exist.
    sheet->showLevel();
    levelRow->addWidget(sheet->percent);
    column->addLayout(levelRow);

    // The sheet's own flag is set before the callback runs. The returned task is not awaited, so
    // the sheet stays usable while the light is being reached.
    connect(sheet->power, &ui::Switch::toggled, sheet, [sheet, onSwitch](bool value) {
        ui::haptics::selectionClick();
        sheet->on = value;
        if (onSwitch)
            onSwitch(value);
    });
    // Runs for each step of a drag and touches only the sheet, so a drag does not flood the
    // controller with requests. The switch goes on with it, because the level will be sent
    // together with on.
    connect(sheet->slider, &ui::Slider::changed, sheet, [sheet](double value) {
        sheet->level = std::clamp(int(std::lround(value)), kMinLevel, kMaxLevel);
        sheet->on = true;
        sheet->showLevel();
        sheet->showOn();
    });
    connect(sheet->slider, &ui::Slider::changeEnded, sheet, [sheet, onLevel](double value) {
        // The final value is rounded and clamped again, as it need not match the last step: 127.6
        // gives 128, and 0.4 rounds to 0 and is raised to 1.
        const int n = std::clamp(int(std::lround(value)), kMinLevel, kMaxLevel);
        sheet->level = n;
        sheet->on = true;
        sheet->showLevel();
        sheet->showOn();
        if (onLevel)
            onLevel(n);
    });

    // The place and room chips, made again after each change of theirs.
    auto* chipsArea = new QWidget;
    chipsArea->setObjectName(QStringLiteral("quickChips"));
    sheet->chips = new QVBoxLayout(chipsArea);
    sheet->chips->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chipsArea);
    const QPointer<DeviceListPageState> self(this);
    // The refill also runs as the end of a place or room change, which may come after the sheet
    // has been closed and deleted. It therefore goes through guarded pointers to both the page's
    // state and the sheet.
    const QPointer<QuickSheet> guard(sheet);
    sheet->fillChips = [self, guard, placeKey] {
        if (!self || !guard)
            return;
        // takeAt hands over the layout item, which must be deleted here, but leaves the widget in
        // its parent. The widget is hidden at once and deleted later, because the refill can be
        // running inside a click of one of its own chips.
        while (QLayoutItem* item = guard->chips->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        // The callback given to the chips leads back to this function, so every change made
        // through the new chips rebuilds them once more.
        QWidget* chips = self->_placeChips(placeKey, [guard] {
            if (guard && guard->fillChips)
                guard->fillChips();
        });
        if (chips)
            guard->chips->addWidget(chips);
        // A hidden widget takes neither room nor spacing in a layout, so a light without chips
        // leaves no gap above the buttons.
        guard->chips->parentWidget()->setVisible(chips != nullptr);
    };
    // The first fill; the function had to be stored before, since the chips' callback calls it
    // through the sheet.
    sheet->fillChips();

    auto* actions = new QHBoxLayout;
    actions->setSpacing(ui::metrics::gapSmall);
    // The function is copied into the handler, because the options belong to this coroutine. It
    // needs no test at the click: the button exists only when it is set.
    if (options.remove) {
        auto* remove = new ui::Button(QStringLiteral("delete"), lumavex::tr(m_page, QStringLiteral("remove")),
                                      ui::Button::Kind::Text);
        remove->setObjectName(QStringLiteral("quickRemove"));
        connect(remove, &ui::Button::clicked, sheet, [sheet, remove = options.remove] {
            sheet->done();
            remove();
        });
        actions->addWidget(remove);
    }
    actions->addStretch(1);
    auto* open =
        new ui::Button(QStringLiteral("tune"), lumavex::tr(m_page, QStringLiteral("open")), ui::Button::Kind::Filled);
    open->setObjectName(QStringLiteral("quickOpen"));
    // The sheet is ended before the light's page is opened, so the page does not come up with the
    // sheet still asking for attention.
    connect(open, &ui::Button::clicked, sheet, [sheet, onOpen] {
        sheet->done();
        if (onOpen)
            onOpen();
    });
    actions->addWidget(open);
    column->addLayout(actions);

    auto opening = sheet->open(m_page);
    co_await std::move(opening);
    // Sending goes on without the sheet, but the refresh needs the page's state, so a page closed
    // meanwhile ends the task here.
    if (!alive)
        co_return;
    // Replaces what the home screen believes by what the lights report, which also covers commands
    // that failed or whose answer was not waited for.
    co_await m_lights->_refreshAll();
}

// Returns a new widget without a parent, which the caller puts into a layout, or null when there
// is nothing the user may change: no place at all, a key the store cannot place, or a place the
// user does not administer.
QWidget* DeviceListPageState::_placeChips(const QString& key, std::function<void()> redraw)
{
    const std::shared_ptr<Places> places = m_lights->_pl;
    const PlacePtr holder = places->of(key);
    // A light that is in no place yet is offered the rooms of the shown place, so choosing one of
    // them assigns it there.
    const PlacePtr place = holder ? holder : m_lights->_shownPlace();
    if (!place || !places->canPlace(key) || !place->admin())
        return nullptr;

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("placeChips"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    const QPointer<DeviceListPageState> self(this);
    // Each change goes through the guarded action; the chips are made again
    // from the store however it ended.
    const auto change = [self, redraw](std::function<QCoro::Task<>()> action) {
        // With the page gone neither the action nor the redraw runs.
        if (!self)
            return;
        // The task is not kept: it runs to its end by itself, and the redraw checks for itself
        // whether the sheet is still there.
        quickChipsThen(self->_try(std::move(action)), redraw);
    };

    // Only places the user administers are offered as targets. With three places and admin rights
    // in one of them there is nothing to choose, and the place row is left out.
    std::vector<PlacePtr> admins;
    for (const PlacePtr& p : places->places) {
        if (p->admin())
            admins.push_back(p);
    }
    if (places->places.size() > 1 && admins.size() > 1) {
        column->addWidget(new ui::SectionLabel(lumavex::tr(m_page, QStringLiteral("place"))));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("placeChoices"));
        auto* flow = new ui::FlowLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        const PlacePtr here = m_lights->_here();
        for (const PlacePtr& p : admins) {
            auto* chip = new ui::Chip(p->name, ui::Chip::Kind::Choice);
            chip->setObjectName(QStringLiteral("placeChip"));
            chip->setIconName(p == here ? QStringLiteral("my_location") : QStringLiteral("place"));
            // Compared with the holder, not with the place whose rooms are listed: for a light in
            // no place yet no chip is selected.
            chip->setSelected(p == holder);
            connect(chip, &ui::Chip::clicked, box, [change, places, key, p] {
                ui::haptics::selectionClick();
                // The store and the place are held by value, so both stay alive until the move has
                // ended, even if the chips are rebuilt before.
                change([places, key, p]() { return places->move(key, p); });
            });
            flow->addWidget(chip);
        }
        column->addWidget(row);
    }

    column->addWidget(new ui::SectionLabel(lumavex::tr(m_page, QStringLiteral("room"))));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("roomChoices"));
    auto* flow = new ui::FlowLayout(row);
    flow->setContentsMargins(0, 0, 0, 0);
    // The room is looked up only when the light really is in the listed place. With no holder the
    // comparison fails and no room chip is selected.
    const RoomPtr current = holder == place ? places->roomOf(key) : nullptr;
    for (const RoomPtr& room : place->rooms) {
        auto* chip = new ui::Chip(room->name, ui::Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("roomChip"));
        chip->setSelected(room == current);
        // Uses toggled rather than clicked because the new state decides what is sent: selected
        // gives the room's id, deselected gives no room.
        connect(chip, &ui::Chip::toggled, box, [change, places, place, key, room](bool selected) {
            ui::haptics::selectionClick();
            // The selected room chosen again takes the light out of it.
            const std::optional<QString> roomId = selected ? std::optional<QString>(room->id) : std::nullopt;
            change([places, place, key, roomId]() { return places->setRoom(place, key, roomId); });
        });
        flow->addWidget(chip);
    }
    auto* add = new ui::Chip(lumavex::tr(m_page, QStringLiteral("newRoom")), ui::Chip::Kind::Action);
    add->setObjectName(QStringLiteral("newRoom"));
    add->setIconName(QStringLiteral("add"));
    // Does not go through change: the name has to be asked for first, and quickNewRoom then does
    // the guarded action and the redraw itself.
    connect(add, &ui::Chip::clicked, box, [self, redraw, place, key] {
        if (self)
            self->quickNewRoom(place, key, redraw);
    });
    flow->addWidget(add);
    column->addWidget(row);
    return box;
}

// Asks for a name, finds or adds the room and puts the light into it. Place, key and redraw are
// taken by value because the chip that started this may be gone before the user has answered.
QCoro::Task<> DeviceListPageState::quickNewRoom(PlacePtr place, QString key, std::function<void()> redraw)
{
    const ui::ScreenGuard alive(this);
    auto asking = _askRoomName();
    const std::optional<QString> name = co_await std::move(asking);
    // Closing the question without a name changes nothing, so no redraw is needed either.
    if (!alive || !name)
        co_return;
    const std::shared_ptr<Places> places = m_lights->_pl;
    auto trying = _try([places, place, key, name = *name]() -> QCoro::Task<> {
        // A room of that name is taken as it is; none is made twice.
        RoomPtr room;
        // Names are compared exactly, so "Kitchen" and "kitchen" count as two rooms. With several
        // of the same name the first is taken.
        for (const RoomPtr& r : place->rooms) {
            if (r->name == name) {
                room = r;
                break;
            }
        }
        if (!room) {
            auto adding = places->addRoom(place, name);
            room = co_await std::move(adding);
        }
        // In cloud mode the store was reloaded meanwhile: the place as it is now.
        const PlacePtr now = places->byId(place->id);
        // Ends without assigning when adding gave no room or the place no longer exists. The light
        // then stays in the room it was in.
        if (!room || !now)
            co_return;
        auto setting = places->setRoom(now, key, room->id);
        co_await std::move(setting);
    });
    // The result of the guarded action is not looked at: the chips are drawn from the store again
    // after a failure too, and then show the old room.
    co_await std::move(trying);
    if (alive && redraw)
        redraw();
}

} // namespace lumavex
