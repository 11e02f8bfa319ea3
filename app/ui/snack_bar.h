#pragma once
// Snack bars: a short message at the bottom centre of the navigator, in the
// inverse-surface colours with extra-small corners, 48 high at least. One at
// a time: a new one replaces the one shown.
// - showSnackBar(context, text): closes by itself after timing::snackBarShown.
// - showSnackBar(context, text, action): carries an action (in the inverse
//   primary colour) and a close button, and stays until one of them is used
//   (unless the action is made not to last).

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace lumavex::ui {

class Button;
class IconButton;
class Label;
class Navigator;

struct SnackAction {
    QString label;
    std::function<void()> onAction;
    // Stays until acted on or closed; false closes by itself as well.
    bool lasting = true;
    // The close button's tooltip (from the text table).
    QString closeTooltip = QStringLiteral("Dismiss");
};

class SnackBar : public QWidget {
    Q_OBJECT
public:
    enum class Closed { Timeout, Action, Dismissed, Replaced };

    // The snack bar shown over the context's navigator, or null.
    static SnackBar* current(const QWidget* context);

    QString text() const;
    bool hasAction() const;
    bool closesByItself() const { return m_timer.isActive() || m_autoClose; }
    Button* actionButton() const { return m_action; }
    IconButton* closeButton() const { return m_close; }
    // Closes it as the close button does.
    void dismiss() { close(Closed::Dismissed); }

signals:
    void closed(lumavex::ui::SnackBar::Closed how);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend SnackBar* showSnackBar(QWidget*, const QString&);
    friend SnackBar* showSnackBar(QWidget*, const QString&, SnackAction);
    static SnackBar* create(QWidget* context, const QString& text, SnackAction* action);
    SnackBar(Navigator* host, const QString& text, SnackAction* action);
    void close(Closed how);
    void place();

    QPointer<QWidget> m_host; // a QWidget: the navigator may be part way through its destruction
    Label* m_text;
    Button* m_action = nullptr;
    IconButton* m_close = nullptr;
    std::function<void()> m_onAction;
    QTimer m_timer;
    bool m_autoClose = false;
    bool m_closed = false;
};

SnackBar* showSnackBar(QWidget* context, const QString& text);
SnackBar* showSnackBar(QWidget* context, const QString& text, SnackAction action);

} // namespace lumavex::ui
