/*
 * Lays out the group card from one JSON answer and runs its actions as coroutines. makeView
 * chooses rows and buttons by the answer's role, and build then sets the busy line and the
 * operation buttons from busyText. Ending a group sets busyText, waits for a press that yields a
 * token and posts with that token. The card can be destroyed during any wait, so what is needed
 * afterwards is either copied beforehand or reached only behind a ScreenGuard. linkCard decides
 * whether there is a card at all, and linkCardPressing finds one whose press is still out.
 */
#include "app/control/link_card.h"

#include "app/control/card_head.h"
#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/effects/link_api.h"
#include "app/effects/link_page.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/flow_layout.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/navigator.h"
#include "app/ui/paint.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace lumavex {

namespace {

// The dot of a reachable segment.
const QColor kOnline(0x2E, 0x9D, 0x4F);

// One segment of a leader: a dot and "1. this one" in an outlined chip.
class SegmentChip : public QWidget {
public:
    SegmentChip(const QString& text, bool online, QWidget* parent = nullptr) : QWidget(parent), m_online(online)
    {
        setObjectName(QStringLiteral("segmentChip"));
        setProperty("online", online);
        setAccessibleName(text);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 0, 16, 0);
        line->setSpacing(ui::metrics::gapSmall);
        // Keeps free the place where paintEvent draws the dot. The dot starts at x = 12, the left
        // margin above, and is kDot wide, so these numbers must change together.
        line->addSpacing(kDot);
        auto* label = new ui::Label(text, ui::TextStyle::labelLarge, ui::Role::onSurfaceVariant);
        // The text can hold a host or id out of the answer; as plain text, markup in it is shown
        // and not interpreted.
        label->setTextFormat(Qt::PlainText);
        line->addWidget(label);
        setFixedHeight(ui::metrics::chipHeight);
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ui::strokeRounded(p, QRectF(rect()), ui::metrics::cornerSmall, ui::Theme::color(ui::Role::outlineVariant));
        p.setPen(Qt::NoPen);
        p.setBrush(m_online ? kOnline : ui::withAlpha(ui::Theme::color(ui::Role::onSurface), 0.38));
        // Centred vertically: in a chip 32 high the dot would start at (32 - 8) / 2 = 12. Dividing
        // by 2.0 keeps the half pixel when the height is odd.
        p.drawEllipse(QRectF(12, (height() - kDot) / 2.0, kDot, kDot));
    }

private:
    static constexpr int kDot = 8;
    bool m_online;
};

class LinkCard : public ui::Card {
public:
    // A child of the page from the start, so that its texts follow the page's language.
    LinkCard(const ControlCardInput& in, Json link, ControlServices services)
        : ui::Card(ui::Card::Kind::Filled, in.context),
          m_device(in.device),
          m_host(in.host),
          m_link(std::move(link)),
          m_answer(LinkAnswer::of(m_link)),
          m_onChanged(in.reload),
          m_services(std::move(services))
    {
        setObjectName(QStringLiteral("linkCard"));
        // makeView must come first, since build writes to the busy widgets that it creates.
        makeView();
        build();
    }

    // The answer it was made from, while its press is out.
    std::optional<Json> pressing() const { return busyText ? std::optional<Json>(m_link) : std::nullopt; }

private:
    QString t(const char* key, const TrArgs& args = {}) const
    {
        return lumavex::tr(this, QString::fromLatin1(key), args);
    }
    // Appends to m_buttons, which makeView must have created already. The buttons stand after its
    // stretch, in the order of the calls.
    ui::Button* button(const char* key, const char* name, ui::Button::Kind kind)
    {
        auto* b = new ui::Button(t(key), kind);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(b->text());
        m_buttons->addWidget(b);
        return b;
    }
    ui::Label* text(const QString& words, ui::TextStyle style, const char* name)
    {
        auto* l = new ui::Label(words, style,
                                style == ui::TextStyle::bodySmall ? ui::Role::onSurfaceVariant : ui::Role::onSurface);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        column()->addWidget(l);
        return l;
    }

    void makeView();
    void build();
    void say(const QString& words) { ui::showSnackBar(this, words); }
    QCoro::Task<> _end(bool dissolve);
    QCoro::Task<> _test();
    QCoro::Task<> _edit();
    void openLeader();

    const DevicePtr m_device;
    const QString m_host;
    // Must stay declared before m_answer, which is initialised from it: members are initialised in
    // the order of their declaration.
    const Json m_link;
    const LinkAnswer m_answer;
    const std::function<void()> m_onChanged;
    const ControlServices m_services;
    // Has a value from the start of a dissolve or leave until it ends. The busy line, the disabled
    // buttons and pressing() all follow from it, and build must run after each change.
    std::optional<QString> busyText;

    QWidget* m_busy = nullptr;
    ui::Label* m_busyText = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QList<ui::Button*> m_operations; // disabled while busy
};

