#pragma once
// One of the control page's extra cards on a page of its own over a
// navigator, against a fixture controller that logs what the card sends: the
// extras it is made from, a driven clock, and the page's reload counted.

#include "app/control/control_page_cards.h"
#include "app/control/extras.h"
#include "app/core/l10n.h"
#include "app/ui/label.h"
#include "app/ui/theme.h"
#include "tests/control/card_page.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <string_view>

namespace lumavex::test {

// An answer as the extras hold it, from JSON text the test writes.
inline JsonPtr answerOf(std::string_view text)
{
    return std::make_shared<Json>(jsonOf(text));
}

struct ExtrasCardRig : CardPage {
    FixtureServer controller;
    ManualClock clock;
    Extras extras;
    int reloads = 0;
    QPointer<QWidget> card;

    ExtrasCardRig() { controller.listen(); }
    // The pages go before the extras their cards write to.
    ~ExtrasCardRig() { close(); }

    QString host() const { return controller.host(); }
    ControlCardInput input()
    {
        ControlCardInput in;
        in.context = page;
        in.device = std::make_shared<Device>(host());
        in.host = host();
        in.extras = &extras;
        in.reload = [this] { ++reloads; };
        in.clock = &clock;
        return in;
    }
    // Shows what `make` makes of the input (in place of the card before).
    QWidget* show(const std::function<QWidget*(const ControlCardInput&)>& make)
    {
        delete card;
        card = make(input());
        if (card)
            column->insertWidget(0, card);
        QCoreApplication::processEvents();
        return card;
    }
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return card ? shownChild<T>(card, name) : nullptr;
    }
    template<typename T = QWidget>
    T* find(const char* name) const
    {
        return find<T>(QString::fromLatin1(name));
    }
    QString text(const char* name) const
    {
        auto* l = find<ui::Label>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    bool waitReloads(int n, int ms = 8000)
    {
        return QTest::qWaitFor([&] { return reloads >= n; }, ms);
    }
    // After an action that may send: waits for the page's reload when it
    // should come, else a moment in which none may.
    bool settle(bool sends)
    {
        if (sends)
            return waitReloads(1);
        QTest::qWait(100);
        return true;
    }
    // A picture of the card at a card's width on the page, once the theme's
    // blend has ended, named for the scheme it is in.
    bool savePicture(const QString& name, int width = 408)
    {
        if (!QTest::qWaitFor([] { return !ui::Theme::instance().isChanging(); }, 2000))
            return false;
        card->setFixedWidth(width);
        card->adjustSize();
        QCoreApplication::processEvents();
        return pictures::save(card, pictures::inScheme(name));
    }
    bool waitDialog() const
    {
        return QTest::qWaitFor([this] { return dialog() != nullptr; }, 2000);
    }
    // The requests to a path: "POST /api/x?q" and the body, each as one line.
    QStringList sent(const QByteArray& path) const
    {
        QStringList out;
        for (const LoggedRequest& r : controller.requestsTo(path))
            out << QString::fromUtf8(r.method + ' ' + r.target() + (r.body.isEmpty() ? QByteArray() : ' ' + r.body));
        return out;
    }
};

} // namespace lumavex::test
