// The effect gallery and the two share-code dialogs on a real navigator
// (offscreen): what the gallery lists, what each pick hands the editor, how a
// saving editor closes it, the paste and share dialogs, and pictures of all
// three in the light and the dark scheme (under the build folder, gallery/).

#include "app/core/l10n.h"
#include "app/effects/fx_gallery_page.h"
#include "app/effects/fx_preview.h"
#include "app/effects/fx_share_dialogs.h"
#include "app/ui/app_bar.h"
#include "app/ui/button.h"
#include "app/ui/card.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <vector>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;

namespace {

// Expected texts are looked up in English, so the compares hold only while the interface itself
// shows English.
const QLocale kEn(QLocale::English);

// Stands in for the effect editor: records what it was given.
struct Editors {
    // Both lists grow together, one entry for each editor opened, so the same index gives the
    // arguments and the page.
    std::vector<FxEditorArgs> opened;
    // The pointers turn null once a page is destroyed, so the record does not keep a dangling
    // address.
    std::vector<QPointer<ui::Page>> pages;
};

struct Fixture {
    ui::Navigator nav;
    ui::Page* root = new ui::Page;
    std::shared_ptr<Editors> editors = std::make_shared<Editors>();

    Fixture()
    {
        ui::Theme::instance().apply(&nav);
        nav.resize(420, 720);
        nav.setRoot(root);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // The factory is static to the gallery class, not tied to this fixture. The lambda holds
        // its own share of the record, so the record lives as long as the factory does.
        FxGalleryPage::setEditorFactory([e = editors](FxEditorArgs args) {
            e->opened.push_back(std::move(args));
            auto* page = new ui::Page;
            e->pages.push_back(page);
            return page;
        });
    }
    // Closes every page left open, so that no awaited push is left hanging.
    ~Fixture()
    {
        // Takes the static factory back, or galleries opened later would go on writing into this
        // fixture's record.
        FxGalleryPage::setEditorFactory({});
        // Index 0 is the root, so index 1 is the lowest page above it. This pop has to come before
        // the wait below, which could not finish while the gallery was still open.
        if (nav.depth() > 1)
            nav.pop(nav.pages()[1]);
        if (m_running)
            test::run(std::move(m_task));
    }

