#include "app/home/led_app.h"

#include "app/control/color_picker.h"
#include "app/control/photo_palette.h"
#include "app/control/remote_card.h"
#include "app/core/l10n.h"
#include "app/effects/fx_editor_page.h"
#include "app/effects/fx_editor_pickers.h"
#include "app/effects/fx_gallery_page.h"
#include "app/home/after_first_paint.h"
#include "app/home/home_pages.h"
#include "app/home/home_screen.h"
#include "app/sync/screen_sync.h"
#include "app/ui/icons.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

#include <QFontDatabase>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace lumavex {

QList<QLocale> supportedLocales()
{
    return {
        QLocale(QLocale::English),
        QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory),
        QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::AnyTerritory),
        QLocale(QLocale::French),
        QLocale(QLocale::Spanish),
        QLocale(QLocale::Japanese),
        QLocale(QLocale::Korean),
    };
}

QLocale pickLocale(const QStringList& preferred)
{
    const QList<QLocale> offered = supportedLocales();
    for (const QString& tag : preferred) {
        const LocaleCodes codes = LocaleCodes::fromTag(tag);
        if (codes.language.isEmpty())
            continue;
        if (codes.language == u"zh") {
            // The same choice of script as the text table makes.
            return langIndex(codes) == 2 ? offered[2] : offered[1];
        }
        for (const QLocale& locale : offered) {
            if (LocaleCodes::of(locale).language == codes.language)
                return locale;
        }
    }
    return offered.front();
}

QLocale startLocale(const QStringList& preferred)
{
    // The app's own texts follow the default locale through `tr`; Qt's own
    // controls get their translations for the same language.
    const QLocale locale = pickLocale(preferred);
    QLocale::setDefault(locale);
    installToolkitTranslations(locale);
    return locale;
}

QWidget* LedApp::build(HomeServices services) const
{
    auto* shell = new QWidget();
    shell->setObjectName(QStringLiteral("appShell"));
    shell->setWindowTitle(QString::fromLatin1(kTitle));
    shell->setAutoFillBackground(true);
    // Light or dark as the desktop is, blended over 200 ms when it changes.
    ui::Theme::instance().apply(shell);

    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* navigator = new ui::Navigator(shell);
    // Every gallery, from the home screen or a light's page, opens the editor.
    FxGalleryPage::setEditorFactory(FxEditorPage::factory());
    // The editor's colour chips and photo button use the light pages' pickers.
    setFxPickers({.pickColor = pickColor, .pickPhotoPalette = pickPhotoPaletteColors});
    // The light pages' remote control card signs in on the account screen.
    setAccountScreen([](QWidget* context, Cloud* cloud) { return openAccount(context, cloud); });
    column->addWidget(navigator);
    // The home screen stays at the root for the whole run.
    navigator->setRoot(new DeviceListPage(std::move(services)));
    return shell;
}

QWidget* appMain(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    // The app's own texts follow this locale through `tr`; Qt's own controls
    // get their translations for the same language.
    const QLocale locale = pickLocale(QLocale::system().uiLanguages());
    QLocale::setDefault(locale);
    installToolkitTranslations(locale);

    // The icon font joins the font database before any text is measured: a
    // font added later makes Qt drop every font engine it has made so far,
    // and the home screen's text styles would each be set up twice. The
    // system's fonts are read first, so that the font added takes the
    // family's place (the system may hold the same family in a WOFF2 file,
    // which would be decompressed at every start).
    QFontDatabase::families();
    ui::Icons::available();

    // The shell is made first without its home screen's work: that starts
    // once the first frame is on the screen.
    auto* later = new AfterFirstPaint;
    HomeServices services;
    services.afterFirstFrame = [later = QPointer<AfterFirstPaint>(later)](std::function<void()> work) {
        if (later)
            later->add(std::move(work));
    };
    QWidget* root = LedApp().build(std::move(services));
    later->watch(root);

    // Not awaited: the home screen starts while it runs, and nothing that
    // happens in it can stop the application.
    ScreenSyncEngine::instance().initWindows();
    return root;
}

} // namespace lumavex
