/*
 * Copies a card's inputs into a CardTarget that a coroutine can hold while it is suspended, then
 * applies the outcome in a fixed order: extras, message, reload.
 */
#include "app/control/card_post.h"

#include "app/control/control_page.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"

#include <memory>
#include <utility>

namespace lumavex {

CardTarget CardTarget::of(const ControlCardInput& in)
{
    CardTarget t;
    t.host = in.host;
    t.context = in.context;
    t.reload = in.reload;
    t.m_extras = in.extras;
    t.m_owner = in.page;
    // Records that there was an owner at the start, since a QPointer that was never set and one
    // whose object has died both read as null.
    t.m_owned = in.page != nullptr;
    return t;
}

Extras* CardTarget::extras() const
{
    return m_owned && !m_owner ? nullptr : m_extras;
}

QCoro::Task<bool> postFromCard(CardTarget target, QString path, std::optional<Json> body, JsonPtr Extras::*field,
                               QString failText)
{
    const ui::ScreenGuard shown(target.context.data());
    auto posting = Extras::post(target.host, path, std::move(body));
    const JsonPtr answer = co_await std::move(posting);
    if (answer && field) {
        // Asked for after the await, because the page may have gone while the request ran.
        if (Extras* x = target.extras())
            x->*field = answer;
    }
    if (!answer && !failText.isEmpty() && shown && target.context)
        ui::showSnackBar(target.context, failText);
    if (target.reload)
        target.reload();
    co_return answer != nullptr;
}

} // namespace lumavex
