// The members screen's state and its actions; the widgets are made and
// updated in members_page_view.cpp.

#include "app/home/members_page.h"

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/snack_bar.h"
#include "app/ui/typography.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace lumavex {

namespace {

// Letter spacing of the invite code, so that it reads out in groups.
constexpr int kCodeSpacing = 6;

// Awaits a call whose answer the screen does not read.
QCoro::Task<> membersDone(QCoro::Task<std::optional<Json>> call)
{
    auto running = std::move(call);
    co_await std::move(running);
}

// Awaits an invite and keeps its code.
QCoro::Task<> membersKeepCode(QCoro::Task<QString> asking, std::shared_ptr<std::optional<QString>> into)
{
    // Written only once the invite has succeeded; if it throws, the target stays empty and the
    // exception goes on to _run(). The shared pointer keeps the target alive for as long as this
    // call runs.
    auto running = std::move(asking);
    *into = co_await std::move(running);
}

// The member's "user_id"; a member without an integer one cannot be acted on.
std::int64_t membersUserOf(const Json& member)
{
    // Called inside the function given to _run(), so the exception ends up as a snack bar and no
    // request is sent for this member.
    const Json* id = json::find(member, "user_id");
    if (!id || !json::isInteger(*id))
        throw json::TypeError("member: no integer \"user_id\"");
    return *json::asInt(*id);
}

QString membersEmailOf(const Json& member)
{
    return qstr(json::getString(member, "email").value_or(std::string()));
}

} // namespace

MembersPage::MembersPage(PlacePtr place, Cloud* cloud, QWidget* parent) : ui::Page(parent)
{
    setObjectName(QStringLiteral("members"));
    // Read before the place is moved into the state below; afterwards the pointer here would be
    // empty.
    const QString name = place ? place->name : QString();
    setTitle(lumavex::tr(this, QStringLiteral("members")) + QStringLiteral(" · ") + name);
    m_state = new MembersPageState(this, std::move(place), cloud ? *cloud : Cloud::instance());
    m_state->initState();
}

MembersPage::~MembersPage() = default;

void MembersPage::onDispose()
{
    m_state->dispose();
}

// Takes plain decimal digits only. The digit check is needed because toLongLong() alone would also
// accept a sign or surrounding spaces: "12" gives 12, while "+12", " 12" and "12a" give nothing. A
// run of digits too large for 64 bits passes the check but fails the conversion, and gives nothing
// too.
std::optional<std::int64_t> MembersPageState::homeId(const QString& placeId)
{
    if (placeId.isEmpty())
        return std::nullopt;
    for (const QChar c : placeId) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong id = placeId.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return std::int64_t(id);
}

// _home is worked out from this->place, since the parameter of the same name has been moved from
// by then. A null place leaves _home empty, and home() then throws.
MembersPageState::MembersPageState(MembersPage* page, PlacePtr place, Cloud& cloud)
    : QObject(page),
      cloud(cloud),
      place(std::move(place)),
      _home(this->place ? homeId(this->place->id) : std::nullopt),
      m_page(page)
{
    makeView();
}

MembersPageState::~MembersPageState() = default;

// Shows the page at once, before the list has arrived. The load is not awaited: it catches its own
// failures and calls build() again when it ends.
void MembersPageState::initState()
{
    build();
    _load();
}

QString MembersPageState::t(const char* key) const
{
    return lumavex::tr(m_page, QLatin1String(key));
}

bool MembersPageState::_admin() const
{
    return place && place->admin();
}

// Throws instead of answering an optional, so its callers must be inside a try block. Both _load()
// and the functions run by _run() are, which turns a bad id into a message on the page or in a
// snack bar.
std::int64_t MembersPageState::home() const
{
    if (!_home)
        throw CloudRefusal("place: the id is not a decimal integer");
    return *_home;
}

// Fetches the list and redraws. A failure sets the error text but keeps the members loaded before;
// only a success replaces them and clears the error.
QCoro::Task<> MembersPageState::_load()
{
    const ui::ScreenGuard shown(this);
    std::exception_ptr failure;
    Json answer;
    try {
        // home() is called within the try block, so an unusable place id is reported like a failed
        // request.
        auto asking = cloud.members(home());
        answer = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have closed during the request; from here on members and widgets are touched,
    // so this test has to come first.
    if (!shown)
        co_return;
    if (failure) {
        error = cloudMessage(m_page, failure);
    } else {
        // Only objects are members; anything else in the list is ignored.
        std::vector<Json> list;
        for (const Json& entry : answer) {
            if (entry.is_object())
                list.push_back(entry);
        }
        members = std::move(list);
        error.reset();
    }
    build();
}

// The common path of the actions: marks the page busy, runs the call, reloads the list and
// redraws. The answer tells only whether the call itself went through: true even when the reload
// failed or the page closed meanwhile. It does not test busy itself; the actions do that before
// they call it.
QCoro::Task<bool> MembersPageState::_run(std::function<QCoro::Task<>()> call)
{
    const ui::ScreenGuard shown(this);
    // Set before the first wait, so a second action started while this one is under way finds it
    // and returns.
    busy = true;
    build();
    std::exception_ptr failure;
    try {
        auto running = call();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The page's error text belongs to loading; an action's failure only
        // tells, and nothing is reloaded after it.
        if (shown) {
            ui::showSnackBar(m_page, cloudMessage(m_page, failure));
            busy = false;
            build();
        }
        co_return false;
    }
    // busy stays set during the reload, so no new action starts on a list about to be replaced.
    // _load() redraws in that state, which is why build() is called once more after busy is
    // cleared.
    if (shown) {
        auto loading = _load();
        co_await std::move(loading);
    }
    // Tested again because the page can also close while the list is loading.
    if (shown) {
        busy = false;
        build();
    }
    co_return true;
}

QCoro::Task<bool> MembersPageState::_confirm(QString title, QString text, QString action)
{
    ui::ConfirmTexts texts;
    texts.title = std::move(title);
    texts.body = std::move(text);
    texts.confirm = std::move(action);
    texts.cancel = t("cancel");
    auto asking = ui::confirm(m_page, std::move(texts));
    co_return co_await std::move(asking);
}

// Asks no question first. The result of _run() is dropped, as a failure has already been shown
// there.
QCoro::Task<> MembersPageState::_setRole(Json member, QString role)
{
    if (busy)
        co_return;
    // The ids are worked out inside the function, not before it, so that what home() or
    // membersUserOf() throws is caught by _run().
    auto running =
        _run([this, member, role] { return membersDone(cloud.setRole(home(), membersUserOf(member), role)); });
    co_await std::move(running);
}

QCoro::Task<> MembersPageState::_remove(Json member)
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    const QString name = place ? place->name : QString();
    auto asking =
        _confirm(lumavex::tr(m_page, QStringLiteral("removeMemberQ"),
                             {{QStringLiteral("email"), membersEmailOf(member)}, {QStringLiteral("name"), name}}),
                 t("removeMemberB"), t("remove"));
    const bool yes = co_await std::move(asking);
    // busy is tested a second time because another action may have begun while the question was
    // open.
    if (!shown || !yes || busy)
        co_return;
    auto running = _run([this, member] { return membersDone(cloud.removeMember(home(), membersUserOf(member))); });
    co_await std::move(running);
}

