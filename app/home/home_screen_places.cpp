// The home screen's place sheet, opened by the place title: one row per
// place with what it holds and its menu, then "Add a place" and, signed out,
// "Share with family". Worked out with the here-place as it is when it
// opens; it closes before the action chosen in it runs.

#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_screen.h"
#include "app/ui/bottom_sheet.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/menu.h"
#include "app/ui/paint.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// A place's row; the shown place's is drawn selected.
class PlaceSheetRow : public ui::ListRow {
public:
    // The selected flag is fixed for the life of the row: a sheet is built anew each time it
    // opens, so a change of the shown place needs no update here.
    PlaceSheetRow(const QString& title, const QString& subtitle, bool selected)
        : ui::ListRow(title, subtitle),
          m_selected(selected)
    {
        // The flag is kept twice, as a dynamic property that can be read from outside through
        // QObject and as m_selected, which paintEvent reads.
        setProperty("selected", selected);
        titleLabel()->setBold(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The background goes down before the base class paints, since the other order would cover
        // the row's own content. The block also ends the painter first, because two painters must
        // not be active on one widget at a time.
        if (m_selected) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // Inset by 4 at the sides and 2 above and below: a row of 400 by 60 gets a shape of
            // 392 by 56, so it does not touch the sheet's edges or the next row.
            shape.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
            p.fillPath(shape, ui::Theme::color(ui::Role::secondaryContainer));
        }
        ui::ListRow::paintEvent(event);
    }

private:
    bool m_selected;
};

} // namespace

