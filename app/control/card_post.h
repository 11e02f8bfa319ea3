#pragma once
// The write that the time and rules cards share: a POST through
// `Extras::post`, the answer taken into the extras, a message while the page
// is still shown when it failed, and the page's reload after every attempt.
//
// What a write needs is copied out of the card when it starts: the page makes
// a card again when its data changed (after the reload of a write, often in
// the middle of a template's steps), and the steps go on without it.

#include "app/control/control_page_cards.h"
#include "app/shared/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace lumavex {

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

} // namespace lumavex
