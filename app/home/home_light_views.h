#pragma once
// The widgets the home screen draws its lights with, made to be kept across
// redraws: the light card and the list tile update in place from what they
// show (their look) and keep focus, hover and a press under way; the grid of
// cards and the column of tiles take their widgets in a new order without
// making them again; KeptWidgets keeps one widget per light key from one
// redraw to the next.

#include "app/ui/card.h"
#include "app/ui/list_row.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace lumavex {

namespace ui {
class IconButton;
class IconView;
class Label;
class Switch;
} // namespace ui

// What a light card shows. Two equal looks draw the same card.
struct LightCardLook {
    QColor color;
    QString sub;
    std::optional<bool> on;
    QString status;
    QString title;
    bool rainbow = false;
    // Whether it has a power button (an on-toggle and a known on state), a
    // tap and a long press.
    bool toggles = false;
    bool taps = false;
    bool holds = false;

    friend bool operator==(const LightCardLook&, const LightCardLook&) = default;
};

// What a card or tile does; replaced at every redraw without redrawing.
struct LightActions {
    std::function<void()> onTap;
    std::function<void(bool)> onToggle;
    std::function<void()> onLongPress;
};

// The light card that LAN, cloud and WLED lights share. Its property
// "redraws" counts the looks it was changed to after the first.
class LightCard : public ui::Card {
    Q_OBJECT
public:
    LightCard();

    // Shows the look, changing only what differs from the one shown.
    void setLook(const LightCardLook& look, LightActions actions);
    const LightCardLook& look() const { return m_look; }

private:
    void paintFill();
    void showBulb();

    LightCardLook m_look;
    LightActions m_actions;
    bool m_drawn = false;
    QHBoxLayout* m_top;
    QWidget* m_bulb = nullptr;
    bool m_bulbRainbow = false;
    ui::IconButton* m_power = nullptr;
    QWidget* m_strut;
    ui::Label* m_title;
    ui::Label* m_status;
    ui::Label* m_sub;
};

// What a list tile of a light shows.
struct LightTileLook {
    QString title;
    QString subtitle;
    QString host;
    bool online = false;
    // The bulb in amber.
    bool lit = false;
    // The switch, when the tile has one.
    std::optional<bool> on;
    // A press leaves the switch as it is until a later look moves it (a
    // light whose state is only known once its service reports it).
    bool switchWaits = false;
    bool taps = false;
    bool holds = false;
    // The leading icon, and its colour: invalid gives amber while lit, else
    // the disabled colour.
    QString icon = QStringLiteral("lightbulb");
    QColor iconColor;

    friend bool operator==(const LightTileLook&, const LightTileLook&) = default;
};

// The list tile of a light; its property "redraws" as on the card.
class LightTile : public ui::ListRow {
    Q_OBJECT
public:
    LightTile();

    void setLook(const LightTileLook& look, LightActions actions);
    const LightTileLook& look() const { return m_look; }

private:
    LightTileLook m_look;
    LightActions m_actions;
    bool m_drawn = false;
    ui::Switch* m_switch = nullptr;
};

// What a sensor's card shows: no switch, its readings over its title.
struct SensorCardLook {
    QString icon;
    bool online = false;
    QString readings;
    QString title;
    QString sub;

    friend bool operator==(const SensorCardLook&, const SensorCardLook&) = default;
};

// The card of a sensor or display node; a tap runs onTap while online. Its
// property "redraws" as on the light card.
class SensorCard : public ui::Card {
    Q_OBJECT
public:
    SensorCard();

    void setLook(const SensorCardLook& look, std::function<void()> onTap);
    const SensorCardLook& look() const { return m_look; }

private:
    SensorCardLook m_look;
    std::function<void()> m_onTap;
    bool m_drawn = false;
    ui::IconView* m_icon;
    ui::Label* m_readings;
    ui::Label* m_title;
    ui::Label* m_sub;
};

// Cards of one maximum width and one aspect ratio, as many columns as fit.
class CardGrid : public QWidget {
public:
    static constexpr int kMaxTile = 220;
    static constexpr double kAspect = 1.3; // width over height

    explicit CardGrid(std::vector<QWidget*> views = {});

    // Lays out these views in this order; views new to it become its
    // children, views it no longer holds are left to their owner.
    void setViews(std::vector<QWidget*> views);
    const std::vector<QWidget*>& views() const { return m_views; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void showEvent(QShowEvent*) override { place(); }

private:
    std::tuple<int, int, int> shape(int width) const;
    void place();

    std::vector<QWidget*> m_views;
};

// List tiles one under the other, each followed by a thin divider.
class TileColumn : public QWidget {
public:
    TileColumn();

    // Shows these tiles in this order, as CardGrid::setViews does.
    void setTiles(std::vector<QWidget*> tiles);
    const std::vector<QWidget*>& tiles() const { return m_tiles; }

private:
    QVBoxLayout* m_column;
    std::vector<QWidget*> m_tiles;
    QHash<QWidget*, QPointer<QWidget>> m_dividers;
};

// Takes a widget out of the view at once and deletes it once whatever it is
// doing (a click handler of its own) has ended.
void dropWidget(QWidget* widget);

// One widget per key, kept from one redraw to the next.
template<typename W>
class KeptWidgets {
public:
    // The widgets for `keys` in their order: a key's widget as it was, a new
    // one from `make` for a new key; the widgets of keys that went are dropped.
    std::vector<W*> sync(const QStringList& keys, const std::function<W*(const QString& key)>& make)
    {
        QHash<QString, QPointer<W>> kept;
        QHash<QString, int> seen;
        std::vector<W*> out;
        for (const QString& key : keys) {
            // A key that comes again (two peers without an address) gets a
            // widget of its own, so no widget is left behind in the view.
            const int repeat = seen[key]++;
            const QString slot = repeat == 0 ? key : key + QChar(0x1f) + QString::number(repeat);
            QPointer<W> w = m_widgets.take(slot);
            if (!w)
                w = make(key);
            kept.insert(slot, w);
            out.push_back(w);
        }
        for (const QPointer<W>& gone : std::as_const(m_widgets)) {
            if (gone)
                dropWidget(gone);
        }
        m_widgets = std::move(kept);
        return out;
    }
    void clear() { sync({}, {}); }
    W* value(const QString& key) const { return m_widgets.value(key); }
    qsizetype size() const { return m_widgets.size(); }

private:
    QHash<QString, QPointer<W>> m_widgets;
};

} // namespace lumavex
