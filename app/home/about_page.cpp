/*
 * Builds the about screen and its update tile, and supplies the app name, footer and page opener.
 * The AboutPage constructor stacks the icon, texts and a card of tiles, whose clicks lead to the
 * clipboard, a web page or the licence screen. The firewall tile is built once and then only shown
 * or hidden, at construction and again at each show. UpdateTile keeps just its own progress flags;
 * the outcome of a check lives in AppUpdate's shared state, and redraw turns both into icon, text
 * and ring.
 */
#include "app/home/about_page.h"

#include "app/core/api_device.h"
#include "app/core/l10n.h"
#include "app/core/lan_scan.h"
#include "app/home/app_update.h"
#include "app/home/maker_site.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"
#include "app/ui/section_label.h"
#include "app/ui/snack_bar.h"
#include "app/ui/web_page.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

// The icon is a resource of a static library, so nothing pulls its
// registration in unless it is named; Q_INIT_RESOURCE cannot stand inside a
// namespace.
static void initIconResource()
{
    Q_INIT_RESOURCE(about);
}

namespace lumavex {

namespace {

constexpr int kIconSide = 84;
constexpr int kIconCorner = 20;
constexpr int kRingSide = 20;

// The app's icon at 84 × 84 with rounded corners.
class AppIconView : public QWidget {
public:
    AppIconView()
    {
        // Has to run before the load below, as the resource path does not exist until the
        // registration is done.
        initIconResource();
        m_pixmap.load(QStringLiteral(":/assets/app_icon.png"));
        setObjectName(QStringLiteral("appIcon"));
        setFixedSize(kIconSide, kIconSide);
        setAccessibleName(appName());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), kIconCorner, kIconCorner);
        // The clip must be set before drawing, since it is what cuts the corners off the square
        // pixmap.
        p.setClipPath(corners);
        p.drawPixmap(rect(), m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// The context serves only for translation and does not become the parent; the card's layout takes
// the tile over later.
QWidget* makeFirewallTile(const QWidget* context)
{
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("firewall"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(ui::metrics::listSidePadding, ui::metrics::gapMedium, ui::metrics::listSidePadding,
                            ui::metrics::gapMedium);
    row->setSpacing(ui::metrics::gapLarge);
    // Aligned to the top, the shield stays beside the title when the body text wraps over several
    // lines.
    row->addWidget(new ui::IconView(QStringLiteral("shield"), ui::Role::error), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString titleText = lumavex::tr(context, QStringLiteral("fw.title"));
    const QString bodyText = lumavex::tr(context, QStringLiteral("fw.body"));
    auto* title = new ui::Label(titleText, ui::TextStyle::bodyLarge);
    title->setObjectName(QStringLiteral("fw.title"));
    title->setWordWrap(true);
    auto* body = new ui::Label(bodyText, ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    body->setObjectName(QStringLiteral("fw.body"));
    body->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    // Name and description on the tile itself let a screen reader present both texts as one item.
    tile->setAccessibleName(titleText);
    tile->setAccessibleDescription(bodyText);
    return tile;
}

// A tappable tile of the card: leading icon, title, optional text, and an
// icon at the end.
ui::ListRow* linkTile(const QString& name, const QString& icon, const QString& title, const QString& text,
                      const QString& endIcon)
{
    // The caller connects the click and adds the tile to a layout. An empty text, as for the
    // privacy and terms tiles, leaves the description empty too.
    auto* tile = new ui::ListRow(title, text);
    tile->setObjectName(name);
    tile->setLeadingIcon(icon);
    tile->setTrailing(new ui::IconView(endIcon, ui::Role::onSurfaceVariant));
    tile->setClickable(true);
    tile->setAccessibleName(title);
    tile->setAccessibleDescription(text);
    return tile;
}

} // namespace

QString appName()
{
    return QStringLiteral("LUMAVEX LED");
}

QString aboutFooter()
{
    return QStringLiteral("LUMAVEX");
}

// The strings are taken by value because a coroutine can outlive its caller's arguments. Callers
// may drop the returned task: a QCoro task starts at once and runs on without it. Outside a
// navigator nothing opens.
QCoro::Task<> openPage(QWidget* context, QString titleKey, QString url)
{
    ui::Navigator* nav = ui::Navigator::of(context);
    if (!nav)
        co_return;
    auto* page = new ui::WebPage(lumavex::tr(context, titleKey), url);
    auto pushing = nav->push(page);
    co_await std::move(pushing);
}

// Title and subtitle start empty because redraw fills them in, here and after each change of
// state.
UpdateTile::UpdateTile(QWidget* parent) : ui::ListRow(QString(), QString(), parent)
{
    setObjectName(QStringLiteral("updateTile"));
    setClickable(true);
    connect(this, &ui::Pressable::clicked, this, &UpdateTile::tap);
    redraw();
}

// True only when a result exists and is not empty. tap and redraw rely on this before they
// dereference AppUpdate::last.
bool UpdateTile::offered()
{
    return AppUpdate::last && !AppUpdate::last->isEmpty();
}

void UpdateTile::showEvent(QShowEvent* event)
{
    ui::ListRow::showEvent(event);
    // Only the first show may start a check by itself, so hiding and showing the tile does not
    // repeat a failed one; a tap does. An answer already held in AppUpdate makes even the first
    // check unnecessary.
    if (m_shown)
        return;
    m_shown = true;
    if (!AppUpdate::answered)
        check();
}

QCoro::Task<> UpdateTile::check()
{
    // The tile can be destroyed while the check is running. The guard is therefore made before the
    // wait and tested after it, before any member is touched.
    const ui::ScreenGuard shown(this);
    // Set before the wait, so that a tap in the meantime is ignored instead of starting a second
    // check.
    m_checking = true;
    m_failed = false;
    redraw();
    auto checking = AppUpdate::check();
    co_await std::move(checking);
    if (!shown)
        co_return;
    m_checking = false;
    // Failure means that no answer came. An answer without an update is a success and reads as the
    // latest version.
    m_failed = !AppUpdate::answered;
    redraw();
}

// One tap has three meanings: nothing during a check, a download when an update is on offer, and
// otherwise a new check, which is also the way to retry after a failure.
void UpdateTile::tap()
{
    if (m_checking)
        return;
    if (offered())
        downloadUpdate(this, *AppUpdate::last);
    else
        check();
}

void UpdateTile::redraw()
{
    const bool offer = offered();
    setLeadingIcon(offer ? QStringLiteral("download") : QStringLiteral("update"));
    const QString title = lumavex::tr(this, QStringLiteral("upd.title"));
    setTitle(title);
    // The order of the cases is their priority. A running check hides any older result, and an
    // offer comes before a failure, so the text matches what a tap would do.
    QString text;
    if (m_checking)
        text = lumavex::tr(this, QStringLiteral("upd.checking"));
    else if (offer)
        text = lumavex::tr(this, QStringLiteral("upd.available"), {{QStringLiteral("v"), AppUpdate::last->version}});
    else if (m_failed || !AppUpdate::answered)
        text = lumavex::tr(this, QStringLiteral("upd.failed"));
    else
        text = lumavex::tr(this, QStringLiteral("upd.latest"));
    setSubtitle(text);
    setAccessibleName(title);
    setAccessibleDescription(text);
    // The trailing widget itself tells whether the ring is up, so repeated redraws during one
    // check keep the same spinner and its animation is not restarted.
    const bool ringShown = qobject_cast<ui::Spinner*>(trailing()) != nullptr;
    if (m_checking && !ringShown) {
        auto* ring = new ui::Spinner(kRingSide);
        ring->setObjectName(QStringLiteral("upd.ring"));
        setTrailing(ring);
    } else if (!m_checking && ringShown) {
        setTrailing(nullptr);
    }
}

// Widgets are created without a parent and adopted by the layouts they join. The order of the
// calls is the order on screen.
AboutPage::AboutPage(QWidget* parent) : ui::Page(parent)
{
    setObjectName(QStringLiteral("about"));
    setTitle(lumavex::tr(this, QStringLiteral("about")));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapExtraLarge, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(0);

    column->addWidget(new AppIconView, 0, Qt::AlignHCenter);
    column->addSpacing(ui::metrics::gapLarge);
    auto* name = new ui::Label(appName(), ui::TextStyle::headlineSmall);
    name->setObjectName(QStringLiteral("appName"));
    name->setBold(true);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addSpacing(ui::metrics::grid);
    auto* version = new ui::Label(lumavex::tr(this, QStringLiteral("version"), {{QStringLiteral("v"), appVersion()}}),
                                  ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    column->addSpacing(ui::metrics::gapLarge);
    auto* line = new ui::Label(lumavex::tr(this, QStringLiteral("aboutLine")), ui::TextStyle::bodyMedium);
    line->setObjectName(QStringLiteral("aboutLine"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(ui::metrics::gapExtraLarge);

    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("aboutCard"));
    card->setPadding(0);
    card->column()->setSpacing(0);

    // The tile and its divider are both kept as members because buildFirewall has to switch them
    // together.
    m_firewall = makeFirewallTile(this);
    m_firewallDivider = new ui::Divider;
    card->column()->addWidget(m_firewall);
    card->column()->addWidget(m_firewallDivider);

    // The divider belongs to this block, so without update checks the website tile moves up and no
    // stray line remains.
    if (appUpdateCheck()) {
        m_update = new UpdateTile;
        card->column()->addWidget(m_update);
        card->column()->addWidget(new ui::Divider);
    }

    // The tile shows only the domain, but a click copies the full home address.
    m_website =
        linkTile(QStringLiteral("website"), QStringLiteral("language"), lumavex::tr(this, QStringLiteral("website")),
                 maker_site::domain(), QStringLiteral("content_copy"));
    connect(m_website, &ui::Pressable::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(maker_site::homeUrl());
        ui::showSnackBar(this, lumavex::tr(this, QStringLiteral("copied")));
    });
    card->column()->addWidget(m_website);

    m_privacy =
        linkTile(QStringLiteral("privacyPolicy"), QStringLiteral("privacy_tip"),
                 lumavex::tr(this, QStringLiteral("privacyPolicy")), QString(), QStringLiteral("chevron_right"));
    connect(m_privacy, &ui::Pressable::clicked, this,
            [this] { openPage(this, QStringLiteral("privacyPolicy"), maker_site::privacyUrl()); });
    card->column()->addWidget(m_privacy);

    m_terms = linkTile(QStringLiteral("termsOfUse"), QStringLiteral("gavel"),
                       lumavex::tr(this, QStringLiteral("termsOfUse")), QString(), QStringLiteral("chevron_right"));
    connect(m_terms, &ui::Pressable::clicked, this,
            [this] { openPage(this, QStringLiteral("termsOfUse"), maker_site::termsUrl()); });
    card->column()->addWidget(m_terms);

    m_licenses = linkTile(QStringLiteral("licenses"), QStringLiteral("description"),
                          lumavex::tr(this, QStringLiteral("licenses")),
                          lumavex::tr(this, QStringLiteral("licensesSub")), QStringLiteral("chevron_right"));
    // The navigator is looked up at the click, because the page need not be inside one while it is
    // being constructed. Without one the click does nothing and no page is created.
    connect(m_licenses, &ui::Pressable::clicked, this, [this] {
        if (ui::Navigator* nav = ui::Navigator::of(this))
            nav->push(new LicensesPage);
    });
    card->column()->addWidget(m_licenses);
    column->addWidget(card);

    column->addSpacing(ui::metrics::gapExtraLarge);
    auto* footer = new ui::Label(aboutFooter(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAlignment(Qt::AlignCenter);
    column->addWidget(footer);
    column->addStretch(1);

    setBody(body, Scroll::Vertical);
    // Comes last because it needs both firewall widgets in place inside the card: making a widget
    // visible while it has no parent would open it as a window of its own.
    buildFirewall();
}

// Gathers one online flag per known light and leaves the verdict to the listener. Without a
// listener nothing counts as blocked.
bool AboutPage::firewallBlocks()
{
    MdnsListener* listener = MdnsListener::current();
    if (!listener)
        return false;
    QList<bool> online;
    // The source of the lights is tested before the call because it can be unset; the list then
    // stays empty. A null entry counts as offline: an online light, a null one and an offline one
    // give true, false, false.
    if (KnownLights::all) {
        for (const DevicePtr& light : KnownLights::all())
            online << (light && light->online);
    }
    return listener->blockedFor(online);
}

void AboutPage::buildFirewall()
{
    const bool blocked = firewallBlocks();
    // Hiding only the tile would leave its divider as a line at the top of the card.
    m_firewall->setVisible(blocked);
    m_firewallDivider->setVisible(blocked);
}

void AboutPage::showEvent(QShowEvent* event)
{
    ui::Page::showEvent(event);
    // The verdict depends on the listener and on which lights are online, and both can change
    // after construction, so each show asks again.
    buildFirewall();
}

} // namespace lumavex
