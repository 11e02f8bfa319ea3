#pragma once
// What the time and rules cards share: their writes (a POST through
// `Extras::post`, the answer taken into the extras, a message while the page
// is still shown when it failed, the page's reload after every attempt), the
// switches that show the controller's data, and the delete of a list entry.
//
// What a write needs is copied out of the card when it starts: the page makes
// a card again when its data changed (after the reload of a write, often in
// the middle of a template's steps), and the steps go on without it.

#include "app/control/control_page_cards.h"
#include "app/core/l10n.h"
#include "app/shared/json.h"
#include "app/ui/card.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lumavex {

namespace ui {
class FlowLayout;
class IconButton;
class Label;
class Switch;
} // namespace ui

struct CardTarget {
    QString host;
    QPointer<QWidget> context; // the page
    std::function<void()> reload;

    static CardTarget of(const ControlCardInput& in);
    // The page's extras, or null once the page that holds them is gone.
    Extras* extras() const;

private:
    Extras* m_extras = nullptr;
    QPointer<QObject> m_owner; // the page's state, when the extras are its own
    bool m_owned = false;
};

// POSTs `path` (with its query) and `body` (none: no body and no content
// type). A map answer replaces the extras' `field` (when one is named). A
// failure shows `failText` (when not empty) while the page is shown. The
// reload follows in every case. Answers whether the controller took it.
QCoro::Task<bool> postFromCard(CardTarget target, QString path, std::optional<Json> body, JsonPtr Extras::*field,
                               QString failText);

// A card built from the extras. A write the controller did not take leaves
// the data as it was, and so the card, which the page then keeps: once the
// page has built again after the reload, and no write of the card is under
// way, its switches (and what `showData` adds) show the data again.
class ExtrasCard : public ui::Card {
public:
    // Holds the card's controls while a write is under way; a card already
    // gone is held by nothing.
    class WriteHold {
    public:
        explicit WriteHold(ExtrasCard* card);
        ~WriteHold();
        WriteHold(const WriteHold&) = delete;
        WriteHold& operator=(const WriteHold&) = delete;

    private:
        QPointer<ExtrasCard> m_card;
    };

protected:
    // A child of the page from the start, so that its texts follow the page's language.
    ExtrasCard(const ControlCardInput& in, const char* name);

    QString t(const char* key, const TrArgs& args = {}) const
    {
        return lumavex::tr(this, QString::fromLatin1(key), args);
    }
    // Where dialogs open: the page.
    QWidget* dialogContext() { return m_target.context ? m_target.context.data() : this; }
    // A switch that shows `value` of the data.
    void keep(ui::Switch* control, bool value);
    // Shows the data again.
    virtual void showData();
    // The delete button of an entry, enabled only when its id reads (the
    // delete query is written from it).
    ui::IconButton* deleteButton(const Json& entry, const QString& about);
    // A muted line under the card's other rows (an empty list's hint).
    ui::Label* addHint(const QString& text, const char* name);
    // A row of chips that wraps, under the card's other rows.
    ui::FlowLayout* addChipRow(const char* name);
    // A chip of that text key in the row, with a selection click before `onClick`.
    void addChip(ui::FlowLayout* row, const char* key, const char* icon, std::function<void()> onClick);
    // "Delete “what”?": true when confirmed.
    QCoro::Task<bool> confirmDelete(QString what);

    const CardTarget m_target;

private:
    int m_writes = 0; // under way
    std::vector<std::pair<ui::Switch*, bool>> m_switches;
};

} // namespace lumavex