    FxGalleryPage* open(std::optional<QString> host, std::optional<FxRgb> rgb)
    {
        auto* g = new FxGalleryPage(std::move(host), {}, rgb);
        // Keeps the push pending rather than waiting for it: it completes only when the gallery
        // closes, and the test has to act on the gallery before that.
        m_task = nav.push<bool>(g);
        m_running = true;
        return g;
    }
    // What the gallery answered its opener.
    std::optional<bool> answer()
    {
        // Cleared before the task is moved out, so that the destructor does not run an empty task.
        // For the same reason this may be called only once per open.
        m_running = false;
        return test::run(std::move(m_task));
    }

private:
    QCoro::Task<std::optional<bool>> m_task;
    bool m_running = false;
};

// Searches all descendants for the exact text and returns the first match, or null when there is
// none.
ui::Button* buttonNamed(QWidget* w, const QString& text)
{
    for (auto* b : w->findChildren<ui::Button*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Looks a card up by its object name, which does not change with the language, unlike the text on
// it.
ui::Card* cardNamed(QWidget* w, const QString& name)
{
    return w->findChild<ui::Card*>(name);
}

// Gives an empty string for a null modal or one that is not a dialog, so a compare fails with a
// message instead of a crash.
QString dialogTitle(ui::Modal* m)
{
    auto* d = qobject_cast<ui::Dialog*>(m);
    return d ? d->titleLabel()->text() : QString();
}

} // namespace

// The save helper stands outside the slots section, so Qt Test does not run it as a test.
class TestFxGallery : public QObject {
    Q_OBJECT

    void save(QWidget* w, const QString& name) { pictures::save(w, pictures::inScheme(name)); }

private slots:
    // Runs once before the other slots. With no time spent on the change of theme, colours are
    // final at once and no picture shows a half-finished blend.
    void initTestCase() { ui::timing::themeChange = std::chrono::milliseconds(0); }

    void lists_data()
    {
        QTest::addColumn<bool>("withHost");
        QTest::newRow("library") << false;
        QTest::newRow("controller") << true;
    }
    void lists()
    {
        QFETCH(bool, withHost);
        Fixture f;
        // The colour is only given along with a host. The library row therefore also checks that
        // the previews get no colour at all.
        const std::optional<FxRgb> rgb = withHost ? std::optional<FxRgb>(FxRgb{0, 80, 255}) : std::nullopt;
        auto* g = f.open(withHost ? std::optional<QString>("10.0.0.5") : std::nullopt, rgb);
        QCOMPARE(g->appBar()->title(), lumavex::tr(kEn, withHost ? "fxGallery" : "fxLibrary"));
        bool hint = false;
        for (auto* label : g->findChildren<ui::Label*>())
            hint = hint || label->text() == lumavex::tr(kEn, "fxGalleryHint");
        QVERIFY(hint);
        // The loop below pairs the previews with the template keys by index, so the gallery has to
        // create them in the order of the keys.
        const auto previews = g->findChildren<FxPreview*>();
        QCOMPARE(previews.size(), qsizetype(22));
        const auto& keys = fxTemplateKeys();
        for (qsizetype i = 0; i < previews.size(); ++i) {
            QCOMPARE(previews[i]->count(), 40);
            QCOMPARE(previews[i]->stripHeight(), 14.0);
            QCOMPARE(previews[i]->recipe(), fxTemplate(keys[std::size_t(i)]));
            QCOMPARE(previews[i]->color(), rgb);
            // Reads the key's characters up to a terminating zero, so the keys must be views of
            // whole, zero-ended strings.
            auto* card = cardNamed(g, QStringLiteral("tpl_") + QString::fromLatin1(keys[std::size_t(i)].data()));
            QVERIFY(card);
            QCOMPARE(card->accessibleName(),
                     lumavex::tr(kEn, QStringLiteral("tpl_") + QString::fromLatin1(keys[std::size_t(i)].data())));
        }
        QVERIFY(cardNamed(g, "fxBlank"));
        QVERIFY(cardNamed(g, "fxPaste"));
        // The visible previews run on the display's clock.
        QTRY_VERIFY(previews[0]->frames() > 0);
    }

    // Each pick builds its own recipe; a saving editor closes the gallery
    // with true, any other answer leaves it open.
    void picks()
    {
        Fixture f;
        auto* g = f.open(QStringLiteral("10.0.0.5"), FxRgb{1, 2, 3});
        QTest::mouseClick(cardNamed(g, "tpl_campfire"), Qt::LeftButton);
        // The editor opens some time after the click, so the test keeps events running until the
        // record arrives.
        QTRY_COMPARE(f.editors->opened.size(), std::size_t(1));
        // This is a reference into a growing vector. The second editor may move the elements, so
        // it must not be used after that.
        FxEditorArgs& first = f.editors->opened[0];
        QCOMPARE(first.recipe, fxTemplate("campfire"));
        QCOMPARE(first.name, std::string("Campfire"));
        QCOMPARE(first.host, std::optional<QString>("10.0.0.5"));
        QVERIFY(!first.id);
        // Spoils the first editor's recipe on purpose. The second pick must still match the
        // template, which fails if the gallery hands out a shared recipe.
        first.recipe.layers[0].speed = 99; // an edit in the first editor
        f.editors->pages[0]->pop(); // back without saving
        QTRY_COMPARE(f.nav.top(), g);

        QTest::mouseClick(cardNamed(g, "tpl_campfire"), Qt::LeftButton);
        QTRY_COMPARE(f.editors->opened.size(), std::size_t(2));
        QCOMPARE(f.editors->opened[1].recipe, fxTemplate("campfire"));
        // Popping with true stands for a save. The gallery must then close itself as well, which
        // brings the root back to the top.
        f.editors->pages[1]->pop(true);
        QTRY_VERIFY(f.nav.top() == f.root);
        QCOMPARE(f.answer(), std::optional<bool>(true));
    }

    // A blank effect has one fill layer in the current colour, no palette and no name. Opened
    // without host and colour, the gallery must pass both on as unset.
    void blank()
    {
        Fixture f;
        auto* g = f.open(std::nullopt, std::nullopt);
        QTest::mouseClick(cardNamed(g, "fxBlank"), Qt::LeftButton);
        QTRY_COMPARE(f.editors->opened.size(), std::size_t(1));
        const FxEditorArgs& a = f.editors->opened[0];
        QCOMPARE(a.name, std::string());
        QVERIFY(a.recipe.palette.empty());
        QCOMPARE(a.recipe.layers.size(), std::size_t(1));
        QCOMPARE(a.recipe.layers[0].type, std::string("fill"));
        QCOMPARE(a.recipe.layers[0].color, std::string("current"));
        QVERIFY(!a.host && !a.rgb);
    }

    void prefill_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("field");
        QTest::newRow("other text") << "hello there"
                                    << "";
        // Only the outer blanks go. The words before the code stay in the field, as finding the
        // code inside the text is left to the reader.
        QTest::newRow("code, trimmed") << "  see RVFX1.abc \n"
                                       << "see RVFX1.abc";
        // The prefix is matched by case, so this counts as ordinary text.
        QTest::newRow("lower case") << "rvfx1.abc"
                                    << "";
        // The prefix adds six characters to a run that already has the maximum length, so the text
        // is six bytes too long.
        QTest::newRow("too long") << "RVFX1." + QString(int(kFxShareMaxText), 'a') << "";
        // The limit is in UTF-8 bytes, as the code reader counts: "é" is two.
        const int room = int(kFxShareMaxText) - 6;
        // Were room 1000, 501 letters would take 1002 bytes and fail, while the 500 of the next
        // row take exactly 1000. Counted in characters, both rows would fit easily.
        QTest::newRow("non-ASCII, too many bytes") << "RVFX1." + QString(room / 2 + 1, QChar(0xE9)) << "";
        QTest::newRow("non-ASCII, at the limit")
            << "RVFX1." + QString(room / 2, QChar(0xE9)) << "RVFX1." + QString(room / 2, QChar(0xE9));
    }
    void prefill()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, field);
        QCOMPARE(fxPastePrefill(clipboard), field);
    }

    // The paste dialog from the gallery: prefilled from the clipboard, its
    // error line set only by OK, and a good code opens the editor with it.
    void paste()
    {
        Fixture f;
        auto* g = f.open(std::nullopt, std::nullopt);
        const FxRecipe recipe = fxTemplate("aurora");
        const QString code = qstr(fxShareCode(recipe, "Borealis"));
        // The first 20 characters still carry the prefix, so the field is filled in, but the code
        // is cut short and OK must refuse it.
        QApplication::clipboard()->setText("  " + code.left(20) + "\n");
        QTest::mouseClick(cardNamed(g, "fxPaste"), Qt::LeftButton);
        QTRY_VERIFY(f.nav.topModal());
        ui::Modal* d = f.nav.topModal();
        QCOMPARE(dialogTitle(d), lumavex::tr(kEn, "fxPaste"));
        auto* field = d->findChild<QPlainTextEdit*>("fxPasteField");
        auto* error = d->findChild<ui::Label*>("fxPasteError");
        QCOMPARE(field->toPlainText(), code.left(20));
        QCOMPARE(error->text(), QString());

        buttonNamed(d, lumavex::tr(kEn, "ok"))->click();
        // Checked without waiting: the error has to be set during the click itself, and the dialog
        // stays open for another try.
        QCOMPARE(error->text(), lumavex::tr(kEn, "fxPasteBad"));
        QVERIFY(d->isOpen());
        // A layer type this version does not know.
        FxRecipe newer({FxLayer("laser")});
        // Replaces the text from code, as typing would. The old error must stay until OK is
        // pressed again.
        field->setPlainText(qstr(fxShareCode(newer, "x")));
        QCOMPARE(error->text(), lumavex::tr(kEn, "fxPasteBad")); // unchanged until OK
        buttonNamed(d, lumavex::tr(kEn, "ok"))->click();
        QCOMPARE(error->text(), lumavex::tr(kEn, "fxPasteNewer"));

        // Broken over lines, it still reads.
        field->setPlainText(code.left(30) + "\n" + code.mid(30));
        buttonNamed(d, lumavex::tr(kEn, "ok"))->click();
        QTRY_COMPARE(f.editors->opened.size(), std::size_t(1));
        // The name comes out of the code, not from the template that the recipe was taken from.
        QCOMPARE(f.editors->opened[0].name, std::string("Borealis"));
        QCOMPARE(f.editors->opened[0].recipe, recipe);
    }

    void pasteCancelled()
    {
        Fixture f;
        // Text without a code must leave the field empty, whatever was copied before.
        QApplication::clipboard()->setText("nothing here");
        auto ask = fxPasteCode(f.root);
        QTRY_VERIFY(f.nav.topModal());
        ui::Modal* d = f.nav.topModal();
        QCOMPARE(d->findChild<QPlainTextEdit*>("fxPasteField")->toPlainText(), QString());
        buttonNamed(d, lumavex::tr(kEn, "cancel"))->click();
        // Cancelling finishes the task with an empty result. The wait must follow the click, as
        // nothing else closes the dialog.
        QVERIFY(!test::run(std::move(ask)));
    }

    // The second row closes the page that opened the dialog while the dialog is still up. The task
    // must end in both cases, and only the first may report a copy.
    void share_data()
    {
        QTest::addColumn<bool>("openerShown");
        QTest::newRow("opener shown") << true;
        QTest::newRow("opener closed") << false;
    }
    void share()
    {
        QFETCH(bool, openerShown);
        Fixture f;
        // The page may be destroyed once it is popped, so a guarded pointer is used and tested
        // again before the last pop.
        QPointer<ui::Page> opener = new ui::Page;
        auto pushed = f.nav.push(opener);
        // Puts known text on the clipboard, so that finding the code there later proves the button
        // copied it.
        QApplication::clipboard()->setText("before");
        const FxRecipe recipe = fxTemplate("lava");
        auto dialog = fxShowShareCode(opener, recipe, "<b>Hot</b>");
        QTRY_VERIFY(f.nav.topModal());
        QPointer<ui::Modal> d = f.nav.topModal();
        QCOMPARE(dialogTitle(d), lumavex::tr(kEn, "fxShareTitle", {{"name", "<b>Hot</b>"}}));
        // The name contains markup on purpose. The title must show the tags as typed instead of
        // drawing bold text.
        QCOMPARE(qobject_cast<ui::Dialog*>(d)->titleLabel()->textFormat(), Qt::PlainText);
        // Taken while the dialog is certain to exist, because closing the opener can take the
        // dialog away with it.
        const QString shown = d->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY(shown.startsWith("RVFX1."));
        if (!openerShown)
            opener->pop();
        // Only presses Copy if the dialog is still there. After the opener has closed, either
        // state is accepted here.
        if (d && d->isOpen())
            buttonNamed(d, lumavex::tr(kEn, "fxShareCopy"))->click();
        test::run(std::move(dialog));
        QCOMPARE(f.nav.topModal(), nullptr);
        ui::SnackBar* snack = ui::SnackBar::current(&f.nav);
        if (openerShown) {
            QCOMPARE(QApplication::clipboard()->text(), shown);
            const auto back = fxFromShareCode(shown);
            QVERIFY(back);
            QCOMPARE(back->first, std::string("<b>Hot</b>"));
            QCOMPARE(back->second, recipe);
            QVERIFY(snack);
            QCOMPARE(snack->text(), lumavex::tr(kEn, "fxShareCopied"));
        } else {
            // Another message, or none, is fine; only the report of a successful copy must not
            // appear.
            QVERIFY(!snack || snack->text() != lumavex::tr(kEn, "fxShareCopied"));
        }
        if (opener)
            opener->pop();
        test::run(std::move(pushed));
    }

    void pictures_data() { pictures::schemes(); }
    void pictures()
    {
        QFETCH(bool, dark);
        // Set before the fixture is built, so its window appears in the right scheme from the
        // start.
        pictures::useScheme(dark);
        Fixture f;
        auto* g = f.open(QStringLiteral("10.0.0.5"), FxRgb{255, 140, 40});
        const auto previews = g->findChildren<FxPreview*>();
        // Waits for a few frames, so the picture shows running strips rather than empty ones.
        QTRY_VERIFY(previews[0]->frames() > 2);
        save(&f.nav, QStringLiteral("fx-gallery"));

        auto share = fxShowShareCode(g, fxTemplate("sunset_sea"), "Sunset sea");
        QTRY_VERIFY(f.nav.topModal());
        save(&f.nav, QStringLiteral("fx-share-dialog"));
        // The dialog must be closed before its task is awaited, and before the paste dialog takes
        // its place as the top modal.
        f.nav.topModal()->dismiss();
        test::run(std::move(share));

        QApplication::clipboard()->setText(qstr(fxShareCode(fxTemplate("ocean"), "Ocean")));
        auto paste = fxPasteCode(g);
        QTRY_VERIFY(f.nav.topModal());
        buttonNamed(f.nav.topModal(), lumavex::tr(kEn, "ok")); // present
        // Swaps the valid code from the clipboard for a broken one, so that the picture includes
        // the error line.
        f.nav.topModal()->findChild<QPlainTextEdit*>()->setPlainText("RVFX1.broken");
        buttonNamed(f.nav.topModal(), lumavex::tr(kEn, "ok"))->click();
        save(&f.nav, QStringLiteral("fx-paste-dialog"));
        f.nav.topModal()->dismiss();
        QVERIFY(!test::run(std::move(paste)));
        // The theme is one shared instance, so the scheme chosen above would otherwise stay in
        // force after this test.
        ui::Theme::instance().setMode(ui::ThemeMode::System);
    }
};

// Widgets and the clipboard need a full QApplication, unlike the renderer tests, which run without
// a GUI.
QTEST_MAIN(TestFxGallery)
#include "tst_fx_gallery.moc"