// Builds the sheet, waits while it is open and only then runs the chosen action, so an action that
// opens a page or a dialog of its own does not meet the sheet still open.
QCoro::Task<> DeviceListPageState::_placeSheet()
{
    const ui::ScreenGuard alive(this);
    // The store and both places are read once, so that all rows are marked against the same state.
    const std::shared_ptr<Places> places = m_lights->_pl;
    const PlacePtr here = m_lights->_here();
    const PlacePtr shown = m_lights->_shownPlace();
    const bool cloud = places->cloudMode;
    // Deleting is offered only while there is more than one place, so the last one cannot be
    // deleted from here.
    const bool several = places->places.size() > 1;

    auto* sheet = new ui::BottomSheet;
    sheet->setObjectName(QStringLiteral("placeSheet"));
    // It shows no title: named for what it is, not by its first place.
    sheet->setAccessibleName(lumavex::tr(m_page, QStringLiteral("places")));
    QVBoxLayout* column = sheet->column();
    column->setSpacing(0);
    // What was chosen runs once the sheet has closed.
    auto chosen = std::make_shared<std::function<void()>>();
    // The actions run after a wait, when the page's state may be gone. Each one therefore checks
    // this pointer, which Qt clears when the object is destroyed.
    const QPointer<DeviceListPageState> self(this);
    // The action is stored before the sheet is ended, because the end of the sheet lets the
    // coroutine go on and read it. A sheet closed without a choice leaves the function empty.
    const auto choose = [sheet, chosen](std::function<void()> action) {
        *chosen = std::move(action);
        sheet->done();
    };

    for (const PlacePtr& place : places->places) {
        // The subtitle grows from left to right. For a shared cloud place with 3 lights and 2
        // members, seen by a member who is there, it joins nLights with 3, nMembers with 2,
        // roleMember and youAreHere.
        QStringList parts{lumavex::tr(m_page, QStringLiteral("nLights"),
                                      {{QStringLiteral("n"), QString::number(place->lights.size())}})};
        if (cloud && place->members > 1)
            parts << lumavex::tr(m_page, QStringLiteral("nMembers"),
                                 {{QStringLiteral("n"), QString::number(place->members)}});
        if (!place->admin())
            parts << lumavex::tr(m_page, QStringLiteral("roleMember"));
        if (place == here)
            parts << lumavex::tr(m_page, QStringLiteral("youAreHere"));
        auto* row = new PlaceSheetRow(place->name, parts.join(QStringLiteral(" · ")), place == shown);
        row->setObjectName(QStringLiteral("placeRow"));
        // All rows share one object name; the id in this property tells them apart.
        row->setProperty("place", place->id);
        row->setAccessibleName(place->name);
        row->setAccessibleDescription(row->subtitle());
        if (place == here)
            row->setLeadingIcon(QStringLiteral("my_location"), ui::Role::primary);
        else
            row->setLeadingIcon(QStringLiteral("place"), ui::Role::outline);
        row->setClickable(true);
        // The sheet is the context object, so the connection ends with it. The place is captured
        // by value, since the loop variable is gone by the time of the click.
        connect(row, &ui::ListRow::clicked, sheet, [choose, self, place] {
            choose([self, place] {
                if (self)
                    self->_showPlace(place);
            });
        });

        // The place's menu, with what this place allows.
        auto* more = new ui::IconButton(QStringLiteral("more_vert"), lumavex::tr(m_page, QStringLiteral("fxMore")));
        more->setObjectName(QStringLiteral("placeMenu"));
        more->setAccessibleName(place->name + QStringLiteral(" · ") + lumavex::tr(m_page, QStringLiteral("fxMore")));
        auto* menu = new ui::Menu(more);
        menu->setObjectName(QStringLiteral("placeMenuItems"));
        // Captures by reference and so must be called only within this pass of the loop. The inner
        // lambda runs later and copies what it needs. The key serves both as text key and as the
        // item's object name.
        const auto item = [&](const QString& icon, const QString& key, std::function<void()> action) {
            menu->addItem(icon, lumavex::tr(m_page, key), [choose, action] { choose(action); })->setObjectName(key);
        };
        if (cloud)
            item(QStringLiteral("group"), QStringLiteral("members"), [self, place] {
                if (self)
                    self->_openMembers(place);
            });
        if (place->admin())
            item(QStringLiteral("edit"), QStringLiteral("rename"), [self, place] {
                if (self)
                    self->_renamePlace(place);
            });
        if (place->admin() && several)
            item(QStringLiteral("delete"), QStringLiteral("deletePlace"), [self, place] {
                if (self)
                    self->_deletePlace(place);
            });
        // Someone alone in a place gets no Leave item, as there would be nobody left in it.
        if (cloud && place->members > 1)
            item(QStringLiteral("exit_to_app"), QStringLiteral("leavePlace"), [self, place] {
                if (self)
                    self->_leavePlace(place);
            });
        connect(more, &ui::IconButton::clicked, menu, [menu, more] { menu->popupBelow(more); });
        // Signed out and without admin rights none of the four conditions holds, and an empty menu
        // gets no button.
        more->setVisible(!menu->actions().isEmpty());
        row->setTrailing(more);
        column->addWidget(row);
    }

    column->addWidget(new ui::Divider);
    auto* add = new ui::ListRow(lumavex::tr(m_page, QStringLiteral("addPlace")));
    add->setObjectName(QStringLiteral("addPlace"));
    add->setLeadingIcon(QStringLiteral("add_location"), ui::Role::primary);
    add->setClickable(true);
    connect(add, &ui::ListRow::clicked, sheet, [choose, self] {
        choose([self] {
            if (self)
                self->_addPlace();
        });
    });
    column->addWidget(add);
    if (!cloud) {
        auto* share = new ui::ListRow(lumavex::tr(m_page, QStringLiteral("shareFamily")),
                                      lumavex::tr(m_page, QStringLiteral("shareFamilyB")));
        share->setObjectName(QStringLiteral("shareFamily"));
        share->setLeadingIcon(QStringLiteral("group_add"), ui::Role::primary);
        share->subtitleLabel()->setWordWrap(true);
        share->setClickable(true);
        connect(share, &ui::ListRow::clicked, sheet, [choose, self] {
            choose([self] {
                if (self)
                    self->_openAccount();
            });
        });
        column->addWidget(share);
    }

    // The coroutine is suspended here for as long as the sheet is open.
    auto opening = sheet->open(m_page);
    co_await std::move(opening);
    // The guard comes first, since nothing may run for a page that is gone. The second test covers
    // a sheet closed without a choice: calling an empty std::function would throw.
    if (!alive || !*chosen)
        co_return;
    (*chosen)();
}

} // namespace lumavex
