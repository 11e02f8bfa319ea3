/*
 * Keeps the colour scheme on show and moves it between light and dark. The mode, a reported system
 * brightness or the desktop palette leads to update(), which picks a target and either switches at
 * once or runs a blend. Each blend step goes through setShown(), which stores the scheme, hands
 * the palette to tooltips and registered root widgets, and then emits changed for widgets that
 * paint with theme colours themselves.
 */
#include "app/ui/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/ui/motion.h"

namespace lumavex::ui {

namespace {

Scheme build(bool dark)
{
    Scheme s;
    int i = 0;
// Colours are stored in the order the role list expands, and roleName() indexes the same list by
// the enum's value, so Role has to keep that order too.
#define LUMAVEX_ROLE_VALUE(name, light, darkValue) s.argb[i++] = dark ? QRgb(darkValue) : QRgb(light);
    LUMAVEX_THEME_ROLES(LUMAVEX_ROLE_VALUE)
#undef LUMAVEX_ROLE_VALUE
    return s;
}

int mix(int a, int b, double t)
{
    // Rounds to the nearest step: halfway from 0 to 255 is 127.5 and gives 128.
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

QColor alpha(QColor c, double opacity)
{
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

const char* roleName(Role role)
{
    static const char* const names[] = {
#define LUMAVEX_ROLE_NAME(name, light, dark) #name,
        LUMAVEX_THEME_ROLES(LUMAVEX_ROLE_NAME)
#undef LUMAVEX_ROLE_NAME
    };
    return names[static_cast<int>(role)];
}

const Scheme& Scheme::light()
{
    static const Scheme s = build(false);
    return s;
}

const Scheme& Scheme::dark()
{
    static const Scheme s = build(true);
    return s;
}

Scheme Scheme::lerp(const Scheme& a, const Scheme& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    Scheme out;
    for (int i = 0; i < kRoleCount; ++i) {
        const QRgb x = a.argb[i], y = b.argb[i];
        out.argb[i] = qRgba(mix(qRed(x), qRed(y), t), mix(qGreen(x), qGreen(y), t), mix(qBlue(x), qBlue(y), t),
                            mix(qAlpha(x), qAlpha(y), t));
    }
    return out;
}

Theme& Theme::instance()
{
    static Theme* theme = new Theme; // lives as long as the process: widgets may ask at exit
    return *theme;
}

Theme::Theme()
{
    // Without an application object there is nothing to watch, and desktop palette changes go
    // unnoticed.
    if (qApp)
        qApp->installEventFilter(this);
    m_target = systemBrightness();
    m_shown = Scheme::of(m_target);
    m_from = m_shown;
    m_blend.setStartValue(0.0);
    m_blend.setEndValue(1.0);
    m_blend.setEasingCurve(standardEasing());
    connect(&m_blend, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setShown(Scheme::lerp(m_from, Scheme::of(m_target), v.toDouble())); });
    // Ends on the exact target scheme, not on the last interpolated one.
    connect(&m_blend, &QVariantAnimation::finished, this, [this] { setShown(Scheme::of(m_target)); });
    QToolTip::setPalette(palette());
}

void Theme::setMode(ThemeMode mode)
{
    m_mode = mode;
    update();
}

void Theme::setSystemBrightness(Brightness b)
{
    // From here on the reported brightness counts and the desktop palette is no longer consulted.
    m_systemKnown = true;
    m_system = b;
    update();
}

Brightness Theme::systemBrightness() const
{
    return m_systemKnown ? m_system : paletteBrightness();
}

bool Theme::isChanging() const
{
    return m_blend.state() == QAbstractAnimation::Running;
}

Brightness Theme::paletteBrightness() const
{
    // The kit never sets the application palette (only its roots' palettes),
    // so this is the desktop's.
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    // A window colour of #202020 has a lightness of about 0.13 and counts as dark.
    return window.lightnessF() < 0.5 ? Brightness::Dark : Brightness::Light;
}

void Theme::update()
{
    Brightness want = systemBrightness();
    if (m_mode == ThemeMode::Light)
        want = Brightness::Light;
    else if (m_mode == ThemeMode::Dark)
        want = Brightness::Dark;
    // Compared with the target, not with what is shown, so repeating a request during a blend does
    // not restart it.
    if (want == m_target)
        return;
    m_target = want;
    // Stopping early does not emit finished, so the colours do not jump to an end before the new
    // blend begins.
    m_blend.stop();
    m_from = m_shown; // a change during a blend starts from what is shown
    // Sent when the target changes, before the shown colours start to move.
    emit brightnessChanged(m_target);
    if (timing::themeChange.count() <= 0) {
        setShown(Scheme::of(m_target));
        return;
    }
    m_blend.setDuration(static_cast<int>(timing::themeChange.count()));
    m_blend.start();
}

void Theme::setShown(const Scheme& s)
{
    // Stored first, because palette() reads m_shown.
    m_shown = s;
    const QPalette pal = palette();
    QToolTip::setPalette(pal);
    // Roots destroyed since the last change are dropped before the loop dereferences the rest.
    std::erase_if(m_roots, [](const QPointer<QWidget>& w) { return w.isNull(); });
    for (const auto& root : m_roots)
        root->setPalette(pal);
    // Emitted last, when the roots and tooltips already have the new palette.
    emit changed();
}

QPalette Theme::palette() const
{
    const Scheme& s = m_shown;
    QPalette p;
    auto set = [&p](QPalette::ColorRole r, const QColor& c) {
        p.setColor(QPalette::Active, r, c);
        p.setColor(QPalette::Inactive, r, c);
        p.setColor(QPalette::Disabled, r, c);
    };
    set(QPalette::Window, s[Role::surface]);
    set(QPalette::WindowText, s[Role::onSurface]);
    set(QPalette::Base, s[Role::surface]);
    set(QPalette::AlternateBase, s[Role::surfaceContainer]);
    set(QPalette::Text, s[Role::onSurface]);
    set(QPalette::Button, s[Role::surfaceContainerHigh]);
    set(QPalette::ButtonText, s[Role::onSurface]);
    set(QPalette::BrightText, s[Role::onError]);
    set(QPalette::Highlight, s[Role::primary]);
    set(QPalette::HighlightedText, s[Role::onPrimary]);
    set(QPalette::ToolTipBase, s[Role::inverseSurface]);
    set(QPalette::ToolTipText, s[Role::inverseOnSurface]);
    set(QPalette::PlaceholderText, s[Role::onSurfaceVariant]);
    set(QPalette::Link, s[Role::primary]);
    set(QPalette::LinkVisited, s[Role::tertiary]);
    set(QPalette::Light, s[Role::surfaceBright]);
    set(QPalette::Midlight, s[Role::surfaceContainerHighest]);
    set(QPalette::Mid, s[Role::outlineVariant]);
    set(QPalette::Dark, s[Role::outline]);
    set(QPalette::Shadow, s[Role::shadow]);
    // Disabled content is on-surface at 38 %, disabled containers at 12 %.
    const QColor off = alpha(s[Role::onSurface], 0.38);
    // Has to follow the calls above, which write the same colour to the disabled group as well.
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, r, off);
    p.setColor(QPalette::Disabled, QPalette::Button, alpha(s[Role::onSurface], 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, alpha(s[Role::onSurface], 0.12));
    return p;
}

void Theme::apply(QWidget* root)
{
    if (!root)
        return;
    // A root applied twice is registered once but still gets the current palette.
    if (std::find(m_roots.begin(), m_roots.end(), QPointer<QWidget>(root)) == m_roots.end())
        m_roots.emplace_back(root);
    root->setPalette(palette());
    // Makes Qt fill the root with the palette's window colour.
    root->setAutoFillBackground(true);
}

bool Theme::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application sees events of other objects too, hence the check on watched.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_systemKnown)
        update();
    return QObject::eventFilter(watched, event);
}

void followTheme(QWidget* widget)
{
    // The widget is the receiver, so the connection ends with it. It just repaints; colours copied
    // elsewhere need their own update.
    QObject::connect(&Theme::instance(), &Theme::changed, widget, qOverload<>(&QWidget::update));
}

} // namespace lumavex::ui
