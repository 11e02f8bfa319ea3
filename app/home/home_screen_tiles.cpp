// The home screen's lights: the list tile and the card of a LAN light, the
// light card that cloud and WLED lights share, the grid the cards sit in,
// and the colours and texts a card is made of.

#include "app/home/home_screen.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/ui/card.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/long_press.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/switch.h"

#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

// A light that is on, in the list.
const QColor kAmber = QColor::fromRgba(0xFFFFB300);
const QColor kWarmWhite = QColor::fromRgba(0xFFFFD9A0);
const QColor kCool = QColor::fromRgba(0xFFCFE2FF);
const QColor kWarm = QColor::fromRgba(0xFFFFB84D);
constexpr double kTint = 0.22;

bool isColorType(const std::optional<QString>& type)
{
    static const QStringList kinds = {"rgb", "rgbw", "rgbcct", "ws2812", "sk6812"};
    return type && kinds.contains(*type);
}

// Not LightState::hasWhite: on this screen the strips with a white channel
// count as white lights too.
bool isWhiteType(const std::optional<QString>& type)
{
    static const QStringList kinds = {"cct", "rgbcct", "ws2812", "sk6812"};
    return type && kinds.contains(*type);
}

// Text cut to at most `lines` lines of `width`, the last one ending in an
// ellipsis when the text goes on.
class LinesLabel : public ui::Label {
public:
    LinesLabel(const QString& text, ui::TextStyle style, int lines) : ui::Label(text, style), m_lines(lines)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(fontMetrics().lineSpacing() * lines);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        const QFontMetrics fm = fontMetrics();
        const int w = contentsRect().width();
        QTextLayout layout(text(), font());
        layout.beginLayout();
        int y = 0;
        for (int n = 0; n < m_lines; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(w);
            const QString part = text().mid(line.textStart());
            const bool last = n == m_lines - 1;
            const QString shown = last ? fm.elidedText(part.simplified(), Qt::ElideRight, w)
                                       : text().mid(line.textStart(), line.textLength());
            p.drawText(QRect(0, y, w, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       shown.trimmed());
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }

private:
    int m_lines;
};

// A filled bulb painted with a sweep through the rainbow around its centre.
class RainbowBulb : public QWidget {
public:
    RainbowBulb() { setFixedSize(ui::metrics::iconSize, ui::metrics::iconSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal dpr = devicePixelRatioF();
        QPixmap glyph = ui::Icons::pixmap(QStringLiteral("lightbulb"), Qt::white, ui::metrics::iconSize, dpr);
        {
            QPainter g(&glyph);
            g.setCompositionMode(QPainter::CompositionMode_SourceIn);
            const QPointF centre(ui::metrics::iconSize / 2.0, ui::metrics::iconSize / 2.0);
            QConicalGradient sweep(centre, 0);
            const QList<QRgb> stops = {0xFFFF0000, 0xFFFF8000, 0xFFFFFF00, 0xFF00C000,
                                       0xFF0060FF, 0xFF9000FF, 0xFFFF0000};
            // Qt's sweep runs counter-clockwise: the stops go in backwards to
            // turn clockwise.
            for (int i = 0; i < stops.size(); ++i)
                sweep.setColorAt(1.0 - double(i) / (stops.size() - 1), QColor::fromRgba(stops[i]));
            g.fillRect(QRectF(0, 0, ui::metrics::iconSize, ui::metrics::iconSize), sweep);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, glyph);
    }
};

// Cards of one maximum width and one aspect ratio, as many columns as fit.
class CardGrid : public QWidget {
public:
    static constexpr int kMaxTile = 220;
    static constexpr double kAspect = 1.3; // width over height
    static constexpr int kGap = ui::metrics::gapMedium;

    explicit CardGrid(std::vector<QWidget*> views) : m_views(std::move(views))
    {
        for (QWidget* v : m_views)
            v->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const auto [cols, tileW, tileH] = shape(width);
        const int rows = (int(m_views.size()) + cols - 1) / cols;
        return rows == 0 ? 0 : rows * tileH + (rows - 1) * kGap + 2 * ui::metrics::gapSmall;
    }
    QSize sizeHint() const override { return {kMaxTile * 2, heightForWidth(kMaxTile * 2 + 2 * padding())}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }

private:
    static int padding() { return ui::metrics::pagePadding; }

