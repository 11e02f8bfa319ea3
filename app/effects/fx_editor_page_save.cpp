// The effect editor's save sequence, its dialog, and leaving the editor.

#include "app/effects/fx_editor_page.h"

#include "app/core/api.h"
#include "app/core/l10n.h"
#include "app/effects/fx_api.h"
#include "app/ui/button.h"
#include "app/ui/check_box.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/text_field.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace lumavex {

namespace {

// How the save dialog names a device: its custom name, else its host name,
// else its address.
QString deviceLabel(const Device& d)
{
    // A name that is present but empty counts as missing, so the label falls through to the next
    // choice.
    if (d.customName && !d.customName->isEmpty())
        return *d.customName;
    if (d.hostname && !d.hostname->isEmpty())
        return *d.hostname;
    return d.host;
}

} // namespace

// The limit counts UTF-8 bytes, not characters: "é" takes two. A name of exactly kMaxNameBytes
// still passes.
bool FxEditorPageState::nameTooLong(const QString& typed)
{
    return typed.toUtf8().size() > FxRecipe::kMaxNameBytes;
}

QString FxEditorPageState::trimName(const QString& typed)
{
    return typed.trimmed();
}

// Decides whether the save button is enabled. The name is trimmed first, so one made of spaces is
// refused, and there must be somewhere to save to: the editor's own host or at least one ticked
// device.
bool FxEditorPageState::maySave(const QString& typed, bool hasHost, int ticked)
{
    const QString name = trimName(typed);
    return !name.isEmpty() && !nameTooLong(name) && (hasHost || ticked > 0);
}

