// The controls' behaviour as screens rely on it: sliders report moves and
// one release and clamp what they show, switches and chips flip on a click,
// the segmented control reports the chosen key, a long press replaces the
// click, haptics reach an observer.

#include <QSignalSpy>
#include <QTest>
#include <iterator>

#include "app/ui/card.h"
#include "app/ui/chip.h"
#include "app/ui/dialog.h"
#include "app/ui/dropdown.h"
#include "app/ui/flow_layout.h"
#include "app/ui/haptics.h"
#include "app/ui/label.h"
#include "app/ui/list_row.h"
#include "app/ui/long_press.h"
#include "app/ui/motion.h"
#include "app/ui/section_label.h"
#include "app/ui/segmented_control.h"
#include "app/ui/slider.h"
#include "app/ui/switch.h"

using namespace lumavex::ui;

class TestControls : public QObject {
    Q_OBJECT

private slots:
    void sliderDrag_data()
    {
        QTest::addColumn<bool>("big");
        QTest::newRow("standard") << false;
        QTest::newRow("big") << true;
    }

    // A drag reports each move and one release; the ends give the range's ends.
    void sliderDrag()
    {
        QFETCH(bool, big);
        Slider s(big ? Slider::Size::Big : Slider::Size::Standard);
        s.resize(300, 48);
        s.setRange(1, 254);
        s.setValue(128);
        s.show();
        QSignalSpy started(&s, &Slider::changeStarted);
        QSignalSpy changed(&s, &Slider::changed);
        QSignalSpy ended(&s, &Slider::changeEnded);
        const int y = 24;
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(int(s.positionOf(128)), y));
        QTest::mouseMove(&s, QPoint(200, y));
        QTest::mouseMove(&s, QPoint(299, y));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(299, y));
        QCOMPARE(started.count(), 1);
        QVERIFY(changed.count() >= 2);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toDouble(), 254.0);
        QCOMPARE(s.value(), 254.0);

        changed.clear();
        QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(0, y));
        QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(0, y));
        QCOMPARE(changed.last().first().toDouble(), 1.0);
        // Thumb positions lie inside the track and keep their order.
        const QRectF t = s.trackRect();
        QVERIFY(s.positionOf(1) >= t.left() && s.positionOf(254) <= t.right());
        QVERIFY(s.positionOf(1) < s.positionOf(128) && s.positionOf(128) < s.positionOf(254));
    }

    // The screen's value is shown clamped; setting it reports nothing.
    void sliderClamps()
    {
        BigSlider s;
        s.resize(300, 48);
        s.setRange(153, 370);
        QSignalSpy changed(&s, &Slider::changed);
        s.setValue(500);
        QCOMPARE(s.value(), 370.0);
        s.setValue(0);
        QCOMPARE(s.value(), 153.0);
        QCOMPARE(s.positionOf(0), s.positionOf(153));
        QCOMPARE(changed.count(), 0);
    }

    // A stepped slider lands on its positions only.
    void sliderSteps()
    {
        Slider s;
        s.resize(300, 48);
        s.setRange(1, 6);
        s.setDivisions(5);
        s.setValue(3);
        s.show();
        QSignalSpy ended(&s, &Slider::changeEnded);
        const int x = int(s.positionOf(4) + 0.3 * (s.positionOf(5) - s.positionOf(4)));
        QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(x, 24));
        QCOMPARE(ended.last().first().toDouble(), 4.0);
        QTest::keyClick(&s, Qt::Key_Right);
        QCOMPARE(ended.last().first().toDouble(), 5.0);
    }

    void switchFlips()
    {
        timing::stateChange = std::chrono::milliseconds(0);
        Switch sw;
        sw.show();
        QSignalSpy toggled(&sw, &Switch::toggled);
        QTest::mouseClick(&sw, Qt::LeftButton);
        QVERIFY(sw.isChecked());
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(sw.sizeHint().width(), 52);
        // Set from the state: no report of a user change through clicked().
        QSignalSpy clicked(&sw, &Switch::clicked);
        sw.setChecked(false);
        QCOMPARE(clicked.count(), 0);
    }

    void chips()
    {
        Chip choice(QStringLiteral("Office"));
        Chip action(QStringLiteral("New room"), Chip::Kind::Action);
        choice.show();
        action.show();
        QTest::mouseClick(&choice, Qt::LeftButton);
        QVERIFY(choice.isSelected());
        QTest::mouseClick(&choice, Qt::LeftButton);
        QVERIFY(!choice.isSelected()); // choosing the selected chip unselects it
        QSignalSpy clicked(&action, &Chip::clicked);
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!action.isSelected());
        // A filter chip keeps its width when ticked.
        Chip filter(QStringLiteral("Mon"), Chip::Kind::Filter);
        const int w = filter.sizeHint().width();
        filter.setSelected(true);
        QCOMPARE(filter.sizeHint().width(), w);
        QCOMPARE(filter.sizeHint().height(), 32);
    }

    void segmented()
    {
        SegmentedControl seg;
        seg.addSegment(QStringLiteral("color"), QStringLiteral("Color"), QStringLiteral("palette"));
        seg.addSegment(QStringLiteral("white"), QStringLiteral("White"), QStringLiteral("wb_sunny"));
        seg.addSegment(QStringLiteral("fx"), QStringLiteral("Effect"), QStringLiteral("auto_awesome"));
        seg.setSelected(QStringLiteral("color"));
        seg.resize(360, 40);
        seg.show();
        QSignalSpy chosen(&seg, &SegmentedControl::chosen);
        QTest::mouseClick(&seg, Qt::LeftButton, {}, seg.segmentRect(2).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), QStringLiteral("fx"));
        QCOMPARE(seg.selectedKey(), QStringLiteral("fx"));
        // Equal widths covering the control.
        QCOMPARE(seg.segmentRect(0).width(), 120);
        QCOMPARE(seg.segmentRect(2).right(), 359);
        // A press on one segment and a release on another chooses nothing.
        QTest::mousePress(&seg, Qt::LeftButton, {}, seg.segmentRect(0).center());
        QTest::mouseRelease(&seg, Qt::LeftButton, {}, seg.segmentRect(1).center());
        QCOMPARE(chosen.count(), 1);
        QTest::keyClick(&seg, Qt::Key_Left);
        QCOMPARE(seg.selectedKey(), QStringLiteral("white"));
    }

    // A held press becomes a long press and the click that would follow is dropped.
    void longPressReplacesClick_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("chip") << "chip";
        QTest::newRow("card") << "card";
        QTest::newRow("row") << "row";
    }

    void longPressReplacesClick()
    {
        QFETCH(QString, widget);
        timing::longPress = std::chrono::milliseconds(60);
        std::unique_ptr<QWidget> w;
        int clicks = 0, longs = 0;
        if (widget == "chip") {
            auto* c = new Chip(QStringLiteral("swatch"), Chip::Kind::Action);
            connect(c, &Chip::clicked, [&clicks] { ++clicks; });
            w.reset(c);
        } else if (widget == "card") {
            auto* c = new Card;
            c->setClickable(true);
            c->resize(100, 60);
            connect(c, &Card::clicked, [&clicks] { ++clicks; });
            w.reset(c);
        } else {
            auto* r = new ListRow(QStringLiteral("Desk"));
            r->setClickable(true);
            r->resize(200, 56);
            connect(r, &ListRow::clicked, [&clicks] { ++clicks; });
            w.reset(r);
        }
        LongPress::attach(w.get(), [&longs] { ++longs; });
        w->show();
        const QPoint c = w->rect().center();
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, c);
        QCOMPARE(clicks, 1);
        QCOMPARE(longs, 0);
        QTest::mousePress(w.get(), Qt::LeftButton, {}, c);
        QTRY_COMPARE(longs, 1);
        QTest::mouseRelease(w.get(), Qt::LeftButton, {}, c);
        QCOMPARE(clicks, 1);
        // The right click is the desktop's long press.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, c, w->mapToGlobal(c));
        QCoreApplication::sendEvent(w.get(), &menu);
        QCOMPARE(longs, 2);
        timing::longPress = std::chrono::milliseconds(500);
    }

    void dropdown()
    {
        Dropdown d;
        d.addItem(QStringLiteral("own"), QStringLiteral("Own colors"));
        d.addItem(QStringLiteral("lava"), QStringLiteral("Lava"));
        QCOMPARE(d.currentKey(), QStringLiteral("own"));
        QSignalSpy chosen(&d, &Dropdown::chosen);
        d.setCurrent(QStringLiteral("lava"));
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(d.currentText(), QStringLiteral("Lava"));
        d.show();
        QTest::keyClick(&d, Qt::Key_Up);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(d.currentKey(), QStringLiteral("own"));
    }

    // Items wrap into rows at the width; the height follows.
    void flowLayout()
    {
        QWidget box;
        auto* flow = new FlowLayout(&box, 8, 8);
        for (int i = 0; i < 5; ++i) {
            auto* c = new Chip(QStringLiteral("chip"));
            c->setFixedSize(100, 32);
            flow->addWidget(c);
        }
        QCOMPARE(flow->heightForWidth(540), 32);
        QCOMPARE(flow->heightForWidth(316), 32 + 8 + 32); // three fit exactly
        QCOMPARE(flow->heightForWidth(315), 3 * 32 + 2 * 8); // two per row
        QCOMPARE(flow->heightForWidth(100), 5 * 32 + 4 * 8);
    }

    // A name from a controller or the cloud that looks like markup is drawn
    // as typed: every text-bearing part of the kit reads plain text.
    void markupShownAsTyped()
    {
        const QString name = QStringLiteral("<b>x</b><img src=a>");
        Label label(name);
        ListRow row(name, name);
        Dialog dialog(name);
        dialog.setText(name);
        const QList<QLabel*> labels = {&label, row.titleLabel(), row.subtitleLabel(), dialog.titleLabel(),
                                       dialog.textLabel()};
        for (QLabel* l : labels) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            QCOMPARE(l->text(), name);
            // Rich text would draw a bold "x" and a broken image: far narrower
            // than the typed characters.
            l->setWordWrap(false);
            QVERIFY(l->sizeHint().width() >= l->fontMetrics().horizontalAdvance(name));
        }
        // A label that must show markup still can.
        Label rich(QStringLiteral("<b>x</b>"));
        rich.setTextFormat(Qt::RichText);
        QVERIFY(rich.sizeHint().width() < rich.fontMetrics().horizontalAdvance(QStringLiteral("<b>x</b>")));
    }

    // A wrapped label's height for a width is kept between asks: it follows
    // every change that moves the text, and matches a plain label's.
    void labelHeightFollowsChanges_data()
    {
        QTest::addColumn<int>("change");
        const char* names[] = {"longer text", "bigger font", "contents margins",
                               "margin",      "indent",      "no wrap",
                               "rich text",   "style",       "bold"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void labelHeightFollowsChanges()
    {
        QFETCH(int, change);
        const QString words = QStringLiteral("Your phone must be on the same Wi-Fi as the controller.");
        Label label(words);
        label.setWordWrap(true);
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        auto same = [&] {
            plain.setText(label.text());
            plain.setFont(label.font());
            plain.setContentsMargins(label.contentsMargins());
            plain.setMargin(label.margin());
            plain.setIndent(label.indent());
            plain.setWordWrap(label.wordWrap());
            plain.setTextFormat(label.textFormat());
        };
        const int widths[] = {120, 300, 120, 800};
        same();
        for (int w : widths)
            QCOMPARE(label.heightForWidth(w), plain.heightForWidth(w));
        const int before = label.heightForWidth(120);

        switch (change) {
        case 0: label.setText(words + QLatin1Char(' ') + words); break;
        case 1: label.setTextStyle(TextStyle::headlineLarge); break;
        case 2: label.setContentsMargins(30, 0, 30, 0); break;
        case 3: label.setMargin(20); break;
        case 4: label.setIndent(40); break;
        case 5: label.setWordWrap(false); break;
        case 6:
            label.setTextFormat(Qt::RichText);
            label.setText(QStringLiteral("<p style='font-size:40px'>") + words + QStringLiteral("</p>"));
            break;
        case 7: label.setTextStyle(TextStyle::labelSmall); break;
        case 8: label.setBold(true); break;
        }
        same();
        for (int w : widths)
            QCOMPARE(label.heightForWidth(w), plain.heightForWidth(w));
        // Each change here moves the text at the narrow width, but a bold
        // face may still wrap into as many lines.
        if (change != 8)
            QVERIFY(label.heightForWidth(120) != before);
    }

    void haptics()
    {
        QList<haptics::Kind> felt;
        haptics::setObserver([&felt](haptics::Kind k) { felt << k; });
        haptics::selectionClick();
        haptics::mediumImpact();
        haptics::setObserver(nullptr);
        haptics::heavyImpact(); // nobody watching: nothing happens
        QCOMPARE(felt, (QList<haptics::Kind>{haptics::Kind::SelectionClick, haptics::Kind::MediumImpact}));
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