    // The columns, and the size of one tile, for a width.
    std::tuple<int, int, int> shape(int width) const
    {
        const int inner = std::max(1, width - 2 * padding());
        const int cols = std::max(1, (inner + kGap + kMaxTile - 1) / (kMaxTile + kGap));
        const int tileW = (inner - (cols - 1) * kGap) / cols;
        int tileH = int(std::lround(tileW / kAspect));
        for (QWidget* v : m_views)
            tileH = std::max(tileH, v->minimumSizeHint().height());
        return {cols, tileW, tileH};
    }

    void place()
    {
        const auto [cols, tileW, tileH] = shape(width());
        for (int i = 0; i < int(m_views.size()); ++i) {
            const int r = i / cols;
            const int c = i % cols;
            m_views[i]->setGeometry(padding() + c * (tileW + kGap), ui::metrics::gapSmall + r * (tileH + kGap), tileW,
                                    tileH);
        }
        const int h = heightForWidth(width());
        if (height() != h)
            setFixedHeight(h);
    }

    std::vector<QWidget*> m_views;
};

} // namespace

// ------------------------------------------------------------ texts, colours

QColor DeviceListPageState::_white(int mireds)
{
    const double t = std::clamp((mireds - 153) / 217.0, 0.0, 1.0);
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(kCool.red(), kWarm.red()), mix(kCool.green(), kWarm.green()), mix(kCool.blue(), kWarm.blue()));
}

QColor DeviceListPageState::_lightColor(const Device& device)
{
    if (isColorType(device.type) && device.mode != QStringLiteral("temp") && device.hue && device.sat)
        return QColor::fromHsvF(std::fmod(std::fmod(scales::hueDegrees(*device.hue), 360.0) + 360.0, 360.0) / 360.0,
                                scales::satFraction(*device.sat), 1.0);
    if (isWhiteType(device.type) && device.mireds)
        return _white(*device.mireds);
    return kWarmWhite;
}

QString DeviceListPageState::_typeName(const std::optional<QString>& type)
{
    if (!type)
        return {};
    static const QHash<QString, QString> names = {
        {"rgbcct", "RGB+CCT"}, {"rgbw", "RGBW"},     {"rgb", "RGB"},   {"cct", "CCT"},
        {"ws2812", "WS2812"},  {"sk6812", "SK6812"}, {"mono", "Mono"},
    };
    return names.value(*type, type->toUpper());
}

std::optional<QString> DeviceListPageState::_detail(const Device& device) const
{
    if (device.fx && LightState::isUserFx(*device.fx))
        return lumavex::tr(m_page, QStringLiteral("myFx"));
    if (device.fx && !device.fx->isEmpty() && *device.fx != QStringLiteral("none")) {
        QString name = lumavex::tr(m_page, QStringLiteral("fx.") + *device.fx);
        // An effect the table does not know comes back as its key.
        if (name.startsWith(QStringLiteral("fx.")))
            name.remove(0, 3);
        return name;
    }
    // A controller reporting 0 or fewer mireds names no temperature.
    if (isWhiteType(device.type) && (device.mode == QStringLiteral("temp") || !isColorType(device.type))
        && device.mireds && *device.mireds > 0) {
        const int k = int(std::lround(1'000'000.0 / *device.mireds / 100.0)) * 100;
        return QString::number(k) + QStringLiteral(" K");
    }
    return std::nullopt;
}

// ------------------------------------------------------------ tile and card

std::function<void()> DeviceListPageState::longPressOf(const DevicePtr& device)
{
    if (device->online)
        return [this, device] { _quickLan(device); };
    // An offline controller the user added can be taken off the list.
    if (device->manual)
        return [this, device] { _confirmRemove(device); };
    return {};
}

