#pragma once
// The place of one control page card in a test: a page of its own, pushed
// over a navigator in the app's theme, with a column that cards go into.

#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace lumavex::test {

struct CardPage {
    ui::Navigator nav;
    QPointer<ui::Page> page = new ui::Page;
    QVBoxLayout* column = nullptr;

    CardPage()
    {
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
    ~CardPage() { close(); }

    // Pops every pushed page and lets their deletions run.
    void close()
    {
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace lumavex::test