void LinkCard::makeView()
{
    column()->setSpacing(ui::metrics::gapMedium);
    column()->addWidget(_head(this, QStringLiteral("link"), t("lkTitle")));

    auto* bar = new QWidget;
    m_buttons = new QHBoxLayout(bar);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(ui::metrics::gapSmall);
    m_buttons->addStretch(1);

    const QString& role = m_answer.role;
    if (role == QLatin1String("leader")) {
        // Adds up gaps and lengths, a missing one counting as 0: segments with gap 2 and length
        // 30, then no gap and length 60, give 32 + 60 = 92. saturatingAdd takes the place of a
        // plain +, whose signed overflow would be undefined.
        std::int64_t px = 0;
        for (const LinkSegment& s : m_answer.segments)
            px = saturatingAdd(px, saturatingAdd(s.gap.value_or(0), s.len.value_or(0)));
        text(t("lkLeader", {{QStringLiteral("n"), qsizetype(m_answer.segments.size())}, {QStringLiteral("px"), px}}),
             ui::TextStyle::bodyMedium, "summary");
        // The same total of 0 keeps the test button disabled in build.
        if (m_answer.total == 0)
            text(t("lkRestarting"), ui::TextStyle::bodySmall, "restarting");
        auto* chips = new QWidget;
        chips->setObjectName(QStringLiteral("segmentChips"));
        auto* flow = new ui::FlowLayout(chips, ui::metrics::gapSmall, ui::metrics::gapSmall);
        flow->setContentsMargins(0, 0, 0, 0);
        int position = 0;
        for (const LinkSegment& s : m_answer.segments) {
            // The controller's own segment is shown as online whatever its online field says, both
            // in the dot and in the description. Other segments are named by their host, or by
            // their id when they have none.
            const bool self = s.id == QLatin1String("self");
            const QString label =
                QString::number(++position) + QStringLiteral(". ") + (self ? t("lkThis") : s.host.value_or(s.id));
            auto* chip = new SegmentChip(label, self || s.online);
            // Its dot's colour, in words.
            chip->setAccessibleDescription(t(self || s.online ? "online" : "lkOffline"));
            flow->addWidget(chip);
        }
        column()->addWidget(chips);

        ui::Button* dissolve = button("lkDissolve", "dissolve", ui::Button::Kind::Text);
        // The returned task is dropped, and a QCoro coroutine goes on regardless. Nothing
        // therefore ties it to the card's lifetime, and the coroutine must look after that itself.
        connect(dissolve, &ui::Button::clicked, this, [this] { _end(true); });
        ui::Button* edit = button("lkEdit", "edit", ui::Button::Kind::Outlined);
        connect(edit, &ui::Button::clicked, this, [this] { _edit(); });
        ui::Button* test = button("lkTest", "test", ui::Button::Kind::Tonal);
        connect(test, &ui::Button::clicked, this, [this] { _test(); });
        // build disables these while a press is out, so no second operation can be started from
        // the card in that time.
        m_operations = {dissolve, edit, test};
    } else if (role == QLatin1String("member")) {
        text(t("lkMember", {{QStringLiteral("host"), m_answer.leaderHost}}), ui::TextStyle::bodyMedium, "summary");
        ui::Button* leave = button("lkLeave", "leave", ui::Button::Kind::Text);
        connect(leave, &ui::Button::clicked, this, [this] { _end(false); });
        ui::Button* open = button("lkOpenLeader", "openLeader", ui::Button::Kind::Tonal);
        // Only an address that names a controller is ever opened.
        open->setEnabled(Api::isHost(m_answer.leaderHost));
        connect(open, &ui::Button::clicked, this, [this] { openLeader(); });
        // The button for the leader's page stays out of the list: it remains usable during a
        // leave, and build would otherwise overwrite the enabled state just set from the address.
        m_operations = {leave};
    } else {
        // Takes every role other than leader and member, not just "none". The set-up button is in
        // no list, as nothing in this branch starts a press.
        text(t("lkNone"), ui::TextStyle::bodySmall, "summary");
        ui::Button* setUp = button("lkSetUp", "setUp", ui::Button::Kind::Tonal);
        connect(setUp, &ui::Button::clicked, this, [this] { _edit(); });
    }

    m_busy = new QWidget;
    m_busy->setObjectName(QStringLiteral("busy"));
    auto* busyLine = new QHBoxLayout(m_busy);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->setSpacing(ui::metrics::gapMedium);
    busyLine->addWidget(new ui::Spinner(24), 0, Qt::AlignVCenter);
    m_busyText = new ui::Label({}, ui::TextStyle::bodyMedium);
    m_busyText->setObjectName(QStringLiteral("busyText"));
    m_busyText->setWordWrap(true);
    busyLine->addWidget(m_busyText, 1);
    column()->addWidget(m_busy);
    // Created before the rows because button() fills it, but added last so that it stands below
    // the busy line.
    column()->addWidget(bar);
}

void LinkCard::build()
{
    m_busy->setVisible(busyText.has_value());
    m_busyText->setText(busyText.value_or(QString()));
    m_busy->setAccessibleName(busyText.value_or(QString()));
    // Each state is worked out afresh from busyText and the total. With no press out and a total
    // of 0, dissolve and edit are enabled and test is not.
    for (ui::Button* b : m_operations) {
        bool enabled = !busyText;
        if (b->objectName() == QLatin1String("test"))
            enabled = enabled && m_answer.total != 0;
        b->setEnabled(enabled);
    }
}

