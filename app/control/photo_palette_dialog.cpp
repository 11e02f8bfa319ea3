// Picking a photo and the dialog that shows its colours.

#include "app/control/photo_palette.h"

#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/ui/button.h"
#include "app/ui/flow_layout.h"
#include "app/ui/icons.h"
#include "app/ui/label.h"
#include "app/ui/metrics.h"
#include "app/ui/paint.h"
#include "app/ui/screen_guard.h"
#include "app/ui/snack_bar.h"
#include "app/ui/theme.h"

#include <qcoro/qcorosignal.h>

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

// The photo as the dialog shows it: decoded no larger than the dialog can
// show it, painted at the dialog's width with rounded corners.
constexpr int kPhotoShownWidth = 560;
constexpr int kPhotoShownMaxHeight = 1200;

// Holds one decoded image and lets the layout ask for a height that fits the width it gives. A
// null image is a valid state: the widget then claims no height and paints nothing.
class PhotoPaletteView : public QWidget {
public:
    explicit PhotoPaletteView(QImage image) : m_image(std::move(image))
    {
        setObjectName(QStringLiteral("photo"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return !m_image.isNull(); }
    // Keeps the photo's proportions: a 560 by 420 image at width 320 gives 320 * 420 / 560 = 240.
    // The product is taken as a double, so it neither overflows an int nor loses its fraction
    // before rounding. The null test also keeps the division from meeting a width of zero.
    int heightForWidth(int w) const override
    {
        return m_image.isNull() ? 0 : int(std::lround(double(w) * m_image.height() / m_image.width()));
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The height comes from the width and not from height(), so a widget that is given more
        // room leaves it blank below the photo instead of stretching the picture.
        const QRectF r(0, 0, width(), heightForWidth(width()));
        QPainterPath clip;
        clip.addRoundedRect(r, PhotoPaletteDialog::kPhotoRadius, PhotoPaletteDialog::kPhotoRadius);
        // A clip affects only what is painted after it, so it has to be set before the image is
        // drawn.
        p.setClipPath(clip);
        p.drawImage(r, m_image);
    }

private:
    QImage m_image;
};

// One colour of the dialog: filled while kept; faint with a close mark
// while left out. Checked = kept, so assistive technology reads it.
class PhotoSwatch : public QAbstractButton {
public:
    PhotoSwatch(const QColor& color, QWidget* parent = nullptr) : QAbstractButton(parent), m_color(color)
    {
        setObjectName(QStringLiteral("photoColor"));
        setCheckable(true);
        // Matches the dialog's start, where no position is in `m_leftOut` and every colour counts
        // as kept.
        setChecked(true);
        setAccessibleName(QString::fromStdString(colorHex(color)));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(PhotoPaletteDialog::kSwatch, PhotoPaletteDialog::kSwatch);
        ui::followTheme(this);
    }
    QSize sizeHint() const override { return {PhotoPaletteDialog::kSwatch, PhotoPaletteDialog::kSwatch}; }

protected:
    // QAbstractButton calls this on a click to flip the check. Left empty, a click only emits
    // clicked(); the dialog's toggle() then changes `m_leftOut` and refresh() sets the check from
    // it, so the set stays the one source of what is kept.
    void nextCheckState() override {} // the dialog decides
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so half of its width falls outside the shape. The
        // inset makes room for it: in a box 40 wide the circle runs from 0.5 to 39.5 and its line
        // from 0 to 40, with nothing cut off at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(ui::Theme::color(ui::Role::outline), 1));
        p.setBrush(isChecked() ? m_color : ui::withAlpha(m_color, 0.2));
        p.drawEllipse(r);
        if (!isChecked())
            ui::Icons::draw(p, r, QStringLiteral("close"), ui::Theme::color(ui::Role::onSurface), 20);
        // Painted last, so that the hover or press tint covers the fill and the close mark alike.
        // It has no pen, since the outline is already drawn.
        const double layer = ui::stateLayerOpacity(this, isDown());
        if (layer > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(ui::withAlpha(ui::Theme::color(ui::Role::onSurface), layer));
            p.drawEllipse(r);
        }
    }

private:
    QColor m_color;
};

// A scroll area that asks for its content's full size (the dialog caps it
// at the window).
class PhotoScroll : public QScrollArea {
public:
    // No focus stop of its own: Tab goes to the photo's colours.
    PhotoScroll() { setFocusPolicy(Qt::NoFocus); }
    // QScrollArea bounds its own hint by a multiple of the font height, which would cut a tall
    // photo short. Here the width is settled first and the height is then asked for at that width,
    // because the photo, the wrapped hint and the rows of colours change height with it.
    QSize sizeHint() const override
    {
        QWidget* w = widget();
        if (!w)
            return QScrollArea::sizeHint();
        const int width = std::max(w->sizeHint().width(), ui::metrics::dialogMinWidth);
        const int height = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        return {width, height};
    }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    // Passes the question on to the content, so a layout holding the scroll area sees the same
    // relation of width to height. Without content the height is 0.
    int heightForWidth(int w) const override { return widget() ? widget()->heightForWidth(w) : 0; }
};

// The one place the installed picker is kept. It is made on first use and starts empty, which
// pickPhotoPalette() takes as a request for photoFileDialog(). The reference lets
// setPhotoFilePicker() assign to it.
PhotoFilePicker& photoPicker()
{
    static PhotoFilePicker picker;
    return picker;
}

} // namespace

