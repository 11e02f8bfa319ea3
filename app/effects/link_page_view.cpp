// The group editor's screen: the segment cards (made once per segment and
// kept across redraws and reorders, so a field being typed in keeps its
// text and focus), the candidates, the frame rate, the total and the save
// button.

#include "app/effects/link_page.h"

#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/icon_button.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/reorder_list.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace lumavex {

namespace {

// The position of a segment in a small circle.
class PositionBadge : public QWidget {
public:
    explicit PositionBadge(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedSize(28, 28);
        // Both colours are looked up in paintEvent and none is stored here, so after a theme
        // change the badge only has to be painted again.
        ui::followTheme(this);
    }
    void setNumber(int n)
    {
        // Each build() runs the tile syncs, which means on every key typed in a gap field, so an
        // unchanged number must not cost a repaint. The start value 0 never equals a real
        // position, since the syncs pass numbers from 1, so the first call takes effect.
        if (n == m_n)
            return;
        m_n = n;
        setAccessibleName(QString::number(n));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Theme::color(ui::Role::secondaryContainer));
        p.drawEllipse(QRectF(rect()));
        p.setPen(ui::Theme::color(ui::Role::onSecondaryContainer));
        p.setFont(ui::font(ui::TextStyle::labelMedium));
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_n));
    }

private:
    int m_n = 0;
};

