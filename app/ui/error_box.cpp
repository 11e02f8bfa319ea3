/*
 * Builds an error card from one row, an icon and a wrapping label, and hands the text to and from
 * that label.
 */
#include "app/ui/error_box.h"

#include <QHBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"

namespace lumavex::ui {

ErrorBox::ErrorBox(QWidget* parent) : Card(Kind::Filled, parent)
{
    setRole(Role::errorContainer);
    auto* row = new QHBoxLayout;
    row->setSpacing(metrics::gapMedium);
    // Aligned to the top so that the icon stays beside the first line when the text wraps.
    row->addWidget(new IconView(QStringLiteral("error"), Role::onErrorContainer), 0, Qt::AlignTop);
    m_text = new Label({}, TextStyle::bodyMedium, Role::onErrorContainer);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch of 1 against the icon's 0 gives the label the spare width.
    row->addWidget(m_text, 1);
    column()->addLayout(row);
}

void ErrorBox::setText(const QString& text)
{
    m_text->setText(text);
}

QString ErrorBox::text() const
{
    return m_text->text();
}

} // namespace lumavex::ui