// ----- dialog -----

PhotoPaletteDialog::PhotoPaletteDialog(QByteArray imageBytes, std::vector<QColor> colors, QWidget* context)
    : ui::Dialog(QString(), nullptr),
      m_bytes(std::move(imageBytes)),
      m_colors(std::move(colors))
{
    setObjectName(QStringLiteral("photoPaletteDialog"));
    setTitle(lumavex::tr(context, QStringLiteral("ph_title")));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::metrics::gapLarge);
    // Reads `m_bytes` because the `imageBytes` parameter has been moved from by now.
    column->addWidget(new PhotoPaletteView(photoDecoded(m_bytes, kPhotoShownWidth, kPhotoShownMaxHeight, true)));
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("photoColors"));
    auto* flow = new ui::FlowLayout(row, kSwatchGap, kSwatchGap);
    flow->setContentsMargins(0, 0, 0, 0);
    // `m_swatches[i]` always stands for `m_colors[i]`; toggle() and refresh() rely on these
    // matching positions. Since a position and not a colour is remembered, two equal colours could
    // still be left out one by one. The handler captures `i` by value, as the loop variable is
    // gone when a click arrives.
    for (std::size_t i = 0; i < m_colors.size(); ++i) {
        auto* swatch = new PhotoSwatch(m_colors[i]);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { toggle(int(i)); });
        flow->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
    column->addWidget(row);
    auto* hint = new ui::Label(lumavex::tr(context, QStringLiteral("ph_hint")), ui::TextStyle::bodyMedium,
                               ui::Role::onSurfaceVariant);
    hint->setObjectName(QStringLiteral("photoHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* scroll = new PhotoScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so it needs no horizontal bar and only its
    // height can overflow.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() takes ownership of the content and turns its background filling on, so the call
    // that turns the filling off has to come after this one.
    scroll->setWidget(content);
    // The scroll area fills what it holds; the dialog's surface shows through.
    content->setAutoFillBackground(false);
    setContent(scroll);
    addAction(lumavex::tr(context, QStringLiteral("cancel")), ui::Button::Kind::Text);
    // The answer is passed as a function because the choice is not made yet. A plain value would
    // hold the list as it is now, with every colour in it.
    m_use = addAction(lumavex::tr(context, QStringLiteral("ph_use")), ui::Button::Kind::Text,
                      std::function<QVariant()>([this] { return QVariant(kept()); }));
    m_use->setObjectName(QStringLiteral("usePhotoColors"));
    setDefaultAction(m_use);
    // Has to come after `m_use` is set, since refresh() uses it. This first call also disables the
    // button when the dialog was given fewer than two colours.
    refresh();
}

// Keeps the order of `m_colors` whatever order the swatches were pressed in: with three colours
// and position 1 left out, the first and the third are returned as hex text.
QStringList PhotoPaletteDialog::kept() const
{
    QStringList out;
    for (std::size_t i = 0; i < m_colors.size(); ++i)
        if (!m_leftOut.contains(int(i)))
            out << QString::fromStdString(colorHex(m_colors[i]));
    return out;
}

void PhotoPaletteDialog::toggle(int position)
{
    if (position < 0 || position >= int(m_colors.size()))
        return;
    // erase() reports whether the position was in the set. A first press finds nothing to erase
    // and inserts it; the next press erases it, and the colour is kept again.
    if (!m_leftOut.erase(position))
        m_leftOut.insert(position);
    refresh();
}

void PhotoPaletteDialog::refresh()
{
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        // The cast holds because the constructor puts nothing but PhotoSwatch objects into
        // `m_swatches`.
        auto* swatch = static_cast<QAbstractButton*>(m_swatches[i]);
        swatch->setChecked(!m_leftOut.contains(int(i)));
        swatch->update();
    }
    // A palette needs two colours, the same minimum pickPhotoPalette() sets for opening the
    // dialog. Of three colours one may be left out; leaving out a second disables the button until
    // one is taken back.
    m_use->setEnabled(kept().size() >= 2);
}

