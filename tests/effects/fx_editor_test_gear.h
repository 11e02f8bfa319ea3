#pragma once
// What the effect editor's tests share: the fake controller answering the
// editor's requests, a driven clock, a navigator to open the editor on,
// scripted pickers, and finders that skip widgets on their way out.

#include "app/core/l10n.h"
#include "app/effects/fx_editor_page.h"
#include "app/shared/json.h"
#include "app/ui/dialog.h"
#include "app/ui/navigator.h"
#include "app/ui/reorder_list.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"
#include "tests/support/fake_controller.h"
#include "tests/support/fixture_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/task.h"
#include "tests/support/widget_finders.h"

#include <QTest>

#include <memory>
#include <optional>
#include <vector>

namespace lumavex::test {

inline const QLocale kEn(QLocale::English);

// A controller that takes every preview, set and save; a test scripts
// another answer with `server.on`.
struct EditorController : FakeController {
    EditorController()
    {
        takeSets = false;
        setAnswer = jsonOf(R"({"on":true})");
        server.on("POST", "/api/fx/preview", FixtureReply::json("{}"));
        server.on("POST", "/api/fx/user", FixtureReply::json(R"({"id":7})"));
    }
    // The preview bodies, stops left out.
    QList<Json> previews() const
    {
        QList<Json> out;
        for (const Json& body : bodies("/api/fx/preview"))
            if (!body.contains("stop"))
                out << body;
        return out;
    }
    int stops() const
    {
        int n = 0;
        for (const LoggedRequest& r : server.requestsTo("/api/fx/preview"))
            n += r.body == R"({"stop":true})";
        return n;
    }
    QList<Json> saves() const { return bodies("/api/fx/user"); }
};

// Pickers that answer what the test scripts, at once.
struct ScriptedPickers {
    std::optional<QColor> color;
    std::optional<std::vector<QColor>> photo;
    int colorAsks = 0;
    QColor lastStart;

    FxPickers pickers()
    {
        FxPickers p;
        p.pickColor = [this](QWidget*, QColor start) -> QCoro::Task<std::optional<QColor>> {
            ++colorAsks;
            lastStart = start;
            co_return color;
        };
        p.pickPhotoPalette = [this](QWidget*, int) -> QCoro::Task<std::optional<std::vector<QColor>>> {
            co_return photo;
        };
        return p;
    }
};

struct EditorFixture {
    ManualClock clock;
    ScriptedPickers pick;
    ui::Navigator nav;
    ui::Page* root = new ui::Page;
    QPointer<FxEditorPage> page;

    EditorFixture()
    {
        ui::Theme::instance().apply(&nav);
        nav.resize(420, 900);
        nav.setRoot(root);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
    }
    ~EditorFixture()
    {
        if (nav.topModal())
            nav.topModal()->dismiss();
        if (page)
            nav.pop(page);
        if (m_running)
            run(std::move(m_task));
    }

    FxEditorPage* open(std::optional<QString> host, FxRecipe recipe, std::string name = {},
                       std::optional<std::int64_t> id = {}, std::vector<DevicePtr> devices = {},
                       std::optional<FxRgb> rgb = std::nullopt)
    {
        FxEditorServices services;
        services.clock = &clock;
        services.pickers = pick.pickers();
        page = new FxEditorPage(std::move(host), rgb, std::move(recipe), std::move(name), id, std::move(devices),
                                services);
        m_task = nav.push<bool>(page);
        m_running = true;
        QTest::qWait(0);
        return page;
    }
    FxEditorPageState* s() const { return page->state(); }
    // What the editor answered its opener.
    std::optional<bool> answer()
    {
        m_running = false;
        return run(std::move(m_task));
    }
    bool closed() const { return !page || page->isDisposed(); }

    ui::ReorderList* cards() const { return page->findChild<ui::ReorderList*>("fxLayerCards"); }
    // Shown card i (top layer first).
    QWidget* card(int i) const { return cards()->item(i); }

private:
    QCoro::Task<std::optional<bool>> m_task;
    bool m_running = false;
};

inline QString en(const char* key, const TrArgs& args = {})
{
    return lumavex::tr(kEn, QString::fromLatin1(key), args);
}

} // namespace lumavex::test
