// The account screen's widgets: made once, then updated by build() from the
// state, so that a redraw keeps focus, typed text and the fields' cursors.

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/core/places.h"
#include "app/home/account_page.h"
#include "app/home/maker_site.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/disc.h"
#include "app/ui/error_box.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/progress.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lumavex {

namespace {

using Mode = AccountPageState::Mode;
using ui::Role;
using ui::Theme;
namespace metrics = ui::metrics;

// Sizes in widget pixels. The badge's icon is set to 36 in makeView(), half of this disc, so the
// two should change together.
constexpr int kBadge = 72;
constexpr int kAvatar = 40;
constexpr int kDot = 10;
// makeView() caps the content column at this plus twice the page padding; below that the column
// shrinks with the window.
constexpr int kFormWidth = 420;

// The text key of a mode. It doubles as a segment key of the mode switch, but only signIn and
// register_ have a segment there, so buildForm() asks for no other mode.
const char* modeKey(Mode mode)
{
    switch (mode) {
    case Mode::signIn: return "signIn";
    case Mode::register_: return "register";
    case Mode::code: return "code";
    case Mode::forgot: return "forgot";
    case Mode::reset: return "reset";
    }
    // Reached only by a value outside the enum; without it such a value would run off the end of a
    // non-void function.
    return "signIn";
}

// The text key of the submit button. It parts from modeKey() in the code, forgot and reset modes,
// where the button names the action and not the form: code gives "verify", reset gives "resetPw".
const char* submitKey(Mode mode)
{
    switch (mode) {
    case Mode::signIn: return "signIn";
    case Mode::register_: return "register";
    case Mode::code: return "verify";
    case Mode::forgot: return "forgotPw";
    case Mode::reset: return "resetPw";
    }
    return "signIn";
}

// The small dot at the end of a light's row: green online, grey offline.
class Dot : public QWidget {
public:
    // The state is fixed for the dot's life. When a light goes on or off line, buildLights() makes
    // new rows with new dots, so no setter is needed.
    explicit Dot(bool online) : m_online(online)
    {
        setFixedSize(kDot, kDot);
        ui::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Green is no role of the scheme: one fixed colour that reads on both.
        const QColor on(0x2e, 0xa0, 0x43);
        // A radius of half the side turns the square into a circle: 10 / 2.0 = 5. The grey is
        // looked up at each paint and not stored, so a repaint is enough to pick up another
        // theme's colour.
        ui::fillRounded(p, QRectF(rect()), kDot / 2.0, m_online ? on : Theme::color(Role::outline));
    }

private:
    bool m_online;
};

// A text button without a parent; the layout it is added to gives it one. The name serves as
// object name only and is read as Latin-1, so it must stay plain ASCII or Latin-1.
ui::Button* link(const QString& text, const char* name)
{
    auto* b = new ui::Button(text, ui::Button::Kind::Text);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(text);
    return b;
}

ui::Label* centred(const QString& text, ui::TextStyle style, Role role)
{
    auto* l = new ui::Label(text, style, role);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

// Runs once, from the constructor, before initState() calls build() for the first time. It fills
// every pointer of m_view, whichever view will show, which is why build(), _go() and _load() use
// them without a null check. A widget added to AccountView must be made here or in the two
// helpers.
void AccountPageState::makeView()
{
    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(metrics::pagePadding, metrics::pagePadding, metrics::pagePadding, metrics::pagePadding);
    auto* content = new QWidget;
    content->setMaximumWidth(kFormWidth + 2 * metrics::pagePadding);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(metrics::gapLarge);

    m_view.badge = new ui::IconView(QStringLiteral("cloud"), Role::onPrimaryContainer);
    m_view.badge->setObjectName(QStringLiteral("badge"));
    m_view.badge->setIconSize(36);
    column->addWidget(new ui::Disc(kBadge, Role::primaryContainer, m_view.badge), 0, Qt::AlignHCenter);
    auto* title = centred(t("remoteCtl"), ui::TextStyle::titleLarge, Role::onSurface);
    column->addWidget(title);
    auto* why = centred(t("accountWhy"), ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    column->addWidget(why);

    // Form and account share the column and build() hides one of them, so the error box added
    // after both stands right below whichever is in view.
    makeForm(column);
    makeAccount(column);

    // Kept in a local of its own type because m_view.errorBox is a plain ui::Card, while
    // textLabel() is called on the ErrorBox.
    auto* errorBox = new ui::ErrorBox;
    errorBox->setObjectName(QStringLiteral("error"));
    m_view.errorBox = errorBox;
    m_view.errorText = errorBox->textLabel();
    column->addWidget(m_view.errorBox);
    // Takes up the spare height, so a short form stays at the top instead of being spread over the
    // page.
    column->addStretch(1);
    m_page->setBody(body, ui::Page::Scroll::Vertical);
}

// One column holds the widgets of all five modes, and buildForm() picks the ones to show. That way
// the e-mail and password fields are the same objects in each mode and keep their text when the
// mode changes.
void AccountPageState::makeForm(QVBoxLayout* column)
{
    m_view.form = new QWidget;
    m_view.form->setObjectName(QStringLiteral("form"));
    auto* form = new QVBoxLayout(m_view.form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(metrics::gapMedium);

    m_view.modeSwitch = new ui::SegmentedControl;
    m_view.modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    m_view.modeSwitch->addSegment(QStringLiteral("signIn"), t("signIn"));
    m_view.modeSwitch->addSegment(QStringLiteral("register"), t("register"));
    // A choice goes through _go() and never sets the mode directly, so the error and the code
    // field are cleared and the form is redrawn. Any key other than "register" means sign-in.
    connect(m_view.modeSwitch, &ui::SegmentedControl::chosen, this,
            [this](const QString& key) { _go(key == QLatin1String("register") ? Mode::register_ : Mode::signIn); });
    form->addWidget(m_view.modeSwitch);

    m_view.email = new ui::TextField;
    m_view.email->setObjectName(QStringLiteral("email"));
    m_view.email->setLabel(t("email"));
    m_view.email->setLeadingIcon(QStringLiteral("mail"));
    // Hints only steer an on-screen keyboard; they do not check what is typed. _submit() trims the
    // address and leaves judging it to the service.
    m_view.email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    form->addWidget(m_view.email);

    m_view.codeNotice = new ui::Label({}, ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    m_view.codeNotice->setObjectName(QStringLiteral("codeSent"));
    // The notice contains the address as typed, so it must be shown character by character and not
    // be taken for markup.
    m_view.codeNotice->setTextFormat(Qt::PlainText);
    m_view.codeNotice->setWordWrap(true);
    form->addWidget(m_view.codeNotice);

    m_view.code = new ui::TextField;
    m_view.code->setObjectName(QStringLiteral("code"));
    m_view.code->setLabel(t("code"));
    m_view.code->setLeadingIcon(QStringLiteral("pin"));
    m_view.code->setMaxLength(kCodeLength);
    m_view.code->setShowCounter(true);
    m_view.code->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    QFont digits = ui::font(ui::TextStyle::headlineSmall);
    // Adds 8 pixels after each character, about 48 for a full code of six, so the digits can be
    // compared one by one with those in the mail.
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    m_view.code->edit()->setFont(digits);
    // Enter confirms the code in the code form only; in the reset form the
    // new password still has to be typed.
    connect(m_view.code, &ui::TextField::submitted, this, [this] {
        if (mode == Mode::code)
            _submit();
    });
    form->addWidget(m_view.code);

    m_view.password = new ui::TextField;
    m_view.password->setObjectName(QStringLiteral("password"));
    m_view.password->setLeadingIcon(QStringLiteral("lock"));
    m_view.password->setPassword(true);
    m_view.password->edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                                 | Qt::ImhHiddenText);
    m_view.eye = m_view.password->addTrailingAction(QStringLiteral("visibility"), t("showPw"));
    m_view.eye->setObjectName(QStringLiteral("showPw"));
    m_view.eye->setCheckable(true);
    connect(m_view.eye, &ui::IconButton::clicked, this, [this] {
        // showPassword is the one source for the eye: build() copies it to the field's hiding, the
        // button's checked state and its icon. _go() leaves it alone, so the choice holds across
        // modes.
        showPassword = !showPassword;
        build();
    });
    // Enter gets here even while an action runs; _submit() then returns at once because busy is
    // set. The returned task is dropped on purpose: a QCoro task starts when called and runs on to
    // its end without being awaited.
    connect(m_view.password, &ui::TextField::submitted, this, [this] { _submit(); });
    form->addWidget(m_view.password);

    m_view.submit = new ui::Button({}, ui::Button::Kind::Filled);
    m_view.submit->setObjectName(QStringLiteral("submit"));
    m_view.submit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_view.submit, &ui::Button::clicked, this, [this] { _submit(); });
    form->addWidget(m_view.submit);

    // The note and both links sit in one widget so that buildForm() can show or hide them with a
    // single call.
    m_view.terms = new QWidget;
    m_view.terms->setObjectName(QStringLiteral("terms"));
    auto* terms = new QVBoxLayout(m_view.terms);
    terms->setContentsMargins(0, 0, 0, 0);
    terms->setSpacing(0);
    terms->addWidget(centred(t("agreeTerms"), ui::TextStyle::bodySmall, Role::onSurfaceVariant));
    auto* termLinks = new QHBoxLayout;
    termLinks->addStretch(1);
    m_view.termsOfUse = link(t("termsOfUse"), "termsOfUse");
    connect(m_view.termsOfUse, &ui::Button::clicked, this,
            [this] { _openWeb(t("termsOfUse"), maker_site::termsUrl()); });
    termLinks->addWidget(m_view.termsOfUse);
    m_view.privacyPolicy = link(t("privacyPolicy"), "privacyPolicy");
    connect(m_view.privacyPolicy, &ui::Button::clicked, this,
            [this] { _openWeb(t("privacyPolicy"), maker_site::privacyUrl()); });
    termLinks->addWidget(m_view.privacyPolicy);
    termLinks->addStretch(1);
    terms->addLayout(termLinks);
    form->addWidget(m_view.terms);

    m_view.forgot = link(t("forgotPw"), "forgotPw");
    // Only changes the form. The request for a reset code goes out when that form is submitted.
    connect(m_view.forgot, &ui::Button::clicked, this, [this] { _go(Mode::forgot); });
    form->addWidget(m_view.forgot, 0, Qt::AlignHCenter);
    m_view.resend = link(t("resend"), "resend");
    connect(m_view.resend, &ui::Button::clicked, this, [this] { _resend(); });
    form->addWidget(m_view.resend, 0, Qt::AlignHCenter);
    m_view.cancel = link(t("cancel"), "cancel");
    // Leads back to sign-in from the code, forgot and reset forms; the redraw makes the e-mail
    // field editable again with its text still in it.
    connect(m_view.cancel, &ui::Button::clicked, this, [this] { _go(Mode::signIn); });
    form->addWidget(m_view.cancel, 0, Qt::AlignHCenter);

    column->addWidget(m_view.form);
}

// Made even when nobody is signed in, so the labels that depend on the session start empty and are
// filled by buildAccount().
void AccountPageState::makeAccount(QVBoxLayout* column)
{
    m_view.account = new QWidget;
    m_view.account->setObjectName(QStringLiteral("signedInView"));
    auto* box = new QVBoxLayout(m_view.account);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(metrics::gapMedium);

    auto* card = new ui::Card(ui::Card::Kind::Filled);
    card->setRole(Role::surfaceContainer);
    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::gapLarge);
    m_view.avatar = new ui::Label({}, ui::TextStyle::titleMedium, Role::onPrimaryContainer);
    m_view.avatar->setObjectName(QStringLiteral("avatar"));
    m_view.avatar->setTextFormat(Qt::PlainText);
    row->addWidget(new ui::Disc(kAvatar, Role::primaryContainer, m_view.avatar));
    auto* who = new QVBoxLayout;
    who->setSpacing(0);
    m_view.address = new ui::Label({}, ui::TextStyle::titleMedium, Role::onSurface);
    m_view.address->setObjectName(QStringLiteral("address"));
    m_view.address->setTextFormat(Qt::PlainText);
    m_view.address->setElided(true);
    who->addWidget(m_view.address);
    who->addWidget(new ui::Label(t("signedIn"), ui::TextStyle::bodySmall, Role::onSurfaceVariant));
    // The stretch gives the address all the spare width and keeps the sign-out button at the row's
    // far end.
    row->addLayout(who, 1);
    m_view.signOut = new ui::Button(t("signOut"), ui::Button::Kind::Text);
    m_view.signOut->setObjectName(QStringLiteral("signOut"));
    connect(m_view.signOut, &ui::Button::clicked, this, [this] { _signOut(); });
    row->addWidget(m_view.signOut);
    card->column()->addLayout(row);
    box->addWidget(card);

    m_view.syncLine = new ui::Label({}, ui::TextStyle::bodySmall, Role::onSurfaceVariant);
    m_view.syncLine->setObjectName(QStringLiteral("syncLine"));
    m_view.syncLine->setTextFormat(Qt::PlainText);
    m_view.syncLine->setWordWrap(true);
    box->addWidget(m_view.syncLine);

    m_view.log = new ui::Label({}, ui::TextStyle::bodySmall, Role::onSurfaceVariant);
    m_view.log->setObjectName(QStringLiteral("syncLog"));
    m_view.log->setTextFormat(Qt::PlainText);
    m_view.log->setWordWrap(true);
    // Lets the user select the sync steps and copy them.
    m_view.log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(ui::typeSpec(ui::TextStyle::bodySmall).size);
    m_view.log->setFont(mono);
    box->addWidget(m_view.log);

    m_view.join = new ui::Button(QStringLiteral("group_add"), t("joinFamily"), ui::Button::Kind::Tonal);
    // The dialog that _join() opens has the same object name, as has the one of _delete() with its
    // button, so a search by name must ask for the type too.
    m_view.join->setObjectName(QStringLiteral("joinFamily"));
    connect(m_view.join, &ui::Button::clicked, this, [this] { _join(); });
    box->addWidget(m_view.join, 0, Qt::AlignLeft);
    m_view.voice = new ui::Button(QStringLiteral("record_voice_over"), t("voice"), ui::Button::Kind::Tonal);
    m_view.voice->setObjectName(QStringLiteral("voice"));
    connect(m_view.voice, &ui::Button::clicked, this, [this] { _openVoice(); });
    box->addWidget(m_view.voice, 0, Qt::AlignLeft);

    box->addWidget(new ui::SectionLabel(t("boundLights")));
    m_view.lightsSpinner = new ui::Spinner(32);
    m_view.lightsSpinner->setObjectName(QStringLiteral("lightsSpinner"));
    box->addWidget(m_view.lightsSpinner, 0, Qt::AlignHCenter);
    m_view.noBound = new ui::Label(t("noBound"), ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    m_view.noBound->setObjectName(QStringLiteral("noBound"));
    m_view.noBound->setWordWrap(true);
    box->addWidget(m_view.noBound);
    m_view.lightsCard = new ui::Card(ui::Card::Kind::Filled);
    m_view.lightsCard->setObjectName(QStringLiteral("boundLights"));
    m_view.lightsCard->setRole(Role::surfaceContainer);
    // No padding and no spacing, so that rows and dividers reach the card's edges and touch each
    // other.
    m_view.lightsCard->setPadding(0);
    m_view.lightsCard->column()->setSpacing(0);
    box->addWidget(m_view.lightsCard);

    m_view.deleteAccount = new ui::Button(t("deleteAccount"), ui::Button::Kind::Text);
    m_view.deleteAccount->setObjectName(QStringLiteral("deleteAccount"));
    m_view.deleteAccount->setContentRole(Role::error);
    connect(m_view.deleteAccount, &ui::Button::clicked, this, [this] { _delete(); });
    box->addWidget(m_view.deleteAccount, 0, Qt::AlignLeft);

    column->addWidget(m_view.account);
}

// Can be called at any time after makeView() and as often as wanted, since it only copies state
// into widgets. Only the view on show is updated; the hidden one may be out of date, but is
// brought up to date in the same call that shows it again.
void AccountPageState::build()
{
    const bool in = _signedIn();
    m_view.badge->setName(in ? QStringLiteral("cloud_done") : QStringLiteral("cloud"));
    m_view.form->setVisible(!in);
    m_view.account->setVisible(in);
    if (in)
        buildAccount();
    else
        buildForm();
    m_view.errorBox->setVisible(error.has_value());
    m_view.errorText->setText(error.value_or(QString()));
}

// Works out each widget's visibility anew from mode and busy, never from what was shown before. In
// reset mode, for example, that leaves the locked e-mail field, the notice, the code, the password
// labelled "newPw", submit and cancel.
void AccountPageState::buildForm()
{
    // The forgot mode is in neither group: it has no code to enter yet and no segment in the
    // switch.
    const bool entering = mode == Mode::code || mode == Mode::reset;
    const bool switching = mode == Mode::signIn || mode == Mode::register_;
    m_view.modeSwitch->setVisible(switching);
    if (switching)
        m_view.modeSwitch->setSelected(QLatin1String(modeKey(mode)));

    // In the code and reset forms the address the code went to stays shown.
    m_view.email->setEnabled(!entering);
    m_view.codeNotice->setVisible(entering);
    // The address comes from the field, trimmed as _submit() trims it. As the field is locked in
    // these modes, the notice names the same address that goes out with the code.
    if (entering)
        m_view.codeNotice->setText(lumavex::tr(m_page, QStringLiteral("codeSent"),
                                               {{QStringLiteral("email"), m_view.email->text().trimmed()}}));
    m_view.code->setVisible(entering);

    const bool withPassword = mode == Mode::signIn || mode == Mode::register_ || mode == Mode::reset;
    // Only a new password has the length rule that registerWith() and resetWith() enforce. Sign-in
    // takes any length, so it shows no hint.
    const bool newPassword = mode == Mode::register_ || mode == Mode::reset;
    m_view.password->setVisible(withPassword);
    m_view.password->setLabel(t(mode == Mode::reset ? "newPw" : "password"));
    m_view.password->setSupportingText(newPassword ? t("pwShort") : QString());
    m_view.password->setPassword(!showPassword);
    m_view.eye->setChecked(showPassword);
    m_view.eye->setIconName(showPassword ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));

    const QString submit = t(submitKey(mode));
    // The text makes way for the spinner, while the accessible name below keeps the action, so a
    // screen reader still has something to say.
    m_view.submit->setText(busy ? QString() : submit);
    m_view.submit->setAccessibleName(submit);
    m_view.submit->setBusy(busy);

    m_view.terms->setVisible(mode == Mode::register_);
    m_view.forgot->setVisible(mode == Mode::signIn);
    m_view.resend->setVisible(mode == Mode::code);
    m_view.cancel->setVisible(mode == Mode::code || mode == Mode::forgot || mode == Mode::reset);
    // A link pressed during an action could change the mode, and the action would then change it
    // again at its end, as registerWith() does with _go(Mode::code).
    for (ui::Button* b : {m_view.termsOfUse, m_view.privacyPolicy, m_view.forgot, m_view.resend, m_view.cancel})
        b->setEnabled(!busy);
}

// Reads the session and the results in Places afresh on each call. Nothing here listens for a
// sync, so one that ends while the screen is open appears at the next build().
void AccountPageState::buildAccount()
{
    const QString email = cloud.email.value_or(QString());
    m_view.avatar->setText(email.isEmpty() ? QStringLiteral("?") : email.left(1).toUpper());
    m_view.address->setText(email);
    // The handlers of these three run through _run(), which allows one action at a time. The voice
    // button only opens another screen and stays enabled.
    m_view.signOut->setEnabled(!busy);
    m_view.join->setEnabled(!busy);
    m_view.deleteAccount->setEnabled(!busy);

    // The error is tested first, so a failed sync is reported even when an earlier one in this run
    // worked and lastSync is still set.
    if (Places::lastError) {
        m_view.syncLine->setText(lumavex::tr(m_page, QStringLiteral("syncFailed"),
                                             {{QStringLiteral("e"), cloudMessage(m_page, Places::lastError)}}));
        // Each branch sets the role, because the label is reused: otherwise the error colour would
        // stay after a later sync that worked.
        m_view.syncLine->setRole(Role::error);
    } else if (Places::lastSync) {
        // Hours and minutes in the user's form, even where its short form has seconds.
        QString form = m_page->locale().timeFormat(QLocale::ShortFormat);
        // Removes the seconds with the separator before them: "HH:mm:ss" becomes "HH:mm" and
        // "h:mm:ss AP" becomes "h:mm AP". Trimming then drops a blank left at either end.
        form.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
        const QString at = m_page->locale().toString(Places::lastSync->toLocalTime().time(), form.trimmed());
        m_view.syncLine->setText(lumavex::tr(m_page, QStringLiteral("syncedAt"), {{QStringLiteral("t"), at}}));
        m_view.syncLine->setRole(Role::onSurfaceVariant);
    } else {
        m_view.syncLine->setText(t("notSynced"));
        m_view.syncLine->setRole(Role::onSurfaceVariant);
    }
    // The log helps while no sync has worked in this run.
    const bool showLog = !Places::lastSync && !Places::steps.isEmpty();
    // The log does not depend on lastError: a first sync that failed shows both the error line and
    // the steps, while a failure after a success shows the line alone.
    m_view.log->setVisible(showLog);
    m_view.log->setText(showLog ? Places::steps.join(QLatin1Char('\n')) : QString());

    buildLights();
}

// Exactly one of three widgets shows: the spinner while lights has no value, the notice for an
// empty list, the card otherwise. Signing out and deleting the account reset lights, so the next
// account starts with the spinner.
void AccountPageState::buildLights()
{
    m_view.lightsSpinner->setVisible(!lights);
    m_view.noBound->setVisible(lights && lights->empty());
    m_view.lightsCard->setVisible(lights && !lights->empty());

    std::vector<LightRow> rows;
    if (lights) {
        for (const CloudLight& light : *lights) {
            QString subtitle = t(light.online ? "online" : "offline");
            if (light.fw && !light.fw->isEmpty())
                subtitle += QStringLiteral(" · ") + *light.fw;
            rows.push_back({lightTitle(light), subtitle, light.online});
        }
    }
    // Before the first call m_shownRows has no value and equals no list, not even an empty one.
    // Later calls stop here unless a title, a subtitle or an online flag differs, or the order or
    // number of lights does.
    if (m_shownRows == rows)
        return;
    QVBoxLayout* list = m_view.lightsCard->column();
    while (QLayoutItem* item = list->takeAt(0)) {
        // The layout item does not own its widget, so both are deleted; with the item alone gone,
        // the old row would stay on the card.
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: three lights get two.
        if (i > 0)
            list->addWidget(new ui::Divider);
        auto* row = new ui::ListRow(rows[i].title, rows[i].subtitle);
        row->setObjectName(QStringLiteral("light"));
        row->setAccessibleName(rows[i].title);
        row->setLeadingIcon(QStringLiteral("lightbulb"), rows[i].online ? Role::primary : Role::outline);
        row->setTrailing(new Dot(rows[i].online));
        // Name and firmware text come from the service and are shown as they are, not read as
        // markup.
        row->titleLabel()->setTextFormat(Qt::PlainText);
        row->subtitleLabel()->setTextFormat(Qt::PlainText);
        list->addWidget(row);
    }
    // Must match what the card holds now, so it is set only after the rows are in place. The move
    // empties rows, which must not be used after it.
    m_shownRows = std::move(rows);
}

} // namespace lumavex
