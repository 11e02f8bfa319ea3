#include "app/ui/web_page.h"

#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

namespace lumavex::ui {

namespace {

WebPage::UrlOpener& urlOpener()
{
    static WebPage::UrlOpener current = WebPage::defaultUrlOpener();
    return current;
}

} // namespace

void WebPage::setUrlOpener(UrlOpener o)
{
    urlOpener() = o ? std::move(o) : defaultUrlOpener();
}

WebPage::UrlOpener WebPage::defaultUrlOpener()
{
    // The desktop's handler of the scheme, started without a shell; its
    // outcome is not waited for.
    return [](const QString& url) { QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); };
}

bool WebPage::isWebAddress(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme();
    // QUrl lower-cases the scheme; the text itself must start with it too,
    // so that what the browser gets is what was checked.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && url.startsWith(scheme + QLatin1String("://"), Qt::CaseInsensitive);
}

WebPage::WebPage(QString title, QString url, QWidget* parent)
    : Page(parent),
      title(std::move(title)),
      url(std::move(url))
{
    setObjectName(QStringLiteral("webPage"));
    setTitle(this->title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(metrics::gapExtraLarge, 0, metrics::gapExtraLarge, 0);
    column->setSpacing(metrics::gapLarge);
    column->addStretch(1);
    auto* icon = new IconView(QStringLiteral("open_in_browser"), Role::primary);
    icon->setIconSize(48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    // An address that is never handed on is not said to have opened, nor
    // offered again.
    const bool web = isWebAddress(this->url);
    const QString said = web ? QStringLiteral("web.inBrowser") : QStringLiteral("web.notOpened");
    m_text = new Label(lumavex::tr(this, said, {{QStringLiteral("url"), this->url}}), TextStyle::bodyLarge);
    m_text->setObjectName(said);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_text);
    if (web) {
        m_again = new Button(lumavex::tr(this, QStringLiteral("web.openAgain")), Button::Kind::Filled);
        m_again->setObjectName(QStringLiteral("web.openAgain"));
        connect(m_again, &Button::clicked, this, [this] { _open(); });
        column->addWidget(m_again, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    setBody(body, Scroll::Vertical);
}

void WebPage::_open()
{
    if (!isWebAddress(url))
        return;
    const UrlOpener start = urlOpener();
    start(url);
}

void WebPage::showEvent(QShowEvent* event)
{
    Page::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    _open();
}

} // namespace lumavex::ui