// Passing the parent to the constructor installs the layout on that widget, so the parent must not
// have a layout yet. The caller gets the line back only to fill it; the parent owns it.
QHBoxLayout* row(QWidget* parent, int spacing = ui::metrics::gapSmall)
{
    auto* line = new QHBoxLayout(parent);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

// A candidate's row: what leads it, then its name over a detail line.
struct CandidateRow {
    // Plain pointers into one widget tree: once `line` is placed in a layout its new parent owns
    // it and everything below it. They dangle when buildCandidates() clears the rows, so code that
    // keeps them has to be dropped at the same time.
    QWidget* line;
    QHBoxLayout* layout;
    ui::Label* name;
    ui::Label* detail;
};

CandidateRow candidateRow(const LinkCandidate& c, const std::vector<QWidget*>& leading)
{
    CandidateRow r{};
    r.line = new QWidget;
    r.line->setObjectName(QStringLiteral("candidate"));
    r.line->setProperty("candidateId", c.id);
    r.line->setMinimumHeight(ui::metrics::listRowOneLine);
    r.layout = row(r.line, ui::metrics::gapLarge);
    // The leading widgets arrive without a parent and are adopted by the line as the layout takes
    // them. A row may pass several here and show only one at a time, as the own-brand rows do with
    // spinner and icon.
    for (QWidget* w : leading)
        r.layout->addWidget(w, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    r.name = new ui::Label(c.name, ui::TextStyle::bodyLarge);
    r.name->setElided(true);
    column->addWidget(r.name);
    r.detail = new ui::Label({}, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    r.detail->setObjectName(QStringLiteral("detail"));
    r.detail->setElided(true);
    column->addWidget(r.detail);
    r.layout->addWidget(texts, 1);
    return r;
}

} // namespace

// Runs once, from the first build(), and makes only the fixed frame; the segment cards and
// candidate rows are filled in by buildSegments() and buildCandidates(). It leaves texts such as
// the total empty because build() sets them right after.
void LinkPageState::buildView()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(ui::metrics::pagePadding, ui::metrics::gapSmall, ui::metrics::pagePadding,
                               ui::metrics::pagePadding);
    column->setSpacing(ui::metrics::gapMedium);

    auto* intro = new ui::Label(lumavex::tr(context(), QStringLiteral("lkIntro")), ui::TextStyle::bodySmall,
                                ui::Role::onSurfaceVariant);
    intro->setWordWrap(true);
    column->addWidget(intro);

    m_segList = new ui::ReorderList;
    m_segList->setObjectName(QStringLiteral("segments"));
    connect(m_segList, &ui::ReorderList::moved, this, [this](int from, int to) {
        move(from, to);
        // The rows have moved already; the keys follow them.
        if (from >= 0 && to >= 0 && from < int(m_shownKeys.size()) && to < int(m_shownKeys.size())) {
            // Keeping m_shownKeys in step lets the build() below find the same order as in
            // `segments`, so it skips refilling the list and only renumbers the badges. With keys
            // 1, 2, 3 and a drag from 0 to 2, the erase leaves 2, 3 and the insert at 2 gives 2,
            // 3, 1. The index is right after the erase because `to` is the final position, not a
            // slot counted before the removal.
            const std::uint64_t key = m_shownKeys[std::size_t(from)];
            m_shownKeys.erase(m_shownKeys.begin() + from);
            m_shownKeys.insert(m_shownKeys.begin() + to, key);
        }
        build();
    });
    column->addWidget(m_segList);

    auto* add = new ui::SectionLabel(lumavex::tr(context(), QStringLiteral("lkAdd")));
    m_refresh = new ui::IconButton(QStringLiteral("refresh"), lumavex::tr(context(), QStringLiteral("refresh")));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setAccessibleName(m_refresh->toolTip());
    // The coroutine is started and not awaited: it runs up to its first suspension inside the
    // click and goes on from the event loop. The same holds for the collect, save and remove
    // buttons.
    connect(m_refresh, &ui::IconButton::clicked, this, [this] { _look(); });
    add->setTrailing(m_refresh);
    column->addWidget(add);

    m_candidateBox = new QWidget;
    m_candidateBox->setObjectName(QStringLiteral("candidates"));
    m_candidateColumn = new QVBoxLayout(m_candidateBox);
    m_candidateColumn->setContentsMargins(0, 0, 0, 0);
    m_candidateColumn->setSpacing(ui::metrics::gapSmall);
    column->addWidget(m_candidateBox);

    // Created with the candidate box as its parent but in no layout, and hidden, so that it does
    // not float over the box's corner. buildCandidates() puts it below the own-brand rows when
    // there are some.
    m_collect =
        new ui::Button(lumavex::tr(context(), QStringLiteral("lkCollect")), ui::Button::Kind::Tonal, m_candidateBox);
    m_collect->hide();
    m_collect->setObjectName(QStringLiteral("collect"));
    connect(m_collect, &ui::Button::clicked, this, [this] {
        // One button both starts and ends a collect. Ending it only clears the flag and redraws;
        // the coroutine still has to notice that by itself when it next resumes, which is why
        // m_collectRun tells an old run from a new one.
        if (collecting) {
            collecting = false;
            build();
        } else {
            _collect();
        }
    });

    auto* fpsRow = new QWidget;
    QHBoxLayout* fpsLine = row(fpsRow, ui::metrics::gapMedium);
    auto* fpsLabel = new ui::Label(lumavex::tr(context(), QStringLiteral("lkFps")), ui::TextStyle::bodyLarge);
    fpsLine->addWidget(fpsLabel, 1);
    m_fps = new ui::SegmentedControl;
    m_fps->setObjectName(QStringLiteral("fps"));
    m_fps->setAccessibleName(fpsLabel->text());
    // The key of each choice is its number as text, which the handler below turns back with
    // toInt() and build() uses to mark the selected one. The two must keep the same form.
    for (int choice : kFpsChoices)
        m_fps->addSegment(QString::number(choice), QString::number(choice));
    connect(m_fps, &ui::SegmentedControl::chosen, this, [this](const QString& key) {
        fps = key.toInt();
        build();
    });
    fpsLine->addWidget(m_fps);
    column->addWidget(fpsRow);

    m_total = new ui::Label({}, ui::TextStyle::bodyMedium);
    m_total->setObjectName(QStringLiteral("total"));
    m_total->setWordWrap(true);
    column->addWidget(m_total);

    m_save = new ui::Button(lumavex::tr(context(), QStringLiteral("lkSave")), ui::Button::Kind::Filled);
    m_save->setObjectName(QStringLiteral("save"));
    connect(m_save, &ui::Button::clicked, this, [this] { _save(); });
    column->addWidget(m_save, 0, Qt::AlignRight);

    m_busy = new QWidget;
    m_busy->setObjectName(QStringLiteral("busy"));
    QHBoxLayout* busyLine = row(m_busy, ui::metrics::gapMedium);
    auto* spinner = new ui::Spinner(24);
    busyLine->addWidget(spinner, 0, Qt::AlignVCenter);
    m_busyText = new ui::Label({}, ui::TextStyle::bodyMedium);
    m_busyText->setObjectName(QStringLiteral("busyText"));
    m_busyText->setWordWrap(true);
    busyLine->addWidget(m_busyText, 1);
    column->addWidget(m_busy);
    column->addStretch(1);

    m_page->setBody(body);
}

// Brings the whole screen in line with the state and can be called after any change, as the
// handlers here do. The first call creates the view, so the widget members are null before it.
// Once the page is disposed it does nothing, which lets a coroutine that resumes late call it.
void LinkPageState::build()
{
    if (m_disposed)
        return;
    if (!m_segList)
        buildView();
    buildSegments();
    buildCandidates();

    const bool searching = !candidates.has_value();
    // A search already running or a collect in progress blocks a new search, since a search works
    // on the same candidate list that a collect is walking through.
    m_refresh->setEnabled(!searching && !collecting);

    const QString key = QString::number(fps);
    // The leader may report a rate that is not among the choices. With 30, for example, no segment
    // is marked and `fps` stays 30 until the user picks one; with 40 the key "40" is selected.
    const bool offered = std::find(std::begin(kFpsChoices), std::end(kFpsChoices), fps) != std::end(kFpsChoices);
    m_fps->setSelected(offered ? key : QString());

    const std::int64_t total = _total();
    const std::int64_t max = _max();
    m_total->setText(lumavex::tr(context(), QStringLiteral("lkTotal"),
                                 {{QStringLiteral("n"), total}, {QStringLiteral("max"), max}}));
    // A total equal to the maximum still fits: with a maximum of 1000, a total of 1000 keeps the
    // normal colour and 1001 turns it to the error colour.
    m_total->setRole(total > max ? ui::Role::error : ui::Role::onSurfaceVariant);

    // The save button and the busy line take turns: while busyText holds a value only the busy
    // line shows, otherwise only the button.
    m_save->setVisible(!busyText);
    m_save->setEnabled(maySave());
    m_busy->setVisible(busyText.has_value());
    m_busyText->setText(busyText.value_or(QString()));
    m_busy->setAccessibleName(busyText.value_or(QString()));
}

// ----- segments -----

QWidget* LinkPageState::_segTile(int index)
{
    // The reference is used only while the card is being made. The handlers and the sync below
    // capture the key instead, because `segments` can be reordered, grow or shrink during the
    // card's life, which would make an index or a pointer into it wrong.
    const Seg& seg = segments[std::size_t(index)];
    const std::uint64_t key = seg.key;
    const bool self = seg.id == QLatin1String("self");

    auto* card = new ui::Card;
    card->setObjectName(QStringLiteral("segment"));
    card->setProperty("segmentId", seg.id);
    card->setPadding(ui::metrics::gapMedium);
    card->column()->setSpacing(ui::metrics::gapSmall);

    auto* top = new QWidget;
    QHBoxLayout* topLine = row(top, ui::metrics::gapMedium);
    auto* badge = new PositionBadge;
    topLine->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    auto* name = new ui::Label({}, ui::TextStyle::titleSmall);
    name->setObjectName(QStringLiteral("name"));
    name->setElided(true);
    textColumn->addWidget(name);
    auto* detail = new ui::Label({}, ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setElided(true);
    textColumn->addWidget(detail);
    topLine->addWidget(texts, 1);
    ui::IconButton* remove = nullptr;
    // The leader's own strip is always part of its group, so its card gets no remove button and
    // `remove` stays null; the sync checks for that.
    if (!self) {
        remove = new ui::IconButton(QStringLiteral("close"), lumavex::tr(context(), QStringLiteral("remove")));
        remove->setObjectName(QStringLiteral("remove"));
        remove->setAccessibleName(remove->toolTip());
        connect(remove, &ui::IconButton::clicked, this, [this, key] { _remove(key); });
        topLine->addWidget(remove, 0, Qt::AlignVCenter);
    }
    auto* handle = new ui::DragHandle(seg.name);
    handle->setObjectName(QStringLiteral("handle"));
    topLine->addWidget(handle, 0, Qt::AlignVCenter);
    card->column()->addWidget(top);

    auto* bottom = new QWidget;
    QHBoxLayout* bottomLine = row(bottom, ui::metrics::gapMedium);
    auto* gap = new ui::TextField;
    gap->setObjectName(QStringLiteral("gap"));
    gap->setLabel(lumavex::tr(context(), QStringLiteral("lkGap")));
    gap->setAccessibleName(gap->label());
    gap->edit()->setAccessibleName(gap->label());
    // Set before the signal is connected, so filling the field does not run the handler. Later
    // syncs never write to this field, as that would change the text and move the cursor under the
    // user's typing; the text may therefore differ from the stored gap, for example when "abc" is
    // stored as 0.
    gap->setText(QString::number(seg.gap));
    gap->setFixedWidth(112);
    connect(gap, &ui::TextField::textChanged, this, [this, key](const QString& typed) {
        if (Seg* s = segByKey(key)) {
            s->gap = gapOf(typed);
            build();
        }
    });
    bottomLine->addWidget(gap);
    bottomLine->addStretch(1);
    auto* reverseLabel = new ui::Label(lumavex::tr(context(), QStringLiteral("lkReverse")), ui::TextStyle::bodyMedium);
    bottomLine->addWidget(reverseLabel, 0, Qt::AlignVCenter);
    auto* reverse = new ui::Switch;
    reverse->setObjectName(QStringLiteral("reverse"));
    reverse->setAccessibleName(reverseLabel->text());
    reverse->setChecked(seg.reverse);
    connect(reverse, &ui::Switch::toggled, this, [this, key](bool on) {
        // The second test stops a loop: the sync below sets the switch from the segment, and when
        // that emits toggled the two values already agree, so no further build() is started from
        // inside the running one.
        if (Seg* s = segByKey(key); s && s->reverse != on) {
            s->reverse = on;
            build();
        }
    });
    bottomLine->addWidget(reverse, 0, Qt::AlignVCenter);
    card->column()->addWidget(bottom);

    // Refreshes what can change on a card without making it anew; buildSegments() calls it on each
    // build() with the row's position from 0. The captured widgets belong to the card, so this
    // entry has to be erased together with the card's entry in m_tiles.
    m_tileSyncs[key] = [this, key, badge, name, detail, remove, handle, reverse](int position) {
        // Null when the segment was removed while a drag holds the list back: the card is then
        // still on screen, and it keeps its last texts until the list is refilled.
        const Seg* s = segByKey(key);
        if (!s)
            return;
        badge->setNumber(position + 1);
        const QString shownName = s->id == QLatin1String("self")
            ? s->name + QStringLiteral(" · ") + lumavex::tr(context(), QStringLiteral("lkThis"))
            : s->name;
        name->setText(shownName);
        QStringList parts{lumavex::tr(context(), QStringLiteral("lkLeds"), {{QStringLiteral("n"), s->len}})};
        if (s->id.startsWith(QLatin1String("wl-")))
            parts << QStringLiteral("WLED");
        // `online` has three states. An empty optional does not compare equal to false, so a
        // member whose state is not known is not called offline; the description below stays empty
        // for it as well.
        if (s->online == false)
            parts << lumavex::tr(context(), QStringLiteral("lkOffline"));
        detail->setText(parts.join(QStringLiteral(" · ")));
        handle->setAccessibleName(s->name);
        // Its online dot, in words.
        handle->setAccessibleDescription(
            s->online ? lumavex::tr(context(), *s->online ? QStringLiteral("online") : QStringLiteral("lkOffline"))
                      : QString());
        // A controller's name is plain text, in the tool tip too.
        handle->setToolTip(Qt::convertFromPlainText(s->name));
        if (remove)
            remove->setEnabled(!busyText);
        if (reverse->isChecked() != s->reverse)
            reverse->setChecked(s->reverse);
    };
    return card;
}

// Refills the list only when the keys or their order differ from what is shown, then runs the
// syncs in either case. Cards are kept in m_tiles by key, so a refill reuses those of the
// remaining segments and makes new ones just for new keys.
void LinkPageState::buildSegments()
{
    std::vector<std::uint64_t> keys;
    for (const Seg& s : segments)
        keys.push_back(s.key);
    // While a row is dragged its list stays as it is; the release brings the
    // new shape in.
    if (keys != m_shownKeys && !m_segList->isDragging()) {
        // Taken from the end so that the remaining indices stay valid. The rows only leave the
        // list here; the cards themselves must survive, since m_tiles hands them back below.
        for (int i = m_segList->count() - 1; i >= 0; --i)
            m_segList->takeItem(i);
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
                // Deleted later rather than at once, because the card may hold the very button
                // whose click led to this call. The QPointer can also be null already if something
                // else destroyed the widget.
                if (it->second)
                    it->second->deleteLater();
                m_tileSyncs.erase(it->first);
                it = m_tiles.erase(it);
            } else {
                ++it;
            }
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // Looking up a new key inserts a null pointer, which is the sign to make the card. The
            // reference stays good while _segTile() runs, as that adds to m_tileSyncs and not to
            // this map.
            QPointer<QWidget>& tile = m_tiles[keys[i]];
            if (!tile)
                tile = _segTile(int(i));
            m_segList->addItem(tile, tile->findChild<ui::DragHandle*>(QStringLiteral("handle")));
            tile->show();
        }
        m_shownKeys = keys;
    }
    // Goes through m_shownKeys and not `segments`, since the two differ while a drag delays the
    // refill; the positions then match the rows on screen.
    for (std::size_t i = 0; i < m_shownKeys.size(); ++i) {
        const auto sync = m_tileSyncs.find(m_shownKeys[i]);
        if (sync != m_tileSyncs.end())
            sync->second(int(i));
    }
}

