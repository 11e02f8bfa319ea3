#pragma once
// The app's colours: the Material 3 roles of the light and dark schemes that
// derive from the seed colour (see theme_table.h), the choice between them
// (follows the desktop, or set), and the 200 ms blend when it changes.

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QVariantAnimation>

#include <array>
#include <vector>

#include "app/ui/theme_table.h"

class QWidget;

namespace lumavex::ui {

// One colour role of the scheme, named as in Material 3.
enum class Role {
#define LUMAVEX_ROLE_ENUM(name, light, dark) name,
    LUMAVEX_THEME_ROLES(LUMAVEX_ROLE_ENUM)
#undef LUMAVEX_ROLE_ENUM
};

inline constexpr int kRoleCount = 0
#define LUMAVEX_ROLE_COUNT(name, light, dark) +1
    LUMAVEX_THEME_ROLES(LUMAVEX_ROLE_COUNT)
#undef LUMAVEX_ROLE_COUNT
    ;

// The role's Material name ("surfaceContainerHigh"), for tests and dumps.
const char* roleName(Role role);

enum class Brightness { Light, Dark };

// What decides the brightness: the desktop's setting, or a fixed choice.
enum class ThemeMode { System, Light, Dark };

// A full set of role colours.
struct Scheme {
    std::array<QRgb, kRoleCount> argb{};

    QColor operator[](Role role) const { return QColor::fromRgba(argb[static_cast<int>(role)]); }

    static const Scheme& light();
    static const Scheme& dark();
    static const Scheme& of(Brightness b) { return b == Brightness::Dark ? dark() : light(); }
    // Each channel of each role blended linearly, t in 0..1.
    static Scheme lerp(const Scheme& a, const Scheme& b, double t);
};

// The theme in force: a singleton on the UI thread. Every widget of the kit
// paints from Theme::color() and repaints on changed().
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme& instance();

    // The colour of a role as shown now (mid-change while the blend runs).
    static QColor color(Role role) { return instance().m_shown[role]; }

    ThemeMode mode() const { return m_mode; }
    // A fixed choice (tests, a setting) or back to following the desktop.
    void setMode(ThemeMode mode);

    // The desktop's brightness as the host reports it; until it does, it is
    // read from the application palette (dark when its window colour is).
    void setSystemBrightness(Brightness b);
    Brightness systemBrightness() const;

    // Where the theme is heading (the blend may still be running).
    Brightness brightness() const { return m_target; }
    bool isDark() const { return m_target == Brightness::Dark; }
    bool isChanging() const;

    const Scheme& shown() const { return m_shown; }

    // A widget palette drawn from the shown roles, for Qt's own widgets.
    QPalette palette() const;

    // Keeps the widget's palette in step with the theme (a screen's root).
    void apply(QWidget* root);

signals:
    // The shown colours changed: every frame of a blend, and once at its end.
    void changed();
    void brightnessChanged(lumavex::ui::Brightness brightness);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Theme();
    void update();
    void setShown(const Scheme& s);
    Brightness paletteBrightness() const;

    ThemeMode m_mode = ThemeMode::System;
    bool m_systemKnown = false;
    Brightness m_system = Brightness::Light;
    Brightness m_target = Brightness::Light;
    Scheme m_from;
    Scheme m_shown;
    QVariantAnimation m_blend;
    std::vector<QPointer<QWidget>> m_roots;
};

// Repaints the widget whenever the theme's colours change.
void followTheme(QWidget* widget);

} // namespace lumavex::ui
