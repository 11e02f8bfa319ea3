#pragma once
// Finding what a screen shows in a test: children that are still shown
// (not those on their way out after a redraw) and the snack bar's text.
// Header only: the tests that use it link app/ui.

#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace lumavex::test {

// The first child of that name that is still shown in `in`.
template<typename T>
T* shownChild(const QWidget* in, const QString& name = {})
{
    for (T* w : in->findChildren<T*>(name))
        if (w->isVisibleTo(in))
            return w;
    return nullptr;
}

template<typename T>
QList<T*> shownChildren(const QWidget* in, const QString& name = {})
{
    QList<T*> out;
    for (T* w : in->findChildren<T*>(name))
        if (w->isVisibleTo(in))
            out << w;
    return out;
}

inline QString snackText(const ui::Navigator& nav)
{
    ui::SnackBar* s = ui::SnackBar::current(&nav);
    return s ? s->text() : QString();
}

} // namespace lumavex::test
