/*
 * Builds a heading from two labels in one horizontal row, with the hint hidden while it has no
 * text and a trailing widget appended after the stretch, and paints a divider by filling its
 * one-pixel height with a theme colour.
 */
#include "app/ui/section_label.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/ui/label.h"
#include "app/ui/metrics.h"

namespace lumavex::ui {

SectionLabel::SectionLabel(const QString& text, QWidget* parent)
    : QWidget(parent),
      m_label(new Label(text, TextStyle::titleSmall, Role::primary, this)),
      m_hint(new Label(QString(), TextStyle::bodySmall, Role::onSurfaceVariant, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, metrics::gapSmall, 0, metrics::gapSmall / 2);
    row->setSpacing(metrics::gapSmall);
    m_hint->setElided(true);
    m_hint->hide();
    row->addWidget(m_label);
    row->addWidget(m_hint, 1);
    row->addStretch(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionLabel::setText(const QString& text)
{
    m_label->setText(text);
}

QString SectionLabel::text() const
{
    return m_label->text();
}

void SectionLabel::setHint(const QString& hint)
{
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
}

void SectionLabel::setTrailing(QWidget* widget)
{
    // The previous trailing widget is destroyed here, which also takes it out of the row, so a
    // caller must not use it afterwards. Passing null just leaves the row without one.
    delete m_trailing;
    m_trailing = widget;
    if (widget)
        static_cast<QHBoxLayout*>(layout())->addWidget(widget);
}

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
    followTheme(this);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Role::outlineVariant));
}

} // namespace lumavex::ui
