/*
 * Runs two dialogs as coroutines: one offers an effect's share code for copying, the other turns
 * pasted text back into an effect. Both take a ScreenGuard on the opener first, build their
 * content and then suspend on open<bool> until the dialog closes. Their text sits in a CodeBox
 * whose height is set by fitLines. The dialog itself answers a mere bool, so the effect read from
 * the text travels from the OK handler to the waiting coroutine through a shared optional.
 */
#include "app/effects/fx_share_dialogs.h"

#include "app/core/l10n.h"
#include "app/ui/dialog.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"
#include "app/ui/typography.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace lumavex {

namespace {

QFont codeFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    return f;
}

// A rounded box around a text area: filled for the shown code, outlined
// (error colour once there is an error) for the paste field.
class CodeBox : public QWidget {
public:
    CodeBox(bool outlined, QWidget* parent = nullptr) : QWidget(parent), m_outlined(outlined)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        edit = new QPlainTextEdit(this);
        // The frame and both background fills are switched off so that the box drawn by paintEvent
        // shows behind the text.
        edit->setFrameShape(QFrame::NoFrame);
        edit->viewport()->setAutoFillBackground(false);
        edit->setAutoFillBackground(false);
        edit->setFont(codeFont());
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setWordWrapMode(QTextOption::WrapAnywhere);
        // Tab moves on to the buttons instead of typing a tab character into the code.
        edit->setTabChangesFocus(true);
        // The text wraps anywhere (a code has no spaces): never sideways.
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(edit);
    }
    QPlainTextEdit* edit;
    // Read by paintEvent for an outlined box. Setting it does not repaint, so the setter has to
    // call update() as well.
    bool error = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side: the 1-pixel pen is centred on the path, so a box 100 wide
        // is stroked from 0.5 to 99.5 and no side is cut off by the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, ui::metrics::cornerSmall, ui::metrics::cornerSmall);
        if (m_outlined) {
            p.setPen(QPen(ui::Theme::color(error ? ui::Role::error : ui::Role::outline), 1));
            p.drawPath(path);
        } else {
            p.fillPath(path, ui::Theme::color(ui::Role::surfaceContainerHighest));
        }
    }

private:
    bool m_outlined;
};

// The field's height follows its text from `least` to `most` lines.
void fitLines(QPlainTextEdit* edit, int lines, int least = 2, int most = 4)
{
    // With a line spacing of 15 and a document margin of 4, three lines give 3 * 15 + 10 = 55
    // pixels; one line is raised to `least`, two, and gives 40. Beyond `most` the text scrolls.
    const int line = QFontMetrics(edit->font()).lineSpacing();
    const int frame = 2 * static_cast<int>(edit->document()->documentMargin()) + 2;
    edit->setFixedHeight(std::clamp(lines, least, most) * line + frame);
}

} // namespace

QString fxPastePrefill(const QString& clipboard)
{
    // Measured as the code reader measures it, in UTF-8 bytes: a text that
    // fits here is never refused as too long once it is in the field.
    if (static_cast<std::size_t>(clipboard.toUtf8().size()) > kFxShareMaxText)
        return {};
    // The prefix may stand anywhere, so a whole message with a code inside it is taken over as it
    // is; finding the code in it is left to fxFromShareCode.
    if (!clipboard.contains(QLatin1String(kFxSharePrefix.data(), kFxSharePrefix.size())))
        return {};
    return clipboard.trimmed();
}

