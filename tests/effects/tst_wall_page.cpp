// The wall setup page on a real navigator (offscreen) against a fixture
// controller, under a driven clock: what opening shows, the presets and
// fields, the press before the first write and the token after it, the test
// patterns and their re-sends, saving, going back to a line, closing, the
// letter-F check, and pictures in the light and the dark scheme. The text
// rules of the fields (skipped pixels, spacing, the square-ish matrix) are
// tables of their own.

#include "app/core/l10n.h"
#include "app/effects/link_api.h"
#include "app/effects/wall_page.h"
#include "app/effects/wall_wiring_dialog.h"
#include "app/ui/button.h"
#include "app/ui/chip.h"
#include "app/ui/label.h"
#include "app/ui/modal.h"
#include "app/ui/navigator.h"
#include "app/ui/segmented_control.h"
#include "app/ui/switch.h"
#include "app/ui/text_field.h"
#include "app/ui/theme.h"
#include "tests/support/english.h"
#include "tests/support/link_controller.h"
#include "tests/support/manual_clock.h"
#include "tests/support/pictures.h"
#include "tests/support/widget_finders.h"

#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <limits>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;
using Button = LinkController::Button;

namespace {

// Unwraps the result without a check, so the text must be valid JSON.
Json parsed(const char* text)
{
    return json::parse(std::string_view(text)).value();
}

// The layout JSON of a w × h matrix as the page sends it.
QByteArray matrixJson(int w, int h, const char* more = R"("cols":false,"snake":true,"start":"tl")")
{
    // Tests compare whole request bodies byte for byte, so the key order, the missing spaces and
    // the "10.0" form must match what the page writes. Spacing and skipped runs are fixed here; it
    // only fits layouts with 10 mm spacing and nothing skipped.
    return QStringLiteral(R"({"type":"matrix","w":%1,"h":%2,%3,"pitch":[10.0,10.0],"skip":[]})")
        .arg(w)
        .arg(h)
        .arg(QString::fromLatin1(more))
        .toUtf8();
}

// The layout goes in as raw bytes, not as a string value, so it must already be JSON. With "first"
// and a 3 × 3 matrix this gives {"pattern":"first","layout":{"type":"matrix","w":3,"h":3,...}}.
QByteArray testBody(const char* pattern, const QByteArray& layout)
{
    return QByteArray(R"({"pattern":")") + pattern + R"(","layout":)" + layout + '}';
}

// A controller with the wall endpoints and a navigator to open its page on.
struct Wall {
    // Declared before the clock and the navigator on purpose: members are destroyed in reverse
    // order, so the pages in nav go first while the controller and the clock they use still exist.
    LinkController controller{"Wall", "aabbccddee10"};
    FixtureReply testReply = FixtureReply::json("{}");
    FixtureReply saveReply = FixtureReply::json("{}");
    ManualClock clock;
    ui::Navigator nav;
    // A QPointer turns null when the navigator deletes the page, which is what lets find() and the
    // destructor ask whether there still is one.
    QPointer<WallPage> page;

    Wall()
    {
        // With the button already pressed, the first poll brings the token, so one tick() is
        // enough. Tests about waiting or giving up change this before the first write.
        controller.button = Button::Pressed;
        // The handler captures this and reads testReply at each request, so a test can change the
        // answer between two clicks. The same holds for saveReply below.
        controller.server.on("POST", "/api/layout/test", [this](const LoggedRequest&) { return testReply; });
        controller.server.on("POST", "/api/layout", [this](const LoggedRequest&) { return saveReply; });
        ui::Theme::instance().apply(&nav);
        nav.resize(460, 1800);
        // An empty root page lies below the wall page, so a depth of 1 means that the wall page
        // has closed.
        nav.setRoot(new ui::Page);
        nav.show();
    }
    ~Wall()
    {
        // An open dialog lies above the page and has to go before the pages are popped.
        if (auto* modal = nav.topModal())
            modal->dismiss();
        // Closing a page that shows a pattern turns it off: that request
        // ends before the controller goes.
        const bool turnsOff = page && !page->isDisposed() && s()->_pattern && s()->_token;
        // Counted before the pops, as is turnsOff, because popping disposes the state that both
        // the pattern and the token are read from.
        const int sent = int(tests().size());
        // Stops at the root page, which goes with the navigator itself.
        while (nav.depth() > 1)
            nav.pop(nav.top());
        // Waits only when an "off" request is due; otherwise each plain test would spend the full
        // five seconds here.
        if (turnsOff)
            (void)QTest::qWaitFor([&] { return int(tests().size()) > sent; }, 5000);
        // Lets whatever still waits on the clock run out. The cap of 100 steps keeps a timer that
        // arms itself again from holding the test forever.
        for (int i = 0; i < 100 && clock.pendingOnce() > 0; ++i)
            clock.advance(1s);
        QTest::qWait(turnsOff ? 100 : 20);
        // Objects given to deleteLater() are deleted here, while the clock and the controller
        // still exist, and not at some later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    WallPageState* open(const Json& answer)
    {
        // The page gets the fixture's address and the driven clock, so its requests are real while
        // its waiting moves only with tick(). The returned state belongs to the page; after the
        // page has closed, go through w.page instead.
        page = new WallPage(std::make_shared<Device>(controller.host()), WallInfo(answer), &clock);
        nav.push(page);
        return page->state();
    }
    WallPageState* open(const char* answer) { return open(parsed(answer)); }
    WallPageState* s() const { return page->state(); }

    // Null means either that nothing of this name is shown or that the page is gone, so
    // "!w.find(...)" is how the tests say that something is not on screen.
    template<typename T = QWidget>
    T* find(const QString& name) const
    {
        return page ? shownChild<T>(page, name) : nullptr;
    }
    QString text(const char* name) const
    {
        auto* l = find<ui::Label>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString field(const char* name) const
    {
        // Unlike text(), this also finds hidden fields: presets() reads the rings field under a
        // matrix and expects "". It needs a living page.
        auto* f = page->findChild<ui::TextField*>(QString::fromLatin1(name));
        return f ? f->text() : QStringLiteral("<none>");
    }
    // Types into a field one character at a time, as a user does.
    void type(const char* name, const QString& text)
    {
        // Clearing and then inserting gives the page one change per step: typing "12" passes
        // through "", "1" and "12". Tests that count requests rely on these steps.
        QLineEdit* edit = page->findChild<ui::TextField*>(QString::fromLatin1(name))->edit();
        edit->clear();
        for (const QChar c : text)
            edit->insert(QString(c));
    }
    // Sets a field's whole text at once.
    void set(const char* name, const QString& text)
    {
        // One change instead of several. Use it where the texts in between would be valid edits of
        // their own.
        page->findChild<ui::TextField*>(QString::fromLatin1(name))->edit()->setText(text);
    }
    void click(const QString& name)
    {
        auto* b = find<QAbstractButton>(name);
        // A failed QVERIFY2 returns from click() only. The failure is recorded, but the calling
        // test carries on with its next line.
        QVERIFY2(b, qPrintable(name));
        b->click();
    }
    // Moves the clock by a second once something waits on it.
    bool tick()
    {
        // Requests run in real time while the delays between polls run on the manual clock.
        // Advancing before the page has armed its timer would move time with nothing to fire, so
        // this waits for the timer first.
        if (!QTest::qWaitFor([this] { return clock.pendingOnce() > 0; }, 5000))
            return false;
        clock.advance(1s);
        return true;
    }
    // These are the requests the controller logged, in the order they arrived, including the ones
    // it answered with an error.
    QList<LoggedRequest> tests() const { return controller.writes("/api/layout/test"); }
    QStringList testBodies() const { return controller.bodies("/api/layout/test"); }
    // Shows a pattern, pressing the button the first time.
    bool show(const char* pattern)
    {
        // Counted before the click, so the wait below ends on a new request and not on one sent
        // earlier.
        const int before = int(tests().size());
        click(QStringLiteral("pattern.") + QString::fromLatin1(pattern));
        // Without a token the click starts a press, which needs one poll; with a token there is no
        // timer, and tick() would wait five seconds and fail.
        if (!s()->_token && !tick())
            return false;
        // The logged request alone is not enough: the page sets its pattern only once the reply is
        // in. If a pattern was showing before, that half is true already and only the new request
        // is awaited.
        return QTest::qWaitFor([&] { return int(tests().size()) > before && s()->_pattern; }, 5000);
    }
    ui::Modal* dialog() const
    {
        (void)QTest::qWaitFor([this] { return nav.topModal() != nullptr; }, 5000);
        // Null after five seconds without a dialog, so callers check it before use.
        return nav.topModal();
    }
};

// A plain line has no wall layout of its own; the page opens it as a 3 × 3 matrix, which is where
// the 3s in the expected bodies come from.
const char* kLine10 = R"({"type":"line","supported":true,"pixels":10})";
const char* kMatrix256 = R"({"type":"matrix","w":16,"h":16,"supported":true,"pixels":256})";
// A layout the check takes on a strip longer than any picture.
const char* kBillion = R"({"type":"matrix","w":16,"h":16,"supported":true,"pixels":1000000000})";

} // namespace

// From opening() on, the tests build a fresh Wall, and each data row runs its function anew, so no
// token, request log or clock carries over. The text rules before that call the parsing and
// formatting functions directly and need no page.
class TestWallPage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The locale keeps number texts the same on each
    // machine, and the request timeout is in real time, not on the driven clock.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        LinkApi::postTimeout = 2000ms;
    }

    // ----- the text rules -----

    void matrixFor_data()
    {
        // The rows agree with a width of the whole square root and a height of n divided by that
        // width, both held between 1 and 128.
        QTest::addColumn<qlonglong>("n");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("none") << 0LL << 1 << 1;
        // The root of 3 is 1 when cut to a whole number, and 3 / 1 gives the height 3, so a short
        // strip comes out as a column and not as a square.
        QTest::newRow("3") << 3LL << 1 << 3;
        QTest::newRow("10") << 10LL << 3 << 3;
        // 17 × 17 is 289 and 18 × 18 would be 324, more than the strip has, so the size is cut
        // down and not rounded up.
        QTest::newRow("300") << 300LL << 17 << 17;
        // The root is 141 and both sides stop at 128.
        QTest::newRow("20000") << 20000LL << 128 << 128;
        // The root is 2^31, one more than a 32-bit int holds, so the limit has to apply before the
        // value is narrowed.
        QTest::newRow("2^62") << (1LL << 62) << 128 << 128;
        QTest::newRow("largest") << std::numeric_limits<qlonglong>::max() << 128 << 128;
        QTest::newRow("negative") << -5LL << 1 << 1;
    }
    void matrixFor()
    {
        QFETCH(qlonglong, n);
        QFETCH(int, w);
        QFETCH(int, h);
        const WallLayout l = WallPageState::_matrixFor(n);
        QCOMPARE(l.type, WallType::matrix);
        QCOMPARE(l.w, w);
        QCOMPARE(l.h, h);
        // Snake wiring from the top left is what the matrix starts from whatever the pixel count,
        // and opening() expects the same on the page.
        QVERIFY(l.snake);
        QCOMPARE(l.start, Corner::tl);
    }

    void parseSkip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Typed numbers count from 1 and runs from 0, so "3-4" becomes start 2, count 2, written
        // here as "2+2".
        QTest::addColumn<QString>("runs"); // start+count, ...
        QTest::newRow("sorted by start") << "5, 3-4" << true << "2+2 4+1";
        // The literal is split in two because a hex escape takes each hex digit that follows:
        // joined up, the 8 would become part of \x8C.
        QTest::newRow("full-width comma") << QString::fromUtf8("7\xEF\xBC\x8C"
                                                               "8")
                                          << true << "6+1 7+1";
        // Separators may be spaces, tabs or commas, and several in a row leave no empty entry
        // behind.
        QTest::newRow("spaces and commas") << " 1 ,,2\t3 " << true << "0+1 1+1 2+1";
        QTest::newRow("empty") << "" << true << "";
        // Separators alone are a valid text with no runs, which differs from a refused text: the
        // former empties the list, the latter leaves the layout as it was.
        QTest::newRow("blank") << "  ,  " << true << "";
        // "4-6" is 3+3 and "4" is 3+1. Both start at 3, so the order typed must survive the sort,
        // which takes a stable one.
        QTest::newRow("equal starts keep order") << "4-6, 4" << true << "3+3 3+1";
        QTest::newRow("overlaps pass here") << "1-5, 2-3" << true << "0+5 1+2";
        // A space separates entries, so this reads as "1", "-" and "3", and a dash on its own is
        // no number.
        QTest::newRow("spaced dash") << "1 - 3" << false << "";
        QTest::newRow("backwards") << "3-2" << false << "";
        QTest::newRow("zero") << "0" << false << "";
        QTest::newRow("open end") << "2-" << false << "";
        QTest::newRow("letters") << "a" << false << "";
        // Unicode counts this character as a digit and QChar::isDigit() accepts it; the rule here
        // is 0 to 9 only.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("\xD9\xA3") << false << "";
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << "";
        // The count is 9223372036854775807 - 1 + 1, the largest a signed 64-bit number holds.
        // Adding the 1 before subtracting would overflow.
        QTest::newRow("largest") << "1-9223372036854775807" << true << "0+9223372036854775807";
    }
    void parseSkip()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, runs);
        const auto parsed = WallPageState::_parseSkip(text);
        QCOMPARE(parsed.has_value(), valid);
        if (!parsed)
            return;
        // Joining the runs to one text compares order and values at once, and a failure prints the
        // whole list.
        QStringList got;
        for (const WallSkip& s : *parsed)
            got << QString::number(s.start) + '+' + QString::number(s.count);
        QCOMPARE(got.join(' '), runs);
    }

    void texts()
    {
        // The way back from runs to text: {2, 2} ends at pixel 4 and reads "3-4", while a run of
        // one is a single number and not "5-5".
        QCOMPARE(WallPageState::skipText({{2, 2}, {4, 1}}), QStringLiteral("3-4, 5"));
        // The shown number is start + 1, here one past the signed maximum, so the sum has to be
        // made unsigned.
        QCOMPARE(WallPageState::skipText({{std::numeric_limits<std::int64_t>::max(), 1}}),
                 QStringLiteral("9223372036854775808"));
        QCOMPARE(WallPageState::ringsText({24, 16, 1}), QStringLiteral("24, 16, 1"));
        // More lenient than the skip text: the stray x is dropped instead of making the whole text
        // invalid, and 0 and -3 come through because no range is checked at this point.
        QCOMPARE(WallPageState::parseRings(QString::fromUtf8("24\xEF\xBC\x8C x 16 0 -3")),
                 (std::vector<std::int64_t>{24, 16, 0, -3}));
        // Spacing is held in whole tenths of a millimetre: 167 reads "16.7", and a full millimetre
        // such as 100 drops its ".0".
        QCOMPARE(WallPageState::mmText(100), QStringLiteral("10"));
        QCOMPARE(WallPageState::mmText(167), QStringLiteral("16.7"));
        QCOMPARE(WallPageState::mmText(5), QStringLiteral("0.5"));
    }

    void millimetres_data()
    {
        QTest::addColumn<QString>("text");
        // The valid range is 1 to 10000 tenths, so -1 can stand for a refused text without
        // clashing with a real value.
        QTest::addColumn<qlonglong>("tenths"); // -1: nothing
        QTest::newRow("comma") << "16,7" << 167LL;
        QTest::newRow("point") << "16.7" << 167LL;
        QTest::newRow("smallest") << "0.1" << 1LL;
        QTest::newRow("largest") << "1000" << 10000LL;
        QTest::newRow("too small") << "0.05" << -1LL;
        QTest::newRow("too large") << "1000.5" << -1LL;
        QTest::newRow("not a number") << "abc" << -1LL;
        QTest::newRow("nan") << "nan" << -1LL;
        QTest::newRow("an exponent") << "1e2" << -1LL;
        QTest::newRow("two commas") << "1,2,3" << -1LL;
        QTest::newRow("a trailing point") << "12." << 120LL;
    }
    void millimetres()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, tenths);
        const auto v = WallPageState::parseMm(text);
        QCOMPARE(v ? qlonglong(*v) : -1LL, tenths);
    }

    void failureTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // The size text carries the limit of 1024 as an argument; the texts for the other layout
        // codes take none.
        QTest::newRow("size") << "layout_size" << en("wlErrSize", {{"max", 1024}});
        QTest::newRow("skip") << "layout_skip" << en("wlErrSkip");
        QTest::newRow("pitch") << "layout_pitch" << en("wlErrPitch");
        QTest::newRow("rings") << "layout_rings" << en("wlErrRings");
        QTest::newRow("strip") << "layout_strip" << en("wlErrStrip");
        // Three different codes end in one message, since the user's remedy is the same for each:
        // press the button.
        QTest::newRow("no unlock") << "no_unlock" << en("remoteNoPress");
        QTest::newRow("expired") << "unlock_expired" << en("remoteNoPress");
        QTest::newRow("wrong") << "unlock_wrong" << en("remoteNoPress");
        // A code without a text of its own is shown as it came, so an unknown refusal still says
        // something.
        QTest::newRow("other") << "layout_value"
                               << "layout_value";
        QTest::newRow("status") << "http_500"
                                << "http_500";
    }
    void failureTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QCOMPARE(_wallErr(nullptr, LinkError(code.toStdString())), text);
    }

    // ----- opening, presets and fields -----

    void opening_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("size"); // w×h fields, "" when hidden
        QTest::addColumn<QString>("hint"); // the sketch hint, "" when none
        QTest::addColumn<QString>("problem"); // "" when none
        QTest::addColumn<bool>("toLine");
        QTest::addColumn<QString>("skip");

        // 3 × 3 covers 9 of the 10 pixels. The leftover pixel is no problem, so Save stays on.
        QTest::newRow("a line of 10") << QByteArray(kLine10) << "3x3"
                                      << "9 of 10 pixels on the wall"
                                      << "" << false << "";
        // The fields fall back to 1x1, yet an empty strip has no size that fits, so the size
        // problem shows and there is no sketch.
        QTest::newRow("no pixels") << QByteArray(R"({"type":"line","supported":true,"pixels":0})") << "1x1"
                                   << "" << en("wlErrSize", {{"max", 1024}}) << false << "";
        // Both sides are at their limit of 128, but 128 × 128 is 16384 cells, far over 1024. A
        // size that each field accepts can still be refused as a whole.
        QTest::newRow("2^62 pixels") << QByteArray(R"({"type":"line","supported":true,"pixels":4611686018427387904})")
                                     << "128x128"
                                     << "" << en("wlErrSize", {{"max", 1024}}) << false << "";
        QTest::newRow("a billion pixels, not drawn")
            << QByteArray(R"({"type":"matrix","w":16,"h":16,"supported":true,"pixels":1000000000})") << "16x16"
            << ""
            << "" << true << "";
        // 16 × 8 gives the 128 in the hint; the three skipped pixels are not counted as being on
        // the wall. The runs [2,2] and [4,1] show as "3-4, 5".
        QTest::newRow("a matrix with skipped runs")
            << QByteArray(R"({"type":"matrix","w":16,"h":8,"skip":[[2,2],[4,1]],"supported":true,"pixels":150})")
            << "16x8"
            << "128 of 150 pixels on the wall"
            << "" << true << "3-4, 5";
        // Rings have no width and height fields, hence the empty size. 24 + 16 + 1 is all 41
        // pixels.
        QTest::newRow("rings") << QByteArray(R"({"type":"ring","rings":[24,16,1],"supported":true,"pixels":41})") << ""
                               << "41 of 41 pixels on the wall"
                               << "" << true << "";
    }
    void opening()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, size);
        QFETCH(QString, hint);
        QFETCH(QString, problem);
        QFETCH(bool, toLine);
        QFETCH(QString, skip);
        Wall w;
        WallPageState* s = w.open(answer.constData());
        QCOMPARE(w.find<ui::TextField>("w") ? w.field("w") + 'x' + w.field("h") : QString(), size);
        QCOMPARE(w.find<ui::Label>("sketchHint") ? w.text("sketchHint") : QString(), hint);
        // Sketch and hint come and go together, also when the layout is valid but too large to
        // draw.
        QCOMPARE(w.find<WallSketch>("sketch") != nullptr, !hint.isEmpty());
        QCOMPARE(w.find<ui::Label>("problem") ? w.text("problem") : QString(), problem);
        QCOMPARE(w.find<ui::Button>("toLine") != nullptr, toLine);
        QCOMPARE(w.find<ui::Button>("save")->isEnabled(), problem.isEmpty());
        QCOMPARE(w.field("skip"), skip);
        QVERIFY(!w.find("busy"));
        // Opening the page sends no write and asks for no press; both wait for the first click on
        // a pattern or on Save.
        QVERIFY(!s->_token && !s->_pattern);
        if (answer == kLine10) {
            QCOMPARE(s->_l.start, Corner::tl);
            QVERIFY(s->_l.snake);
            QCOMPARE(w.find<ui::SegmentedControl>("start")->selectedKey(), QStringLiteral("tl"));
            QVERIFY(w.find<ui::Switch>("snake")->isChecked());
        }
        if (answer.contains("ring"))
            QCOMPARE(w.field("rings"), QStringLiteral("24, 16, 1"));
        // The page edits a copy of the stored layout.
        QVERIFY(&s->_l != &w.page->info.layout);
    }

    void presets_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("fields"); // w h pitchX pitchY
        QTest::addColumn<QString>("cols");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("panels");
        QTest::addColumn<QString>("rings");
        // 8 columns of 12 use 96 of the fixture's 100 pixels; a ninth would need 108. The spacing
        // is the one here that differs between the two directions.
        QTest::newRow("pillars") << "presetPillars" << QStringList{"8", "12", "50", "16.7"} << "cols"
                                 << "bl" << false << "";
        // Width and height are those of a single panel, which is why the label changes too. Two by
        // two panels of 16 × 16 make 1024 cells.
        QTest::newRow("panels") << "presetPanels" << QStringList{"16", "16", "10", "10"} << "cols"
                                << "tl" << true << "";
        QTest::newRow("ring") << "presetRing" << QStringList() << ""
                              << "" << false << "100";
        // 100 pixels give exactly 10 × 10, the same square root rule as in matrixFor().
        QTest::newRow("matrix") << "presetMatrix" << QStringList{"10", "10", "10", "10"} << "rows"
                                << "tl" << false << "";
    }
    void presets()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, fields);
        QFETCH(QString, cols);
        QFETCH(QString, start);
        QFETCH(bool, panels);
        QFETCH(QString, rings);
        Wall w;
        // Starts with a skipped pixel so that the checks after the click can tell that a preset
        // clears the runs, both in the field and in the layout.
        w.open(R"({"type":"matrix","w":5,"h":5,"skip":[[0,1]],"supported":true,"pixels":100})");
        QCOMPARE(w.field("skip"), QStringLiteral("1"));
        w.click(chip);
        QCOMPARE(w.field("skip"), QString());
        QVERIFY(w.s()->_l.skip.empty());
        // An empty field list stands for the ring preset, where the matrix fields must be hidden
        // and not just blank.
        QCOMPARE(w.find<ui::TextField>("w") != nullptr, !fields.isEmpty());
        if (!fields.isEmpty()) {
            QCOMPARE((QStringList{w.field("w"), w.field("h"), w.field("pitchX"), w.field("pitchY")}), fields);
            QCOMPARE(w.find<ui::SegmentedControl>("cols")->selectedKey(), cols);
            QCOMPARE(w.find<ui::SegmentedControl>("start")->selectedKey(), start);
            QCOMPARE(w.find<ui::TextField>("w")->label(), en(panels ? "wlPanelW" : "wlW"));
        }
        QCOMPARE(w.find<ui::TextField>("across") != nullptr, panels);
        QCOMPARE(w.find<QAbstractButton>("pattern.panels") != nullptr, panels);
        QCOMPARE(w.find<ui::TextField>("rings") != nullptr, !rings.isEmpty());
        QCOMPARE(w.field("rings"), rings);
        if (panels) {
            QCOMPARE(w.field("across") + 'x' + w.field("down"), QStringLiteral("2x2"));
            QVERIFY(w.find<ui::Switch>("psnake")->isChecked());
            QVERIFY(!w.find<ui::Switch>("pturn")->isChecked());
        }
    }

    void fields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // A refused text leaves the value from opening: width 3, or 100 tenths for a spacing of 10
        // mm.
        QTest::addColumn<qlonglong>("value"); // of the field's layout value afterwards
        QTest::newRow("width") << "w"
                               << "12" << 12LL;
        QTest::newRow("width too large") << "w"
                                         << "129" << 3LL;
        QTest::newRow("width zero") << "w"
                                    << "0" << 3LL;
        QTest::newRow("width letters") << "w"
                                       << "abc" << 3LL;
        QTest::newRow("spacing with a comma") << "pitchX"
                                              << "16,7" << 167LL;
        QTest::newRow("spacing too small") << "pitchX"
                                           << "0.05" << 100LL;
        QTest::newRow("spacing too large") << "pitchX"
                                           << "1000.5" << 100LL;
        QTest::newRow("spacing largest") << "pitchX"
                                         << "1000" << 10000LL;
    }
    void fields()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(qlonglong, value);
        Wall w;
        WallPageState* s = w.open(kLine10);
        // Set in one go because typing "129" would pass through the valid "1" and "12" and leave
        // 12 behind, not the 3 expected here.
        w.set(field.toLatin1().constData(), typed);
        // The field keeps what was typed even when the layout refuses it, so the user can go on
        // correcting the text.
        QCOMPARE(w.field(field.toLatin1().constData()), typed);
        QCOMPARE(qlonglong(field == QLatin1String("w") ? s->_l.w : s->_l.pitchX), value);
    }

    void storedSpacingShowsItsDecimal()
    {
        Wall w;
        // The JSON holds millimetres and the layout tenths: 0.5 becomes 5. Since 16.7 has no exact
        // binary form, the conversion must round; cutting it off could show 16.6.
        WallPageState* s = w.open(R"({"type":"matrix","w":4,"h":4,"pitch":[0.5,16.7],"supported":true,"pixels":16})");
        QCOMPARE(w.field("pitchX"), QStringLiteral("0.5"));
        QCOMPARE(w.field("pitchY"), QStringLiteral("16.7"));
        QCOMPARE(s->_l.pitchX, 5);
    }

    // The spacing fields end in "mm", beyond the text typed into them.
    void millimetreFieldsCarryTheirSuffix()
    {
        Wall w;
        w.open(kMatrix256);
        for (const auto& [name, label] : {std::pair{"pitchX", "wlPitchX"}, std::pair{"pitchY", "wlPitchY"}}) {
            auto* field = w.find<ui::TextField>(QString::fromLatin1(name));
            QVERIFY(field);
            QCOMPARE(field->label(), en(label));
            auto* suffix = shownChild<QLabel>(field, QStringLiteral("suffix"));
            QVERIFY2(suffix, name);
            QCOMPARE(suffix->text(), QStringLiteral("mm"));
            // Typed text stops short of it.
            QVERIFY(field->edit()->textMargins().right() >= suffix->sizeHint().width());
            // The unit is a separate label, so a screen reader would miss it if the edit did not
            // name it as well.
            QVERIFY(field->edit()->accessibleDescription().contains(QStringLiteral("mm")));
        }
        // A count such as the width has no unit, so its field must not get the suffix.
        QVERIFY(!shownChild<QLabel>(w.find<ui::TextField>(QStringLiteral("w")), QStringLiteral("suffix")));
    }

    // A layout the check takes but no picture can hold: Save stays, and the
    // sketch's place says why nothing is drawn.
    void tooLargeToDraw()
    {
        Wall w;
        w.open(kBillion);
        QVERIFY(!w.find("sketch"));
        QVERIFY(!w.find("sketchHint"));
        QVERIFY(!w.find("problem"));
        QCOMPARE(w.text("tooLarge"), en("wlTooLarge"));
        QVERIFY(w.find<ui::Button>("save")->isEnabled());
        // A wall that is drawn says nothing of it.
        Wall drawn;
        drawn.open(kMatrix256);
        QVERIFY(drawn.find("sketch"));
        QVERIFY(!drawn.find("tooLarge"));
    }

    void invalidSkipTextKeepsTheRuns()
    {
        Wall w;
        WallPageState* s = w.open(kLine10);
        w.type("skip", "5, 3-4");
        QCOMPARE(s->_l.skip, (std::vector<WallSkip>{{2, 2}, {4, 1}}));
        w.type("skip", "2-");
        // Clearing the field empties the runs, "2" sets {1, 1}, and the dash then makes the text
        // invalid, so the layout stays at the last text that could be read.
        QCOMPARE(s->_l.skip, (std::vector<WallSkip>{{1, 1}}));
        QCOMPARE(w.text("problem"), en("wlErrSkip"));
        QVERIFY(!w.find<ui::Button>("save")->isEnabled());
        QVERIFY(!w.find("sketch"));
        // Save is off; asked all the same, it tells why and sends nothing.
        s->_save();
        QCOMPARE(snackText(w.nav), en("wlErrSkip"));
        // The problem is checked before the press: the user is not sent to the button for a layout
        // that cannot be saved.
        QCOMPARE(w.controller.unlockRequests(), 0);
    }

    void everyControlIsNamed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("matrix") << QByteArray(kMatrix256);
        QTest::newRow("panels") << QByteArray(
            R"({"type":"panels","w":8,"h":8,"panels":{"across":2,"down":2},"supported":true,"pixels":256})");
        QTest::newRow("rings") << QByteArray(R"({"type":"ring","rings":[24,16,1],"supported":true,"pixels":41})");
    }
    void everyControlIsNamed()
    {
        QFETCH(QByteArray, answer);
        Wall w;
        w.open(answer.constData());
        int controls = 0;
        for (QWidget* c : shownChildren<QWidget>(w.page->body())) {
            // Buttons, text edits and segmented controls are what a user operates; labels and
            // plain containers are passed over.
            if (!qobject_cast<QAbstractButton*>(c) && !qobject_cast<QLineEdit*>(c)
                && !qobject_cast<ui::SegmentedControl*>(c))
                continue;
            ++controls;
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName() + ' ' + c->metaObject()->className()));
        }
        // Without a lower bound the loop would pass on a page where it found no controls at all.
        QVERIFY(controls > 10);
        // The sketch says in words what it draws.
        auto* sketch = w.find<WallSketch>("sketch");
        QVERIFY(sketch);
        QVERIFY(!sketch->accessibleName().isEmpty());
        if (answer == kMatrix256)
            QCOMPARE(sketch->accessibleName(), QStringLiteral("16 × 16 wall · Top left · Row by row · Snake"));
    }

    // ----- the press and the writes -----

    void firstChipWaitsForThePress()
    {
        Wall w;
        w.controller.button = Button::Waiting;
        WallPageState* s = w.open(kLine10);
        w.click("pattern.first");
        QCOMPARE(w.text("busyText"), en("lkPressThis"));
        // While the press is awaited, whatever would start another write is off. The presets stay
        // on, since they only edit the layout.
        for (const char* name : {"pattern.first", "pattern.rowcol", "pattern.letter", "pattern.wall", "save"})
            QVERIFY2(!w.find<QAbstractButton>(name)->isEnabled(), name);
        QVERIFY(w.find<QAbstractButton>("presetRing")->isEnabled());
        QTRY_COMPARE(w.controller.unlockRequests(), 1);
        // The first poll comes a second after the unlock request and finds the button not pressed,
        // so nothing may be written yet.
        QVERIFY(w.tick());
        QTRY_COMPARE(w.controller.polls(), 1);
        QCOMPARE(w.tests().size(), 0);

        w.controller.button = Button::Pressed;
        // The next poll finds the button pressed and brings the token, and the pattern held back
        // since the click goes out without a second click.
        QVERIFY(w.tick());
        QTRY_COMPARE(w.tests().size(), 1);
        QCOMPARE(w.tests()[0].header("X-Auth"), QByteArray("tok-Wall"));
        QCOMPARE(w.tests()[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(w.tests()[0].body, testBody("first", matrixJson(3, 3)));
        QTRY_COMPARE(s->_pattern, std::optional<QString>(QStringLiteral("first")));
        QVERIFY(!w.find("busy"));
        QVERIFY(w.find<ui::Chip>("pattern.first")->isSelected());
        QVERIFY(!w.find<ui::Chip>("pattern.rowcol")->isSelected());
        QCOMPARE(w.text("question"), en("wlTestAsk.first"));
        QVERIFY(w.find("testOff"));

        // Later writes reuse the token.
        w.click("pattern.rowcol");
        QTRY_COMPARE(w.tests().size(), 2);
        QCOMPARE(w.tests()[1].header("X-Auth"), QByteArray("tok-Wall"));
        QCOMPARE(w.controller.unlockRequests(), 1);
        QTRY_COMPARE(w.text("question"), en("wlTestAsk.rowcol"));

        w.click("testOff");
        QTRY_COMPARE(w.tests().size(), 3);
        // Switching off from the page still sends the layout along; closing the page or going back
        // to a line sends the bare {"pattern":"off"}.
        QCOMPARE(w.tests()[2].body, testBody("off", matrixJson(3, 3)));
        QTRY_VERIFY(!s->_pattern);
        QVERIFY(!w.find("testOff"));
        QVERIFY(!w.find("question"));
    }

    void refusedWrites_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("newPress"); // the next write asks for a press again
        QTest::newRow("expired") << QByteArray(R"({"code":"unlock_expired"})") << 403
                                 << en("lkErr", {{"e", en("remoteNoPress")}}) << true;
        QTest::newRow("wrong") << QByteArray(R"({"code":"unlock_wrong"})") << 403
                               << en("lkErr", {{"e", en("remoteNoPress")}}) << true;
        // "no_unlock" does not begin with "unlock" but refuses the token all the same.
        QTest::newRow("no unlock") << QByteArray(R"({"code":"no_unlock"})") << 403
                                   << en("lkErr", {{"e", en("remoteNoPress")}}) << true;
        // Any code that begins with "unlock" refuses the token.
        QTest::newRow("another unlock code")
            << QByteArray(R"({"code":"unlock_revoked"})") << 403 << en("lkErr", {{"e", "unlock_revoked"}}) << true;
        // A refused layout says nothing about the token, so it is kept and the next write goes
        // straight out.
        QTest::newRow("refused layout") << QByteArray(R"({"code":"layout_pitch"})") << 400
                                        << en("lkErr", {{"e", en("wlErrPitch")}}) << false;
        // Without a code in the body, the message is made from the status: 500 becomes "http_500".
        QTest::newRow("no body") << QByteArray() << 500 << en("lkErr", {{"e", "http_500"}}) << false;
    }
    void refusedWrites()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, newPress);
        Wall w;
        WallPageState* s = w.open(kLine10);
        // Gets a token and a shown pattern first, so the refusal below has both to lose.
        QVERIFY(w.show("wall"));
        w.testReply = FixtureReply::json(body, status);
        w.click("pattern.first");
        QTRY_COMPARE(snackText(w.nav), message);
        QCOMPARE(s->_token.has_value(), !newPress);
        // The page stays as it was.
        QCOMPARE(s->_pattern, std::optional<QString>(QStringLiteral("wall")));
        w.testReply = FixtureReply::json("{}");
        w.click("pattern.first");
        // Only a dropped token leads to a new poll. With the token kept there is no timer to wait
        // for, and tick() would fail.
        if (newPress)
            QVERIFY(w.tick());
        QTRY_COMPARE(s->_pattern, std::optional<QString>(QStringLiteral("first")));
        QCOMPARE(w.controller.unlockRequests(), newPress ? 2 : 1);
    }

    void noPress_data()
    {
        QTest::addColumn<bool>("unlockFails");
        QTest::addColumn<QString>("message");
        QTest::newRow("the controller gave up") << false << en("remoteNoPress");
        // When the unlock request itself fails no snack text is expected, and the page simply
        // becomes usable again.
        QTest::newRow("the unlock request failed") << true << QString();
    }
    void noPress()
    {
        QFETCH(bool, unlockFails);
        QFETCH(QString, message);
        Wall w;
        w.controller.button = Button::GaveUp;
        w.controller.unlockFails = unlockFails;
        WallPageState* s = w.open(kLine10);
        w.click("save");
        // A failed unlock request never gets as far as polling, so there is no timer to move.
        if (!unlockFails)
            QVERIFY(w.tick());
        QTRY_VERIFY(!w.find("busy"));
        // Gives a late message time to appear; without it the row that expects none could pass too
        // early.
        QTest::qWait(20);
        QCOMPARE(snackText(w.nav), message);
        QVERIFY(!s->_token);
        QCOMPARE(w.controller.writes("/api/layout").size(), 0);
        QVERIFY(w.find<ui::Button>("save")->isEnabled());
    }

    void everyKeystrokeSendsTheShownPattern()
    {
        Wall w;
        WallPageState* s = w.open(kLine10);
        QVERIFY(w.show("wall"));
        w.type("w", "12");
        // One request comes from show() and two from the edits; mid(1) below leaves out the first.
        QTRY_COMPARE(w.tests().size(), 3);
        // The field is cleared first: "" changes nothing, "1" and "12" are edits.
        QCOMPARE(w.testBodies().mid(1),
                 (QStringList{QString::fromUtf8(testBody("wall", matrixJson(1, 3))),
                              QString::fromUtf8(testBody("wall", matrixJson(12, 3)))}));
        QCOMPARE(s->_l.w, 12);
        QCOMPARE(w.controller.unlockRequests(), 1);
    }

    void onePressAtATime()
    {
        // With the token refused while a pattern shows, two quick edits both
        // need a token: they share one press.
        Wall w;
        WallPageState* s = w.open(kLine10);
        QVERIFY(w.show("wall"));
        w.testReply = FixtureReply::json(R"({"code":"unlock_expired"})", 403);
        // Clicking the shown pattern again is just a way to send a write that is refused, which
        // drops the token but leaves the pattern on.
        w.click("pattern.wall");
        QTRY_VERIFY(!s->_token);
        w.testReply = FixtureReply::json("{}");
        const int before = int(w.tests().size());
        w.type("w", "12");
        // The first of the two requests belongs to show(); the second is the one that both edits
        // wait on.
        QTRY_COMPARE(w.controller.unlockRequests(), 2);
        QVERIFY(w.tick());
        QTRY_COMPARE(int(w.tests().size()), before + 2);
        // Time for a stray third press to show up, since the counts below would otherwise be
        // checked too soon.
        QTest::qWait(50);
        QCOMPARE(w.controller.unlockRequests(), 2);
        QCOMPARE(w.controller.polls(), 2);
        // The edits held back must go out in the order typed, or the wall would end up showing the
        // width 1.
        QCOMPARE(w.testBodies().last(), QString::fromUtf8(testBody("wall", matrixJson(12, 3))));
    }

    void problemStopsEveryTest()
    {
        Wall w;
        WallPageState* s = w.open(kLine10);
        QVERIFY(w.show("wall"));
        const int sent = int(w.tests().size());
        // 120 × 3 cells pass; 120 × 9 are more than 1024.
        w.set("w", "120");
        QTRY_COMPARE(int(w.tests().size()), sent + 1);
        // 120 × 9 is 1080 cells. The edit goes into the layout, but the re-send it would cause is
        // held back and the reason is shown instead.
        w.set("h", "9");
        QCOMPARE(w.text("problem"), en("wlErrSize", {{"max", 1024}}));
        QCOMPARE(snackText(w.nav), en("wlErrSize", {{"max", 1024}}));
        const int afterEdits = int(w.tests().size());
        // Turning the pattern off from the page is held back as well, so the pattern still counts
        // as shown at the end.
        w.click("testOff");
        QCOMPARE(snackText(w.nav), en("wlErrSize", {{"max", 1024}}));
        QTest::qWait(50);
        QCOMPARE(int(w.tests().size()), afterEdits);
        QVERIFY(afterEdits > sent);
        QCOMPARE(s->_pattern, std::optional<QString>(QStringLiteral("wall")));
    }

    void save_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("restarts") << QByteArray(R"({"restart":true})") << en("wlSavedRestart");
        QTest::newRow("plain") << QByteArray("{}") << en("wlSaved");
    }
    void save()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        Wall w;
        w.open(kLine10);
        QVERIFY(w.show("wall"));
        w.set("skip", "5, 3-4");
        // The changed skip text re-sends the shown pattern once. Waiting for it here keeps that
        // request out of the count taken before saving.
        QTRY_COMPARE(w.tests().size(), 2);
        w.saveReply = FixtureReply::json(answer);
        const int tests = int(w.tests().size());
        w.click("save");
        QTRY_COMPARE(w.nav.depth(), 1);
        QCOMPARE(snackText(w.nav), message);
        const QList<LoggedRequest> saves = w.controller.writes("/api/layout");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(saves[0].header("X-Auth"), QByteArray("tok-Wall"));
        // The saved body is the layout itself, without the "pattern" and "layout" wrapper of a
        // test request, and its runs are sorted though they were typed as "5, 3-4".
        QCOMPARE(
            saves[0].body,
            QByteArray(
                R"({"type":"matrix","w":3,"h":3,"cols":false,"snake":true,"start":"tl","pitch":[10.0,10.0],"skip":[[2,2],[4,1]]})"));
        // A saved wall shows no pattern any more: nothing is turned off.
        QTest::qWait(50);
        QCOMPARE(int(w.tests().size()), tests);
    }

    void savedRunsOpenAgainInOrder()
    {
        Wall w;
        w.open(kLine10);
        w.type("skip", "5, 3-4");
        w.click("save");
        // No pattern was shown before, so saving has to get its own token through a press.
        QVERIFY(w.tick());
        QTRY_COMPARE(w.nav.depth(), 1);
        Json stored = json::parse(w.controller.writes("/api/layout")[0].body).value();
        // The saved body holds the layout only; the support flag and the pixel count are what the
        // controller's answer adds, so they are put back before opening it.
        stored["supported"] = true;
        stored["pixels"] = 10;
        w.open(stored);
        QCOMPARE(w.field("skip"), QStringLiteral("3-4, 5"));
    }

    void backToALineWithTheFShown()
    {
        Wall w;
        WallPageState* s = w.open(kMatrix256);
        w.click("pattern.letter");
        QVERIFY(w.tick());
        ui::Modal* d = w.dialog();
        QVERIFY(d);
        // Cancelling the question leaves the F on the wall, so there is a pattern to turn off when
        // the page goes.
        d->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
        QTRY_VERIFY(!w.nav.topModal());
        QCOMPARE(s->_pattern, std::optional<QString>(QStringLiteral("letter")));
        w.saveReply = FixtureReply::json(R"({"restart":true})");
        w.click("toLine");
        QTRY_COMPARE(w.nav.depth(), 1);
        QCOMPARE(snackText(w.nav), en("wlSavedRestart"));
        // A line is saved as its type alone; none of the matrix settings are sent along.
        QCOMPARE(w.controller.bodies("/api/layout"), QStringList{R"({"type":"line"})"});
        QTRY_COMPARE(w.tests().size(), 2);
        QCOMPARE(w.testBodies().last(), QStringLiteral(R"({"pattern":"off"})"));
        QCOMPARE(w.tests().last().header("X-Auth"), QByteArray("tok-Wall"));
        // The line first, then the pattern off.
        QStringList order;
        // Both paths begin with "/api/layout", so this one filter keeps saves and tests in the
        // order they arrived and drops the unlock traffic.
        for (const LoggedRequest& r : w.controller.server.requests())
            if (r.method == "POST" && r.path.startsWith("/api/layout"))
                order << QString::fromUtf8(r.path);
        QCOMPARE(order.last(), QStringLiteral("/api/layout/test"));
        QCOMPARE(order[order.size() - 2], QStringLiteral("/api/layout"));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<int>("offs");
        QTest::newRow("a pattern shown") << true << 1;
        QTest::newRow("no pattern") << false << 0;
    }
    void closing()
    {
        QFETCH(bool, pattern);
        QFETCH(int, offs);
        Wall w;
        w.open(kLine10);
        if (pattern)
            QVERIFY(w.show("first"));
        else
            w.type("w", "2");
        const int before = int(w.tests().size());
        w.nav.pop(w.page);
        // A fixed wait, because the row that expects no request has nothing to wait for.
        QTest::qWait(100);
        QCOMPARE(int(w.tests().size()) - before, offs);
        if (offs)
            QCOMPARE(w.testBodies().last(), QStringLiteral(R"({"pattern":"off"})"));
    }

    void closedMidPress()
    {
        Wall w;
        w.controller.button = Button::Waiting;
        w.open(kLine10);
        w.click("save");
        QTRY_COMPARE(w.controller.unlockRequests(), 1);
        QVERIFY(w.tick());
        QTRY_COMPARE(w.controller.polls(), 1);
        // Closes the page only once the next poll is armed, so the pop falls in the middle of the
        // wait.
        QTRY_VERIFY(w.clock.pendingOnce() > 0);
        w.nav.pop(w.page);
        // Pressed only after closing: a poll loop that lived on would now get its token and save.
        w.controller.button = Button::Pressed;
        // The result is ignored, because once polling has ended nothing waits on the clock and
        // tick() returns false.
        for (int i = 0; i < 3; ++i)
            w.tick();
        QTest::qWait(50);
        // One poll came before the close, and at most one more may follow it.
        QVERIFY(w.controller.polls() <= 2);
        QCOMPARE(w.controller.writes("/api/layout").size(), 0);
        QCOMPARE(snackText(w.nav), QString());
    }

    // ----- the letter F -----

    void pickedDrawing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("wiring"); // start cols snake afterwards
        QTest::newRow("right already") << kMatrix256 << 0 << en("wlFRight") << "tl 0 1";
        // The code names the tile clicked. In these rows 4 leads to wiring by columns, 2 to a
        // start at the bottom and 1 to a start at the right, each from a matrix that began as "tl
        // 0 1".
        QTest::newRow("wired by columns") << kMatrix256 << 4 << en("wlFFixed") << "tl 1 1";
        QTest::newRow("from the bottom") << kMatrix256 << 2 << en("wlFFixed") << "bl 0 1";
        QTest::newRow("from the right") << kMatrix256 << 1 << en("wlFFixed") << "tr 0 1";
        // The wiring column is empty because the fix is not spelled out; the comparison further
        // down still proves that the arrangement of the panels is left alone.
        QTest::newRow("panels")
            << R"({"type":"panels","w":8,"h":8,"panels":{"across":2,"down":2,"cols":true,"snake":true,"start":"br","turn":true},"supported":true,"pixels":256})"
            << 4 << en("wlFFixedPanel") << "";
        // Rings have no rows or columns to swap, so even a turned F counts as right and changes
        // nothing.
        QTest::newRow("rings") << R"({"type":"ring","rings":[24,16,1],"supported":true,"pixels":41})" << 4
                               << en("wlFRight") << "tl 0 1";
        // Beyond any picture the F cannot be worked out: no verdict.
        QTest::newRow("too large to draw") << kBillion << 0 << en("wlTooLarge") << "tl 0 1";
        QTest::newRow("too large to draw, a turned F") << kBillion << 4 << en("wlTooLarge") << "tl 0 1";
    }
    void pickedDrawing()
    {
        QFETCH(QString, answer);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, wiring);
        Wall w;
        WallPageState* s = w.open(answer.toUtf8().constData());
        // Taken before the click, as the page changes its layout in place when a drawing is
        // picked.
        const WallLayout before = s->_l;
        w.click("pattern.letter");
        QVERIFY(w.tick());
        ui::Modal* d = w.dialog();
        QVERIFY(d);
        QCOMPARE(d->findChildren<WallGlyphTile*>().size(), 8);
        d->findChild<WallGlyphTile*>(QStringLiteral("glyph") + QString::number(code))->click();
        QTRY_COMPARE(snackText(w.nav), message);
        const WallLayout& l = s->_l;
        if (!wiring.isEmpty())
            QCOMPARE(QString::fromLatin1(name(l.start).data()) + ' ' + QString::number(l.cols) + ' '
                         + QString::number(l.snake),
                     wiring);
        // Only start, direction and snake ever change.
        WallLayout rest = l.copy();
        // Puts the three wiring values back, so what remains must equal the layout from before,
        // spacing, runs and panels included.
        rest.start = before.start;
        rest.cols = before.cols;
        rest.snake = before.snake;
        QVERIFY(rest == before);
        // Taken from the expected message, so each row states its outcome only once.
        const bool fixed = message == en("wlFFixed") || message == en("wlFFixedPanel");
        // A fix shows the F again for the new wiring, without asking again.
        QTRY_COMPARE(int(w.tests().size()), fixed ? 2 : 1);
        // Waits so that a second dialog, if the page were to ask again, would have time to open.
        QTest::qWait(50);
        QVERIFY(!w.nav.topModal());
        if (fixed)
            QVERIFY(json::parse(w.tests().last().body).value()["layout"] == l.toJson());
    }

    void scramblesCycleThroughFifteenWirings()
    {
        Wall w;
        WallPageState* s = w.open(kMatrix256);
        w.click("pattern.letter");
        QVERIFY(w.tick());
        QStringList seen;
        // Four corners, two directions and snake on or off make 16 wirings, and leaving out the
        // current one gives 15. The sixteenth round is there to see the cycle start over.
        for (int round = 1; round <= 16; ++round) {
            ui::Modal* d = w.dialog();
            QVERIFY2(d, qPrintable(QString::number(round)));
            d->findChild<QAbstractButton*>(QStringLiteral("scrambled"))->click();
            // Round 15 gives 14 % 15 + 1 = 15 and round 16 gives 15 % 15 + 1 = 1.
            const QString expected = en("wlFNext", {{"n", (round - 1) % 15 + 1}, {"m", 15}});
            QTRY_COMPARE(snackText(w.nav), expected);
            // One request per round, plus the one that showed the F at the start.
            QTRY_COMPARE(int(w.tests().size()), round + 1);
            seen << QString::fromLatin1(name(s->_l.start).data()) + QString::number(s->_l.cols)
                    + QString::number(s->_l.snake);
        }
        QCOMPARE(seen.first(), QStringLiteral("tl00"));
        QCOMPARE(seen[15], seen[0]);
        QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), 15);
        // The wiring the page opened with is the one the user just called scrambled, so it must
        // never be offered.
        QVERIFY(!seen.contains(QStringLiteral("tl01")));
        // An edit drops the cycle: the next scramble starts from the wiring then.
        w.dialog()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
        QTRY_VERIFY(!w.nav.topModal());
        w.type("w", "15");
        QVERIFY(!s->_others);
    }

    // ----- how it looks -----

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Chosen before any Wall is built, since the Wall constructor applies the theme to its
        // navigator.
        pictures::useScheme(dark);
        // The sizes use up their strips: 12 × 8 + 1 skipped is 97, four panels of 64 are 256, and
        // the rings add up to 49. The last view is wrong on purpose: 64 × 64 is 4096 cells.
        const std::pair<const char*, const char*> views[] = {
            {"matrix", R"({"type":"matrix","w":12,"h":8,"skip":[[12,1]],"supported":true,"pixels":97})"},
            {"panels",
             R"({"type":"panels","w":8,"h":8,"cols":true,"panels":{"across":2,"down":2,"snake":true},"supported":true,"pixels":256})"},
            {"ring", R"({"type":"ring","rings":[24,16,8,1],"supported":true,"pixels":49})"},
            {"problem", R"({"type":"matrix","w":64,"h":64,"supported":true,"pixels":300})"},
        };
        for (const auto& [name, answer] : views) {
            Wall w;
            w.nav.resize(460, 2000);
            w.open(answer);
            // Lets the event loop lay out and paint the page before the picture is taken.
            QTest::qWait(30);
            pictures::save(w.page->body(),
                           pictures::inScheme(QStringLiteral("wall-page-") + QString::fromLatin1(name)));
        }
        Wall w;
        w.nav.resize(460, 900);
        w.open(kMatrix256);
        w.click("pattern.letter");
        QVERIFY(w.tick());
        QVERIFY(w.dialog());
        QTest::qWait(50);
        // Saves the whole navigator and not just the page body, because the dialog lies above the
        // page and would be left out.
        pictures::save(&w.nav, pictures::inScheme(QStringLiteral("wall-which-f")));
    }
};

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in a .cpp; without it the test class would lack its meta-object and
// not link.
QTEST_MAIN(TestWallPage)
#include "tst_wall_page.moc"
