#pragma once
// A controller's card on a page of its own over a navigator (`CardPage`), against a
// fixture controller: the extras it is built from, a count of the page's
// reloads, and finding what the card and its dialogs show. The controller
// answers 404 to whatever the test does not script.

#include "app/control/control_page_cards.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "tests/control/card_page.h"
#include "tests/support/fixture_server.h"
#include "tests/support/widget_finders.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string_view>

// JSON compared as its text, which shows where two values differ.
#define QCOMPARE_JSON(a, b)                                                                                            \
    QCOMPARE(QString::fromStdString(lumavex::json::dump(a)), QString::fromStdString(lumavex::json::dump(b)))

namespace lumavex::test {

// Texts in English, and pictures of the scheme itself rather than a blend
// on its way there: for a card test's initTestCase.
inline void startCardTests()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ui::timing::themeChange = std::chrono::milliseconds(0);
    ui::timing::stateChange = std::chrono::milliseconds(0);
}

inline Json parsed(const char* text)
{
    return json::parse(std::string_view(text)).value_or(Json());
}

struct CardRig : CardPage {
    FixtureServer controller;
    Extras extras;
    int changes = 0;
    QPointer<QWidget> card;

    CardRig() { controller.listen(); }
    // The pages go before the controller and the extras their cards use.
    ~CardRig() { close(); }

    ControlCardInput input()
    {
        ControlCardInput in;
        in.context = page.data();
        in.device = std::make_shared<Device>(controller.host());
        in.host = controller.host();
        in.extras = &extras;
        in.reload = [this] { ++changes; };
        return in;
    }
    // The card `make` builds from the extras, placed on the page.
    QWidget* show(const std::function<QWidget*(const ControlCardInput&)>& make)
    {
        delete card.data();
        card = make(input());
        if (card)
            column->insertWidget(0, card);
        return card;
    }

    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return card ? shownChild<T>(card, name) : nullptr;
    }
    template<typename T = QWidget>
    QList<T*> all(const QString& name = {}) const
    {
        return card ? shownChildren<T>(card, name) : QList<T*>();
    }
    QString text(const QString& name) const
    {
        auto* l = find<ui::Label>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    QStringList texts(const QString& name) const
    {
        QStringList out;
        for (ui::Label* l : all<ui::Label>(name))
            out << l->text();
        return out;
    }

    // Waits for `n` reloads of the page (every write ends in one), and no more.
    bool reloaded(int n) const
    {
        return QTest::qWaitFor([&] { return changes >= n; }, 8000) && changes == n;
    }

    // Presses the open dialog's button of that text.
    bool press(const QString& buttonText) const
    {
        ui::Button* b = dialogButton(buttonText);
        if (b)
            b->click();
        return b != nullptr;
    }

    QList<LoggedRequest> posts() const
    {
        QList<LoggedRequest> out;
        for (const LoggedRequest& r : controller.requests())
            if (r.method == "POST")
                out << r;
        return out;
    }
    // "POST /api/rules?delete=3 {body}" for every POST, in order.
    QStringList postLines() const
    {
        QStringList out;
        for (const LoggedRequest& r : posts())
            out << QString::fromUtf8(r.target() + (r.body.isEmpty() ? QByteArray() : ' ' + r.body));
        return out;
    }
};

} // namespace lumavex::test
