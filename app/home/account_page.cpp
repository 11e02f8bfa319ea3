// The account screen's state and its actions; the widgets are made and
// updated in account_page_view.cpp.

#include "app/home/account_page.h"

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/home/home_pages.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"
#include "app/ui/text_field.h"
#include "app/ui/typography.h"
#include "app/ui/web_page.h"

#include <QLineEdit>

#include <utility>

namespace lumavex {

namespace {

// The refusal of a new password that is too short, read as "At least 10
// characters" like the service's own.
CloudError shortPassword()
{
    return CloudError(400, QStringLiteral("password: 10"));
}

bool tooShort(const QString& password)
{
    // Characters as the user sees them count, not UTF-16 units.
    return password.toUcs4().size() < AccountPageState::kMinPassword;
}

} // namespace

AccountPage::AccountPage(Cloud* cloud, QWidget* parent) : ui::Page(parent)
{
    setObjectName(QStringLiteral("account"));
    setTitle(lumavex::tr(this, QStringLiteral("account")));
    m_state = new AccountPageState(this, cloud ? *cloud : Cloud::instance());
    m_state->initState();
}

AccountPage::~AccountPage() = default;

void AccountPage::onDispose()
{
    m_state->dispose();
}

AccountPageState::AccountPageState(AccountPage* page, Cloud& cloud) : QObject(page), cloud(cloud), m_page(page)
{
    makeView();
}

AccountPageState::~AccountPageState() = default;

void AccountPageState::initState()
{
    build();
    _load();
}

void AccountPageState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // What was typed goes with the screen, the passwords first of all.
    for (ui::TextField* field : {m_view.email, m_view.password, m_view.code}) {
        if (field)
            field->edit()->clear();
    }
}

QString AccountPageState::t(const char* key) const
{
    return lumavex::tr(m_page, QLatin1String(key));
}

bool AccountPageState::_signedIn() const
{
    return cloud.signedIn();
}

QCoro::Task<> AccountPageState::_load()
{
    const ui::ScreenGuard shown(this);
    auto loading = cloud.load();
    co_await std::move(loading);
    if (!shown)
        co_return;
    m_view.email->setText(cloud.email.value_or(QString()));
    // The stored sign-in decides the view.
    build();
    co_await _loadLights();
}

void AccountPageState::_go(Mode to)
{
    mode = to;
    error.reset();
    m_view.code->edit()->clear();
    build();
}

QCoro::Task<> AccountPageState::_run(std::function<QCoro::Task<>()> action)
{
    const ui::ScreenGuard shown(this);
    busy = true;
    error.reset();
    build();
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Busy ends whatever the action did, so no failure leaves the form disabled.
    if (!shown)
        co_return;
    if (failure)
        error = cloudMessage(m_page, failure);
    busy = false;
    build();
}

QCoro::Task<> AccountPageState::_submit()
{
    if (busy)
        co_return;
    const QString email = m_view.email->text().trimmed();
    const QString code = m_view.code->text().trimmed();
    // The password goes exactly as typed: blanks may be part of it.
    const QString password = m_view.password->text();
    std::function<QCoro::Task<>()> action;
    switch (mode) {
    case Mode::signIn: action = [this, email, password] { return signInWith(email, password); }; break;
    case Mode::register_: {
        const QString language = m_page->locale().bcp47Name();
        action = [this, email, password, language] { return registerWith(email, password, language); };
        break;
    }
    case Mode::code: action = [this, email, code] { return verifyWith(email, code); }; break;
    case Mode::forgot: action = [this, email] { return forgotFor(email); }; break;
    case Mode::reset: action = [this, email, code, password] { return resetWith(email, code, password); }; break;
    }
    auto running = _run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> AccountPageState::signInWith(QString email, QString password)
{
    const ui::ScreenGuard shown(this);
    bool unverified = false;
    try {
        auto login = cloud.login(email, password);
        co_await std::move(login);
    } catch (const CloudError& e) {
        if (!e.message.contains(QLatin1String("email not verified")))
            throw;
        unverified = true;
    }
    if (unverified) {
        // Not a failure to show: a new code goes out and the code form opens,
        // but only for a screen that is still there to ask for it.
        if (!shown)
            co_return;
        auto resending = cloud.resend(email);
        co_await std::move(resending);
        if (shown)
            _go(Mode::code);
        co_return;
    }
    if (shown)
        signedInNow();
}

QCoro::Task<> AccountPageState::registerWith(QString email, QString password, QString language)
{
    if (tooShort(password))
        throw shortPassword();
    const ui::ScreenGuard shown(this);
    auto registering = cloud.register_(email, password, language);
    co_await std::move(registering);
    if (shown)
        _go(Mode::code);
}

QCoro::Task<> AccountPageState::verifyWith(QString email, QString code)
{
    const ui::ScreenGuard shown(this);
    auto verifying = cloud.verify(email, code);
    co_await std::move(verifying);
    if (shown)
        signedInNow();
}

QCoro::Task<> AccountPageState::forgotFor(QString email)
{
    const ui::ScreenGuard shown(this);
    auto asking = cloud.forgot(email);
    co_await std::move(asking);
    if (shown)
        _go(Mode::reset);
}

QCoro::Task<> AccountPageState::resetWith(QString email, QString code, QString password)
{
    if (tooShort(password))
        throw shortPassword();
    const ui::ScreenGuard shown(this);
    auto resetting = cloud.reset(email, code, password);
    co_await std::move(resetting);
    if (!shown)
        co_return;
    m_view.password->edit()->clear();
    _go(Mode::signIn);
    snack(t("pwChanged"));
}

void AccountPageState::signedInNow()
{
    m_view.password->edit()->clear();
    // The mode stays: after a later sign-out the form comes back in it.
    _loadLights();
}

QCoro::Task<> AccountPageState::_resend()
{
    if (busy)
        co_return;
    const QString email = m_view.email->text().trimmed();
    // A success shows nothing: the user waits for the mail.
    auto running = _run([this, email] { return resendTo(email); });
    co_await std::move(running);
}

QCoro::Task<> AccountPageState::resendTo(QString email)
{
    auto resending = cloud.resend(std::move(email));
    co_await std::move(resending);
}

QCoro::Task<> AccountPageState::_signOut()
{
    if (busy)
        co_return;
    auto running = _run([this] { return signOutNow(); });
    co_await std::move(running);
}

QCoro::Task<> AccountPageState::signOutNow()
{
    const ui::ScreenGuard shown(this);
    auto leaving = cloud.logout();
    co_await std::move(leaving);
    // The next account must not see this one's lights while its own load.
    if (shown)
        lights.reset();
}

QCoro::Task<> AccountPageState::_loadLights()
{
    if (!_signedIn())
        co_return;
    const ui::ScreenGuard shown(this);
    std::optional<std::vector<CloudLight>> list;
    try {
        auto asking = cloud.lights();
        list = co_await std::move(asking);
    } catch (...) {
        // The list stays as it was; a spinner while it was never loaded.
    }
    if (!shown)
        co_return;
    if (list)
        lights = std::move(*list);
    // Also after a failure: a renewal the service refused has signed out,
    // and the form shows instead of a list that will never load.
    build();
}

QCoro::Task<> AccountPageState::_join()
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    auto* dialog = new ui::Dialog(t("joinFamily"));
    dialog->setObjectName(QStringLiteral("joinFamily"));
    dialog->setText(t("joinFamilyB"));
    auto* field = new ui::TextField;
    field->setObjectName(QStringLiteral("inviteCode"));
    field->setLabel(t("inviteCode"));
    field->setHint(QStringLiteral("ABCD-EFGH"));
    field->setMaxLength(kInviteLength);
    field->edit()->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    QFont big = ui::font(ui::TextStyle::titleLarge);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    field->edit()->setFont(big);
    dialog->setContent(field);
    dialog->addAction(t("cancel"), ui::Button::Kind::Text);
    auto* ok =
        dialog->addAction(t("join"), ui::Button::Kind::Filled, [field] { return QVariant(field->text().trimmed()); });
    dialog->setDefaultAction(ok);
    QObject::connect(field, &ui::TextField::submitted, ok, &ui::Button::click);
    auto asking = dialog->open<QString>(m_page);
    field->setFocus(Qt::OtherFocusReason);
    const std::optional<QString> code = co_await std::move(asking);
    if (!shown || !code || code->isEmpty())
        co_return;
    const QString invite = *code;
    auto running = _run([this, invite] { return joinWith(invite); });
    co_await std::move(running);
}

