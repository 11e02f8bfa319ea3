// The wall setup page's wiring check: the question after the wall shows the
// letter F, a fix from the drawing picked, and the scramble cycle.

#include "app/effects/wall_page.h"

#include "app/core/l10n.h"
#include "app/effects/wall_wiring.h"
#include "app/effects/wall_wiring_dialog.h"
#include "app/ui/screen_guard.h"

namespace lumavex {

void WallPageState::_wire(const WallLayout& wiring)
{
    _l.start = wiring.start;
    _l.cols = wiring.cols;
    _l.snake = wiring.snake;
}

QCoro::Task<> WallPageState::_pickF()
{
    const ui::ScreenGuard alive(this);
    auto asking = wallPickF(m_page);
    const std::optional<int> answer = co_await std::move(asking);
    if (!alive || !answer)
        co_return;
    if (*answer == kWallScrambled) {
        _nextWiring();
        co_return;
    }
    _others.reset();
    // Beyond any picture there is nothing to compare the drawing with: no
    // verdict, only why.
    if (!fx2dFits(_l, _n())) {
        say(t("wlTooLarge"));
        co_return;
    }
    const std::optional<WallLayout> best = wallFixF(_l, _n(), *answer);
    if (!best) {
        say(t("wlFRight"));
        co_return;
    }
    // An edit step: the wall shows the F again for the new wiring, without
    // asking again.
    _change([this, &best](WallLayout&) { _wire(*best); });
    say(t(_l.type == WallType::panels ? "wlFFixedPanel" : "wlFFixed"));
}

void WallPageState::_nextWiring()
{
    if (!_others) {
        _others = wallOtherWirings(_l);
        _otherIndex = 0;
    }
    if (_others->empty())
        return;
    const std::size_t m = _others->size();
    const WallLayout next = (*_others)[_otherIndex % m];
    ++_otherIndex;
    _wire(next);
    build();
    say(lumavex::tr(
        m_page, QStringLiteral("wlFNext"),
        {{QStringLiteral("n"), qsizetype((_otherIndex - 1) % m + 1)}, {QStringLiteral("m"), qsizetype(m)}}));
    // Not awaited: each round's question comes from its own test.
    _test(QStringLiteral("letter"), true);
}

} // namespace lumavex
