#include "app/ui/list_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

ListRow::ListRow(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent),
      m_row(new QHBoxLayout(this)),
      m_icon(new IconView(QString(), Role::onSurfaceVariant, this)),
      m_title(new Label(title, TextStyle::bodyLarge, Role::onSurface, this)),
      m_subtitle(new Label(subtitle, TextStyle::bodyMedium, Role::onSurfaceVariant, this))
{
    m_row->setContentsMargins(metrics::listSidePadding, 8, metrics::listSidePadding, 8);
    m_row->setSpacing(metrics::gapLarge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title->setElided(true);
    m_subtitle->setElided(true);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    m_row->addWidget(m_icon);
    m_row->addLayout(texts, 1);
    m_icon->hide();
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followTheme(this);
}

void ListRow::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString ListRow::title() const
{
    return m_title->text();
}

void ListRow::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

QString ListRow::subtitle() const
{
    return m_subtitle->text();
}

void ListRow::setLeadingIcon(const QString& name, Role role)
{
    setLeading(nullptr);
    m_icon->setName(name);
    m_icon->setRole(role);
    m_icon->setVisible(!name.isEmpty());
}

void ListRow::setLeading(QWidget* widget)
{
    if (m_leading == widget)
        return;
    delete m_leading;
    m_leading = widget;
    if (widget) {
        m_icon->hide();
        m_row->insertWidget(0, widget);
    }
}

void ListRow::setTrailing(QWidget* widget)
{
    if (m_trailing == widget)
        return;
    delete m_trailing;
    m_trailing = widget;
    if (widget)
        m_row->addWidget(widget);
}

void ListRow::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

int ListRow::rowHeight() const
{
    return m_subtitle->text().isEmpty() ? metrics::listRowOneLine : metrics::listRowTwoLine;
}

QSize ListRow::sizeHint() const
{
    return {QWidget::sizeHint().width(), std::max(rowHeight(), QWidget::sizeHint().height())};
}

QSize ListRow::minimumSizeHint() const
{
    return {QWidget::minimumSizeHint().width(), std::max(rowHeight(), QWidget::minimumSizeHint().height())};
}

void ListRow::paintEvent(QPaintEvent*)
{
    if (!m_clickable)
        return;
    QPainter p(this);
    const double layer = stateLayerOpacity(this, m_pressed);
    if (layer > 0)
        p.fillRect(rect(), withAlpha(Theme::color(Role::onSurface), layer));
}

void ListRow::mousePressEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    update();
}

void ListRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_clickable || event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    const auto* lp = findChild<LongPress*>(QString(), Qt::FindDirectChildrenOnly);
    if (rect().contains(event->position().toPoint()) && !(lp && lp->fired()))
        emit clicked();
}

void ListRow::keyPressEvent(QKeyEvent* event)
{
    if (m_clickable
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ListRow::leaveEvent(QEvent* event)
{
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace lumavex::ui
