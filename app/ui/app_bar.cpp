/*
 * Lays out and paints a page's top strip as one row: the back button, the title, then a nested row
 * to which actions are appended. The text title stays in the row even while a screen's own widget
 * replaces it, and so marks where that widget goes. The back button's visibility and the title's
 * left inset change together.
 */
#include "app/ui/app_bar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/icon_button.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/theme.h"

namespace lumavex::ui {

AppBar::AppBar(QWidget* parent)
    : QWidget(parent),
      m_row(new QHBoxLayout(this)),
      m_actions(new QHBoxLayout),
      m_back(new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), IconButton::Kind::Standard, this)),
      m_title(new Label(QString(), TextStyle::titleLarge, Role::onSurface, this))
{
    m_row->setContentsMargins(4, 0, 4, 0);
    m_row->setSpacing(4);
    m_actions->setSpacing(0);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_title->setElided(true);
    m_row->addWidget(m_back);
    m_row->addSpacing(4);
    m_row->addWidget(m_title, 1);
    m_row->addLayout(m_actions);
    m_back->hide();
    // The inset that setBackVisible(false) gives, since the button starts hidden.
    m_title->setContentsMargins(12, 0, 0, 0);
    connect(m_back, &IconButton::clicked, this, &AppBar::backClicked);
    setFixedHeight(metrics::appBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
}

void AppBar::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString AppBar::title() const
{
    return m_title->text();
}

void AppBar::setTitleWidget(QWidget* widget)
{
    // Without this check, setting the current widget again would delete it and then insert the
    // dead pointer.
    if (widget == m_titleWidget)
        return;
    // Deleted at once, which also takes it out of the row, so callers must not keep using the old
    // widget.
    delete m_titleWidget;
    m_titleWidget = widget;
    m_title->setVisible(!widget);
    // The row holds the button at 0, the spacing at 1 and the title at 2, so the widget goes in at
    // 3, ahead of the actions.
    if (widget)
        m_row->insertWidget(m_row->indexOf(m_title) + 1, widget, 1);
}

IconButton* AppBar::addAction(const QString& iconName, const QString& tooltip)
{
    auto* b = new IconButton(iconName, tooltip, IconButton::Kind::Standard, this);
    addActionWidget(b);
    return b;
}

void AppBar::addActionWidget(QWidget* widget)
{
    m_actions->addWidget(widget);
    // A layout shows a widget added to a shown bar only later; a screen that
    // adds an action after it is shown expects to see it now.
    if (!widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

void AppBar::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
    // Without a back button the title starts at the page padding.
    m_title->setContentsMargins(visible ? 0 : 12, 0, 0, 0);
}

void AppBar::setBackTooltip(const QString& tooltip)
{
    m_back->setToolTip(tooltip);
    m_back->setAccessibleName(tooltip);
}

QSize AppBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), metrics::appBarHeight};
}

void AppBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Role::surface));
}

} // namespace lumavex::ui
