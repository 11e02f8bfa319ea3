// The home screen's bars: the app bar with its menus and buttons, and the
// update bar over the list.

#include "app/home/home_screen.h"

#include "app/core/cloud.h"
#include "app/core/l10n.h"
#include "app/home/home_pages.h"
#include "app/platform/settings_store.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/metrics.h"
#include "app/ui/pressable.h"
#include "app/ui/refresh.h"
#include "app/ui/screen_guard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>

namespace lumavex {

namespace {

// The seed colour of the theme, which the app bar's bulb is drawn in.
const QColor kSeed = QColor::fromRgba(0xFF2563EB);

} // namespace

// Builds the fixed parts once: the app bar with its title and menus, then the body with the places
// where later redraws put their views. The members set here are what showTitle, fillAppBar,
// showHomeBar and showWhichPlace write to, so it has to run before they can have an effect.
void DeviceListPageState::setUpView()
{
    ui::AppBar* bar = m_page->appBar();
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    // The product's name, or the shown place (showTitle chooses).
    m_plainTitle = new QWidget;
    auto* plainRow = new QHBoxLayout(m_plainTitle);
    plainRow->setContentsMargins(0, 0, 0, 0);
    plainRow->setSpacing(ui::metrics::gapSmall);
    auto* bulb = new ui::IconView(QStringLiteral("lightbulb"));
    bulb->setColor(kSeed);
    plainRow->addWidget(bulb);
    auto* word = new ui::Label(QStringLiteral("LUMAVEX"), ui::TextStyle::titleLarge);
    word->setObjectName(QStringLiteral("homeTitle"));
    plainRow->addWidget(word);
    titleRow->addWidget(m_plainTitle);
    // Both titles sit in the same row for good, and showTitle shows one and hides the other.
    // Nothing is rebuilt when the shown place changes.
    m_placeTitle = new ui::Pressable;
    m_placeTitle->setObjectName(QStringLiteral("placeTitle"));
    m_placeTitle->setClickable(true);
    // Lets the Tab key reach the title as well as a click, so the place sheet can be opened
    // without a mouse.
    m_placeTitle->setFocusPolicy(Qt::StrongFocus);
    auto* placeRow = new QHBoxLayout(m_placeTitle);
    placeRow->setContentsMargins(0, 0, 0, 0);
    placeRow->setSpacing(ui::metrics::gapSmall);
    auto* pin = new ui::IconView(QStringLiteral("place"), ui::Role::primary);
    // showTitle finds this mark and the name label by their object names and uses the results
    // without a null test, so the names must stay the same in both methods.
    pin->setObjectName(QStringLiteral("placeMark"));
    placeRow->addWidget(pin);
    auto* placeName = new ui::Label(QString(), ui::TextStyle::titleLarge);
    placeName->setObjectName(QStringLiteral("placeName"));
    placeName->setElided(true);
    // As wide as the name while it fits, cut with an ellipsis when not.
    placeName->setSizePolicy(QSizePolicy::Preferred, placeName->sizePolicy().verticalPolicy());
    // Allows the layout to make the label narrower than its text. Without it the label could hold
    // the title at its full width and the ellipsis would have no occasion to appear.
    placeName->setMinimumWidth(1);
    placeRow->addWidget(placeName);
    placeRow->addWidget(new ui::IconView(QStringLiteral("arrow_drop_down")));
    connect(m_placeTitle, &ui::Pressable::clicked, this, [this] { _placeSheet(); });
    // Hidden until showTitle runs at the end of the set-up, since there is no name to show yet.
    m_placeTitle->hide();
    titleRow->addWidget(m_placeTitle);
    // Takes the spare width, so the title stays at the start of the bar and the clickable part
    // does not grow beyond the name.
    titleRow->addStretch();
    bar->setTitleWidget(title);

    // Add: a new controller, or one by its address.
    ui::IconButton* add = bar->addAction(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("addNew")));
    add->setObjectName(QStringLiteral("add"));
    auto* addMenu = new ui::Menu(add);
    addMenu->setObjectName(QStringLiteral("addMenu"));
    addMenu->addItem(QStringLiteral("add"), lumavex::tr(m_page, QStringLiteral("addNew")), [this] { _setupNew(); })
        ->setObjectName(QStringLiteral("addNew"));
    addMenu->addItem(QStringLiteral("lan"), lumavex::tr(m_page, QStringLiteral("addByIp")), [this] { _addByAddress(); })
        ->setObjectName(QStringLiteral("addByIp"));
    // With the plain title a place is added at once; else the sheet shows
    // the places first.
    addMenu
        ->addItem(QStringLiteral("add_location"), lumavex::tr(m_page, QStringLiteral("addPlace")),
                  [this] {
                      if (placeTitled())
                          _placeSheet();
                      else
                          _addPlace();
                  })
        ->setObjectName(QStringLiteral("addPlace"));
    // The menu is the context of the connection, so the connection goes when the menu does and the
    // captured pointer is not used after that.
    connect(add, &ui::IconButton::clicked, addMenu, [addMenu, add] { addMenu->popupBelow(add); });

