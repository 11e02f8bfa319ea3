/*
 * Shows one card for each voice assistant, telling whether it is linked to the account, can be
 * linked or is still to come, and lets the user unlink it. The widgets are made once; afterwards
 * _load() and _unlink() change the answer, the error and the busy flag, and build() carries these
 * over to the widgets. _card() turns the service's answer into the texts and flags of one card.
 * Both coroutines check a screen guard after each wait before they touch the state, since the page
 * may have closed meanwhile.
 */
#include "app/home/voice_page.h"

#include "app/core/cloud.h"
#include "app/core/cloud_message.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/disc.h"
#include "app/ui/error_box.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/refresh.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

#include <utility>

namespace lumavex {

namespace {

using ui::Role;
namespace metrics = ui::metrics;

constexpr int kVoiceWidth = 640;
constexpr int kVoiceIcon = 44;
constexpr int kVoiceIntroGap = 20;

// The entries of one of the answer's lists that are objects; a missing list
// or one of another kind is empty.
std::vector<const Json*> voiceEntries(const Json& answer, const char* list)
{
    // The pointers lead into the answer itself, so they are good only while it lives unchanged. A
    // list holding an object, a number and a null gives one pointer.
    std::vector<const Json*> out;
    if (const Json* entries = json::getArray(answer, list)) {
        for (const Json& entry : *entries) {
            if (entry.is_object())
                out.push_back(&entry);
        }
    }
    return out;
}

// The match is exact and case-sensitive. An entry without a client compares as empty text and so
// matches neither assistant.
bool voiceIsClient(const Json& entry, const char* client)
{
    return json::getString(entry, "client").value_or(std::string()) == client;
}

// The UI speaks Chinese (either script) or Korean.
bool voiceChineseOrKorean(const QLocale& locale)
{
    // The numbers are langIndex() positions, in the order of the forms in mediumDate(): 1 and 2
    // are the Chinese scripts, 6 is Korean. A change to that order must be made here too.
    const int lang = langIndex(locale);
    return lang == 1 || lang == 2 || lang == 6;
}

} // namespace

// The position here is also the index into m_view.cards and sets the order on screen. The first
// field is compared with the answer's "client" and sent when unlinking; the last is a translation
// key. All are read as Latin-1, so other characters would come out wrong.
const std::array<VoiceAssistant, 2> VoicePageState::kAssistants{{
    {"google", "Google Home", "home", "googleHow"},
    {"alexa", "Alexa", "speaker", "alexaHow"},
}};

VoicePage::VoicePage(Cloud* cloud, QWidget* parent) : ui::Page(parent)
{
    setObjectName(QStringLiteral("voice"));
    setTitle(lumavex::tr(this, QStringLiteral("voice")));
    // The state is a QObject child of the page. Its constructor makes the widgets; the load starts
    // only after m_state is set.
    m_state = new VoicePageState(this, cloud ? *cloud : Cloud::instance());
    m_state->initState();
}

VoicePage::~VoicePage() = default;

void VoicePage::onDispose()
{
    m_state->dispose();
}

VoicePageState::VoicePageState(VoicePage* page, Cloud& cloud) : QObject(page), cloud(cloud), m_page(page)
{
    makeView();
}

VoicePageState::~VoicePageState() = default;

// Building first puts the spinner up before the request goes out. The load is not awaited, so the
// page's constructor does not wait for the service.
void VoicePageState::initState()
{
    build();
    _load();
}

QString VoicePageState::t(const char* key) const
{
    return lumavex::tr(m_page, QLatin1String(key));
}

// None when the field is missing or is not a readable ISO time. The change to local time can move
// the day: 22:30 UTC is 01:30 on the next day at UTC+3, and the card shows that next day.
std::optional<QDateTime> VoicePageState::since(const Json& link)
{
    const auto text = json::getString(link, "since");
    if (!text)
        return std::nullopt;
    QDateTime at = QDateTime::fromString(qstr(*text), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

QString VoicePageState::mediumDate(const QLocale& locale, const QDate& date)
{
    // Weekday, month and day in each language's own order.
    static const std::array<const char*, kLanguageCount> kForms{{
        "ddd, MMM d", // English
        "M月d日 ddd", // Simplified Chinese
        "M月d日 ddd", // Traditional Chinese
        "ddd d MMM", // French
        "ddd, d MMM", // Spanish
        "M月d日(ddd)", // Japanese
        "M월 d일 (ddd)", // Korean
    }};
    // Used as an index without a check, so kForms needs an entry for every value langIndex() can
    // give, in the same order.
    const int lang = langIndex(locale);
    return locale.toString(date, QString::fromUtf8(kForms[std::size_t(lang)]));
}

// Works from its arguments alone. A link wins over availability: linked gives the "since" text,
// only available gives "notLinked" with instructions, neither gives "comingSoon". With "alexa" in
// "available" and "linked" empty, its card says not linked and shows how to link, and the other
// card says coming soon.
VoiceCardLook VoicePageState::_card(const QWidget* context, const VoiceAssistant& assistant, const Json& answer,
                                    bool languageNote)
{
    bool available = false;
    for (const Json* entry : voiceEntries(answer, "available")) {
        if (voiceIsClient(*entry, assistant.client)) {
            available = true;
            break;
        }
    }
    // Points into the answer. If a client is listed twice, the first entry supplies the date.
    const Json* link = nullptr;
    for (const Json* entry : voiceEntries(answer, "linked")) {
        if (voiceIsClient(*entry, assistant.client)) {
            link = entry;
            break;
        }
    }

    VoiceCardLook look;
    look.linked = link != nullptr;
    if (link) {
        const std::optional<QDateTime> at = since(*link);
        const QLocale locale = context ? context->locale() : QLocale();
        // A link whose date cannot be read still counts as linked; the text is then filled with an
        // empty day.
        const QString day = at ? mediumDate(locale, at->date()) : QString();
        look.status = lumavex::tr(context, QStringLiteral("linkedSince"), {{QStringLiteral("d"), day}});
    } else {
        look.status = lumavex::tr(context, QLatin1String(available ? "notLinked" : "comingSoon"));
        if (available)
            look.how = lumavex::tr(context, QLatin1String(assistant.howKey));
    }
    // Depends on availability, not on the link, so a linked card can carry the note as well.
    look.languageNote = languageNote && available && QLatin1String(assistant.client) == QLatin1String("alexa");
    return look;
}

// The outcome is first collected in locals, and the state changes only after the guard check. A
// good answer replaces the old one and clears the error. What the request throws ends up in the
// error text and not with the caller, which _unlink() relies on.
QCoro::Task<> VoicePageState::_load()
{
    const ui::ScreenGuard shown(this);
    std::exception_ptr failure;
    std::optional<Json> got;
    try {
        auto asking = cloud.voice();
        got = co_await std::move(asking);
    } catch (const CloudError& e) {
        // The service offers no voice links yet.
        if (e.code == 404) {
            // Counts as a good load with two empty lists, so both cards say "comingSoon" and no
            // error is shown.
            got = Json::object();
            (*got)["available"] = Json::array();
            (*got)["linked"] = Json::array();
        } else {
            failure = std::current_exception();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Must come before any use of the state: the page may have been closed during the wait.
    if (!shown)
        co_return;
    if (got) {
        answer = std::move(got);
        error.reset();
    } else {
        // The cards of the last answer stay.
        error = cloudMessage(m_page, failure);
    }
    build();
}

// The texts are taken by value because the coroutine goes on after the click handler has returned.
// Nothing is sent until the user confirms.
QCoro::Task<> VoicePageState::_unlink(QString client, QString title)
{
    if (busy)
        co_return;
    const ui::ScreenGuard shown(this);
    ui::ConfirmTexts texts;
    texts.title = lumavex::tr(m_page, QStringLiteral("unlinkQ"), {{QStringLiteral("a"), title}});
    texts.body = lumavex::tr(m_page, QStringLiteral("unlinkB"), {{QStringLiteral("a"), title}});
    texts.confirm = t("unlink");
    texts.cancel = t("cancel");
    auto asking = ui::confirm(m_page, std::move(texts));
    const bool yes = co_await std::move(asking);
    // busy is asked again because it is not yet set while the question is open, so another action
    // may have started by then.
    if (!shown || !yes || busy)
        co_return;

    // Set and shown before the request goes out, which disables the unlink buttons until the
    // action is over.
    busy = true;
    build();
    std::exception_ptr failure;
    try {
        auto unlinking = cloud.unlinkVoice(client);
        co_await std::move(unlinking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown)
        co_return;
    if (failure) {
        // The answer is left alone, so the card still shows the link and the user can try again.
        error = cloudMessage(m_page, failure);
    } else {
        // A failed load sets the error itself.
        auto loading = _load();
        // The card changes only through this reload. It calls build() while busy is still set, so
        // the buttons stay disabled until the end of this function.
        co_await std::move(loading);
        if (!shown)
            co_return;
    }
    busy = false;
    build();
}

void VoicePageState::makeView()
{
    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(metrics::pagePadding, metrics::pagePadding, metrics::pagePadding, metrics::pagePadding);
    auto* content = new QWidget;
    content->setMaximumWidth(kVoiceWidth);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* why = new ui::Label(t("voiceWhy"), ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    why->setObjectName(QStringLiteral("voiceWhy"));
    why->setWordWrap(true);
    column->addWidget(why);
    column->addSpacing(kVoiceIntroGap);

    m_view.spinner = new ui::Spinner(32);
    m_view.spinner->setObjectName(QStringLiteral("spinner"));
    column->addWidget(m_view.spinner, 0, Qt::AlignHCenter);

    // makeCard() fills the view entry first; its slot can be added to the column only after that.
    for (int i = 0; i < int(kAssistants.size()); ++i) {
        makeCard(i);
        column->addWidget(m_view.cards[std::size_t(i)].slot);
    }

    // Placed below the cards, since an error can show together with the cards of the last answer.
    m_view.errorBox = new ui::ErrorBox;
    m_view.errorBox->setObjectName(QStringLiteral("error"));
    m_view.errorText = m_view.errorBox->textLabel();
    column->addWidget(m_view.errorBox);
    column->addSpacing(metrics::gapSmall);

    auto* siri = new ui::Label(t("siriNote"), ui::TextStyle::bodySmall, Role::onSurfaceVariant);
    siri->setObjectName(QStringLiteral("siriNote"));
    siri->setWordWrap(true);
    column->addWidget(siri);
    column->addStretch(1);
    m_page->setBody(body, ui::Page::Scroll::Vertical);

    // The lambda returns the load's task, so the refresh action can tell when the load has ended.
    m_view.refresh = new ui::RefreshAction(
        m_page, [this] { return _load(); }, t("refresh"));
}

void VoicePageState::makeCard(int index)
{
    const VoiceAssistant& assistant = kAssistants[std::size_t(index)];
    VoiceCardView& v = m_view.cards[std::size_t(index)];
    // The slot holds the card together with the gap below it. Hiding the slot removes both, which
    // hiding only the card would not.
    v.slot = new QWidget;
    auto* slot = new QVBoxLayout(v.slot);
    slot->setContentsMargins(0, 0, 0, metrics::gapMedium);
    v.card = new ui::Card(ui::Card::Kind::Filled);
    slot->addWidget(v.card);
    v.card->setObjectName(QLatin1String(assistant.client));
    v.card->setRole(Role::surfaceContainer);
    v.card->setAccessibleName(QLatin1String(assistant.title));
    v.card->column()->setSpacing(metrics::gapMedium);

    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::gapLarge);
    v.icon = new ui::IconView(QLatin1String(assistant.icon), Role::onSurfaceVariant);
    v.disc = new ui::Disc(kVoiceIcon, Role::surfaceContainerHighest, v.icon);
    row->addWidget(v.disc);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    text->addWidget(new ui::Label(QLatin1String(assistant.title), ui::TextStyle::titleMedium, Role::onSurface));
    v.status = new ui::Label({}, ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    v.status->setObjectName(QStringLiteral("status"));
    text->addWidget(v.status);
    row->addLayout(text, 1);
    v.unlink = new ui::Button(t("unlink"), ui::Button::Kind::Text);
    v.unlink->setObjectName(QStringLiteral("unlink"));
    // Names the assistant as well, because the button text is the same on both cards.
    v.unlink->setAccessibleName(t("unlink") + QStringLiteral(" · ") + QLatin1String(assistant.title));
    connect(v.unlink, &ui::Button::clicked, this, [this, index] {
        const VoiceAssistant& a = kAssistants[std::size_t(index)];
        _unlink(QLatin1String(a.client), QLatin1String(a.title));
    });
    row->addWidget(v.unlink);
    v.card->column()->addLayout(row);

    v.how = new ui::Label({}, ui::TextStyle::bodyMedium, Role::onSurfaceVariant);
    v.how->setObjectName(QStringLiteral("how"));
    v.how->setWordWrap(true);
    v.card->column()->addWidget(v.how);
    // Made on both cards with a fixed text; build() shows it only where _card() asks for it.
    v.languageNote = new ui::Label(t("alexaLang"), ui::TextStyle::bodySmall, Role::onSurfaceVariant);
    v.languageNote->setObjectName(QStringLiteral("languageNote"));
    v.languageNote->setWordWrap(true);
    v.card->column()->addWidget(v.languageNote);
}

// The spinner is for the first load only: once there is an answer or an error it stays hidden,
// even during a refresh. If the first load fails, the cards stay hidden and the error box appears.
void VoicePageState::build()
{
    m_view.spinner->setVisible(!answer && !error);
    const bool note = voiceChineseOrKorean(m_page->locale());
    for (std::size_t i = 0; i < kAssistants.size(); ++i) {
        VoiceCardView& v = m_view.cards[i];
        v.slot->setVisible(answer.has_value());
        if (!answer)
            continue;
        const VoiceCardLook look = _card(m_page, kAssistants[i], *answer, note);
        v.disc->setRole(look.linked ? Role::primary : Role::surfaceContainerHighest);
        v.icon->setRole(look.linked ? Role::onPrimary : Role::onSurfaceVariant);
        v.status->setText(look.status);
        v.status->setRole(look.linked ? Role::primary : Role::onSurfaceVariant);
        v.unlink->setVisible(look.linked);
        v.unlink->setEnabled(!busy);
        // Hidden when empty, so that the card's column leaves no gap for it.
        v.how->setVisible(!look.how.isEmpty());
        v.how->setText(look.how);
        v.languageNote->setVisible(look.languageNote);
    }
    m_view.errorBox->setVisible(error.has_value());
    m_view.errorText->setText(error.value_or(QString()));
}

} // namespace lumavex
