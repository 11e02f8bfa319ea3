#include "app/ui/screen_guard.h"

#include "app/ui/page.h"

namespace lumavex::ui {

bool ScreenGuard::shown() const
{
    if (!m_object)
        return false;
    // The page is looked up now, not when the guard was taken: a widget may
    // have been put into its page after that.
    for (QObject* o = m_object; o; o = o->parent()) {
        if (auto* page = qobject_cast<Page*>(o))
            return !page->isDisposed();
        if (auto* part = dynamic_cast<const Disposable*>(o); part && part->isDisposed())
            return false;
    }
    return true;
}

} // namespace lumavex::ui
