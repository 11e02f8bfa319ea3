#include "app/ui/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/ui/app_bar.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/menu.h"
#include "app/ui/modal.h"
#include "app/ui/page.h"
#include "app/ui/pressable.h"
#include "app/ui/reorder_list.h"
#include "app/ui/segmented_control.h"

namespace lumavex::ui {

namespace {

QList<QMenu*> openMenus(const QWidget* w)
{
    QList<QMenu*> out;
    for (QMenu* m : w->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (m->isVisible())
            out << m;
    }
    return out;
}

bool holdsMenu(const QWidget* w)
{
    return !w->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// A widget whose open menus are its children after its child widgets (Qt
// leaves menus out of a widget's children, and a pop-up out of the
// application's windows, so an open menu would be in no tree at all).
class KitAccessible : public QAccessibleWidget {
public:
    KitAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(openMenus(widget()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QMenu*> menus = openMenus(widget());
        return index - own < menus.size() ? QAccessible::queryAccessibleInterface(menus[index - own]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child) {
            const int at = int(openMenus(widget()).indexOf(qobject_cast<QMenu*>(child->object())));
            if (at >= 0)
                return QAccessibleWidget::childCount() + at;
        }
        return QAccessibleWidget::indexOfChild(child);
    }
};

// The name a widget is read by: its own, else its tool tip (an icon
// button's only words).
QString nameOf(const QWidget* w, const QString& text = {})
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (!text.isEmpty())
        return text;
    return w->toolTip();
}

// The kit's buttons: pressed and toggled as a click would, so that the
// screen hears of it as it hears of a click.
class ButtonAccessible : public KitAccessible {
public:
    explicit ButtonAccessible(QAbstractButton* b) : KitAccessible(b, QAccessible::Button) {}

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QAccessible::Role role() const override
    {
        if (const auto* chip = qobject_cast<const Chip*>(button())) {
            switch (chip->kind()) {
            case Chip::Kind::Choice: return QAccessible::RadioButton;
            case Chip::Kind::Filter: return QAccessible::CheckBox;
            case Chip::Kind::Action: return QAccessible::Button;
            }
        }
        if (holdsMenu(button()))
            return QAccessible::ButtonMenu;
        // An on or off reads as Qt reads its own checkable buttons (and the
        // kit's switch): a check box.
        return checkedState() ? QAccessible::CheckBox : QAccessible::Button;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(button(), QString(button()->text()).remove(QLatin1Char('&')));
        return KitAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = KitAccessible::state();
        const std::optional<bool> on = checkedState();
        if (on) {
            s.checkable = true;
            s.checked = *on;
        }
        if (button()->isDown())
            s.pressed = true;
        if (holdsMenu(button())) {
            s.hasPopup = true;
            s.expandable = true;
            s.expanded = !openMenus(button()).isEmpty();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled()) {
            names << (holdsMenu(button()) ? showMenuAction() : pressAction());
            if (checkedState())
                names << toggleAction();
        }
        return names << KitAccessible::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (!button()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction() || name == showMenuAction())
            button()->click();
        else
            KitAccessible::doAction(name);
    }

private:
    std::optional<bool> checkedState() const
    {
        if (button()->isCheckable())
            return button()->isChecked();
        if (const auto* icon = qobject_cast<const IconButton*>(button()))
            return icon->onState();
        return std::nullopt;
    }
};

// A clickable card or row: a button named by its title.
class PressableAccessible : public KitAccessible {
public:
    explicit PressableAccessible(Pressable* p) : KitAccessible(p, QAccessible::Grouping) {}

    Pressable* pressable() const { return static_cast<Pressable*>(widget()); }

    QAccessible::Role role() const override
    {
        return pressable()->isClickable() ? QAccessible::Button : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(pressable());
        return KitAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = KitAccessible::state();
        if (const std::optional<bool> chosen = pressable()->chosenState()) {
            s.checkable = s.selectable = true;
            s.checked = s.selected = *chosen;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (pressable()->isClickable() && pressable()->isEnabled())
            names << pressAction();
        return names << KitAccessible::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            pressable()->press();
        else
            KitAccessible::doAction(name);
    }
};

// One segment of a segmented control: a page tab. It has no object of its
// own; it reads the control for its index.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedControl* control, int index) : m_control(control), m_index(index) {}

    bool isValid() const override { return m_control && m_index < m_control->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        const SegmentedControl::Segment& s = m_control->segments()[m_index];
        return s.text.isEmpty() ? s.key : s.text;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_control->segmentRect(m_index);
        return QRect(m_control->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool chosen = m_control->segments()[m_index].key == m_control->selectedKey();
        s.focusable = s.selectable = s.checkable = true;
        s.selected = s.checked = chosen;
        s.focused = chosen && m_control->hasFocus();
        s.disabled = !m_control->isEnabled();
        s.invisible = !m_control->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() && m_control->isEnabled() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_control->isEnabled())
            m_control->choose(m_control->segments()[m_index].key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<SegmentedControl> m_control;
    int m_index;
};

class SegmentedAccessible : public QAccessibleWidget {
public:
    explicit SegmentedAccessible(SegmentedControl* c) : QAccessibleWidget(c, QAccessible::PageTabList) {}
    ~SegmentedAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    SegmentedControl* control() const { return static_cast<SegmentedControl*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !control()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        // Unnamed, it reads as its choices ("Sign in / Create account").
        QStringList texts;
        for (const SegmentedControl::Segment& s : control()->segments())
            texts << (s.text.isEmpty() ? s.key : s.text);
        return texts.join(QStringLiteral(" / "));
    }
    int childCount() const override { return control()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= control()->count())
            return nullptr;
        while (m_tabs.size() <= index) {
            auto* tab = new SegmentAccessible(control(), int(m_tabs.size()));
            m_tabs << QAccessible::registerAccessibleInterface(tab);
        }
        return QAccessible::accessibleInterface(m_tabs[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < m_tabs.size(); ++i) {
            if (QAccessible::accessibleInterface(m_tabs[i]) == child)
                return i < control()->count() ? i : -1;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < control()->count(); ++i) {
            QAccessibleInterface* tab = child(i);
            if (tab && tab->rect().contains(x, y))
                return tab;
        }
        return nullptr;
    }

private:
    mutable QList<QAccessible::Id> m_tabs;
};

// A drop-down: a combo box whose value is the chosen item's text.
class DropdownAccessible : public KitAccessible {
public:
    explicit DropdownAccessible(Dropdown* d) : KitAccessible(d, QAccessible::ComboBox) {}

    Dropdown* dropdown() const { return static_cast<Dropdown*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return dropdown()->currentText();
        if (t == QAccessible::Name)
            return nameOf(dropdown());
        return KitAccessible::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = KitAccessible::state();
        s.hasPopup = s.expandable = true;
        s.expanded = !openMenus(dropdown()).isEmpty();
        return s;
    }
    QStringList actionNames() const override
    {
        QStringList names;
        if (dropdown()->isEnabled() && dropdown()->count() > 0)
            names << showMenuAction() << pressAction();
        return names << KitAccessible::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            dropdown()->openMenu();
        else
            KitAccessible::doAction(name);
    }
};

// One item of a menu: a menu item with its text, its checked state and a
// press action that chooses it (the menu then closes, as on a click).
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* menu, QAction* action) : m_menu(menu), m_action(action) {}

    bool isValid() const override { return m_menu && m_action && m_menu->actions().contains(m_action.data()); }
    QObject* object() const override { return m_action; }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_menu.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        // "&&" shows one "&"; a single one marks a shortcut and is not read.
        QString text = m_action->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_menu->actionGeometry(m_action);
        return QRect(m_menu->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.disabled = !m_action->isEnabled();
        s.invisible = !m_action->isVisible() || !m_menu->isVisible();
        s.focusable = s.selectable = !m_action->isSeparator();
        s.focused = s.selected = m_menu->activeAction() == m_action;
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !m_action->isEnabled() || m_action->isSeparator())
            return {};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_action->isEnabled())
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};

// A menu of the kit: a pop-up menu whose parent is the widget that opened
// it (Qt's would name the application), its items in the menu's order, so
// that the index Qt sends with a focus event finds the item.
class MenuAccessible : public QAccessibleWidget {
public:
    explicit MenuAccessible(QMenu* m) : QAccessibleWidget(m, QAccessible::PopupMenu) {}
    ~MenuAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    QMenu* menu() const { return static_cast<QMenu*>(widget()); }

