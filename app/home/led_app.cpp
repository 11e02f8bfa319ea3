#include "app/home/led_app.h"

#include "app/control/color_picker.h"
#include "app/control/photo_palette.h"
#include "app/control/remote_card.h"
#include "app/core/l10n.h"
#include "app/effects/fx_editor_page.h"
#include "app/effects/fx_editor_pickers.h"
#include "app/effects/fx_gallery_page.h"
#include "app/home/home_pages.h"
#include "app/home/home_screen.h"
#include "app/sync/screen_sync.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

namespace lumavex {

namespace {

// The work of the start that the first frame does not need, run once the
// window has painted that frame, or after kAtLatest when it is not shown (a
// start hidden in the tray).
class AfterFirstPaint : public QObject {
public:
    static constexpr std::chrono::milliseconds kAtLatest{1000};

    // Waits for the window's first paint; the work added before waits too.
    void watch(QWidget* window)
    {
        setParent(window);
        window->installEventFilter(this);
        m_late.setSingleShot(true);
        connect(&m_late, &QTimer::timeout, this, &AfterFirstPaint::run);
        m_late.start(kAtLatest);
    }

    void add(std::function<void()> work)
    {
        if (m_done)
            work();
        else
            m_work.push_back(std::move(work));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_queued) {
            m_queued = true;
            watched->removeEventFilter(this);
            // The frame is flushed to the screen before a queued call runs.
            QTimer::singleShot(0, this, &AfterFirstPaint::run);
        }
        return false;
    }

private:
    void run()
    {
        if (m_done)
            return;
        m_done = true;
        m_late.stop();
        for (auto& work : std::exchange(m_work, {}))
            work();
    }

    QTimer m_late;
    std::vector<std::function<void()>> m_work;
    bool m_queued = false;
    bool m_done = false;
};

} // namespace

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