    ui::IconButton* fx =
        bar->addAction(QStringLiteral("auto_awesome"), lumavex::tr(m_page, QStringLiteral("fxLibrary")));
    fx->setObjectName(QStringLiteral("fxLibrary"));
    connect(fx, &ui::IconButton::clicked, this, [this] {
        // The list is gathered at the tap, so the gallery gets the controllers that are online
        // then and not those from when the bar was built. An empty list is passed on as it is.
        std::vector<DevicePtr> online;
        for (const DevicePtr& d : m_lights->_devices.values()) {
            if (d->online)
                online.push_back(d);
        }
        // Nothing is started when the gallery closes.
        openFxGallery(m_page, std::move(online), std::nullopt, std::nullopt);
    });

    m_account = bar->addAction(QStringLiteral("account_circle"), lumavex::tr(m_page, QStringLiteral("account")));
    m_account->setObjectName(QStringLiteral("account"));
    connect(m_account, &ui::IconButton::clicked, this, [this] { _openAccount(); });

    ui::IconButton* more = bar->addAction(QStringLiteral("more_vert"),
                                          // The table's one "More" text; a key of its own would be the same words.
                                          lumavex::tr(m_page, QStringLiteral("fxMore")));
    more->setObjectName(QStringLiteral("more"));
    auto* moreMenu = new ui::Menu(more);
    moreMenu->setObjectName(QStringLiteral("moreMenu"));
    // Made without text and icon, because both depend on the current view; fillAppBar sets them at
    // the end of this method and again on later calls.
    m_viewSwitch = moreMenu->addItem(QString(), QString(), [this] {
        // Redrawn at once; stored afterwards.
        setState([this] { _grid = !_grid; });
        // Without a settings store the switch still works, but the choice is not kept. The value
        // written is the one already flipped above, so this has to come after setState.
        if (m_services.settings)
            m_services.settings->setBool(QStringLiteral("grid_view"), _grid);
    });
    m_viewSwitch->setObjectName(QStringLiteral("viewSwitch"));
    moreMenu
        ->addItem(QStringLiteral("info_outline"), lumavex::tr(m_page, QStringLiteral("about")),
                  [this] { openAbout(m_page); })
        ->setObjectName(QStringLiteral("about"));
    connect(more, &ui::IconButton::clicked, moreMenu, [moreMenu, more] { moreMenu->popupBelow(more); });

    new ui::RefreshAction(
        m_page, [this] { return m_lights->_onPull(); }, lumavex::tr(m_page, QStringLiteral("refresh")));

    // The body has two parts: m_top for what lies above the list, and m_column, which gets the
    // remaining height. In the column the order is the card's slot, the home bar when there is
    // one, the sections, and a stretch at the end.
    m_body = new QWidget;
    auto* outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_top = new QVBoxLayout;
    m_top->setSpacing(0);
    outer->addLayout(m_top);
    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, ui::metrics::gapSmall, 0, ui::metrics::pagePadding);
    m_column->setSpacing(0);
    outer->addLayout(m_column, 1);
    // The card asking which place new lights are at opens the list.
    m_whichPlaceSlot = new QVBoxLayout;
    // A layout of its own keeps the card's position: showWhichPlace can simply append to it and
    // needs no index in the column, even when the home bar comes and goes.
    m_whichPlaceSlot->setContentsMargins(0, 0, 0, 0);
    m_whichPlaceSlot->setSpacing(0);
    m_column->addLayout(m_whichPlaceSlot);
    // The room sections with the lights, kept across redraws; the view
    // shown instead of them goes before the stretch.
    m_sections = new QWidget;
    m_sections->setObjectName(QStringLiteral("sections"));
    m_sectionColumn = new QVBoxLayout(m_sections);
    m_sectionColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionColumn->setSpacing(0);
    m_sections->hide();
    m_column->addWidget(m_sections);
    // Called after the sections are added and before the stretch, so that anything it appends to
    // the column stands at the top and not below the empty space.
    setUpRemoteView();
    m_column->addStretch(1);
    m_page->setBody(m_body);
    // Comes last because it writes to the titles, the account button and the view switch, which
    // must exist by then.
    fillAppBar();
}

// Decides between the two titles, and also what the menu's entry for adding a place does. A single
// place without cloud mode keeps the plain title; several places, or cloud mode, show the place
// name, provided there is a shown place.
bool DeviceListPageState::placeTitled() const
{
    return (m_lights->_multi() || m_lights->_pl->cloudMode) && m_lights->_shownPlace();
}

