#include "app/ui/icons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace lumavex::ui {

namespace {

const QString kFamily = QStringLiteral("Material Icons");

// Loads the font once, from a TrueType file: the program's own copy in its
// data folder, else the system's. Fontconfig may prefer the system's WOFF2
// copy, which would be decompressed at every start; a font added here takes
// the family's place in Qt's font database.
bool loadFont()
{
    const QStringList candidates{
        QCoreApplication::applicationDirPath() + QStringLiteral("/data/fonts/MaterialIcons-Regular.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"),
    };
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
            return true;
    }
    return QFontDatabase::families().contains(kFamily);
}

// An icon drawn when a size is asked for, not before: menus and buttons
// that are never shown cost nothing, and every pixel density gets a sharp
// picture. Each size is drawn once.
class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    QIconEngine* clone() const override { return new GlyphIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("lumavex.glyph"); }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        Icons::draw(*painter, rect, m_name, shownColor(mode), std::min(rect.width(), rect.height()));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const quint64 key = (quint64(quint32(size.width())) << 32) | (quint32(size.height()) << 2) | quint32(mode);
        if (const auto it = m_drawn.constFind(key); it != m_drawn.cend())
            return *it;
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::TextAntialiasing);
            Icons::draw(p, QRectF(QPointF(0, 0), size), m_name, shownColor(mode),
                        std::min(size.width(), size.height()));
        }
        m_drawn.insert(key, pm);
        return pm;
    }

private:
    QColor shownColor(QIcon::Mode mode) const
    {
        QColor c = m_color;
        if (mode == QIcon::Disabled)
            c.setAlphaF(static_cast<float>(c.alphaF() * metrics::disabledContent));
        return c;
    }

    QString m_name;
    QColor m_color;
    QHash<quint64, QPixmap> m_drawn;
};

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
    // Drawn at whatever size the button or menu asks for; `px` is the size
    // it is meant for.
    Q_UNUSED(px);
    return QIcon(new GlyphIconEngine(name, color));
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
