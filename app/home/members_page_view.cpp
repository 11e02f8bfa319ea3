// The members screen's widgets: made once, then updated by build() from the
// state; the member rows are made again only when the list or the user's
// role changed, so that busy turning on and off keeps them (and an open menu).

#include "app/core/l10n.h"
#include "app/home/members_page.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/disc.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/section_label.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumavex {

namespace {

using ui::Role;
namespace metrics = ui::metrics;

// Sizes in Qt's device-independent pixels: the avatar disc, and the widest the content column may
// grow.
constexpr int kMembersAvatar = 40;
constexpr int kMembersWidth = 640;

// What one row needs from a member object. The defaults are the cautious reading: a plain member
// who is not the user.
struct MemberLook {
    QString email;
    bool admin = false;
    bool me = false;
};

// A missing field falls back instead of failing the row: no e-mail gives an empty address and the
// "?" avatar. Only the exact role "admin" counts as admin, so a role such as "owner" would be
// shown as a plain member.
MemberLook membersLookOf(const Json& member)
{
    MemberLook look;
    look.email = qstr(json::getString(member, "email").value_or(std::string()));
    look.admin = json::getString(member, "role").value_or(std::string()) == "admin";
    look.me = json::getBool(member, "me").value_or(false);
    return look;
}

// The first character of the e-mail in capitals, "?" for none; a character
// outside the basic plane stays whole.
QString membersInitial(const QString& email)
{
    // This has to come first, since at(0) below needs at least one character.
    if (email.isEmpty())
        return QStringLiteral("?");
    // QString counts UTF-16 units, so a character outside the basic plane takes two. The size
    // check keeps a lone high surrogate at the end of the text from asking for a second unit.
    const int length = email.at(0).isHighSurrogate() && email.size() > 1 ? 2 : 1;
    return email.left(length).toUpper();
}

} // namespace

// Fills every pointer of m_view, which build() then uses without a null check, so this has to run
// before the first build(). Texts are translated here once, and build() sets again only the error
// text.
void MembersPageState::makeView()
{
    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(metrics::pagePadding, metrics::pagePadding, metrics::pagePadding, metrics::pagePadding);
    auto* content = new QWidget;
    // The row layout gives its single widget no alignment, so on a window wider than the limit the
    // column stays centred.
    content->setMaximumWidth(kMembersWidth);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics::gapMedium);

    m_view.invite = new ui::Button(QStringLiteral("group_add"), t("inviteFamily"), ui::Button::Kind::Filled);
    m_view.invite->setObjectName(QStringLiteral("inviteFamily"));
    m_view.invite->setAccessibleName(t("inviteFamily"));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and keeps its own
    // frame until it ends. With the state as context object, the connection goes away together
    // with the state.
    connect(m_view.invite, &ui::Button::clicked, this, [this] { _invite(); });
    column->addWidget(m_view.invite, 0, Qt::AlignLeft);

    // A failed load in the service's words: plain text.
    m_view.error = new ui::Label({}, ui::TextStyle::bodyMedium, Role::error);
    m_view.error->setObjectName(QStringLiteral("error"));
    m_view.error->setTextFormat(Qt::PlainText);
    m_view.error->setWordWrap(true);
    column->addWidget(m_view.error);
    m_view.spinner = new ui::Spinner(32);
    m_view.spinner->setObjectName(QStringLiteral("spinner"));
    column->addWidget(m_view.spinner, 0, Qt::AlignHCenter);
    m_view.list = new ui::Card(ui::Card::Kind::Filled);
    m_view.list->setObjectName(QStringLiteral("memberList"));
    m_view.list->setRole(Role::surfaceContainer);
    // No padding or spacing here because each row brings its own margins, which lets the dividers
    // between rows touch them directly.
    m_view.list->setPadding(0);
    m_view.list->column()->setSpacing(0);
    column->addWidget(m_view.list);

    // One line for each role, its name and then its explanation. They stay visible in every state,
    // so no pointer to them is kept in m_view.
    for (const auto& [role, explained] :
         {std::pair{"roleAdmin", "roleAdminB"}, std::pair{"roleMember", "roleMemberB"}}) {
        auto* line = new ui::Label(t(role) + QStringLiteral(" · ") + t(explained), ui::TextStyle::bodySmall,
                                   Role::onSurfaceVariant);
        line->setWordWrap(true);
        column->addWidget(line);
    }

    m_view.cancelInvites = new ui::Button(QStringLiteral("link_off"), t("cancelInvites"), ui::Button::Kind::Text);
    m_view.cancelInvites->setObjectName(QStringLiteral("cancelInvites"));
    m_view.cancelInvites->setAccessibleName(t("cancelInvites"));
    connect(m_view.cancelInvites, &ui::Button::clicked, this, [this] { _cancelInvites(); });
    column->addWidget(m_view.cancelInvites, 0, Qt::AlignLeft);

    m_view.leave = new ui::Button(QStringLiteral("logout"), t("leavePlace"), ui::Button::Kind::Text);
    m_view.leave->setObjectName(QStringLiteral("leavePlace"));
    m_view.leave->setAccessibleName(t("leavePlace"));
    m_view.leave->setContentRole(Role::error);
    connect(m_view.leave, &ui::Button::clicked, this, [this] { _leave(); });
    column->addWidget(m_view.leave, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The body has no parent until this call, so it is handed over once the whole column is in
    // place.
    m_page->setBody(body, ui::Page::Scroll::Vertical);
}