    QAccessibleInterface* parent() const override
    {
        if (QWidget* opener = menu()->parentWidget())
            return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && menu()->accessibleName().isEmpty() && menu()->parentWidget())
            return QAccessible::queryAccessibleInterface(menu()->parentWidget())->text(QAccessible::Name);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(menu()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = menu()->actions();
        if (index < 0 || index >= actions.size())
            return nullptr;
        QAction* action = actions[index];
        auto found = m_items.constFind(action);
        if (found == m_items.constEnd() || !QAccessible::accessibleInterface(*found)) {
            // Qt's cache knows an item by its action from here on.
            if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(action);
                known && known->role() == QAccessible::MenuItem)
                return known;
            found = m_items.insert(action,
                                   QAccessible::registerAccessibleInterface(new MenuItemAccessible(menu(), action)));
        }
        return QAccessible::accessibleInterface(*found);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(menu()->actions().indexOf(qobject_cast<QAction*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        const int at = action ? int(menu()->actions().indexOf(action)) : -1;
        return at >= 0 ? child(at) : nullptr;
    }

private:
    mutable QHash<QAction*, QAccessible::Id> m_items;
};

// The first shown text under a widget, or "", with `skipOwn` none that
// is a row's or button's own (those name what they do, not what holds
// them).
QString firstText(const QWidget* w, const QWidget* shownIn, bool skipOwn = true)
{
    if (!w)
        return {};
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->isVisibleTo(shownIn))
            continue;
        bool own = false;
        for (const QWidget* up = l->parentWidget(); skipOwn && up && up != w && !own; up = up->parentWidget())
            own = qobject_cast<const Pressable*>(up) || qobject_cast<const QAbstractButton*>(up);
        if (!own)
            return l->text();
    }
    return {};
}

// A sheet's or dialog's panel (it takes the focus when nothing inside
// does): a dialog, named by the modal's name, else by a dialog's title or
// its text (a question without a title is its text), else by its heading:
// its first text outside its rows, which would name it for what it lists,
// not for what it is.
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        QWidget* modal = widget()->parentWidget();
        if (modal && !modal->accessibleName().isEmpty())
            return modal->accessibleName();
        if (const auto* dialog = qobject_cast<const Dialog*>(modal)) {
            for (const Label* l : {dialog->titleLabel(), dialog->textLabel()}) {
                if (l && !l->text().isEmpty() && l->isVisibleTo(widget()))
                    return l->text();
            }
            return firstText(dialog->content(), widget());
        }
        return firstText(widget(), widget());
    }
};