QCoro::Task<> MembersPageState::_cancelInvites()
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    auto running = _run([this] { return membersDone(cloud.cancelInvites(home())); });
    const bool done = co_await std::move(running);
    // Told only after success; on failure _run() has already shown its own message.
    if (done && shown)
        ui::showSnackBar(m_page, t("invitesCancelled"));
}

QCoro::Task<> MembersPageState::_leave()
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    const QString name = place ? place->name : QString();
    auto asking = _confirm(lumavex::tr(m_page, QStringLiteral("leavePlaceQ"), {{QStringLiteral("name"), name}}),
                           t("leavePlaceB"), t("leavePlace"));
    const bool yes = co_await std::move(asking);
    if (!shown || !yes || busy)
        co_return;
    // The reload after it may fail, the user being no member any more; that
    // only sets the error text of a screen that is closing.
    auto running = _run([this] { return membersDone(cloud.leaveHome(home())); });
    // True as soon as the leaving itself succeeded, so a failed reload does not keep the page from
    // closing.
    const bool left = co_await std::move(running);
    if (left && shown)
        m_page->pop();
}

QCoro::Task<> MembersPageState::_invite()
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    // _run() answers only a bool, so the code comes back through this shared value, which the
    // function holds as well.
    auto code = std::make_shared<std::optional<QString>>();
    auto running = _run([this, code] { return membersKeepCode(cloud.invite(home()), code); });
    const bool done = co_await std::move(running);
    // The code is shown after the reload, and not at all if the page has closed by then.
    if (!done || !shown || !*code)
        co_return;
    auto showing = _showCode(**code);
    co_await std::move(showing);
}

QCoro::Task<> MembersPageState::_showCode(QString code)
{
    const QString name = place ? place->name : QString();
    auto* dialog = new ui::Dialog(lumavex::tr(m_page, QStringLiteral("inviteCodeT"), {{QStringLiteral("name"), name}}));
    dialog->setObjectName(QStringLiteral("inviteCode"));

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapLarge);
    auto* panel = new ui::Card(ui::Card::Kind::Filled);
    panel->setRole(ui::Role::secondaryContainer);
    // The code alone, large and spaced out, to be read out or selected.
    auto* shownCode = new ui::Label(code, ui::TextStyle::headlineMedium, ui::Role::onSecondaryContainer);
    shownCode->setObjectName(QStringLiteral("code"));
    // Keeps the label from reading the code as markup, so what is shown is the same text that the
    // copy button takes.
    shownCode->setTextFormat(Qt::PlainText);
    shownCode->setAlignment(Qt::AlignCenter);
    shownCode->setBold(true);
    // The spacing is set on a copy of the label's font, taken after setBold() so that the bold
    // weight is kept.
    QFont spaced = shownCode->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, kCodeSpacing);
    shownCode->setFont(spaced);
    shownCode->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    panel->column()->addWidget(shownCode);
    column->addWidget(panel);
    auto* how = new ui::Label(t("inviteCodeB"), ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    how->setWordWrap(true);
    column->addWidget(how);
    dialog->setContent(content);

    dialog->setDefaultAction(dialog->addAction(t("ok"), ui::Button::Kind::Text, true));
    ui::Button* copy = dialog->addButton(t("copy"), ui::Button::Kind::Text);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setIconName(QStringLiteral("content_copy"));
    copy->setAccessibleName(t("copy"));
    // Copying keeps the dialog open.
    connect(copy, &ui::Button::clicked, this, [this, code] {
        QGuiApplication::clipboard()->setText(code);
        ui::showSnackBar(m_page, t("codeCopied"));
    });
    // Waits until the dialog is closed; the answer is not used, since closing it in one way or
    // another makes no difference here.
    auto asking = dialog->open<bool>(m_page);
    co_await std::move(asking);
}

} // namespace lumavex
