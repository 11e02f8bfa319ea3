// The wall setup page's state and work: opening from the stored layout, the
// presets and edit steps, reading the fields, the problem text, the press,
// the test patterns, saving and going back to a line.

#include "app/effects/wall_page.h"

#include "app/core/l10n.h"
#include "app/effects/fx_math.h"
#include "app/effects/link_api.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/text_field.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumavex {

namespace {

// Entries are parted by commas, full-width commas (U+FF0C) or white space, and a run of these
// counts as one separator. The Unicode option widens \s to spaces outside ASCII, such as the
// ideographic space. Skips and rings are split by the same expression.
const QRegularExpression& wallPageSeparators()
{
    static const QRegularExpression re(QStringLiteral("[,\\x{FF0C}\\s]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The codes that read as "no button press".
bool wallPageRefusedToken(const std::string& code)
{
    return code == "no_unlock" || code == "unlock_expired" || code == "unlock_wrong";
}

// The codes after which the token is dropped, so that the next write asks
// for a new press: every one that begins with "unlock", and "no_unlock".
bool wallPageDropsToken(const std::string& code)
{
    return code.starts_with("unlock") || code == "no_unlock";
}

// Sends {"pattern": "off"} and forgets it.
QCoro::Task<> wallPageTestOff(QString host, QString token)
{
    // Host and token are taken by value, so the request needs nothing of the page that is closing.
    // Failures end here, as there is no page left to show them on.
    try {
        Json body = Json::object();
        body["pattern"] = "off";
        auto sending =
            LinkApi::post(std::move(host), QStringLiteral("/api/layout/test"), std::move(token), std::move(body));
        co_await std::move(sending);
    } catch (...) {
    }
}

std::int64_t wallPageClamp(std::int64_t v)
{
    return std::clamp<std::int64_t>(v, 1, WallLayout::kMaxSide);
}

} // namespace

// For panels the text gets the number of panels and the size of the whole wall: 2 × 2 panels of 16
// × 16 give n = 4, w = 32 and h = 32.
QString wallTypeName(const QWidget* context, const WallLayout& l)
{
    // A stored layout may hold any numbers: the products saturate.
    const auto times = [](std::int64_t a, std::int64_t b) { return fxmath::satMul(a, b); };
    switch (l.type) {
    case WallType::line: return tr(context, QStringLiteral("wlLine"));
    case WallType::matrix:
        return tr(context, QStringLiteral("wlMatrix"), {{QStringLiteral("w"), l.w}, {QStringLiteral("h"), l.h}});
    case WallType::panels:
        return tr(context, QStringLiteral("wlPanels"),
                  {{QStringLiteral("n"), times(l.pw, l.ph)},
                   {QStringLiteral("w"), times(l.pw, l.w)},
                   {QStringLiteral("h"), times(l.ph, l.h)}});
    case WallType::ring:
        return tr(context, QStringLiteral("wlRing"), {{QStringLiteral("n"), qsizetype(l.rings.size())}});
    }
    return {};
}

QString _wallErr(const QWidget* context, const std::string& code)
{
    if (code == "layout_size")
        return tr(context, QStringLiteral("wlErrSize"), {{QStringLiteral("max"), WallLayout::kMaxCells}});
    if (code == "layout_skip")
        return tr(context, QStringLiteral("wlErrSkip"));
    if (code == "layout_pitch")
        return tr(context, QStringLiteral("wlErrPitch"));
    if (code == "layout_rings")
        return tr(context, QStringLiteral("wlErrRings"));
    if (code == "layout_strip")
        return tr(context, QStringLiteral("wlErrStrip"));
    if (wallPageRefusedToken(code))
        return tr(context, QStringLiteral("remoteNoPress"));
    // A code without a text of its own is shown as it is; so is the what() text that the overload
    // below passes on for exceptions other than LinkError.
    return qstr(code);
}

QString _wallErr(const QWidget* context, const std::exception& failure)
{
    const auto* link = dynamic_cast<const LinkError*>(&failure);
    return _wallErr(context, link ? link->code() : std::string(failure.what()));
}

// ----- page -----

WallPage::WallPage(DevicePtr device, WallInfo info, Clock* clock, QWidget* parent)
    : ui::Page(parent),
      device(std::move(device)),
      info(std::move(info)),
      m_state(nullptr)
{
    setObjectName(QStringLiteral("WallPage"));
    setTitle(lumavex::tr(this, QStringLiteral("wlTitle")));
    // The state reads device and info through the page, so it is made after both are set. It is a
    // QObject child of the page, which therefore deletes it.
    m_state = new WallPageState(this, clock);
    m_state->initState();
}

WallPage::~WallPage() = default;

void WallPage::onDispose()
{
    m_state->dispose();
}

// ----- state -----

WallPageState::WallPageState(WallPage* page, Clock* clock)
    : QObject(page),
      m_page(page),
      m_clock(clock ? clock : &Clock::system())
{
}

WallPageState::~WallPageState() = default;

bool WallPageState::shown() const
{
    // The flag is tested first, so after dispose() the answer is no without asking the screen
    // guard.
    return !m_disposed && ui::ScreenGuard(m_page).shown();
}

void WallPageState::say(const QString& text)
{
    ui::showSnackBar(m_page, text);
}

QString WallPageState::t(const char* key) const
{
    return lumavex::tr(m_page, QString::fromLatin1(key));
}

std::int64_t WallPageState::_n() const
{
    return m_page->info.pixels;
}

void WallPageState::initState()
{
    const WallLayout& stored = m_page->info.layout;
    // A stored line has no grid to edit, so the page opens with a matrix proposed for the strip's
    // length. Other kinds are edited in a copy, and the page's info stays as it was read.
    _l = stored.type == WallType::line ? _matrixFor(_n()) : stored.copy();
    makeView();
    syncFields();
    build();
}

void WallPageState::dispose()
{
    m_disposed = true;
    // Turns off a pattern that was left on. After a save _pattern is already empty and nothing is
    // sent; without a token the request is left out too.
    if (_pattern && _token)
        wallPageTestOff(m_page->device->host, *_token);
}

// The width is the largest whole number whose square fits into n, and the height is n divided by
// it. For 300 LEDs 17 × 17 = 289 fits and 18 × 18 = 324 does not, so the matrix is 17 × 17 with 11
// LEDs left over. As c starts at 1, the division also holds for n = 0, where the clamp makes the
// height 1.
WallLayout WallPageState::_matrixFor(std::int64_t n)
{
    // Past 128 columns the clamp gives the same width, so the search stops
    // there (and never squares a number near the 64-bit limit).
    std::int64_t c = 1;
    while (c < WallLayout::kMaxSide && (c + 1) * (c + 1) <= n)
        ++c;
    return WallLayout(WallType::matrix,
                      {.w = wallPageClamp(c), .h = wallPageClamp(n / c), .snake = true, .start = Corner::tl});
}

WallLayout WallPageState::presetFor(Preset preset, std::int64_t n)
{
    switch (preset) {
    case Preset::matrix: return _matrixFor(n);
    case Preset::pillars:
        // The width is fixed and the height follows the strip: 300 LEDs give 300 / 8 = 37 rows,
        // with 4 LEDs left over. The pitches are in tenths, so 500 is 50 mm and 167 is 16.7 mm.
        return WallLayout(WallType::matrix,
                          {.w = 8,
                           .h = wallPageClamp(n / 8),
                           .cols = true,
                           .snake = true,
                           .start = Corner::bl,
                           .pitchX = 500,
                           .pitchY = 167});
    case Preset::panels:
        // This size does not depend on n: 2 × 2 panels of 16 × 16 make 1024 cells, exactly
        // kMaxCells.
        return WallLayout(WallType::panels,
                          {.w = 16,
                           .h = 16,
                           .cols = true,
                           .snake = true,
                           .start = Corner::tl,
                           .pw = 2,
                           .ph = 2,
                           .pcols = false,
                           .psnake = true,
                           .pstart = Corner::tl,
                           .pturn = false});
    case Preset::ring: return WallLayout(WallType::ring, {.rings = std::vector<std::int64_t>{n}});
    }
    return _matrixFor(n);
}

void WallPageState::_preset(Preset preset)
{
    const std::int64_t n = _n();
    // The whole layout is replaced, so no earlier setting lives on in fields the preset leaves at
    // their defaults.
    _change([this, preset, n](WallLayout& l) {
        l = presetFor(preset, n);
        // The fields show the preset (the skipped pixels none) before the
        // pattern goes out again.
        syncFields();
    });
}

// The edit must be in _l before _test() runs, as that checks and sends _l. A pattern that is on is
// sent again, so the wall follows each edit; if the edit leaves a problem, _test() stops at the
// message and sends nothing.
void WallPageState::_change(const std::function<void(WallLayout&)>& apply)
{
    apply(_l);
    _others.reset();
    build();
    if (_pattern)
        _test(*_pattern, false);
}

// The text counts from 1 and includes both ends, the model counts from 0: "5-7" becomes start 4,
// count 3, and "10" becomes start 9, count 1. One unreadable piece refuses the whole text, while
// an empty text is a valid empty list.
std::optional<std::vector<WallSkip>> WallPageState::_parseSkip(const QString& text)
{
    static const QRegularExpression part(QStringLiteral("^([0-9]+)(?:-([0-9]+))?$"));
    std::vector<WallSkip> runs;
    for (const QString& piece : text.split(wallPageSeparators(), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = part.match(piece);
        if (!m.hasMatch())
            return std::nullopt;
        bool okA = false, okB = true;
        const qlonglong a = m.captured(1).toLongLong(&okA);
        const qlonglong b = m.hasCaptured(2) ? m.captured(2).toLongLong(&okB) : a;
        // Digits beyond 64 bits fail in toLongLong(). With a at least 1 and b not below it, the
        // count is at least 1 and its sum cannot overflow.
        if (!okA || !okB || a < 1 || b < a)
            return std::nullopt;
        runs.push_back(WallSkip{a - 1, b - a + 1});
    }
    // check() wants the runs in strip order, so they may be typed in any order. Overlaps are kept
    // for check() to refuse: "3-6, 5-8" has a second start of 4, before the first run's end of 6.
    std::stable_sort(runs.begin(), runs.end(), [](const WallSkip& x, const WallSkip& y) { return x.start < y.start; });
    return runs;
}

// Unlike in _parseSkip(), a piece that is not a whole number is dropped and the rest is kept: "60,
// x, 24" gives 60 and 24. Zero and negative numbers do get through, and check() refuses them. The
// typed order is kept, as the list runs from the outer ring inwards.
std::vector<std::int64_t> WallPageState::parseRings(const QString& text)
{
    std::vector<std::int64_t> rings;
    for (const QString& piece : text.split(wallPageSeparators(), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qlonglong v = piece.toLongLong(&ok);
        if (ok)
            rings.push_back(v);
    }
    return rings;
}

// The reverse of _parseSkip(): start 4, count 3 gives "5-7", and a run of one LED gives a single
// number. The last LED is simply start + count, because counting from 1 and including the end
// cancel each other out.
QString WallPageState::skipText(const std::vector<WallSkip>& runs)
{
    QStringList parts;
    for (const WallSkip& s : runs) {
        // 1-based and inclusive; wide enough for any run the controller holds.
        const __int128 a = __int128(s.start) + 1;
        const __int128 b = __int128(s.start) + s.count;
        const auto text = [](__int128 v) {
            // A start at the very top of the signed range becomes 2^63 when counted from 1, which
            // only the unsigned type holds.
            return v > std::numeric_limits<qlonglong>::max() ? QString::number(qulonglong(v))
                                                             : QString::number(qlonglong(v));
        };
        parts << (s.count == 1 ? text(a) : text(a) + QLatin1Char('-') + text(b));
    }
    return parts.join(QStringLiteral(", "));
}

QString WallPageState::ringsText(const std::vector<std::int64_t>& rings)
{
    QStringList parts;
    for (std::int64_t r : rings)
        parts << QString::number(r);
    return parts.join(QStringLiteral(", "));
}

// Both limits are included. Text that is not a whole number and a number out of range give the
// same empty result, so a caller cannot tell them apart.
std::optional<std::int64_t> WallPageState::parseNum(const QString& text, std::int64_t min, std::int64_t max)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// A comma serves as the decimal point, so "16,7" and "16.7" both give 167. The limits of 0.1 and
// 1000 mm are kMinPitch and kMaxPitch in tenths, so check() accepts any pitch read here.
std::optional<std::int64_t> WallPageState::parseMm(const QString& text)
{
    // Plain decimals only: no exponent, no "inf".
    static const QRegularExpression decimal(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    QString typed = text.trimmed();
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!decimal.match(typed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = typed.toDouble(&ok);
    if (!ok || !(v >= 0.1 && v <= 1000))
        return std::nullopt;
    // Digits past the tenth are rounded, not cut: 12.36 gives 123.6 and then 124.
    return std::llround(v * 10);
}

// 160 gives "16" and 167 gives "16.7"; parseMm() reads either back to the same number of tenths,
// for values within its limits.
QString WallPageState::mmText(std::int64_t tenths)
{
    if (tenths % 10 == 0)
        return QString::number(tenths / 10);
    return QString::number(double(tenths) / 10.0, 'f', 1);
}

std::optional<QString> WallPageState::_problem() const
{
    // The text of the field is judged first, because unreadable text has no form in _l that
    // check() could refuse.
    if (_skipText && !_parseSkip(_skipText->text()))
        return lumavex::tr(m_page, QStringLiteral("wlErrSkip"));
    if (const auto code = _l.check(_n()))
        return _wallErr(m_page, *code);
    return std::nullopt;
}

std::optional<WallCoords> WallPageState::coords() const
{
    // A layout may pass the check for a strip far longer than any picture
    // (16 × 16 on a billion LEDs): those are not drawn.
    if (_problem() || !fx2dFits(_l, _n()))
        return std::nullopt;
    return fx2dCoords(_l, _n());
}

// ----- the writes -----

QCoro::Task<std::optional<QString>> WallPageState::_unlock()
{
    // A copy: co_return of the member itself would move the token out of it.
    if (_token)
        co_return std::optional<QString>(*_token);
    // The page may close during any wait, so the guard is made before the first one and asked
    // after it; the members are touched only while it holds.
    const ui::ScreenGuard alive(this);
    if (m_press.valid() && !m_press.done()) {
        // A press is awaited already: this write waits for the same one.
        const SharedOutcome<std::optional<QString>> press = m_press;
        try {
            const std::optional<QString> token = co_await press;
            co_return alive ? token : std::nullopt;
        } catch (...) {
            co_return std::nullopt;
        }
    }
    _busy = t("lkPressThis");
    build();
    std::optional<QString> token;
    try {
        // Only the write that starts the press stores the token, reports a missing press and
        // clears the busy text; writes that join it just take the outcome. The local copy below
        // lives in the coroutine, so the wait does not depend on a member of a page that may
        // close.
        m_press = SharedOutcome<std::optional<QString>>::start(LinkApi::press(
            m_page->device->host, [alive] { return alive.shown(); }, m_clock));
        const SharedOutcome<std::optional<QString>> press = m_press;
        token = co_await press;
        if (alive) {
            _token = token;
            if (!token)
                say(t("remoteNoPress"));
        }
    } catch (...) {
        // The controller did not take the unlock request: the operation ends
        // without a message.
        token.reset();
    }
    // This is reached after an exception too, so the request to press does not stay on the page.
    if (alive) {
        _busy.reset();
        build();
    }
    co_return alive ? token : std::nullopt;
}

// "unlock_expired" drops the token, while a code such as "layout_size" keeps it, so a corrected
// layout can be sent without another press.
void WallPageState::failed(const std::exception& failure)
{
    const auto* link = dynamic_cast<const LinkError*>(&failure);
    // Any refusal of the token ("no_unlock" too) drops it, or every later
    // write would fail without a new press being asked for.
    if (link && wallPageDropsToken(link->code()))
        _token.reset();
    say(lumavex::tr(m_page, QStringLiteral("lkErr"), {{QStringLiteral("e"), _wallErr(m_page, failure)}}));
}

QCoro::Task<std::optional<QString>> WallPageState::tokenForLayout()
{
    // A layout with a problem stops here, before anyone is asked to press the button for a write
    // that would not be made.
    if (const auto problem = _problem()) {
        say(*problem);
        co_return std::nullopt;
    }
    const ui::ScreenGuard alive(this);
    auto unlocking = _unlock();
    const std::optional<QString> token = co_await std::move(unlocking);
    co_return alive ? token : std::nullopt;
}

// Shows a pattern with the layout as edited, saved or not. The pattern is taken by value because
// _change() passes the content of _pattern, which may be replaced or emptied while this waits.
QCoro::Task<> WallPageState::_test(QString pattern, bool ask)
{
    const ui::ScreenGuard alive(this);
    auto asking = tokenForLayout();
    const std::optional<QString> token = co_await std::move(asking);
    if (!token || !alive)
        co_return;
    Json body = Json::object();
    body["pattern"] = stdstr(pattern);
    body["layout"] = _l.toJson();
    try {
        auto sending = LinkApi::post(m_page->device->host, QStringLiteral("/api/layout/test"), *token, std::move(body));
        co_await std::move(sending);
    } catch (const std::exception& e) {
        if (alive)
            failed(e);
        co_return;
    }
    if (!alive)
        co_return;
    // _pattern changes only once the request has succeeded, so after a failure it still holds the
    // earlier one. dispose() goes by it to turn the pattern off, and _change() to send it again.
    if (pattern == kOff)
        _pattern.reset();
    else
        _pattern = pattern;
    build();
    // _change() passes false for ask, so sending the letter again after an edit does not start
    // _pickF() each time.
    if (pattern == QLatin1String("letter") && ask) {
        auto picking = _pickF();
        co_await std::move(picking);
    }
}

QCoro::Task<> WallPageState::_save()
{
    const ui::ScreenGuard alive(this);
    auto asking = tokenForLayout();
    const std::optional<QString> token = co_await std::move(asking);
    if (!token || !alive)
        co_return;
    // Set only after the token is there, since _unlock() uses _busy for its own text and clears it
    // at the end.
    _busy = t("wlSaving");
    build();
    try {
        auto sending = LinkApi::post(m_page->device->host, QStringLiteral("/api/layout"), *token, _l.toJson());
        const Json answer = co_await std::move(sending);
        if (alive) {
            // Emptied before the page closes, so that dispose() does not send "off" after a
            // successful save.
            _pattern.reset();
            const bool restart = json::getBool(answer, "restart").value_or(false);
            say(t(restart ? "wlSavedRestart" : "wlSaved"));
            _busy.reset();
            m_page->pop();
            co_return;
        }
    } catch (const std::exception& e) {
        if (alive)
            failed(e);
    }
    // With the page still there, only a failed save gets this far; the page stays open with its
    // edits and can be used again.
    if (alive) {
        _busy.reset();
        build();
    }
}

QCoro::Task<> WallPageState::_toLine()
{
    const ui::ScreenGuard alive(this);
    // _unlock() is called directly, not through tokenForLayout(): the edited layout is not sent,
    // so a problem in it must not block the way back to a line.
    auto unlocking = _unlock();
    const std::optional<QString> token = co_await std::move(unlocking);
    if (!token || !alive)
        co_return;
    Json body = Json::object();
    body["type"] = "line";
    try {
        auto sending = LinkApi::post(m_page->device->host, QStringLiteral("/api/layout"), *token, std::move(body));
        const Json answer = co_await std::move(sending);
        if (!alive)
            co_return;
        // An answer without "restart" counts as no restart needed.
        const bool restart = json::getBool(answer, "restart").value_or(false);
        say(t(restart ? "wlSavedRestart" : "wlSaved"));
        // A shown pattern stays set, so that closing turns it off.
        m_page->pop();
    } catch (const std::exception& e) {
        if (alive)
            failed(e);
    }
}

} // namespace lumavex
