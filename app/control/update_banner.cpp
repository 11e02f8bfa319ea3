// The firmware update banner: which answer it shows and how it shows it.

#include "app/control/update_banner.h"

#include "app/control/control_page.h"
#include "app/control/control_page_cards.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/progress.h"
#include "app/ui/screen_guard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumavex {

namespace {

ui::Label* updateBannerLabel(const QString& words, ui::TextStyle style, ui::Role role, const char* name)
{
    auto* label = new ui::Label(words, style, role);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// A version sent as the number 12 and one sent as the text "12" both come out as "12", so build
// can compare them as texts. Booleans, nulls, lists and objects give none, like a missing key.
std::optional<QString> updateText(const Json& map, std::string_view key)
{
    const Json* v = json::find(map, key);
    if (!v)
        return std::nullopt;
    if (v->is_string())
        return qstr(v->get<std::string>());
    if (v->is_number())
        return qstr(json::dump(*v));
    return std::nullopt;
}

bool updateUnderWay(const Json& map)
{
    const std::optional<std::string> state = json::getString(map, "state");
    return state == std::optional<std::string>("downloading") || state == std::optional<std::string>("done");
}

bool updateVisible(const Json* map)
{
    if (!map || !map->is_object())
        return false;
    // A missing "available" is an empty optional and does not equal true. An answer in the "error"
    // state therefore shows only while it also says "available".
    return json::getBool(*map, "available") == true || updateUnderWay(*map);
}

QString updateNotes(const Json& map, int column)
{
    // The order has to match the text columns that langIndex returns, as the column is used
    // directly as the index.
    static const std::array<std::string_view, kLanguageCount> codes = {"en", "zh-Hans", "zh-Hant", "fr",
                                                                       "es", "ja",      "ko"};
    const Json* notes = json::getObject(map, "notes");
    if (!notes)
        return {};
    // Clamped so that an unknown column still hits an entry: -1 reads "en", 9 reads "ko".
    const std::string_view code = codes[std::size_t(std::clamp(column, 0, kLanguageCount - 1))];
    std::optional<QString> text = updateText(*notes, code);
    // English steps in only when the language has no usable entry; an empty text in that language
    // is kept and shows no notes.
    if (!text)
        text = updateText(*notes, "en");
    return text.value_or(QString());
}

QString updateMegabytes(const Json& map)
{
    const double size = json::getNumber(map, "size").value_or(0.0);
    // Divides by 1024 × 1024, so 1572864 bytes give "1.5"; an infinite or NaN size gives "0.0".
    return QString::number(std::isfinite(size) ? size / 1048576.0 : 0.0, 'f', 1);
}

int updateProgress(const Json& map)
{
    const double p = json::getNumber(map, "progress").value_or(0.0);
    // Handled first because NaN would pass through the clamp. Positive infinity gives 100; NaN and
    // negative infinity give 0.
    if (!std::isfinite(p))
        return p > 0 ? 100 : 0;
    // Clamping before rounding keeps the value within int: 42.5 gives 43, 250 gives 100.
    return int(std::lround(std::clamp(p, 0.0, 100.0)));
}

// ----- the banner -----

UpdateBanner::UpdateBanner(QString host, JsonPtr update, Clock* clock, QWidget* parent)
    : QWidget(parent),
      host(std::move(host)),
      update(std::move(update)),
      m_state(nullptr)
{
    setObjectName(QStringLiteral("updateBanner"));
    // The layout must exist before build runs, which adds its card to it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_state = new UpdateBannerState(this, clock ? *clock : Clock::system());
    m_state->build();
}

UpdateBanner::~UpdateBanner()
{
    // The state is a child object, deleted only later by the base class destructor, so it is still
    // alive here.
    m_state->stopPoll();
}

// Owned by the banner as its QObject child. The clock is kept by reference and has to outlive this
// object.
UpdateBannerState::UpdateBannerState(UpdateBanner* banner, Clock& clock)
    : QObject(banner),
      m_banner(banner),
      m_clock(clock)
{
}

UpdateBannerState::~UpdateBannerState() = default;

bool UpdateBannerState::shown() const
{
    return ui::ScreenGuard(const_cast<UpdateBannerState*>(this)).shown();
}

const Json* UpdateBannerState::shownMap() const
{
    // Points into `polled` itself, so the pointer must not be used after `polled` is replaced or
    // reset; build takes a copy to compare with next time.
    if (polled)
        return &*polled;
    return m_banner->update ? m_banner->update.get() : nullptr;
}

bool UpdateBannerState::visibleNow() const
{
    return updateVisible(shownMap());
}

// Replaces the whole card whenever the answer differs from the last one built, so each poll can
// call it without disturbing an unchanged view. The record is empty before the first build, so
// even a null answer passes the comparison once and hides the banner.
void UpdateBannerState::build()
{
    // The same answer keeps the view (and the focus in it).
    const Json* map = shownMap();
    const Json from = map ? *map : Json();
    if (m_builtFrom && *m_builtFrom == from)
        return;
    m_builtFrom = from;
    if (m_card) {
        // Hidden at once so the old and new cards are not seen together, but deleted later, since
        // a button in the old card may still be emitting the signal that led here.
        m_card->hide();
        m_card->deleteLater();
        m_card = nullptr;
    }
    // Past this test `map` is not null, which the dereferences below rely on.
    if (!updateVisible(map)) {
        m_banner->hide();
        return;
    }
    // Not a window of its own before it has a place.
    if (m_banner->parentWidget())
        m_banner->show();
    const QWidget* context = m_banner;
    const auto t = [context](const char* key, const TrArgs& args = {}) {
        // simplified() trims the text and joins runs of spaces, so an empty version leaves no
        // double gap.
        return lumavex::tr(context, QString::fromLatin1(key), args).simplified();
    };
    const QString latest = updateText(*map, "latest").value_or(QString());
    const std::optional<std::string> state = json::getString(*map, "state");

    m_card = new ui::Card(ui::Card::Kind::Filled, m_banner);
    m_card->setRole(ui::Role::primaryContainer);
    QVBoxLayout* column = m_card->column();
    column->setSpacing(ui::metrics::gapSmall);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(ui::metrics::gapMedium);
    head->addWidget(new ui::IconView(QStringLiteral("system_update"), ui::Role::onPrimaryContainer), 0,
                    Qt::AlignVCenter);
    head->addWidget(updateBannerLabel(t("newFirmware", {{QStringLiteral("v"), latest}}), ui::TextStyle::titleMedium,
                                      ui::Role::onPrimaryContainer, "updateTitle"),
                    1);
    column->addLayout(head);

    const QString notes = updateNotes(*map, langIndex(m_banner->locale()));
    if (!notes.isEmpty())
        column->addWidget(
            updateBannerLabel(notes, ui::TextStyle::bodyMedium, ui::Role::onPrimaryContainer, "updateNotes"));

    // Shown only when the failed version is the one on offer; a failure of another version says
    // nothing about this one.
    if (const auto failed = updateText(*map, "failed"); failed && *failed == latest)
        column->addWidget(updateBannerLabel(t("updateRolledBack", {{QStringLiteral("v"), latest}}),
                                            ui::TextStyle::bodyMedium, ui::Role::error, "updateRolledBack"));

    if (state == std::optional<std::string>("downloading")) {
        // One rounded value feeds the bar and the words, so they agree: 43 sets the bar to 0.43.
        const int p = updateProgress(*map);
        const QString words = t("downloading", {{QStringLiteral("p"), p}});
        auto* bar = new ui::LinearProgress;
        bar->setObjectName(QStringLiteral("updateProgress"));
        bar->setValue(p / 100.0);
        bar->setAccessibleName(words);
        column->addWidget(bar);
        column->addWidget(
            updateBannerLabel(words, ui::TextStyle::bodySmall, ui::Role::onPrimaryContainer, "updateDownloading"));
    } else if (state == std::optional<std::string>("done")) {
        column->addWidget(updateBannerLabel(t("restarting"), ui::TextStyle::bodyMedium, ui::Role::onPrimaryContainer,
                                            "updateRestarting"));
    } else {
        // Reached in the "error" state too, so the button stays for another try with the reason
        // below it. While downloading or restarting there is no button, and so no second install
        // from here.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        auto* install = new ui::Button(t("update"), ui::Button::Kind::Filled);
        install->setObjectName(QStringLiteral("update"));
        install->setAccessibleName(install->text());
        connect(install, &ui::Button::clicked, this, [this] { _install(); });
        row->addWidget(install);
        column->addLayout(row);
    }

    if (state == std::optional<std::string>("error")) {
        const std::optional<QString> error = updateText(*map, "error");
        // An "error" state without a text adds no line.
        if (error && !error->isEmpty()) {
            const QString words = *error == QLatin1String("no_memory")
                ? t("updateNoMemory")
                : t("updateFailed", {{QStringLiteral("e"), *error}});
            column->addWidget(updateBannerLabel(words, ui::TextStyle::bodyMedium, ui::Role::error, "updateError"));
        }
    }
    // The cast relies on the constructor having set a QVBoxLayout.
    static_cast<QVBoxLayout*>(m_banner->layout())->addWidget(m_card);
    m_card->show();
}

QWidget* updateBanner(QWidget* context, const QString& host, const JsonPtr& update, Clock* clock)
{
    // A null answer is allowed here, and the caller has to expect a null result. A banner that is
    // made becomes a child of `context`.
    if (!updateVisible(update.get()))
        return nullptr;
    return new UpdateBanner(host, update, clock, context);
}

QWidget* updateBanner(QWidget* context, const QString& host, const JsonPtr& update)
{
    return updateBanner(context, host, update, nullptr);
}

} // namespace lumavex
