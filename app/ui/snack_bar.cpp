/*
 * Shows a short message bar as a child of the navigator found from a context widget. A request
 * first closes the bar still open on that navigator, then builds, shows and raises the new one,
 * and the show event places it and starts its timer. Timeout, action, close button and replacement
 * all end in close(), which reports the reason once and defers deletion. An event filter on the
 * navigator places the bar again when the navigator changes size.
 */
#include "app/ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/button.h"
#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/paint.h"
#include "app/ui/theme.h"
#include "app/ui/ui_logging.h"

namespace lumavex::ui {

namespace {

// The action sits on the inverse surface, so it takes the inverse primary.
class SnackActionButton : public Button {
public:
    SnackActionButton(const QString& text, QWidget* parent) : Button(text, Kind::Text, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = Theme::color(Role::inversePrimary);
        const double layer = stateLayerOpacity(this, isDown());
        if (layer > 0)
            fillRounded(p, rect(), height() / 2.0, withAlpha(c, layer));
        p.setPen(c);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SnackBar* SnackBar::current(const QWidget* context)
{
    Navigator* nav = Navigator::of(context);
    if (!nav)
        return nullptr;
    // Closed bars stay children until their deferred deletion runs, so m_closed tells them from
    // the one still open.
    for (auto* bar : nav->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->m_closed)
            return bar;
    return nullptr;
}

SnackBar* SnackBar::create(QWidget* context, const QString& text, SnackAction* action)
{
    Navigator* nav = Navigator::of(context);
    if (!nav) {
        qCWarning(lcUi, "no navigator to show the snack bar in");
        return nullptr;
    }
    // The old bar's closed signal runs its direct slots here, before the new bar exists.
    if (SnackBar* old = current(context))
        old->close(Closed::Replaced);
    auto* bar = new SnackBar(nav, text, action);
    bar->show();
    bar->raise();
    return bar;
}

SnackBar* showSnackBar(QWidget* context, const QString& text)
{
    return SnackBar::create(context, text, nullptr);
}

SnackBar* showSnackBar(QWidget* context, const QString& text, SnackAction action)
{
    // The pointer to the local argument is enough, because the constructor copies what it needs
    // and does not keep it.
    return SnackBar::create(context, text, &action);
}

SnackBar::SnackBar(Navigator* host, const QString& text, SnackAction* action)
    : QWidget(host),
      m_host(host),
      m_text(new Label(text, TextStyle::bodyMedium, Role::inverseOnSurface, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, action ? 4 : 16, 4);
    row->setSpacing(4);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    // No action, or an action with lasting set to false, closes by timer; a lasting action waits
    // for a button or a replacement.
    m_autoClose = !action || !action->lasting;
    if (action) {
        m_onAction = action->onAction;
        m_action = new SnackActionButton(action->label, this);
        m_close = new IconButton(QStringLiteral("close"), action->closeTooltip, IconButton::Kind::Standard, this);
        // The button is handed a colour, not a role, so the colour has to be set again whenever
        // the theme changes.
        m_close->setIconColor(Theme::color(Role::inverseOnSurface));
        connect(&Theme::instance(), &Theme::changed, m_close,
                [b = m_close] { b->setIconColor(Theme::color(Role::inverseOnSurface)); });
        row->addWidget(m_action);
        row->addWidget(m_close);
        connect(m_action, &Button::clicked, this, [this] {
            // The handler is copied first and called last. By then the bar is hidden and marked
            // closed, so a handler that shows another snack bar does not report this one as
            // Replaced.
            auto handler = m_onAction;
            close(Closed::Action);
            if (handler)
                handler();
        });
        connect(m_close, &IconButton::clicked, this, [this] { close(Closed::Dismissed); });
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { close(Closed::Timeout); });
    host->installEventFilter(this);
    followTheme(this);
}

QString SnackBar::text() const
{
    return m_text->text();
}

bool SnackBar::hasAction() const
{
    return m_action != nullptr;
}

void SnackBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
    // A bar shown again while its timer runs keeps the time it has left.
    if (m_autoClose && !m_timer.isActive())
        m_timer.start(timing::snackBarShown);
}

void SnackBar::close(Closed how)
{
    if (m_closed)
        return;
    // The flag is set before the signal goes out, so a slot that calls dismiss() returns at once
    // and closed is emitted a single time.
    m_closed = true;
    m_timer.stop();
    hide();
    emit closed(how);
    deleteLater();
}

void SnackBar::place()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    const int m = metrics::snackBarMargin;
    const int room = std::max(0, area.width() - 2 * m);
    // The text wraps only when one line would not fit the widest snack bar.
    int natural = m_text->fontMetrics().horizontalAdvance(m_text->text()) + 32;
    if (m_action)
        natural += m_action->sizeHint().width() + m_close->sizeHint().width() + 8;
    // The room in the host wins over the minimum width, so a narrow host gets a narrower bar.
    const int w = std::min({std::max(natural, metrics::snackBarMinWidth), metrics::snackBarMaxWidth, room});
    const int h = std::max(metrics::snackBarMinHeight, hasHeightForWidth() ? heightForWidth(w) : sizeHint().height());
    // QRect::bottom() is one less than the edge: in a host 600 high it is 599, and the + 1 leaves
    // exactly m below the bar.
    setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - m - h, w, h);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event)
{
    // The host's rect() already has the new size when its resize event arrives.
    if (m_host && watched == m_host.data() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    fillRounded(p, rect(), metrics::cornerExtraSmall, Theme::color(Role::inverseSurface));
}

} // namespace lumavex::ui
