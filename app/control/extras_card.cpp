/*
 * Does the writing and the shared rows for cards built from the page's extras. A write runs on a
 * CardTarget copied out of the card, so it never touches the card itself: it posts, stores the
 * answer if the extras still exist, reports a failure and calls the reload. When the page signals
 * that it has built again, showData puts the recorded values back into the switches, unless a
 * WriteHold still counts a write under way.
 */
#include "app/control/extras_card.h"

#include "app/control/card_values.h"
#include "app/control/control_page.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/switch.h"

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
    // Remembers that there was a page: m_owner alone is null both without a page and after the
    // page's state is destroyed, and only the second makes the extras unusable.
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
        Extras::capAnswer(field, answer);
        // Looked up only after the wait, because the page may have closed meanwhile and an earlier
        // pointer would then dangle.
        if (Extras* x = target.extras())
            x->*field = answer;
    }
    if (!answer && !failText.isEmpty() && shown && target.context)
        ui::showSnackBar(target.context, failText);
    if (target.reload)
        target.reload();
    co_return answer != nullptr;
}

ExtrasCard::WriteHold::WriteHold(ExtrasCard* card) : m_card(card)
{
    // A count and not a flag, as writes can overlap: with two holds, the end of the first leaves 1
    // and the switches stay untouched.
    if (m_card)
        ++m_card->m_writes;
}

ExtrasCard::WriteHold::~WriteHold()
{
    // The QPointer is null by now if the card was destroyed during the write, which keeps the
    // decrement off freed memory.
    if (m_card)
        --m_card->m_writes;
}

ExtrasCard::ExtrasCard(const ControlCardInput& in, const char* name)
    : ui::Card(ui::Card::Kind::Filled, in.context),
      m_target(CardTarget::of(in))
{
    setObjectName(QString::fromLatin1(name));
    // Without a page nothing is connected, so showData does not run by itself.
    if (in.page)
        connect(in.page, &ControlPageState::built, this, [this] {
            if (m_writes == 0)
                showData();
        });
}

void ExtrasCard::keep(ui::Switch* control, bool value)
{
    control->setChecked(value);
    // showData uses this raw pointer unchecked, so the switch must live as long as the card.
    m_switches.emplace_back(control, value);
}

void ExtrasCard::showData()
{
    for (const auto& [control, value] : m_switches)
        control->setChecked(value);
}

ui::IconButton* ExtrasCard::deleteButton(const Json& entry, const QString& about)
{
    auto* del = new ui::IconButton(QStringLiteral("delete_outline"), t("t_delete"));
    del->setObjectName(QStringLiteral("delete"));
    del->setAccessibleDescription(about);
    del->setEnabled(cards::intAt(entry, "id").has_value());
    return del;
}

ui::Label* ExtrasCard::addHint(const QString& text, const char* name)
{
    auto* hint = new ui::Label(text, ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    hint->setObjectName(QString::fromLatin1(name));
    hint->setWordWrap(true);
    column()->addWidget(hint);
    return hint;
}

ui::FlowLayout* ExtrasCard::addChipRow(const char* name)
{
    auto* chips = new QWidget;
    chips->setObjectName(QString::fromLatin1(name));
    auto* flow = new ui::FlowLayout(chips, ui::metrics::gapSmall, ui::metrics::gapSmall);
    flow->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(chips);
    return flow;
}

void ExtrasCard::addChip(ui::FlowLayout* row, const char* key, const char* icon, std::function<void()> onClick)
{
    auto* chip = new ui::Chip(t(key), ui::Chip::Kind::Action);
    chip->setObjectName(QString::fromLatin1(key));
    chip->setIconName(QString::fromLatin1(icon));
    chip->setAccessibleName(chip->text());
    connect(chip, &ui::Chip::clicked, this, [onClick = std::move(onClick)] {
        ui::haptics::selectionClick();
        onClick();
    });
    row->addWidget(chip);
}

QCoro::Task<bool> ExtrasCard::confirmDelete(QString what)
{
    ui::ConfirmTexts texts;
    texts.body = t("t_deleteQ", {{QStringLiteral("what"), what}});
    texts.confirm = t("t_delete");
    texts.cancel = t("cancel");
    auto asking = ui::confirm(dialogContext(), std::move(texts));
    co_return co_await std::move(asking);
}

} // namespace lumavex
