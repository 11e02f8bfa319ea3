#include "app/ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>

namespace lumavex::ui {

namespace {

const QString kFamily = QStringLiteral("Material Icons");

// Finds the font once: fontconfig knows the system's copy; otherwise one
// shipped in the program's data folder is loaded.
bool loadFont()
{
    if (QFontDatabase::families().contains(kFamily))
        return true;
    const QStringList candidates{
        QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts/MaterialIcons-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            return true;
    }
    return false;
}

bool fontLoaded()
{
    static const bool loaded = loadFont();
    return loaded;
}

} // namespace

bool Icons::available()
{
    return fontLoaded();
}

QFont Icons::font(int px)
{
    fontLoaded();
    QFont f(kFamily);
    f.setPixelSize(px);
    // A missing name must not turn into letters of another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setKerning(false);
    return f;
}

void Icons::draw(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, int px)
{
    if (name.isEmpty())
        return;
    painter.save();
    painter.setFont(font(px));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QPixmap Icons::pixmap(const QString& name, const QColor& color, int px, qreal devicePixelRatio)
{
    QPixmap pm(QSize(px, px) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p, QRectF(0, 0, px, px), name, color, px);
    return pm;
}

QIcon Icons::icon(const QString& name, const QColor& color, int px)
{
    QIcon icon;
    icon.addPixmap(pixmap(name, color, px, 1.0));
    icon.addPixmap(pixmap(name, color, px, 2.0));
    return icon;
}

IconView::IconView(const QString& name, Role role, QWidget* parent) : QWidget(parent), m_name(name), m_role(role)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    followTheme(this);
}

void IconView::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void IconView::setRole(Role role)
{
    m_role = role;
    m_color = QColor();
    update();
}

void IconView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QColor IconView::shownColor() const
{
    QColor c = m_color.isValid() ? m_color : Theme::color(m_role);
    if (!isEnabled())
        c.setAlphaF(static_cast<float>(c.alphaF() * metrics::disabledContent));
    return c;
}

void IconView::setIconSize(int px)
{
    m_px = px;
    updateGeometry();
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    Icons::draw(p, rect(), m_name, shownColor(), m_px);
}

} // namespace lumavex::ui
