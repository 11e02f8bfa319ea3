#pragma once
// Pull-to-refresh in its desktop form: a refresh button in the page's app
// bar and F5, which run the screen's awaited refresh; while it runs, a
// spinner stands in place of the button and further requests are ignored.
//
//     new RefreshAction(this, [this]() -> QCoro::Task<> { co_await _onPull(); }, tr("refresh"));

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>

#include <functional>

class QShortcut;
class QStackedWidget;
class QWidget;

namespace lumavex::ui {

class IconButton;
class Spinner;

class RefreshAction : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QCoro::Task<>()>;

    // A child of the owner. When the owner is a Page, the button goes into
    // its app bar; otherwise place widget() where it belongs.
    RefreshAction(QWidget* owner, Handler handler, const QString& tooltip = QStringLiteral("Refresh"));

    QWidget* widget() const;
    IconButton* button() const { return m_button; }
    Spinner* spinner() const { return m_spinner; }
    QShortcut* shortcut() const { return m_shortcut; }
    bool isBusy() const { return m_busy; }

    // Starts the refresh unless one is running (what the button and F5 do).
    void trigger();

signals:
    void busyChanged(bool busy);
    void finished();

private:
    static QCoro::Task<> run(QPointer<RefreshAction> self, Handler handler);
    void setBusy(bool busy);

    QWidget* m_owner;
    Handler m_handler;
    QStackedWidget* m_slot;
    IconButton* m_button;
    Spinner* m_spinner;
    QShortcut* m_shortcut;
    bool m_busy = false;
};

} // namespace lumavex::ui
