/*
 * Builds a row from a horizontal box: a leading icon or widget, a column with title and subtitle,
 * then a trailing widget. The subtitle text drives the height: while it is empty its label is
 * hidden and the size hints use the one-line minimum. The labels and the icon are child widgets,
 * so the row itself paints only a state layer, and only while it is clickable.
 */
#include "app/ui/list_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

ListRow::ListRow(const QString& title, const QString& subtitle, QWidget* parent)
    : Pressable(parent),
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
    // The stretch above and below keeps the texts centred, also when the title stands alone.
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    m_row->addWidget(m_icon);
    m_row->addLayout(texts, 1);
    m_icon->hide();
    m_subtitle->setVisible(!subtitle.isEmpty());
    // With a fixed vertical policy a layout gives the row exactly the height of sizeHint().
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A screen reader reads the row by its title unless a name is given.
    setAccessibleName(title);
    followTheme(this);
}

void ListRow::setTitle(const QString& title)
{
    // Compared before the label changes: a name equal to the old title follows the new one, a name
    // given separately stays.
    if (accessibleName() == m_title->text())
        setAccessibleName(title);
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
    // Removes a custom leading widget first, so that it never stands beside the icon.
    setLeading(nullptr);
    m_icon->setName(name);
    m_icon->setRole(role);
    m_icon->setVisible(!name.isEmpty());
}

void ListRow::setLeading(QWidget* widget)
{
    if (m_leading == widget)
        return;
    // Deleting the old widget also takes it out of the layout.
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

int ListRow::rowHeight() const
{
    return m_subtitle->text().isEmpty() ? metrics::listRowOneLine : metrics::listRowTwoLine;
}

QSize ListRow::sizeHint() const
{
    // The row height is a minimum: contents needing 60 give a two-line row 72, contents needing 80
    // give it 80.
    return {QWidget::sizeHint().width(), std::max(rowHeight(), QWidget::sizeHint().height())};
}

QSize ListRow::minimumSizeHint() const
{
    return {QWidget::minimumSizeHint().width(), std::max(rowHeight(), QWidget::minimumSizeHint().height())};
}

void ListRow::paintEvent(QPaintEvent*)
{
    if (!isClickable())
        return;
    QPainter p(this);
    const double layer = stateLayerOpacity(this, pressed());
    if (layer > 0)
        p.fillRect(rect(), withAlpha(Theme::color(Role::onSurface), layer));
}

} // namespace lumavex::ui
