#pragma once
// A walk over what assistive technology reads of a window, through Qt's own
// accessibility interfaces (what the desktop's accessibility bus is fed
// from): every object a user can focus or act on must have a role other
// than a plain container, a name, and the state it has (checked, selected,
// a value); a widget that opens a menu must open it from its actions, and
// the open menu must be in the tree below it with its items' texts. What
// holds the focus (a page, a dialog's panel) is named and has a role of its
// own, and no scrolling area is a focus stop of its own.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaEnum>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <functional>

namespace lumavex::test {

inline QString roleName(QAccessible::Role role)
{
    const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

// What a screen reader would find wrong with a window's controls, one line
// each ("path [Role] "name": problem").
class AccessibilityWalk {
public:
    // Widgets the walk may open menus from (a widget that holds a QMenu,
    // or one that makes its menu when asked): the walk presses them.
    std::function<bool(QWidget*)> opensMenu;

    QStringList problems;
    int controls = 0; // how many objects were checked
    int menus = 0; // how many menus were opened

    void run(QWidget* window)
    {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
        if (!root) {
            problems << QStringLiteral("no accessible interface for the window");
            return;
        }
        checkFocus(window);
        visit(root, QString(), 0);
    }

private:
    static QString label(QAccessibleInterface* a)
    {
        QObject* o = a->object();
        QString part = o && !o->objectName().isEmpty() ? o->objectName()
            : o                                        ? QString::fromLatin1(o->metaObject()->className())
                                                       : roleName(a->role());
        return part;
    }
    static bool plainContainer(QAccessible::Role r)
    {
        return r == QAccessible::NoRole || r == QAccessible::Client || r == QAccessible::Pane
            || r == QAccessible::Grouping || r == QAccessible::Window || r == QAccessible::Border;
    }
    static bool actsOn(QAccessibleInterface* a)
    {
        QAccessibleActionInterface* act = a->actionInterface();
        if (!act)
            return false;
        for (const QString& name : act->actionNames()) {
            if (name != QAccessibleActionInterface::setFocusAction())
                return true;
        }
        return false;
    }
    // Scroll areas take the focus to scroll by keys and scroll bars come
    // with them: both are Qt's own and read as such.
    static bool exempt(QAccessibleInterface* a)
    {
        QObject* o = a->object();
        return a->role() == QAccessible::ScrollBar || qobject_cast<QAbstractScrollArea*>(o)
            || qobject_cast<QScrollBar*>(o);
    }

    // What the keyboard reaches (a widget that takes the focus only from a
    // click, as a page does for its keys, is no stop of Tab) or what can be
    // acted on.
    static bool reached(QAccessibleInterface* a)
    {
        if (actsOn(a))
            return true;
        if (!a->state().focusable)
            return false;
        QObject* o = a->object();
        return !o || !o->isWidgetType() || (static_cast<QWidget*>(o)->focusPolicy() & Qt::TabFocus);
    }

    // What a screen reader says first: the widget that holds the focus
    // (the page, a dialog's panel, a field) has a name and a role of its
    // own; a page or pane is announced as such by its name.
    void checkFocus(QWidget* window)
    {
        QWidget* focus = window->focusWidget();
        QAccessibleInterface* a = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        if (!a)
            return;
        const QAccessible::Role role = a->role();
        const QString where = QStringLiteral("focus ") + label(a) + QStringLiteral(" [") + roleName(role)
            + QStringLiteral("] \"") + a->text(QAccessible::Name) + QStringLiteral("\": ");
        if (role != QAccessible::Pane && plainContainer(role))
            problems << where + QStringLiteral("no role");
        if (a->text(QAccessible::Name).trimmed().isEmpty())
            problems << where + QStringLiteral("no name");
    }

    void check(QAccessibleInterface* a, const QString& path)
    {
        const QAccessible::State st = a->state();
        // A scrolling body is no stop of its own: Tab reaches what it holds.
        if (auto* area = qobject_cast<QScrollArea*>(a->object()); area && (area->focusPolicy() & Qt::TabFocus))
            problems << path + QStringLiteral(": a scroll area that takes the focus");
        if (!reached(a) || exempt(a))
            return;
        ++controls;
        const QAccessible::Role role = a->role();
        const QString name = a->text(QAccessible::Name).trimmed();
        const QString where =
            path + QStringLiteral(" [") + roleName(role) + QStringLiteral("] \"") + name + QStringLiteral("\": ");
        if (plainContainer(role))
            problems << where + QStringLiteral("no role");
        if (name.isEmpty())
            problems << where + QStringLiteral("no name");
        switch (role) {
        case QAccessible::Slider:
        case QAccessible::SpinBox:
        case QAccessible::Dial:
        case QAccessible::ProgressBar:
            if (!a->valueInterface() || a->text(QAccessible::Value).isEmpty())
                problems << where + QStringLiteral("no value");
            break;
        case QAccessible::ComboBox:
            if (a->text(QAccessible::Value).isEmpty())
                problems << where + QStringLiteral("no value");
            break;
        case QAccessible::PageTab:
        case QAccessible::RadioButton:
        case QAccessible::CheckBox:
            if (!st.checkable && !st.selectable)
                problems << where + QStringLiteral("no checked or selected state");
            break;
        default: break;
        }
        QObject* o = a->object();
        if (auto* b = qobject_cast<QAbstractButton*>(o); b && b->isCheckable() && !st.checkable)
            problems << where + QStringLiteral("a checkable button without its checked state");
        // Tiles that show being the current one say so.
        if (o && o->property("current").toBool() && !st.checked && !st.selected)
            problems << where + QStringLiteral("shown as current, not checked or selected");
        if (o && o->isWidgetType() && opensMenu && opensMenu(static_cast<QWidget*>(o)))
            checkMenu(a, static_cast<QWidget*>(o), where);
    }

    static QMenu* shownMenu(QWidget* w)
    {
        for (QMenu* m : w->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (m->isVisible())
                return m;
        }
        return nullptr;
    }

    void checkMenu(QAccessibleInterface* a, QWidget* w, const QString& where)
    {
        QAccessibleActionInterface* act = a->actionInterface();
        QString open;
        if (act) {
            const QStringList names = act->actionNames();
            if (names.contains(QAccessibleActionInterface::showMenuAction()))
                open = QAccessibleActionInterface::showMenuAction();
            else if (names.contains(QAccessibleActionInterface::pressAction()))
                open = QAccessibleActionInterface::pressAction();
        }
        if (open.isEmpty()) {
            problems << where + QStringLiteral("no action opens its menu");
            return;
        }
        act->doAction(open);
        QMenu* menu = nullptr;
        (void)QTest::qWaitFor([&] { return (menu = shownMenu(w)) != nullptr; }, 2000);
        if (!menu) {
            problems << where + QStringLiteral("its action opened no menu");
            return;
        }
        ++menus;
        QAccessibleInterface* found = nullptr;
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            if (c && c->object() == menu)
                found = c;
        }
        if (!found) {
            problems << where + QStringLiteral("its open menu is not in the tree");
        } else {
            QStringList texts, read;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isVisible())
                    texts << QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            }
            for (int i = 0; i < found->childCount(); ++i) {
                QAccessibleInterface* item = found->child(i);
                if (item && item->role() == QAccessible::MenuItem)
                    read << item->text(QAccessible::Name);
            }
            if (read != texts)
                problems << where + QStringLiteral("menu items read as ") + read.join(QLatin1Char('|'))
                        + QStringLiteral(", shown as ") + texts.join(QLatin1Char('|'));
            if (!found->parent() || found->parent()->object() != a->object())
                problems << where + QStringLiteral("its menu names another parent");
            for (int i = 0; i < found->childCount(); ++i) {
                QAccessibleInterface* item = found->child(i);
                if (item && found->indexOfChild(item) != i)
                    problems << where + QStringLiteral("a menu item's index does not lead back to it");
            }
        }
        menu->hide();
        QCoreApplication::processEvents();
    }

    void visit(QAccessibleInterface* a, const QString& path, int depth)
    {
        if (depth > 60)
            return;
        for (int i = 0; i < a->childCount(); ++i) {
            QAccessibleInterface* c = a->child(i);
            if (!c || !c->isValid() || c->state().invisible)
                continue;
            const QString here = path + QLatin1Char('/') + label(c);
            check(c, here);
            visit(c, here, depth + 1);
        }
    }
};

} // namespace lumavex::test
