// Saving from the effect editor against fixture controllers: what the host
// and the ticked lights receive and in which order, the messages, a refusal
// on the host, the name rules of the dialog, nowhere to save, and a save
// still running when the editor is left.

#include "fx_editor_test_gear.h"

#include "app/ui/button.h"
#include "app/ui/check_box.h"
#include "app/ui/label.h"
#include "app/ui/text_field.h"

#include <QLineEdit>

using namespace lumavex;
using namespace lumavex::test;
using namespace std::chrono_literals;

namespace {

DevicePtr device(const QString& host, const char* name = nullptr)
{
    auto d = std::make_shared<Device>(host);
    if (name)
        d->customName = QString::fromUtf8(name);
    return d;
}

FxRecipe sample()
{
    return FxRecipe({FxLayer::fresh("comet")});
}

// The open save dialog's parts.
struct SaveDialog {
    ui::Modal* modal = nullptr;
    ui::TextField* name = nullptr;
    ui::Label* tooLong = nullptr;
    QList<ui::CheckBox*> boxes;
    ui::Button* save = nullptr;
    ui::Button* cancel = nullptr;

    explicit SaveDialog(ui::Navigator& nav)
    {
        modal = nav.topModal();
        if (!modal)
            return;
        name = modal->findChild<ui::TextField*>("fxName");
        tooLong = modal->findChild<ui::Label*>("fxNameBad");
        boxes = modal->findChildren<ui::CheckBox*>("fxDevice");
        save = modal->findChild<ui::Button*>("fxSaveConfirm");
        for (auto* b : modal->findChildren<ui::Button*>())
            if (b->text() == en("cancel"))
                cancel = b;
    }
    bool errorShown() const { return tooLong->isVisibleTo(modal); }
};

SaveDialog openDialog(EditorFixture& f)
{
    shownChild<ui::Button>(f.page, "fxSave")->click();
    if (!QTest::qWaitFor([&] { return f.nav.topModal() != nullptr; }))
        return SaveDialog(f.nav);
    return SaveDialog(f.nav);
}

} // namespace

class TestFxEditorSave : public QObject {
    Q_OBJECT

private slots:
    // (with a host, the effect's id, ticked devices as reachable or not in
    // tick order) -> what the host saw and the message.
    void saves_data()
    {
        QTest::addColumn<bool>("withHost");
        QTest::addColumn<int>("id"); // -1: a new effect
        QTest::addColumn<QString>("ticks"); // per ticked device: r reachable, u unreachable
        QTest::addColumn<QString>("message");
        QTest::newRow("new effect on the host") << true << -1 << "" << en("fxSaved");
        QTest::newRow("existing effect on the host") << true << 3 << "" << en("fxSaved");
        QTest::newRow("existing, two ticked, one unreachable")
            << true << 3 << "ru" << en("fxSavedOthers", {{"n", 1}, {"m", 2}});
        QTest::newRow("library, two ticked, one unreachable")
            << false << -1 << "ur" << en("fxSavedTo", {{"n", 1}, {"m", 2}});
        QTest::newRow("library, two reachable") << false << -1 << "rr" << en("fxSavedTo", {{"n", 2}, {"m", 2}});
    }
    void saves()
    {
        QFETCH(bool, withHost);
        QFETCH(int, id);
        QFETCH(QString, ticks);
        QFETCH(QString, message);
        EditorController host;
        // Two reachable lights and one that is not; every save lands in one log.
        EditorController a, b;
        QStringList order;
        for (EditorController* c : {&a, &b})
            connect(&c->server, &FixtureServer::requestReceived, this,
                    [&order, c, &a](const LoggedRequest& r) { order << (c == &a ? "a:" : "b:") + r.path; });
        const QString dead = closedHost();
        std::vector<DevicePtr> devices{device(a.host(), "Desk"), device(dead), device(b.host())};
        devices[2]->hostname = QStringLiteral("ledcontroller-beef");
        EditorFixture f;
        f.open(withHost ? std::optional<QString>(host.host()) : std::nullopt, sample(), "Old",
               id < 0 ? std::nullopt : std::optional<std::int64_t>(id), devices);
        shownChild<QAbstractButton>(f.card(0), "fxEye")->click(); // an edit
        SaveDialog d = openDialog(f);
        QVERIFY(d.modal);
        QCOMPARE(d.boxes.size(), 3);
        QCOMPARE(d.boxes[0]->text(), QStringLiteral("Desk"));
        QCOMPARE(d.boxes[1]->text(), dead);
        QCOMPARE(d.boxes[2]->text(), QStringLiteral("ledcontroller-beef"));
        QCOMPARE(d.name->text(), QStringLiteral("Old"));
        // Ticked in the order of `ticks`: reachable ones b then a, so the
        // order of saves shows the tick order.
        QStringList expectOrder;
        int reachable = 0;
        for (QChar t : ticks) {
            if (t == 'u') {
                d.boxes[1]->click();
            } else {
                ui::CheckBox* box = reachable++ == 0 ? d.boxes[2] : d.boxes[0];
                box->click();
                expectOrder << (box == d.boxes[2] ? "b:/api/fx/user" : "a:/api/fx/user");
            }
        }
        // A box ticked and unticked again is not saved to.
        if (ticks.isEmpty() && withHost) {
            d.boxes[0]->click();
            d.boxes[0]->click();
        }
        QVERIFY(d.save->isEnabled());
        d.name->setText(QStringLiteral("  New name "));
        d.save->click();
        QTRY_VERIFY(f.closed());
        QCOMPARE(f.answer(), std::optional<bool>(true));
        QCOMPARE(snackText(f.nav), message);
        QCOMPARE(order, expectOrder);

        if (withHost) {
            const QList<Json> saved = host.saves();
            QCOMPARE(saved.size(), 1);
            QCOMPARE(json::getString(saved[0], "name"), std::optional<std::string>("New name"));
            QVERIFY(!saved[0]["recipe"]["layers"][0].value("on", true));
            QCOMPARE(json::getInt(saved[0], "id"),
                     id >= 0 ? std::optional<std::int64_t>(id) : std::optional<std::int64_t>());
            QCOMPARE(host.sets(), (QList<QByteArray>{"on=1", "fx=u7&on=1"}));
        }
        for (EditorController* c : {&a, &b})
            for (const Json& s : c->saves()) {
                QVERIFY(!s.contains("id"));
                QCOMPARE(json::getString(s, "name"), std::optional<std::string>("New name"));
                QVERIFY(!s["recipe"]["layers"][0].value("on", true)); // the edit went along
            }
    }