// A page of the navigator, which holds the focus when it opens: a pane
// named by its title (the app bar's text, or the first text of its title
// widget), so that a screen reader says which screen came.
class PageAccessible : public QAccessibleWidget {
public:
    explicit PageAccessible(Page* p) : QAccessibleWidget(p, QAccessible::Pane) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        const AppBar* bar = static_cast<const Page*>(widget())->appBar();
        if (!bar)
            return {};
        if (!bar->title().isEmpty() && bar->titleLabel()->isVisibleTo(bar))
            return bar->title();
        return firstText(bar, bar, false);
    }
};

// A drag handle, moved by its keys: read as a button with its name (what
// it moves); the list's hint is its description.
class HandleAccessible : public QAccessibleWidget {
public:
    explicit HandleAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOf(widget());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* kitAccessible(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* s = qobject_cast<SegmentedControl*>(object))
        return new SegmentedAccessible(s);
    if (auto* d = qobject_cast<Dropdown*>(object))
        return new DropdownAccessible(d);
    if (auto* p = qobject_cast<Pressable*>(object))
        return new PressableAccessible(p);
    // The kit's buttons, and the screens' own (a tile, a colour dot): Qt's
    // reading of a button toggles it without a click, which the screens
    // listen for. Qt's own buttons keep Qt's reading.
    if (auto* b = qobject_cast<QAbstractButton*>(object); b && !qobject_cast<QPushButton*>(b)
        && !qobject_cast<QToolButton*>(b) && !qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b))
        return new ButtonAccessible(b);
    if (auto* m = qobject_cast<Menu*>(object))
        return new MenuAccessible(m);
    if (qobject_cast<ModalPanel*>(object))
        return new PanelAccessible(static_cast<QWidget*>(object));
    if (auto* page = qobject_cast<Page*>(object))
        return new PageAccessible(page);
    if (qobject_cast<DragHandle*>(object))
        return new HandleAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace lumavex::ui