ui::ListRow* DeviceListPageState::_tile(const DevicePtr& device)
{
    QStringList parts{device->host};
    if (device->online) {
        if (device->on.value_or(false) && device->level)
            parts << lumavex::tr(m_page, QStringLiteral("brightness")) + QLatin1Char(' ')
                    + QString::number(scales::levelPercent(*device->level)) + QLatin1Char('%');
        if (device->rssi)
            parts << QString::number(*device->rssi) + QStringLiteral(" dBm");
    } else {
        parts << lumavex::tr(m_page, QStringLiteral("offline"));
    }
    const QString title = deviceTitle(m_page, *device);
    auto* row = new ui::ListRow(title, parts.join(QStringLiteral(" · ")));
    row->setObjectName(QStringLiteral("light"));
    row->setProperty("title", title);
    row->setProperty("host", device->host);
    row->setProperty("online", device->online);
    row->setLeadingIcon(QStringLiteral("lightbulb"));
    if (device->online && device->on.value_or(false))
        row->leadingIcon()->setColor(kAmber);
    else
        row->leadingIcon()->setColor(
            ui::withAlpha(ui::Theme::color(ui::Role::onSurface), ui::metrics::disabledContent));
    if (device->online && device->on) {
        auto* toggle = new ui::Switch;
        toggle->setChecked(*device->on);
        toggle->setAccessibleName(title);
        connect(toggle, &ui::Switch::toggled, this, [this, device](bool on) { _toggle(device, on); });
        row->setTrailing(toggle);
    }
    if (device->online) {
        row->setClickable(true);
        connect(row, &ui::ListRow::clicked, this, [this, device] { _open(device); });
    }
    if (const auto hold = longPressOf(device))
        ui::LongPress::attach(row, hold);
    return row;
}

QWidget* DeviceListPageState::_card(const DevicePtr& device)
{
    const bool online = device->online;
    QString sub;
    if (online) {
        QStringList parts;
        if (const QString type = _typeName(device->type); !type.isEmpty())
            parts << type;
        if (device->rssi)
            parts << QString::number(*device->rssi) + QStringLiteral(" dBm");
        sub = parts.join(QStringLiteral(" · "));
    } else {
        sub = device->host;
    }
    QString status;
    if (!online) {
        status = lumavex::tr(m_page, QStringLiteral("offline"));
    } else if (device->on.value_or(false) && device->level) {
        status = QString::number(scales::levelPercent(*device->level)) + QLatin1Char('%');
        if (const auto detail = _detail(*device))
            status += QStringLiteral(" · ") + *detail;
    } else {
        status = lumavex::tr(m_page, QStringLiteral("lightOff"));
    }
    static const QStringList sweeping = {"rainbow", "jump", "custom"};
    LightCardOptions options;
    options.rainbow = device->fx && sweeping.contains(*device->fx);
    options.onLongPress = longPressOf(device);
    std::function<void()> onTap;
    std::function<void(bool)> onToggle;
    if (online) {
        onTap = [this, device] { _open(device); };
        onToggle = [this, device](bool on) { _toggle(device, on); };
    }
    QWidget* card = _lightCard(_lightColor(*device), sub, online ? device->on : std::nullopt, onTap, onToggle, status,
                               deviceTitle(m_page, *device), options);
    card->setProperty("host", device->host);
    card->setProperty("online", online);
    return card;
}