QCoro::Task<> AccountPageState::joinWith(QString code)
{
    const ui::ScreenGuard shown(this);
    auto accepting = cloud.acceptInvite(code);
    const QString name = co_await std::move(accepting);
    if (!shown)
        co_return;
    snack(lumavex::tr(m_page, QStringLiteral("joined"), {{QStringLiteral("name"), name}}));
    auto loading = _loadLights();
    co_await std::move(loading);
}

QCoro::Task<> AccountPageState::_delete()
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    auto* dialog = new ui::Dialog(t("deleteAccount"));
    dialog->setObjectName(QStringLiteral("deleteAccount"));
    dialog->setText(t("deleteBody"));
    auto* field = new ui::TextField;
    field->setObjectName(QStringLiteral("deletePassword"));
    field->setLabel(t("password"));
    field->setPassword(true);
    field->edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    dialog->setContent(field);
    dialog->addAction(t("cancel"), ui::Button::Kind::Text);
    // The answer takes the password out of the field, so that nothing of it
    // stays in the dialog while it is taken down.
    auto* ok = dialog->addAction(t("deleteAccount"), ui::Button::Kind::Filled, [field] {
        const QString typed = field->text();
        field->edit()->clear();
        return QVariant(typed);
    });
    // Enter deletes only from the password field, once the password is
    // typed; the dialog has no default that a stray Enter could press.
    QObject::connect(field, &ui::TextField::submitted, ok, &ui::Button::click);
    auto asking = dialog->open<QString>(m_page);
    std::optional<QString> password = co_await std::move(asking);
    if (!shown || !password)
        co_return;
    // Sent as typed, blanks and all.
    const QString typed = std::exchange(*password, QString());
    auto running = _run([this, typed] { return deleteWith(typed); });
    co_await std::move(running);
}

QCoro::Task<> AccountPageState::deleteWith(QString password)
{
    const ui::ScreenGuard shown(this);
    auto deleting = cloud.deleteAccount(std::move(password));
    co_await std::move(deleting);
    if (shown)
        lights.reset();
}

QCoro::Task<> AccountPageState::_openVoice()
{
    auto opening = openVoice(m_page, &cloud);
    co_await std::move(opening);
}

QCoro::Task<> AccountPageState::_openWeb(QString title, QString url)
{
    ui::Navigator* nav = ui::Navigator::of(m_page);
    if (!nav)
        co_return;
    auto pushing = nav->push(new ui::WebPage(std::move(title), std::move(url)));
    co_await std::move(pushing);
}

void AccountPageState::snack(const QString& text)
{
    ui::showSnackBar(m_page, text);
}

QString AccountPageState::lightTitle(const CloudLight& light) const
{
    if (light.name && !light.name->isEmpty())
        return *light.name;
    return lumavex::tr(m_page, QStringLiteral("controller"), {{QStringLiteral("id"), light.id.right(4).toUpper()}});
}

} // namespace lumavex