    // A refusal on the host: the reason, the editor open and changed, no
    // other light tried, nothing selected.
    void hostRefuses()
    {
        EditorController host;
        host.server.on("POST", "/api/fx/user", FixtureReply::json(R"({"code":"fx_full"})", 409));
        EditorController other;
        EditorFixture f;
        f.open(host.host(), sample(), "Mine", std::nullopt, {device(other.host())});
        shownChild<QAbstractButton>(f.card(0), "fxEye")->click();
        SaveDialog d = openDialog(f);
        d.boxes[0]->click();
        d.save->click();
        QTRY_COMPARE(snackText(f.nav), en("fxSaveFail", {{"e", en("fxFull")}}));
        QTRY_VERIFY(!f.s()->_saving);
        QVERIFY(!f.closed());
        QVERIFY(f.s()->_dirty);
        QVERIFY(!f.s()->_r.layers[0].on);
        QCOMPARE(host.sets(), QList<QByteArray>{"on=1"});
        QTest::qWait(50);
        QCOMPARE(other.server.requests().size(), 0);
        QVERIFY(shownChild<ui::Button>(f.page, "fxSave")->isVisible());
    }

    // The name as typed, the Save button, and what is saved.
    void names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("saved");
        QTest::newRow("31 bytes") << QString(31, 'a') << false << true << QString(31, 'a');
        QTest::newRow("32 bytes") << QString(32, 'a') << true << false << "";
        // Ten characters of three bytes and one of one: 31 bytes.
        QTest::newRow("CJK, 31 bytes") << QString::fromUtf8("灯灯灯灯灯灯灯灯灯灯a") << false << true
                                       << QString::fromUtf8("灯灯灯灯灯灯灯灯灯灯a");
        QTest::newRow("CJK, 33 bytes") << QString::fromUtf8("灯灯灯灯灯灯灯灯灯灯灯") << true << false << "";
        QTest::newRow("blank") << "    " << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
        QTest::newRow("padded") << "  Glow  " << false << true << "Glow";
        // The text as typed counts for the error, the trimmed text for Save.
        QTest::newRow("padded past 31") << "   " + QString(30, 'b') << true << true << QString(30, 'b');
    }
    void names()
    {
        QFETCH(QString, typed);
        QFETCH(bool, error);
        QFETCH(bool, enabled);
        QFETCH(QString, saved);
        EditorController host;
        EditorFixture f;
        f.open(host.host(), sample());
        SaveDialog d = openDialog(f);
        QVERIFY(d.modal);
        // A new effect's name field has the focus at once.
        QVERIFY(d.name->edit()->hasFocus());
        QVERIFY(!d.save->isEnabled());
        QVERIFY(!d.errorShown());
        d.name->setText(typed);
        QCOMPARE(d.errorShown(), error);
        QCOMPARE(d.save->isEnabled(), enabled);
        if (!enabled) {
            d.cancel->click();
            QTRY_VERIFY(!f.nav.topModal());
            QCOMPARE(host.saves().size(), 0);
            QCOMPARE(f.s()->_name, std::string());
            return;
        }
        d.save->click();
        QTRY_VERIFY(f.closed());
        QCOMPARE(host.saves().size(), 1);
        QCOMPARE(json::getString(host.saves()[0], "name"), std::optional<std::string>(saved.toStdString()));
    }

    void nowhereToSave()
    {
        EditorController c;
        EditorFixture f;
        f.open(std::nullopt, sample());
        shownChild<ui::Button>(f.page, "fxSave")->click();
        QTest::qWait(20);
        QVERIFY(!f.nav.topModal());
        QCOMPARE(snackText(f.nav), en("fxSaveHome"));
    }

    // Library mode with devices: Save waits for a tick.
    void libraryNeedsATick()
    {
        EditorController light;
        EditorFixture f;
        f.open(std::nullopt, sample(), "Mine", std::nullopt, {device(light.host())});
        SaveDialog d = openDialog(f);
        QVERIFY(d.modal->findChildren<ui::Label*>().size() > 0);
        bool heading = false;
        for (auto* l : d.modal->findChildren<ui::Label*>())
            heading = heading || l->text() == en("fxSaveTo");
        QVERIFY(heading);
        QVERIFY(!d.save->isEnabled());
        d.boxes[0]->click();
        QVERIFY(d.save->isEnabled());
        d.boxes[0]->click();
        QVERIFY(!d.save->isEnabled());
        // Dismissed: nothing changes.
        d.modal->dismiss();
        QTRY_VERIFY(!f.nav.topModal());
        QVERIFY(!f.closed());
        QCOMPARE(light.server.requests().size(), 0);
    }

    // Left while the host is still saving: the save runs to its end (the
    // selecting request and the ticked light included) and shows nothing.
    void leftWhileSaving()
    {
        EditorController host;
        FixtureReply slowSave = FixtureReply::json(R"({"id":7})");
        slowSave.delayMs = 300;
        host.server.on("POST", "/api/fx/user", slowSave);
        EditorController other;
        EditorFixture f;
        f.open(host.host(), sample(), "Mine", 5, {device(other.host())});
        shownChild<QAbstractButton>(f.card(0), "fxEye")->click();
        SaveDialog d = openDialog(f);
        d.boxes[0]->click();
        d.save->click();
        QTRY_VERIFY(f.s()->_saving);
        QVERIFY(!shownChild<ui::Button>(f.page, "fxSave"));
        // The controls stay usable meanwhile.
        shownChild<QAbstractButton>(f.card(0), "fxEye")->click();
        QVERIFY(f.s()->_r.layers[0].on);
        f.nav.maybePop();
        QTRY_VERIFY(f.nav.topModal());
        for (auto* b : f.nav.topModal()->findChildren<ui::Button*>())
            if (b->text() == en("fxDiscardYes"))
                b->click();
        QTRY_VERIFY(f.closed());
        QCOMPARE(f.answer(), std::optional<bool>(false));
        QTRY_COMPARE(other.saves().size(), 1);
        QCOMPARE(host.sets(), (QList<QByteArray>{"on=1", "fx=u7&on=1"}));
        // The recipe saved is the one confirmed, not the later edit.
        QVERIFY(!other.saves()[0]["recipe"]["layers"][0].value("on", true));
        QTest::qWait(50);
        QCOMPARE(snackText(f.nav), QString());
    }
};

QTEST_MAIN(TestFxEditorSave)
#include "tst_fx_editor_save.moc"