// ----- candidates -----

void LinkPageState::buildCandidates()
{
    // Which rows there are; their details follow without a rebuild.
    QString shape;
    // The shape is a text of the shown rows in order, compared with the last one. Candidates "a"
    // of the own brand and "b" without it give "a+b-"; when "b" joins the layout it becomes "a+"
    // and the rows are rebuilt. A change of `pending` or `role` leaves it as it is, so the rows
    // stay and only the syncs run.
    if (!candidates) {
        shape = QStringLiteral("searching");
    } else {
        for (const LinkCandidate& c : *candidates)
            if (!_inLayout(c))
                shape += c.id + QLatin1Char(c.ownBrand ? '+' : '-');
    }
    if (shape != m_candidateShape) {
        m_candidateShape = shape;
        // The old syncs hold plain pointers to the row widgets, so they must go before those
        // widgets do; the loop at the end of this method would otherwise run them on deleted
        // labels.
        m_candidateSyncs.clear();
        // The collect button outlives the rows, so that it keeps its focus.
        m_candidateColumn->removeWidget(m_collect);
        m_collect->hide();
        // takeAt() hands over the layout item but not its widget, so each is released separately.
        // Hiding comes first because deleteLater() waits for the event loop and the old row would
        // show until then. The collect button was taken out above, or this loop would delete it
        // too.
        while (QLayoutItem* item = m_candidateColumn->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const auto add = [this](QWidget* w) {
            m_candidateColumn->addWidget(w);
            w->show();
        };
        if (!candidates) {
            auto* spinner = new ui::Spinner(32);
            spinner->setObjectName(QStringLiteral("searching"));
            spinner->setAccessibleName(lumavex::tr(context(), QStringLiteral("searching")));
            auto* holder = new QWidget;
            row(holder)->addWidget(spinner, 0, Qt::AlignHCenter);
            add(holder);
        } else {
            // Split into two groups because they join differently: own-brand controllers by a
            // press on the device, WLED ones by the add button. Within each group the order of
            // `candidates` is kept.
            std::vector<LinkCandidate> own;
            std::vector<LinkCandidate> wled;
            for (const LinkCandidate& c : *candidates) {
                if (_inLayout(c))
                    continue;
                (c.ownBrand ? own : wled).push_back(c);
            }
            if (own.empty() && wled.empty()) {
                auto* none = new ui::Label(lumavex::tr(context(), QStringLiteral("lkNoCandidates")),
                                           ui::TextStyle::bodyMedium, ui::Role::onSurfaceVariant);
                none->setObjectName(QStringLiteral("noCandidates"));
                none->setWordWrap(true);
                add(none);
            }
            if (!own.empty()) {
                auto* hint = new ui::Label(lumavex::tr(context(), QStringLiteral("lkPressMembers")),
                                           ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
                hint->setWordWrap(true);
                add(hint);
                for (const LinkCandidate& c : own) {
                    auto* spinner = new ui::Spinner(24);
                    spinner->setAccessibleName(lumavex::tr(context(), QStringLiteral("lkBlinking")));
                    auto* icon = new ui::IconView(QStringLiteral("developer_board"), ui::Role::onSurfaceVariant);
                    const CandidateRow r = candidateRow(c, {spinner, icon});
                    ui::Label* name = r.name;
                    ui::Label* detail = r.detail;
                    const QString id = c.id;
                    m_candidateSyncs.push_back([this, id, spinner, icon, name, detail] {
                        // Looked up by id on each run, since a new search can replace the list
                        // while the shape, and with it these rows, stays the same. A pointer kept
                        // from the build would then dangle.
                        const LinkCandidate* c = candidateById(id);
                        if (!c)
                            return;
                        // Exactly one of the two shows, so the row always has something in front
                        // of its name: the spinner while the candidate is pending, the icon
                        // otherwise.
                        spinner->setVisible(c->pending);
                        icon->setVisible(!c->pending);
                        const bool can = _canJoin(*c);
                        icon->setRole(can ? ui::Role::onSurfaceVariant : ui::Role::outlineVariant);
                        name->setRole(can ? ui::Role::onSurface : ui::Role::onSurfaceVariant);
                        QStringList parts{
                            lumavex::tr(context(), QStringLiteral("lkLeds"), {{QStringLiteral("n"), c->leds}})};
                        if (c->role == QLatin1String("old"))
                            parts << lumavex::tr(context(), QStringLiteral("lkOld"));
                        if (c->role == QLatin1String("leader"))
                            parts << lumavex::tr(context(), QStringLiteral("lkBusy"));
                        if (c->pending)
                            parts << lumavex::tr(context(), QStringLiteral("lkBlinking"));
                        detail->setText(parts.join(QStringLiteral(" · ")));
                    });
                    add(r.line);
                }
                m_candidateColumn->addWidget(m_collect, 0, Qt::AlignLeft);
                m_collect->show();
            }
            if (!wled.empty()) {
                auto* hint = new ui::Label(lumavex::tr(context(), QStringLiteral("lkWled")), ui::TextStyle::bodySmall,
                                           ui::Role::onSurfaceVariant);
                hint->setWordWrap(true);
                add(hint);
                for (const LinkCandidate& c : wled) {
                    const CandidateRow r = candidateRow(c, {new ui::IconView(QStringLiteral("lightbulb_outline"))});
                    r.detail->setText(
                        QStringLiteral("WLED · ")
                        + lumavex::tr(context(), QStringLiteral("lkLeds"), {{QStringLiteral("n"), c.leds}}));
                    auto* plus =
                        new ui::IconButton(QStringLiteral("add"), lumavex::tr(context(), QStringLiteral("add")));
                    plus->setObjectName(QStringLiteral("add"));
                    plus->setAccessibleName(plus->toolTip() + QStringLiteral(": ") + c.name);
                    const QString id = c.id;
                    connect(plus, &ui::IconButton::clicked, this, [this, id] {
                        // The copy gives addWled() a candidate of its own, which stays valid even
                        // if the list it was found in changes during the call.
                        if (const LinkCandidate* found = candidateById(id))
                            addWled(LinkCandidate(*found));
                    });
                    r.layout->addWidget(plus, 0, Qt::AlignVCenter);
                    add(r.line);
                }
            }
        }
    }
    for (const auto& sync : m_candidateSyncs)
        sync();
    m_collect->setText(lumavex::tr(context(), QString::fromLatin1(collecting ? "lkStop" : "lkCollect")));
    // While collecting, the button must stay enabled whatever mayCollect() says, as it is then the
    // way to stop.
    m_collect->setEnabled(collecting || mayCollect());
}

} // namespace lumavex
