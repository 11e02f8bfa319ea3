#pragma once
// Material icons, drawn by name ("home", "lightbulb_outline") with the
// ligatures of the Material Icons font (the filled style).

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "app/ui/metrics.h"
#include "app/ui/theme.h"

class QPainter;

namespace lumavex::ui {

class Icons {
public:
    // Whether the icon font could be found (the system's, or one shipped
    // beside the program).
    static bool available();
    // The icon font at a pixel size.
    static QFont font(int px = metrics::iconSize);
    // Draws the named icon centred in the rectangle.
    static void draw(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color,
                     int px = metrics::iconSize);
    static QPixmap pixmap(const QString& name, const QColor& color, int px = metrics::iconSize,
                          qreal devicePixelRatio = 1.0);
    // For Qt's own widgets (menus, tool buttons).
    static QIcon icon(const QString& name, const QColor& color, int px = metrics::iconSize);
};

// One icon as a widget, in a role's colour or a colour of its own.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const QString& name = {}, Role role = Role::onSurfaceVariant, QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const { return m_name; }
    void setRole(Role role);
    // A colour outside the scheme (a light's colour); invalid returns to the role.
    void setColor(const QColor& color);
    QColor shownColor() const;
    void setIconSize(int px);
    int iconSize() const { return m_px; }

    QSize sizeHint() const override { return {m_px, m_px}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    Role m_role;
    QColor m_color;
    int m_px = metrics::iconSize;
};

} // namespace lumavex::ui
