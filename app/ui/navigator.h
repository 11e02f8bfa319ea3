#pragma once
// The navigator: the stacked area of the main window in which pages are
// pushed over the root page and popped back. push() answers, once the page
// is closed, what it was closed with (nothing after back or Escape):
//
//     auto name = co_await Navigator::of(this)->push<QString>(new RenamePage);
//     if (!shown || !name)
//         co_return;
//
// It is also the layer that bottom sheets, dialogs and snack bars are shown
// in, and it routes Escape: to the top sheet or dialog, else back.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

#include "app/ui/answer.h"

class QStackedWidget;

namespace lumavex::ui {

class Modal;
class Page;

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator a widget is shown in, or null.
    static Navigator* of(const QWidget* widget);

    // The first page, shown for the whole run; it is never popped.
    void setRoot(Page* page);
    Page* root() const;
    // Shows the page over the others (takes ownership) and answers what it
    // is closed with, or nothing.
    QCoro::Task<QVariant> push(Page* page);
    template<typename T>
    QCoro::Task<std::optional<T>> push(Page* page)
    {
        return answerAs<T>(push(page));
    }
    // Closes the page, and any page above it, with the answer.
    void pop(Page* page, const QVariant& answer = {});
    // What back and Escape do: the top page is asked (Page::mayLeave) and,
    // if it agrees, closed with nothing. The root stays.
    void maybePop();

    Page* top() const;
    int depth() const { return int(m_pages.size()); }
    QList<Page*> pages() const;

    // The tooltip of every back button (from the app's text table).
    void setBackTooltip(const QString& tooltip);

    // Sheets and dialogs open over this navigator, the last one on top.
    Modal* topModal() const;

signals:
    void pushed(lumavex::ui::Page* page);
    void popped(lumavex::ui::Page* page);

private:
    friend class Modal;
    void addModal(Modal* modal);
    void removeModal(Modal* modal);
    void escape();
    void showPage(Page* page);
    void trapFocus(QWidget* now);
    static QCoro::Task<> leave(QPointer<Navigator> nav, QPointer<Page> page);

    QStackedWidget* m_stack;
    QList<QPointer<Page>> m_pages;
    QList<QPointer<Modal>> m_modals;
    QString m_backTooltip = QStringLiteral("Back");
    QMetaObject::Connection m_focusWatch;
};

} // namespace lumavex::ui
