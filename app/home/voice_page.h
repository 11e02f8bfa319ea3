#pragma once
// The voice assistants screen: which assistants the cloud account can be
// linked to, which are linked and since when, how to link one in the
// assistant's own app, and unlinking. Linking itself happens in that app.
//
// The service's answer is {"available": [{"client"}], "linked": [{"client",
// "since"}]}; the screen knows "google" and "alexa" and shows them in that
// order, skipping other clients and entries that are not objects. A service
// that answers 404 offers no assistants yet: both read "Coming soon". Any
// other failure shows in the error box over the cards of the last answer.

#include "app/shared/json.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class QLocale;

namespace lumavex {

class Cloud;
class VoicePageState;

namespace ui {
class Button;
class Card;
class Disc;
class ErrorBox;
class IconView;
class Label;
class RefreshAction;
class Spinner;
} // namespace ui

class VoicePage : public ui::Page {
    Q_OBJECT
public:
    // Over `cloud` (null: the program's session).
    explicit VoicePage(Cloud* cloud = nullptr, QWidget* parent = nullptr);
    ~VoicePage() override;

    VoicePageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    VoicePageState* m_state;
};

// One assistant the screen knows.
struct VoiceAssistant {
    const char* client; // the service's name for it
    const char* title; // shown as is in every language
    const char* icon;
    const char* howKey; // the text key of how to link it
};

// What one assistant's card shows.
struct VoiceCardLook {
    bool linked = false;
    QString status;
    // The how-to text; empty when none shows.
    QString how;
    // The note that the assistant does not understand the UI's language.
    bool languageNote = false;
    friend bool operator==(const VoiceCardLook&, const VoiceCardLook&) = default;
};

// The widgets of one assistant's card.
struct VoiceCardView {
    // The card with the gap under it, shown or hidden as one.
    QWidget* slot = nullptr;
    ui::Card* card = nullptr;
    ui::Disc* disc = nullptr;
    ui::IconView* icon = nullptr;
    ui::Label* status = nullptr;
    ui::Button* unlink = nullptr;
    ui::Label* how = nullptr;
    ui::Label* languageNote = nullptr;
};

struct VoiceView {
    ui::Spinner* spinner = nullptr;
    std::array<VoiceCardView, 2> cards;
    ui::ErrorBox* errorBox = nullptr;
    ui::Label* errorText = nullptr;
    ui::RefreshAction* refresh = nullptr;
};

// A child of its page; its work checks a ui::ScreenGuard of the state after
// every co_await.
class VoicePageState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    // The assistants in the order shown.
    static const std::array<VoiceAssistant, 2> kAssistants;

    VoicePageState(VoicePage* page, Cloud& cloud);
    ~VoicePageState() override;

    // The first load; returns at its first wait.
    void initState();
    void dispose() { m_disposed = true; }
    bool isDisposed() const override { return m_disposed; }
    // Updates the view from the state as it is now.
    void build();

    VoicePage* page() const { return m_page; }
    const VoiceView& view() const { return m_view; }

    // ----- state -----
    Cloud& cloud;
    // The last answer; none until a load worked.
    std::optional<Json> answer;
    std::optional<QString> error;
    bool busy = false;

    // Reads the answer again (also what the refresh action runs).
    QCoro::Task<> _load();
    // What the card of `assistant` shows for `answer`, in the language of
    // `context`; `languageNote`: the UI speaks a language Alexa does not.
    static VoiceCardLook _card(const QWidget* context, const VoiceAssistant& assistant, const Json& answer,
                               bool languageNote);
    // Asks, then unlinks the assistant and loads again.
    QCoro::Task<> _unlink(QString client, QString title);

    // A linked entry's "since" in local time; none when missing or unreadable.
    static std::optional<QDateTime> since(const Json& link);
    // The date as weekday, month and day in the locale's language.
    static QString mediumDate(const QLocale& locale, const QDate& date);

private:
    QString t(const char* key) const;
    void makeView();
    void makeCard(int index);

    VoicePage* m_page;
    VoiceView m_view;
    bool m_disposed = false;
};

} // namespace lumavex
