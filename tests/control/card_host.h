#pragma once
// A control page's card in a test: a page of its own over a shown navigator,
// the extras the card reads, a reload that counts its calls, and the input a
// card function gets. Pages pushed over it are closed (and work left on the
// driven clock run out) before the navigator goes.

#include "app/control/control_page_cards.h"
#include "tests/control/card_page.h"
#include "tests/control/control_page_rig.h"
#include "tests/support/widget_finders.h"

#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace lumavex::test {

struct CardHost : ControlPageRig, CardPage {
    Extras extras;
    int changes = 0; // calls of the reload
    QPointer<QWidget> card;

    CardHost() { memory.load(); }
    ~CardHost()
    {
        using namespace std::chrono_literals;
        close();
        for (int i = 0; i < 100 && clock.pendingOnce() > 0; ++i)
            clock.advance(1s);
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What a card for the controller at `host` gets on this page, or on
    // `context` with its own reload.
    ControlCardInput input(const QString& host, QWidget* context = nullptr, std::function<void()> reload = {})
    {
        auto device = std::make_shared<Device>(host);
        return ControlCardInput{context ? context : page.data(), device, host, &extras,
                                reload ? std::move(reload) : std::function<void()>([this] { ++changes; })};
    }
    // Keeps the card made for `context`; one made for this page goes on it.
    QWidget* place(QWidget* made, QWidget* context = nullptr)
    {
        card = made;
        if (card && !context)
            column->insertWidget(0, card);
        return card;
    }
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return card ? shownChild<T>(card, name) : nullptr;
    }
};

} // namespace lumavex::test
