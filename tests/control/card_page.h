#pragma once
// The place of one control page card in a test: a page of its own, pushed
// over a navigator in the app's theme, with a column that cards go into.

#include "app/ui/modal.h"
#include "app/ui/page.h"
#include "app/ui/theme.h"
#include "tests/support/english.h"
#include "tests/support/page_stack.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace lumavex::test {

struct CardPage : PageStack {
    QPointer<ui::Page> page = new ui::Page;
    QVBoxLayout* column = nullptr;

    CardPage() : PageStack(440, 900)
    {
        auto* body = new QWidget;
        column = new QVBoxLayout(body);
        column->addStretch(1);
        page->setBody(body);
        ui::Theme::instance().apply(&nav);
        nav.push(page);
    }

    // Ends an open dialog and the pushed page now, and lets their deletions
    // run (the navigator's own end does so too, later).
    void close()
    {
        for (int i = 0; i < 8 && nav.topModal(); ++i) {
            nav.topModal()->dismiss();
            QCoreApplication::processEvents();
        }
        while (nav.depth() > 1)
            nav.pop(nav.top());
        QTest::qWait(20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace lumavex::test
