// The licence screen of the about screen: the program's name, version and
// legal line, then every open-source component the program links or ships
// with its licence.

#include "app/core/l10n.h"
#include "app/home/about_page.h"
#include "app/home/app_update.h"
#include "app/ui/card.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/section_label.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include <array>

namespace lumavex {

namespace {

// Both pointers refer to string literals, so they stay valid for the whole run. The table's length
// is written out: one entry too many fails to compile, and a length larger than the list leaves
// null names.
struct Component {
    const char* name;
    const char* license; // SPDX identifier
};

// What the program links (its libraries and plugins) and the icon font it
// draws with; Qt comes first, with its own dialog.
constexpr std::array<Component, 8> kComponents{{
    {"QCoro", "MIT"},
    {"JSON for Modern C++", "MIT"},
    {"zlib", "Zlib"},
    {"libxcb", "MIT"},
    {"PulseAudio client library", "LGPL-2.1-or-later"},
    {"Avahi client library", "LGPL-2.1-or-later"},
    {"libsecret", "LGPL-2.1-or-later"},
    {"Material Icons", "Apache-2.0"},
}};

// The row has no parent yet; the layout it is added to takes it over. It does not react to clicks
// unless the caller turns that on.
ui::ListRow* componentRow(const QString& name, const QString& license)
{
    auto* row = new ui::ListRow(name, license);
    row->setAccessibleName(name);
    row->setAccessibleDescription(license);
    return row;
}

} // namespace

LicensesPage::LicensesPage(QWidget* parent) : ui::Page(parent)
{
    setObjectName(QStringLiteral("licensesPage"));
    setTitle(lumavex::tr(this, QStringLiteral("licenses")));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapLarge, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(ui::metrics::grid);

    // The name, version and legal line come from the same functions as on the about screen, so the
    // two cannot disagree.
    auto* name = new ui::Label(appName(), ui::TextStyle::titleLarge);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto* version = new ui::Label(lumavex::tr(this, QStringLiteral("version"), {{QStringLiteral("v"), appVersion()}}),
                                  ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
    version->setAlignment(Qt::AlignCenter);
    column->addWidget(version);
    auto* legal = new ui::Label(aboutFooter(), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    legal->setObjectName(QStringLiteral("legal"));
    legal->setAlignment(Qt::AlignCenter);
    column->addWidget(legal);
    column->addSpacing(ui::metrics::gapLarge);

    auto* card = new ui::Card;
    // Without padding or spacing the rows and dividers reach the card's edges, and the dividers
    // alone separate the rows.
    card->setPadding(0);
    card->column()->setSpacing(0);
    // qVersion() reports the Qt library loaded at run time, not the one compiled against, so this
    // row cannot be a constant in the table.
    ui::ListRow* qt =
        componentRow(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only"));
    qt->setObjectName(QStringLiteral("qt"));
    qt->setClickable(true);
    connect(qt, &ui::Pressable::clicked, this, [this] { QMessageBox::aboutQt(this); });
    card->column()->addWidget(qt);
    // A divider goes before each row, which separates the first one from Qt's and leaves none
    // after the last.
    for (const Component& c : kComponents) {
        card->column()->addWidget(new ui::Divider);
        card->column()->addWidget(componentRow(QString::fromLatin1(c.name), QString::fromLatin1(c.license)));
    }
    column->addWidget(card);
    column->addStretch(1);
    setBody(body, Scroll::Vertical);
}

} // namespace lumavex