// Asks for a name and for the devices to save to. The result is empty on cancel, on closing
// without an answer, or if the screen has gone. The name comes back as typed, so the caller trims
// it.
QCoro::Task<std::optional<FxEditorPageState::SaveChoice>> FxEditorPageState::saveDialog()
{
    // What the dialog holds, kept outside its widgets, which go when it closes.
    struct Entered {
        QString typed;
        std::vector<int> ticked; // device indexes in the order they were ticked
    };
    auto entered = std::make_shared<Entered>();
    entered->typed = qstr(_name);
    const bool hasHost = _host().has_value();
    // A copy of the list, because the ticked entries are indexes into it. They still mean the same
    // devices after the dialog closes, even if the page's own list has changed meanwhile.
    const std::vector<DevicePtr> devices = m_page->devices;

    auto* d = new ui::Dialog(lumavex::tr(m_page, QStringLiteral("fxSave")));
    d->setObjectName(QStringLiteral("fxSaveDialog"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    auto* field = new ui::TextField;
    field->setObjectName(QStringLiteral("fxName"));
    field->setLabel(lumavex::tr(m_page, QStringLiteral("fxName")));
    field->setMaxLength(256); // longer names are refused below, with a reason
    field->setText(entered->typed);
    column->addWidget(field);
    auto* tooLong =
        new ui::Label(lumavex::tr(m_page, QStringLiteral("fxNameBad")), ui::TextStyle::bodySmall, ui::Role::error);
    tooLong->setObjectName(QStringLiteral("fxNameBad"));
    tooLong->setWordWrap(true);
    column->addWidget(tooLong);
    std::vector<ui::CheckBox*> boxes;
    if (!devices.empty()) {
        auto* heading =
            new ui::Label(lumavex::tr(m_page, hasHost ? QStringLiteral("fxAlsoTo") : QStringLiteral("fxSaveTo")),
                          ui::TextStyle::titleSmall, ui::Role::primary);
        heading->setContentsMargins(0, ui::metrics::gapSmall, 0, 0);
        column->addWidget(heading);
        for (int i = 0; i < int(devices.size()); ++i) {
            // A null entry still gets a box, with an empty label, so that box numbers and device
            // indexes stay the same.
            auto* box = new ui::CheckBox(devices[std::size_t(i)] ? deviceLabel(*devices[std::size_t(i)]) : QString());
            box->setObjectName(QStringLiteral("fxDevice"));
            box->setCheckable(true);
            column->addWidget(box);
            boxes.push_back(box);
        }
    }
    d->setContent(content);
    // The QVariant given with each action is the answer that open<bool> returns: false here, true
    // for the save button.
    d->addAction(lumavex::tr(m_page, QStringLiteral("cancel")), ui::Button::Kind::Text, QVariant(false));
    ui::Button* save =
        d->addAction(lumavex::tr(m_page, QStringLiteral("fxSave")), ui::Button::Kind::Text, QVariant(true));
    save->setObjectName(QStringLiteral("fxSaveConfirm"));
    d->setDefaultAction(save);

    // The one place that derives the warning and the button state from what was entered. Handlers
    // that change the entered data must call it afterwards.
    auto refresh = [entered, tooLong, save, hasHost] {
        tooLong->setVisible(nameTooLong(entered->typed));
        save->setEnabled(maySave(entered->typed, hasHost, int(entered->ticked.size())));
    };
    connect(field, &ui::TextField::textChanged, d, [entered, refresh](const QString& text) {
        entered->typed = text;
        refresh();
    });
    // Submitting the text field goes through the button, so it obeys the same rules and does
    // nothing while the button is disabled.
    connect(field, &ui::TextField::submitted, save, [save] {
        if (save->isEnabled())
            save->click();
    });
    for (int i = 0; i < int(boxes.size()); ++i) {
        connect(boxes[std::size_t(i)], &ui::CheckBox::toggled, d, [entered, refresh, i](bool on) {
            auto& t = entered->ticked;
            // Removing the index before adding it keeps each device in the list at most once and
            // in tick order: with 0 and 2 ticked, unticking and ticking 0 gives 2, 0.
            t.erase(std::remove(t.begin(), t.end(), i), t.end());
            if (on)
                t.push_back(i);
            refresh();
        });
    }
    // The text was set before the handlers were connected, so the first state has to be worked out
    // by hand.
    refresh();

    const ui::ScreenGuard guard(this);
    auto opening = d->open<bool>(m_page);
    if (_name.empty())
        field->edit()->setFocus(Qt::OtherFocusReason);
    const auto answer = co_await std::move(opening);
    // A dialog closed without an answer counts as a cancel.
    if (!answer.value_or(false) || !guard)
        co_return std::nullopt;
    SaveChoice choice{entered->typed, {}};
    for (int i : entered->ticked)
        choice.ticked.push_back(devices[std::size_t(i)]);
    co_return choice;
}

// Runs the whole save: dialog, then the editor's own host, then the ticked devices one after
// another. A failure on the host ends the sequence and keeps the editor open; a failure on a
// ticked device does not stop the others.
QCoro::Task<> FxEditorPageState::_save()
{
    if (_saving)
        co_return;
    const ui::ScreenGuard guard(this);
    const std::optional<QString> host = _host();
    // With no host and no devices the dialog could never be confirmed, so the user gets a message
    // instead.
    if (!host && m_page->devices.empty()) {
        ui::showSnackBar(m_page, lumavex::tr(m_page, QStringLiteral("fxSaveHome")));
        co_return;
    }
    auto asking = saveDialog();
    const auto choice = co_await std::move(asking);
    if (!choice || !guard)
        co_return;
    _name = trimName(choice->typed).toStdString();
    _saving = true;
    // Rebuilds the page with _saving set; the failure path below clears the flag and builds again.
    build();

    // Everything the requests need is copied here: if the editor is left
    // while they run, they go on to their end and nothing is shown.
    const std::string name = _name;
    const FxRecipe recipe = _r.copy();
    const std::optional<std::int64_t> id = m_page->id;
    const std::vector<DevicePtr> ticked = choice->ticked;

    if (host) {
        // Receives the error of either request, storing the effect or switching the light to it,
        // so both are reported in the same way.
        std::exception_ptr failure;
        try {
            auto storing = FxApi::save(*host, name, recipe, id);
            const std::int64_t stored = co_await std::move(storing);
            // The number returned by the save names the effect in the command: a stored number of
            // 7 sends "fx=u7&on=1".
            auto selecting = Api::set(*host, QStringLiteral("fx=u%1&on=1").arg(stored));
            co_await std::move(selecting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The effect stays as edited, and no other light is tried.
            if (guard) {
                ui::showSnackBar(m_page,
                                 lumavex::tr(m_page, QStringLiteral("fxSaveFail"),
                                             {{QStringLiteral("e"), fxErrorText(m_page, failure)}}));
                // Clearing the flag lets the user try again. _dirty is untouched, so leaving still
                // asks if there were unsaved changes.
                _saving = false;
                build();
            }
            co_return;
        }
    }

    int saved = 0;
    for (const DevicePtr& device : ticked) {
        // A null device is skipped but still counts in the total shown at the end.
        if (!device)
            continue;
        try {
            // No id is passed here, unlike for the host, since m_page->id goes with the editor's
            // own host. These devices are not switched to the effect either.
            auto storing = FxApi::save(device->host, name, recipe);
            co_await std::move(storing);
            ++saved;
        } catch (...) {
            // This light only lowers the count.
        }
    }
    if (!guard)
        co_return;
    QString message;
    // Nothing ticked means the host was the one target, as maySave requires one or the other.
    // Otherwise the text gives successes and total: two of three ticked devices gives n = 2 and m
    // = 3.
    if (ticked.empty())
        message = lumavex::tr(m_page, QStringLiteral("fxSaved"));
    else
        message = lumavex::tr(m_page, host ? QStringLiteral("fxSavedOthers") : QStringLiteral("fxSavedTo"),
                              {{QStringLiteral("n"), saved}, {QStringLiteral("m"), int(ticked.size())}});
    ui::showSnackBar(m_page, message);
    // Cleared before the pop, so that a call to _leave from then on returns true without asking.
    _dirty = false;
    _saving = false;
    m_page->pop(true);
}

// Tells the caller whether it may close the page. True comes back only when there is nothing to
// discard; after a confirmed discard the page is popped here and the answer is still false.
QCoro::Task<bool> FxEditorPageState::_leave()
{
    if (!_dirty)
        co_return true;
    const ui::ScreenGuard guard(this);
    ui::ConfirmTexts texts;
    texts.title = lumavex::tr(m_page, QStringLiteral("fxDiscard"));
    texts.confirm = lumavex::tr(m_page, QStringLiteral("fxDiscardYes"));
    texts.cancel = lumavex::tr(m_page, QStringLiteral("cancel"));
    auto asking = ui::confirm(m_page, texts);
    const bool leave = co_await std::move(asking);
    if (!guard || !leave)
        co_return false;
    // The page closes itself, so that its opener hears false.
    _dirty = false;
    m_page->pop(false);
    co_return false;
}

} // namespace lumavex
