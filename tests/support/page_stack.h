#pragma once
// A shown navigator with a root page, for the tests of screens pushed over
// it, and the dialog open over them. When it goes, an open dialog is
// dismissed and every page pushed on it is popped first, so that each page
// and the work waiting on it end before the navigator (LeakSanitizer reports
// them otherwise).
// Header only: the tests that use it link app/ui.

#include "app/ui/button.h"
#include "app/ui/dialog.h"
#include "app/ui/modal.h"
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
        // A dialog still open answers nothing, so that the work waiting on it ends.
        for (int i = 0; i < 8 && nav.topModal(); ++i) {
            nav.topModal()->dismiss();
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 8 && nav.top() && nav.top() != root; ++i) {
            nav.top()->pop();
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The dialog open over the pages, or null.
    ui::Dialog* dialog() const { return qobject_cast<ui::Dialog*>(nav.topModal()); }
    // The open dialog's button with this text, or null.
    ui::Button* dialogButton(const QString& text) const
    {
        ui::Dialog* open = dialog();
        if (!open)
            return nullptr;
        for (auto* b : open->findChildren<ui::Button*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    PageStack(const PageStack&) = delete;
    PageStack& operator=(const PageStack&) = delete;
};

} // namespace lumavex::test
