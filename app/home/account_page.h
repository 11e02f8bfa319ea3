#pragma once
// The account screen of the cloud session. Signed out it shows a form that
// signs in, creates an account (confirmed by a code sent by e-mail) and
// resets a forgotten password; signed in it shows the account, the state of
// the places sync, the controllers bound to the account, and buttons to join
// a family's place, open the voice assistants, sign out and delete the
// account. Which of the two shows is decided at every redraw from the
// session, so a sign-in, a sign-out or a renewal the service refused switches
// them at the next one.
//
// Every action that calls the cloud runs as one busy action (_run): the error
// box is cleared, the submit button turns into a spinner and the links and
// account buttons are disabled until it ends, whatever it ends with; a
// failure shows through cloudMessage. Passwords are sent as typed, never
// logged, and hidden unless the eye is on.

#include "app/core/cloud_light.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace lumavex {

class Cloud;
class AccountPageState;

namespace ui {
class Button;
class Card;
class IconButton;
class IconView;
class Label;
class SegmentedControl;
class Spinner;
class TextField;
} // namespace ui

class AccountPage : public ui::Page {
    Q_OBJECT
public:
    // Over `cloud` (null: the program's session).
    explicit AccountPage(Cloud* cloud = nullptr, QWidget* parent = nullptr);
    ~AccountPage() override;

    AccountPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    AccountPageState* m_state;
};

// The widgets of the screen that the state updates (tests reach them too).
struct AccountView {
    ui::IconView* badge = nullptr;
    ui::Card* errorBox = nullptr;
    ui::Label* errorText = nullptr;

    // The form of the signed-out view.
    QWidget* form = nullptr;
    ui::SegmentedControl* modeSwitch = nullptr;
    ui::TextField* email = nullptr;
    ui::Label* codeNotice = nullptr;
    ui::TextField* code = nullptr;
    ui::TextField* password = nullptr;
    ui::IconButton* eye = nullptr;
    ui::Button* submit = nullptr;
    QWidget* terms = nullptr;
    ui::Button* termsOfUse = nullptr;
    ui::Button* privacyPolicy = nullptr;
    ui::Button* forgot = nullptr;
    ui::Button* resend = nullptr;
    ui::Button* cancel = nullptr;

    // The signed-in view.
    QWidget* account = nullptr;
    ui::Label* avatar = nullptr;
    ui::Label* address = nullptr;
    ui::Button* signOut = nullptr;
    ui::Label* syncLine = nullptr;
    ui::Label* log = nullptr;
    ui::Button* join = nullptr;
    ui::Button* voice = nullptr;
    ui::Spinner* lightsSpinner = nullptr;
    ui::Label* noBound = nullptr;
    ui::Card* lightsCard = nullptr;
    ui::Button* deleteAccount = nullptr;
};

// A child of its page; its work checks a ui::ScreenGuard of the state after
// every co_await.
class AccountPageState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    // The form's modes.
    enum class Mode { signIn, register_, code, forgot, reset };

    // A new password shorter than this is refused before any request.
    static constexpr int kMinPassword = 10;
    static constexpr int kCodeLength = 6;
    static constexpr int kInviteLength = 9;

    AccountPageState(AccountPage* page, Cloud& cloud);
    ~AccountPageState() override;

    // The start: reads the stored sign-in, then fills the e-mail field and
    // loads the bound lights; returns at its first wait.
    void initState();
    // Empties the text fields; work under way ends without touching the view.
    void dispose();
    bool isDisposed() const override { return m_disposed; }
    // Updates the view from the state as it is now.
    void build();

    AccountPage* page() const { return m_page; }
    const AccountView& view() const { return m_view; }

    // ----- state -----
    Cloud& cloud;
    Mode mode = Mode::signIn;
    bool busy = false;
    bool showPassword = false;
    std::optional<QString> error;
    // None until the first successful load.
    std::optional<std::vector<CloudLight>> lights;

    bool _signedIn() const;
    // Changes the mode: the error goes and the code field is emptied; the
    // e-mail and the password stay.
    void _go(Mode to);
    // One busy action; completes when it has ended and the view is updated.
    QCoro::Task<> _run(std::function<QCoro::Task<>()> action);
    // The submit of the current mode, as one busy action.
    QCoro::Task<> _submit();
    // Replaces the bound lights when signed in; a failure changes nothing.
    QCoro::Task<> _loadLights();
    // Asks for an invite code and joins that family's place.
    QCoro::Task<> _join();
    // Asks for the password and deletes the account.
    QCoro::Task<> _delete();
    QCoro::Task<> _signOut();
    QCoro::Task<> _resend();
    // The voice assistants screen.
    QCoro::Task<> _openVoice();
    // The web page of a terms link.
    QCoro::Task<> _openWeb(QString title, QString url);

    // The device's title in the list: its name, else "LED Controller" and the
    // last four characters of its id in capitals.
    QString lightTitle(const CloudLight& light) const;

private:
    QCoro::Task<> _load();
    QCoro::Task<> signInWith(QString email, QString password);
    QCoro::Task<> registerWith(QString email, QString password, QString language);
    QCoro::Task<> verifyWith(QString email, QString code);
    QCoro::Task<> forgotFor(QString email);
    QCoro::Task<> resetWith(QString email, QString code, QString password);
    QCoro::Task<> resendTo(QString email);
    QCoro::Task<> signOutNow();
    QCoro::Task<> joinWith(QString code);
    QCoro::Task<> deleteWith(QString password);
    // After a sign-in or verification: the password goes, the lights load.
    void signedInNow();
    void snack(const QString& text);
    QString t(const char* key) const;

    // Builds the widgets once (account_page_view.cpp).
    void makeView();
    void makeForm(QVBoxLayout* column);
    void makeAccount(QVBoxLayout* column);
    void buildForm();
    void buildAccount();
    void buildLights();

    AccountPage* m_page;
    AccountView m_view;
    bool m_disposed = false;
    // What the lights card shows now, so that a redraw that changes nothing
    // keeps its rows.
    struct LightRow {
        QString title;
        QString subtitle;
        bool online = false;
        friend bool operator==(const LightRow&, const LightRow&) = default;
    };
    std::optional<std::vector<LightRow>> m_shownRows;
};

} // namespace lumavex
