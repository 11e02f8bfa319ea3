#pragma once
// The members screen of one cloud place: who shares it, with their roles.
// The place's admins invite family members by a one-time code, cancel the
// codes nobody used yet, make members admins and back, and remove members;
// every member may leave the place, after which the screen closes.
//
// Whether the user is an admin is read from the place handed in, not from
// the member list. Every change runs as one busy action (_run): the call,
// then a reload of the list; a failed call shows its cloudMessage in a snack
// bar and leaves the list and the error text as they were. A failed load
// shows its cloudMessage in place of the list until a later load works.
//
// Member objects come from the service: "user_id", "email", "role", "me".
// Their e-mail addresses are shown as plain text.

#include "app/core/places.h"
#include "app/shared/json.h"
#include "app/ui/page.h"
#include "app/ui/screen_guard.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace lumavex {

class Cloud;
class MembersPageState;

namespace ui {
class Button;
class Card;
class Label;
class Spinner;
} // namespace ui

class MembersPage : public ui::Page {
    Q_OBJECT
public:
    // The members of `place` over `cloud` (null: the program's session).
    explicit MembersPage(PlacePtr place, Cloud* cloud = nullptr, QWidget* parent = nullptr);
    ~MembersPage() override;

    MembersPageState* state() const { return m_state; }

protected:
    void onDispose() override;

private:
    MembersPageState* m_state;
};

// The widgets the state updates (tests reach them too).
struct MembersView {
    ui::Button* invite = nullptr;
    ui::Label* error = nullptr;
    ui::Spinner* spinner = nullptr;
    ui::Card* list = nullptr;
    ui::Button* cancelInvites = nullptr;
    ui::Button* leave = nullptr;
};

// A child of its page; its work checks a ui::ScreenGuard of the state after
// every co_await.
class MembersPageState : public QObject, public ui::Disposable {
    Q_OBJECT
public:
    MembersPageState(MembersPage* page, PlacePtr place, Cloud& cloud);
    ~MembersPageState() override;

    // The first load; returns at its first wait.
    void initState();
    void dispose() { m_disposed = true; }
    bool isDisposed() const override { return m_disposed; }
    // Updates the view from the state as it is now.
    void build();

    MembersPage* page() const { return m_page; }
    const MembersView& view() const { return m_view; }

    // ----- state -----
    Cloud& cloud;
    const PlacePtr place;
    // The place's id as the cloud's home id; none when it is not a decimal
    // integer, and then every call fails instead of going out.
    const std::optional<std::int64_t> _home;
    // The member objects of the last good load, in its order; none until then.
    std::optional<std::vector<Json>> members;
    std::optional<QString> error;
    bool busy = false;

    bool _admin() const;
    // The member list again.
    QCoro::Task<> _load();
    // One busy action: the call, then a reload; whether the call worked.
    QCoro::Task<bool> _run(std::function<QCoro::Task<>()> call);
    // A yes/no question; yes only from the button with the action's label.
    QCoro::Task<bool> _confirm(QString title, QString text, QString action);
    // A new invite code, shown in a dialog that can copy it.
    QCoro::Task<> _invite();
    QCoro::Task<> _cancelInvites();
    // `role` is "admin" or "member".
    QCoro::Task<> _setRole(Json member, QString role);
    QCoro::Task<> _remove(Json member);
    // Asks, leaves the place and closes the screen.
    QCoro::Task<> _leave();

    // A home id written in decimal digits that fits in 64 bits; none otherwise.
    static std::optional<std::int64_t> homeId(const QString& placeId);

private:
    std::int64_t home() const;
    QCoro::Task<> _showCode(QString code);
    QString t(const char* key) const;

    // Builds the widgets once (members_page_view.cpp).
    void makeView();
    void buildRows();

    MembersPage* m_page;
    MembersView m_view;
    bool m_disposed = false;
    // What the list shows now, so that a redraw that changes nothing keeps
    // its rows (and an open row menu).
    std::optional<std::vector<Json>> m_shownMembers;
    bool m_shownAdmin = false;
};

} // namespace lumavex
