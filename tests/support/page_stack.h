#pragma once
// A shown navigator with a root page, for the tests of screens pushed over
// it. When it goes, every page pushed on it is popped first, so that each
// page and its waiter end before the navigator (LeakSanitizer reports them
// otherwise).
// Header only: the tests that use it link app/ui.

#include "app/ui/navigator.h"
#include "app/ui/page.h"

#include <QCoreApplication>
#include <QEvent>

namespace lumavex::test {

struct PageStack {
    ui::Navigator nav;
    ui::Page* root = new ui::Page;

    explicit PageStack(int width = 480, int height = 1000)
    {
        nav.resize(width, height);
        nav.setRoot(root);
        nav.show();
    }
    ~PageStack()
    {
        for (int i = 0; i < 8 && nav.top() && nav.top() != root; ++i) {
            nav.top()->pop();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PageStack(const PageStack&) = delete;
    PageStack& operator=(const PageStack&) = delete;
};

} // namespace lumavex::test