QCoro::Task<> fxShowShareCode(QWidget* context, FxRecipe recipe, std::string name)
{
    const ui::ScreenGuard shown(context);
    const QString code = qstr(fxShareCode(recipe, name));

    auto* d = new ui::Dialog;
    d->titleLabel()->setTextFormat(Qt::PlainText); // the effect's name is the user's text
    d->setTitle(tr(context, QStringLiteral("fxShareTitle"), {{"name", qstr(name)}}));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapMedium);
    auto* hint =
        new ui::Label(tr(context, QStringLiteral("fxShareHint")), ui::TextStyle::bodySmall, ui::Role::onSurfaceVariant);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* box = new CodeBox(false);
    box->edit->setReadOnly(true);
    // Comes after setReadOnly, which resets these flags: it adds selection by keyboard to
    // selection by mouse.
    box->edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->edit->setPlainText(code);
    box->edit->setAccessibleName(tr(context, QStringLiteral("fxShareCopy")));
    // Equal bounds fix the height at six lines, however long the code is.
    fitLines(box->edit, 6, 6, 6);
    column->addWidget(box);
    d->setContent(content);

    d->addAction(tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text);
    // The text is captured by value, so the clipboard gets exactly what the box was filled with.
    // The true returned here is what the code after the wait takes as "copied".
    auto* copy = d->addAction(tr(context, QStringLiteral("fxShareCopy")), ui::Button::Kind::Filled, [code] {
        QGuiApplication::clipboard()->setText(code);
        return QVariant(true);
    });
    copy->setIconName(QStringLiteral("content_copy"));
    d->setDefaultAction(copy);

    auto dialog = d->open<bool>(context);
    const auto copied = co_await std::move(dialog);
    // No answer counts as not copied. The opener may have gone while the dialog was open, so the
    // guard is asked before `context` is used.
    if (copied.value_or(false) && shown)
        ui::showSnackBar(context, tr(context, QStringLiteral("fxShareCopied")));
}

QCoro::Task<std::optional<FxShared>> fxPasteCode(QWidget* context)
{
    const ui::ScreenGuard shown(context);
    const QString clipboard = QGuiApplication::clipboard()->text();
    if (!shown)
        co_return std::nullopt;

    auto* d = new ui::Dialog(tr(context, QStringLiteral("fxPaste")));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapSmall);
    auto* box = new CodeBox(true);
    QPlainTextEdit* field = box->edit;
    field->setObjectName(QStringLiteral("fxPasteField"));
    field->setPlaceholderText(QStringLiteral("RVFX1.…"));
    field->setAccessibleName(tr(context, QStringLiteral("fxPaste")));
    field->setPlainText(fxPastePrefill(clipboard));
    // A plain text document reports its height in lines, not pixels: a code wrapped onto three
    // rows gives 3, which is what fitLines expects.
    auto refit = [field] { fitLines(field, static_cast<int>(field->document()->size().height())); };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, refit);
    // The prefill was set before the connection existed, so the first height is worked out by
    // hand.
    refit();
    column->addWidget(box);
    auto* error = new ui::Label(QString(), ui::TextStyle::bodySmall, ui::Role::error);
    error->setObjectName(QStringLiteral("fxPasteError"));
    error->setTextFormat(Qt::PlainText);
    column->addWidget(error);
    d->setContent(content);

    d->addAction(tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text);
    auto* ok = d->addButton(tr(context, QStringLiteral("ok")), ui::Button::Kind::Filled);
    d->setDefaultAction(ok);
    // The handler holds its own copy of this pointer, so the effect does not depend on the dialog
    // still existing when the coroutine resumes.
    auto result = std::make_shared<std::optional<FxShared>>();
    QObject::connect(ok, &ui::Button::clicked, d, [=] {
        QString message;
        try {
            *result = fxFromShareCode(field->toPlainText());
            // The dialog is closed here and not by the button itself: a text that cannot be read
            // leaves it open with a message, and the user can correct the text and press again.
            if (*result) {
                d->done(true);
                return;
            }
            message = tr(d, QStringLiteral("fxPasteBad"));
        } catch (const FxShareNewer&) {
            message = tr(d, QStringLiteral("fxPasteNewer"));
        }
        error->setText(message);
        box->error = true;
        box->update();
    });

    auto dialog = d->open<bool>(context);
    const auto confirmed = co_await std::move(dialog);
    if (!confirmed.value_or(false))
        co_return std::nullopt;
    // The handler calls done(true) only after it has stored an effect, so a confirmed dialog means
    // that the optional is filled.
    co_return std::move(*result);
}

} // namespace lumavex