// Safe to call again at any time: it only reads the state and sets widget properties, and
// buildRows() decides by itself whether rows must be replaced. Admin buttons are hidden from
// others, while busy only disables them.
void MembersPageState::build()
{
    const bool admin = _admin();
    m_view.invite->setVisible(admin);
    m_view.invite->setEnabled(!busy);
    m_view.cancelInvites->setVisible(admin);
    m_view.cancelInvites->setEnabled(!busy);

    m_view.error->setVisible(error.has_value());
    m_view.error->setText(error.value_or(QString()));
    // Exactly one of error, spinner and list shows. An error hides the list even though the
    // members of the last good load are kept; the spinner needs both to be absent. A loaded but
    // empty list counts as loaded and shows an empty card.
    m_view.spinner->setVisible(!error && !members);
    m_view.list->setVisible(!error && members);
    buildRows();

    // Leaving is offered once the list shows someone else to hand over to.
    m_view.leave->setVisible(members && members->size() > 1);
    m_view.leave->setEnabled(!busy);
}

// Works in two steps: the rows are replaced if what they show is out of date, then the menu
// buttons follow busy on every call. The second step must stay outside the condition, because busy
// alone never causes a rebuild.
void MembersPageState::buildRows()
{
    const bool admin = _admin();
    // The lists are compared by value, so any changed field or a new order rebuilds all rows. The
    // admin flag is compared too, since it decides whether rows carry a menu.
    if (m_shownMembers != members || m_shownAdmin != admin) {
        QVBoxLayout* list = m_view.list->column();
        // takeAt() gives null once the layout is empty, which ends the loop. Taking an item out
        // does not delete its widget, so both are deleted. Deleting at once also keeps old menu
        // buttons out of the search at the end.
        while (QLayoutItem* item = list->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const std::vector<Json> shown = members.value_or(std::vector<Json>());
        for (size_t i = 0; i < shown.size(); ++i) {
            const Json& member = shown[i];
            const MemberLook look = membersLookOf(member);
            // Dividers go only between rows: three members get two.
            if (i > 0)
                list->addWidget(new ui::Divider);

            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("member"));
            row->setAccessibleName(look.email);
            row->setMinimumHeight(metrics::listRowTwoLine);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(metrics::listSidePadding, metrics::gapSmall, metrics::gapSmall, metrics::gapSmall);
            line->setSpacing(metrics::gapLarge);
            auto* letter = new ui::Label(membersInitial(look.email), ui::TextStyle::titleMedium,
                                         look.admin ? Role::onPrimary : Role::onSecondary);
            letter->setObjectName(QStringLiteral("avatar"));
            letter->setTextFormat(Qt::PlainText);
            auto* avatar = new ui::Disc(kMembersAvatar, look.admin ? Role::primary : Role::secondary, letter);
            avatar->setObjectName(QStringLiteral("avatarDisc"));
            line->addWidget(avatar);

            auto* who = new QVBoxLayout;
            who->setSpacing(0);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(0);
            auto* email = new ui::Label(look.email, ui::TextStyle::bodyLarge, Role::onSurface);
            email->setObjectName(QStringLiteral("email"));
            email->setTextFormat(Qt::PlainText);
            email->setElided(true);
            // As wide as the address where it fits, so that " (you)" follows it.
            email->setSizePolicy(QSizePolicy::Preferred, email->sizePolicy().verticalPolicy());
            titleRow->addWidget(email);
            if (look.me) {
                // Beside the address rather than in it, so that a long address
                // is cut and " (you)" still shows.
                auto* you = new ui::Label(QStringLiteral(" (") + t("me") + QStringLiteral(")"),
                                          ui::TextStyle::bodyLarge, Role::onSurface);
                you->setObjectName(QStringLiteral("me"));
                titleRow->addWidget(you);
            }
            // Takes up the spare width, so that the address and " (you)" stay together on the
            // left.
            titleRow->addStretch(1);
            who->addLayout(titleRow);
            auto* role = new ui::Label(t(look.admin ? "roleAdmin" : "roleMember"), ui::TextStyle::bodyMedium,
                                       Role::onSurfaceVariant);
            role->setObjectName(QStringLiteral("role"));
            who->addWidget(role);
            line->addLayout(who, 1);

            // The user's own row has no menu; their way out is the leave button below the list.
            if (admin && !look.me) {
                // The namespace is needed: inside a QObject class a plain tr would find
                // QObject::tr instead.
                const QString more = lumavex::tr(m_page, QStringLiteral("fxMore"));
                auto* button = new ui::IconButton(QStringLiteral("more_vert"), more);
                button->setObjectName(QStringLiteral("memberMenu"));
                // The address is part of the name so that a screen reader can tell the otherwise
                // equal buttons apart.
                button->setAccessibleName(more + QStringLiteral(" · ") + look.email);
                auto* menu = new ui::Menu(button);
                menu->setObjectName(QStringLiteral("memberActions"));
                // The action offers the opposite of the present role: for an admin the key is
                // "makeMember" and the role sent is "member", for anyone else "makeAdmin" and
                // "admin".
                const char* roleKey = look.admin ? "makeMember" : "makeAdmin";
                const QString newRole = look.admin ? QStringLiteral("member") : QStringLiteral("admin");
                // The lambdas copy the member object. They run long after this function has
                // returned, when the local list it refers to is gone.
                menu->addItem(look.admin ? QStringLiteral("person") : QStringLiteral("admin_panel_settings"),
                              t(roleKey), [this, member, newRole] { _setRole(member, newRole); })
                    ->setObjectName(QLatin1String(roleKey));
                menu->addItem(QStringLiteral("person_remove"), t("remove"), [this, member] { _remove(member); })
                    ->setObjectName(QStringLiteral("remove"));
                connect(button, &ui::IconButton::clicked, menu, [menu, button] { menu->popupBelow(button); });
                line->addWidget(button);
            }
            list->addWidget(row);
        }
        // Remembers what the rows were made from. Without this the next build() would see a
        // difference again and replace them, closing an open menu.
        m_shownMembers = members;
        m_shownAdmin = admin;
    }
    for (auto* button : m_view.list->findChildren<ui::IconButton*>(QStringLiteral("memberMenu")))
        button->setEnabled(!busy);
}

} // namespace lumavex