// Dissolves the group or leaves it, in one sequence: show the busy line, wait for the press, post
// with its token, clear the busy line, reload. A missing press and an exception end the same way
// as a success, apart from the message.
QCoro::Task<> LinkCard::_end(bool dissolve)
{
    const ui::ScreenGuard alive(this);
    // Copied: the card may be gone when the page is to reload.
    const std::function<void()> onChanged = m_onChanged;
    // Needed for the post after the wait, without going through the card.
    const QString host = m_host;
    busyText = t("lkPressThis");
    build();
    // Carried out of the handler so that a failure, too, passes through the common ending below.
    std::exception_ptr failure;
    try {
        // The lambda owns a copy of the guard, so it can be asked even after the card is gone.
        auto pressing = LinkApi::press(
            host, [alive] { return alive.shown(); }, m_services.clock);
        const std::optional<QString> token = co_await std::move(pressing);
        // If the card went away during the wait, nothing is posted and the group stays as it is,
        // even when a token came.
        if (alive) {
            if (!token) {
                say(t("remoteNoPress"));
            } else {
                // Dissolving writes a role to /api/link, while leaving writes a leader to
                // /api/link/member; body and path must be chosen by the same flag.
                Json body = Json::object();
                if (dissolve)
                    body["role"] = "none";
                else
                    body["leader"] = "";
                const QString path = dissolve ? QStringLiteral("/api/link") : QStringLiteral("/api/link/member");
                auto writing = LinkApi::post(host, path, *token, std::move(body));
                co_await std::move(writing);
                if (alive)
                    say(t(dissolve ? "lkDissolved" : "lkLeft"));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        if (failure)
            say(t("lkErr", {{QStringLiteral("e"), _linkErr(this, failure, 0)}}));
        // Cleared before the reload is called: as long as it is set, linkCardPressing reports this
        // card as waiting.
        busyText.reset();
        build();
    }
    // Runs on every path, also when the card is gone, the press never came or the post failed.
    if (onChanged)
        onChanged();
}

// Sets no busyText and calls no reload, so the buttons stay enabled during the request and the
// card keeps its data.
QCoro::Task<> LinkCard::_test()
{
    const ui::ScreenGuard alive(this);
    const QString host = m_host;
    try {
        // The test flash needs no press: the header goes out empty.
        auto writing = LinkApi::post(host, QStringLiteral("/api/link/test"), QString(), Json::object());
        co_await std::move(writing);
        if (alive)
            say(t("lkTestHint"));
    } catch (const std::exception& e) {
        if (alive)
            say(t("lkErr", {{QStringLiteral("e"), _linkErr(this, e, 0)}}));
    }
}

// Needs no guard, because after the editor closes only the local copy of the callback is used. The
// reload follows whether or not the editor changed something.
QCoro::Task<> LinkCard::_edit()
{
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav)
        co_return;
    const std::function<void()> onChanged = m_onChanged;
    auto pushing = nav->push(new LinkPage(m_device, m_link, LinkServices{m_services.clock}));
    co_await std::move(pushing);
    if (onChanged)
        onChanged();
}

void LinkCard::openLeader()
{
    const QString leader = m_answer.leaderHost;
    ui::Navigator* nav = ui::Navigator::of(this);
    // The address is tested here as well as for the button, so the rule holds even without relying
    // on the button's state.
    if (!nav || !Api::isHost(leader))
        return;
    auto device = std::make_shared<Device>(leader);
    // Not awaited: the card does not wait for that page.
    nav->push(new ControlPage(device, {}, t("lkLeaderTitle"), std::nullopt, std::nullopt, m_services));
}

} // namespace

QWidget* linkCard(const ControlCardInput& in, ControlServices services)
{
    if (!in.extras || !in.extras->link || !in.extras->link->is_object())
        return nullptr;
    const LinkAnswer a = LinkAnswer::of(*in.extras->link);
    // Role "none" with 0 pixels gives no card, and with 30 pixels it gives one that offers the
    // set-up. A leader or member gets its card even with 0 pixels.
    if (a.role == QLatin1String("none") && a.pixels == 0)
        return nullptr;
    return new LinkCard(in, *in.extras->link, std::move(services));
}

std::optional<Json> linkCardPressing(const QWidget* context)
{
    if (!context)
        return std::nullopt;
    // LinkCard has no Q_OBJECT, so the search goes by ui::Card and the object name, and
    // dynamic_cast then confirms the type. The first card with a press out decides the answer.
    for (const ui::Card* card : context->findChildren<ui::Card*>(QStringLiteral("linkCard")))
        if (const auto* link = dynamic_cast<const LinkCard*>(card))
            if (std::optional<Json> held = link->pressing())
                return held;
    return std::nullopt;
}

QWidget* linkCard(const ControlCardInput& in)
{
    // The page's own: the press runs on its clock, and the leader's page
    // reaches what this one does.
    return linkCard(in, in.page ? in.page->services() : ControlServices{.clock = in.clock});
}

} // namespace lumavex
