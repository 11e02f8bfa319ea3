/*
 * Shows the sleep timer of a controller and lets it be started or cancelled. `sleepCard` decides
 * whether there is a card and passes it the seconds left; the constructor then adds a box with the
 * remaining time if the timer runs, and below it a row of durations to choose from. Each button
 * builds its path with `sleepStartPath` or `sleepCancelPath` and hands it to `sleepPost`, which
 * posts and then reloads the page. The card changes nothing on itself after a click.
 */
#include "app/control/sleep_card.h"

#include "app/control/card_head.h"
#include "app/control/control_page_cards.h"
#include "app/core/l10n.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"

#include <QHBoxLayout>

#include <functional>

namespace lumavex {

namespace {

// Posts one sleep request and then reloads the page; the answer is not read.
// Works from copies: the card may be made again meanwhile.
QCoro::Task<> sleepPost(QString host, QString path, std::function<void()> onChanged)
{
    auto posting = Extras::post(host, path);
    co_await std::move(posting);
    // Runs once the post has finished, so the reload does not overtake the request.
    if (onChanged)
        onChanged();
}

class SleepCard : public ui::Card {
public:
    SleepCard(const ControlCardInput& in, int left)
        : ui::Card(ui::Card::Kind::Filled, in.context),
          m_host(in.host),
          m_onChanged(in.reload)
    {
        setObjectName(QStringLiteral("sleepCard"));
        column()->setSpacing(ui::metrics::gapMedium);
        column()->addWidget(_head(this, QStringLiteral("bedtime"), t("sleepTimer")));

        // `left` is in seconds, and zero or less means no running timer and no box. The text is
        // worked out once; nothing in this class counts it down.
        if (left > 0) {
            auto* box = new ui::Card(ui::Card::Kind::Filled);
            box->setObjectName(QStringLiteral("sleepRunning"));
            box->setRole(ui::Role::tertiaryContainer);
            box->setPadding(ui::metrics::gapMedium);
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(ui::metrics::gapMedium);
            line->addWidget(new ui::IconView(QStringLiteral("timer"), ui::Role::onTertiaryContainer), 0,
                            Qt::AlignVCenter);
            auto* text = new ui::Label(t("offIn", {{QStringLiteral("m"), sleepMinutesLeft(left)}}),
                                       ui::TextStyle::bodyLarge, ui::Role::onTertiaryContainer);
            text->setObjectName(QStringLiteral("offIn"));
            // `font()` gives the label's current font, so a copy is changed and set again to keep
            // its family and size.
            QFont semiBold = text->font();
            semiBold.setWeight(QFont::DemiBold);
            text->setFont(semiBold);
            line->addWidget(text, 1, Qt::AlignVCenter);
            auto* cancel = new ui::Button(t("cancel"), ui::Button::Kind::Text);
            cancel->setObjectName(QStringLiteral("cancel"));
            cancel->setAccessibleName(cancel->text());
            cancel->setContentRole(ui::Role::onTertiaryContainer);
            connect(cancel, &ui::Button::clicked, this, [this] { sleepPost(m_host, sleepCancelPath(), m_onChanged); });
            line->addWidget(cancel, 0, Qt::AlignVCenter);
            box->column()->addLayout(line);
            column()->addWidget(box);
        }

        auto* choices = new QHBoxLayout;
        choices->setContentsMargins(0, 0, 0, 0);
        choices->setSpacing(ui::metrics::gapSmall);
        // The choices are there while a timer runs too, and each then posts a new start without a
        // cancel before it.
        for (const int minutes : kSleepMinutes) {
            // The division drops remainders: 120 reads as 2 hours, but 90 would read as 1.
            // Durations from 60 up therefore have to be whole hours.
            const QString label = minutes < 60 ? t("minutes", {{QStringLiteral("m"), minutes}})
                                               : t("hours", {{QStringLiteral("h"), minutes / 60}});
            auto* b = new ui::Button(label, ui::Button::Kind::Outlined);
            b->setObjectName(QStringLiteral("sleep") + QString::number(minutes));
            b->setAccessibleName(label);
            // Equal widths, whatever the texts.
            b->setMinimumWidth(0);
            b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            connect(b, &ui::Button::clicked, this,
                    [this, minutes] { sleepPost(m_host, sleepStartPath(minutes), m_onChanged); });
            choices->addWidget(b, 1);
        }
        column()->addLayout(choices);
    }

private:
    QString t(const char* key, const TrArgs& args = {}) const
    {
        return lumavex::tr(this, QString::fromLatin1(key), args);
    }

    const QString m_host;
    const std::function<void()> m_onChanged;
};

} // namespace

// Rounds up, so the last minute reads 1 and not 0: 60 seconds give 59 / 60 + 1 = 1, and 61 give 60
// / 60 + 1 = 2. Subtracting first also avoids the overflow that adding 59 could cause near the
// largest int.
int sleepMinutesLeft(int secondsLeft)
{
    return secondsLeft <= 0 ? 0 : (secondsLeft - 1) / 60 + 1;
}

QString sleepStartPath(int minutes)
{
    return QStringLiteral("/api/sleep?minutes=") + QString::number(minutes) + QStringLiteral("&fade=")
        + QString::number(kSleepFade);
}

// Cancelling uses the same endpoint as starting, with zero minutes and no fade.
QString sleepCancelPath()
{
    return QStringLiteral("/api/sleep?minutes=0");
}

QWidget* sleepCard(const ControlCardInput& in)
{
    // Only controllers that offer scenes have the timer.
    if (!in.extras || !in.extras->scenes)
        return nullptr;
    return new SleepCard(in, in.extras->sleepLeft);
}

} // namespace lumavex