// ----- picking -----

void setPhotoFilePicker(PhotoFilePicker picker)
{
    // Takes effect at the next pick, as a running one holds its own copy. An empty function brings
    // the file dialog back.
    photoPicker() = std::move(picker);
}

QCoro::Task<std::optional<QString>> photoFileDialog(QWidget* context)
{
    // A QPointer, because the dialog belongs to the context's window and deletes itself on close:
    // it may be gone when the coroutine resumes, and the pointer then reads as null.
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : nullptr, lumavex::tr(context, QStringLiteral("ph_pick")),
                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the coroutine waits for finished() instead, so no nested event
    // loop runs here.
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

QCoro::Task<std::optional<QStringList>> pickPhotoPalette(QWidget* context, int max)
{
    const ui::ScreenGuard alive(context);
    // The copy lives in this coroutine's frame, so the callable outlasts the task it starts even
    // if another picker is installed meanwhile.
    const PhotoFilePicker picker = photoPicker() ? photoPicker() : PhotoFilePicker(photoFileDialog);
    auto ask = picker(context);
    const std::optional<QString> path = co_await std::move(ask);
    if (!path)
        co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (alive)
            ui::showSnackBar(context, lumavex::tr(context, QStringLiteral("ph_noAccess")));
        co_return std::nullopt;
    }
    // One byte more than the limit tells a file that is too large.
    const QByteArray bytes = file.read(kPhotoMaxFileBytes + 1);
    file.close();
    const std::vector<QColor> colors = paletteFromImage(bytes, max);
    // The context may have been destroyed while the picker was open, and everything below uses it.
    if (!alive)
        co_return std::nullopt;
    if (colors.size() < 2) {
        ui::showSnackBar(context, lumavex::tr(context, QStringLiteral("ph_noColors")));
        co_return std::nullopt;
    }
    auto* dialog = new PhotoPaletteDialog(bytes, colors, context);
    // The type asked for has to match the QStringList that the dialog's use action wraps in its
    // QVariant.
    auto open = dialog->open<QStringList>(context);
    co_return co_await std::move(open);
}

QCoro::Task<std::optional<std::vector<QColor>>> pickPhotoPaletteColors(QWidget* context, int max)
{
    auto pick = pickPhotoPalette(context, max);
    const std::optional<QStringList> texts = co_await std::move(pick);
    if (!texts)
        co_return std::nullopt;
    std::vector<QColor> out;
    // Turns the hex texts back into colours in the same order; a pick that was given up stays an
    // empty optional rather than an empty list.
    for (const QString& t : *texts)
        out.push_back(hexColor(t));
    co_return out;
}

} // namespace lumavex