QWidget* DeviceListPageState::_lightCard(const QColor& color, const QString& sub, std::optional<bool> on,
                                         std::function<void()> onTap, std::function<void(bool)> onToggle,
                                         const QString& status, const QString& title, LightCardOptions options)
{
    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("light"));
    card->setProperty("title", title);
    card->setProperty("status", status);
    card->setAccessibleName(title);
    const bool lit = on.value_or(false);
    const auto paintFill = [card, color, lit] {
        const QColor surface = ui::Theme::color(ui::Role::surfaceContainerHighest);
        card->setTint(lit ? ui::blend(surface, color, kTint) : surface);
    };
    paintFill();
    connect(&ui::Theme::instance(), &ui::Theme::changed, card, paintFill);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    QWidget* bulb;
    if (lit && options.rainbow) {
        bulb = new RainbowBulb;
    } else {
        auto* icon = new ui::IconView(lit ? QStringLiteral("lightbulb") : QStringLiteral("lightbulb_outline"),
                                      ui::Role::outline);
        if (lit)
            icon->setColor(color);
        bulb = icon;
    }
    bulb->setObjectName(QStringLiteral("bulb"));
    top->addWidget(bulb, 0, Qt::AlignTop);
    top->addStretch(1);
    if (onToggle && on) {
        auto* power = new ui::IconButton(QStringLiteral("power_settings_new"),
                                         lumavex::tr(m_page, lit ? QStringLiteral("allOff") : QStringLiteral("allOn")),
                                         lit ? ui::IconButton::Kind::Filled : ui::IconButton::Kind::Outlined);
        power->setObjectName(QStringLiteral("power"));
        power->setAccessibleName(power->toolTip());
        connect(power, &ui::IconButton::clicked, card, [onToggle, lit] { onToggle(!lit); });
        top->addWidget(power, 0, Qt::AlignTop);
    } else {
        // Keeps the row the same height with or without the button.
        top->addSpacing(0);
        top->addStrut(ui::metrics::iconButtonSize);
    }
    card->column()->addLayout(top);
    card->column()->addStretch(1);

    auto* titleLabel = new LinesLabel(title, ui::TextStyle::titleMedium, 2);
    titleLabel->setObjectName(QStringLiteral("title"));
    card->column()->addWidget(titleLabel);
    auto* statusLabel = new ui::Label(status, ui::TextStyle::bodyMedium);
    statusLabel->setObjectName(QStringLiteral("status"));
    statusLabel->setElided(true);
    card->column()->addWidget(statusLabel);
    if (!sub.isEmpty()) {
        auto* subLabel = new ui::Label(sub, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
        subLabel->setObjectName(QStringLiteral("sub"));
        subLabel->setElided(true);
        card->column()->addWidget(subLabel);
    }
    card->column()->setSpacing(2);

    if (onTap) {
        card->setClickable(true);
        connect(card, &ui::Card::clicked, card, onTap);
    }
    if (options.onLongPress)
        ui::LongPress::attach(card, options.onLongPress);
    return card;
}

QWidget* DeviceListPageState::_gridOf(std::vector<QWidget*> views)
{
    auto* grid = new CardGrid(std::move(views));
    grid->setObjectName(QStringLiteral("grid"));
    return grid;
}

// ------------------------------------------------------------ switch

void DeviceListPageState::_patch(const DevicePtr& device, const QVariantMap& changes)
{
    const QVariant on = changes.value(QStringLiteral("on"));
    const QVariant level = changes.value(QStringLiteral("level"));
    if (on.typeId() == QMetaType::Bool)
        device->on = on.toBool();
    if (level.typeId() == QMetaType::Int)
        device->level = level.toInt();
    if (device->light <= 0)
        return;
    // The controller's entry for this light carries the change too, so that
    // the next follow keeps it instead of the state read before it.
    const DevicePtr controller = _devices.value(device->host);
    if (!controller || device->light >= int(controller->lights.size()))
        return;
    Json entry = controller->lights[std::size_t(device->light)];
    // Only an entry that is an object can take the change.
    if (!entry.is_object())
        return;
    if (on.typeId() == QMetaType::Bool)
        entry["on"] = on.toBool();
    if (level.typeId() == QMetaType::Int)
        entry["level"] = level.toInt();
    controller->lights[std::size_t(device->light)] = std::move(entry);
}

QCoro::Task<> DeviceListPageState::_toggle(DevicePtr device, bool on)
{
    const ui::ScreenGuard alive(this);
    setState([&] { _patch(device, {{QStringLiteral("on"), on}}); });
    auto setting = Api::setOn(device, on);
    const bool answered = co_await std::move(setting);
    if (!alive)
        co_return;
    if (!answered) {
        DevicePtr controller = _devices.value(device->host);
        auto refreshing = Api::refresh(controller ? controller : device);
        co_await std::move(refreshing);
        if (!alive)
            co_return;
    }
    redraw();
}

} // namespace lumavex