void DeviceListPageState::showTitle()
{
    // Makes the call harmless as long as the title has not been built.
    if (!m_placeTitle)
        return;
    const bool titled = placeTitled();
    m_plainTitle->setVisible(!titled);
    m_placeTitle->setVisible(titled);
    if (!titled)
        return;
    // Cannot be null here: placeTitled has just tested it, and nothing is awaited in between.
    const PlacePtr shown = m_lights->_shownPlace();
    const PlacePtr here = m_lights->_here();
    // Compares the place objects and not their names, so two places with the same name are told
    // apart. With no known current place the result is false and the plain pin is shown.
    const bool atHere = here && here == shown;
    auto* mark = m_placeTitle->findChild<ui::IconView*>(QStringLiteral("placeMark"));
    mark->setName(atHere ? QStringLiteral("my_location") : QStringLiteral("place"));
    m_placeTitle->setProperty("here", atHere);
    auto* name = m_placeTitle->findChild<ui::Label*>(QStringLiteral("placeName"));
    // Sets the text only when it differs, so that a redraw with the same name leaves the label
    // alone.
    if (name->text() != shown->name)
        name->setText(shown->name);
    m_placeTitle->setAccessibleName(shown->name);
    // A place name from the cloud is plain text, in the tool tip too.
    m_placeTitle->setToolTip(Qt::convertFromPlainText(shown->name));
}

// Brings the app bar in line with the current state. It only changes widgets that exist and
// creates none, so it can be called as often as needed, and the two tests below let it pass over
// what is not built yet.
void DeviceListPageState::fillAppBar()
{
    showTitle();
    if (m_account) {
        // A missing cloud service counts as signed out, so the button still gets an icon.
        const bool signedIn = m_services.cloud && m_services.cloud->signedIn();
        // The font has no outlined account circle: the outline of a person
        // stands for signed out.
        m_account->setIconName(signedIn ? QStringLiteral("account_circle") : QStringLiteral("person_outline"));
        m_account->setProperty("signedIn", signedIn);
    }
    if (m_viewSwitch) {
        // Text and icon name the view that a tap leads to, not the one on screen: while the grid
        // is shown, the entry reads listView with the view_list icon.
        const QString key = _grid ? QStringLiteral("listView") : QStringLiteral("gridView");
        m_viewSwitch->setText(lumavex::tr(m_page, key));
        // Keeps the untranslated key with the entry, so its state can be told without comparing
        // texts in the user's language.
        m_viewSwitch->setData(key);
        // The colour is read from the theme at each call and drawn into the icon, so after a
        // change of theme this has to run again for the icon to follow.
        m_viewSwitch->setIcon(ui::Icons::icon(_grid ? QStringLiteral("view_list") : QStringLiteral("grid_view"),
                                              ui::Theme::color(ui::Role::onSurfaceVariant)));
    }
}

// Returns a bar without a parent for the caller to place. Both buttons copy the offer, because the
// reference passed in need not last until a tap.
QWidget* DeviceListPageState::_updateBar(const AppUpdateOffer& update)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("updateBar"));
    bar->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::gapSmall,
                            ui::metrics::gapSmall);
    row->setSpacing(ui::metrics::gapMedium);
    row->addWidget(new ui::IconView(QStringLiteral("download"), ui::Role::primary));
    auto* text =
        new ui::Label(lumavex::tr(m_page, QStringLiteral("upd.banner"), {{QStringLiteral("v"), update.version}}),
                      ui::TextStyle::bodyMedium);
    text->setObjectName(QStringLiteral("upd.banner"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* later = new ui::Button(lumavex::tr(m_page, QStringLiteral("upd.later")), ui::Button::Kind::Text);
    later->setObjectName(QStringLiteral("upd.later"));
    connect(later, &ui::Button::clicked, this, [this, update] {
        // Stored as skipped in the background; the bar goes at once.
        if (m_services.updates)
            m_services.updates->skip(update);
        setState([this] { _update.reset(); });
    });
    row->addWidget(later);
    auto* get = new ui::Button(lumavex::tr(m_page, QStringLiteral("upd.get")), ui::Button::Kind::Tonal);
    get->setObjectName(QStringLiteral("upd.get"));
    // Leaves _update set, unlike the other button, so a tap here does not itself take the bar
    // away.
    connect(get, &ui::Button::clicked, this, [this, update] {
        if (m_services.updates)
            m_services.updates->download(m_page, update);
    });
    row->addWidget(get);
    return bar;
}

// Shows how a new controller is set up and offers the address entry as the way on. The dialog
// answers true for the address and false for OK.
QCoro::Task<> DeviceListPageState::_setupNew()
{
    const ui::ScreenGuard alive(this);
    auto* dialog = new ui::Dialog(lumavex::tr(m_page, QStringLiteral("addNew")));
    dialog->setObjectName(QStringLiteral("setupNew"));
    dialog->setText(lumavex::tr(m_page, QStringLiteral("addNew.pc")));
    dialog->addAction(lumavex::tr(m_page, QStringLiteral("addByIp")), ui::Button::Kind::Text, QVariant(true));
    dialog->setDefaultAction(
        dialog->addAction(lumavex::tr(m_page, QStringLiteral("ok")), ui::Button::Kind::Filled, QVariant(false)));
    auto asking = dialog->open<bool>(m_page);
    // Closing the dialog without a button gives no value, which is treated like OK: the coroutine
    // ends and nothing else opens.
    const std::optional<bool> byAddress = co_await std::move(asking);
    if (!alive || !byAddress.value_or(false))
        co_return;
    auto adding = _addByAddress();
    co_await std::move(adding);
}

} // namespace lumavex
