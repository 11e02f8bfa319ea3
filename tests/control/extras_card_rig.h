#pragma once
// One of the control page's extra cards on a page of its own over a
// navigator, against a fixture controller that logs what the card sends: the
// extras it is made from, a driven clock, and the page's reload counted.

#include "app/control/control_page_cards.h"
#include "app/control/extras.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/label.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string_view>

namespace lumavex::test {

inline QString en(const char* key, const TrArgs& args = {})
{
    return lumavex::tr(QLocale(QLocale::English), QString::fromLatin1(key), args);
}

// An answer as the extras hold it, from JSON text the test writes.
inline JsonPtr answerOf(std::string_view text)
{
    return std::make_shared<Json>(jsonOf(text));
}

struct ExtrasCardRig {
    FixtureServer controller;
    ManualClock clock;
    ui::Navigator nav;
    QPointer<ui::Page> page = new ui::Page;
    QVBoxLayout* column = nullptr;
    Extras extras;
    int reloads = 0;
    QPointer<QWidget> card;

    ExtrasCardRig()
    {
        controller.listen();
        auto* body = new QWidget;
        column = new QVBoxLayout(body);
        column->addStretch(1);
        page->setBody(body);
        ui::Theme::instance().apply(&nav);
        nav.resize(440, 900);
        nav.setRoot(new ui::Page);
        nav.show();
        nav.push(page);
    }
    ~ExtrasCardRig()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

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
    // A picture of the card at a card's width on the page, once the theme's
    // blend has ended, named for the scheme it is in.
    bool savePicture(const QString& name, int width = 408)
    {
        QTest::qWaitFor([] { return !ui::Theme::instance().isChanging(); }, 2000);
        card->setFixedWidth(width);
        card->adjustSize();
        QCoreApplication::processEvents();
        return pictures::save(card, pictures::inScheme(name));
    }
    ui::Modal* dialog() const { return nav.topModal(); }
    bool waitDialog() const
    {
        return QTest::qWaitFor([this] { return dialog() != nullptr; }, 2000);
    }
    // The button of the open dialog that reads `text`.
    ui::Button* dialogButton(const QString& text) const
    {
        if (!dialog())
            return nullptr;
        for (auto* b : dialog()->findChildren<ui::Button*>())
            if (b->text() == text)
                return b;
        return nullptr;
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
