#pragma once
// A few representative colours from a photo the user picks: a small copy of
// the picture is decoded, its opaque pixels are clustered with k-means
// (seeded the k-means++ way from a generator with a fixed seed, so the same
// photo always gives the same colours), the clusters are ranked by how
// colourful, bright and large they are, near-duplicates are dropped, and a
// dialog shows the photo with its colours so that the user can leave some
// out. Nothing is stored; the picture never leaves the computer.
//
// The decode is bounded whatever the file says: at most kMaxFileBytes are
// read, the size comes from the header first and the decoder is asked for a
// copy of kDecodeWidth × at most kDecodeMaxHeight pixels.

#include "app/ui/dialog.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QWidget;

namespace lumavex {

namespace ui {
class Button;
}

inline constexpr qint64 kPhotoMaxFileBytes = 64ll * 1024 * 1024;
inline constexpr int kPhotoDecodeWidth = 100;
inline constexpr int kPhotoDecodeMaxHeight = 400;
// Colours closer than this (weighted distance) count as one.
inline constexpr double kPhotoNearDistance = 2500;

// 2 × ΔR² + 4 × ΔG² + 3 × ΔB², channels 0..255.
inline double photoDistance(double r1, double g1, double b1, double r2, double g2, double b2)
{
    const double dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// At most `max` colours of RGBA bytes (4 a pixel; alpha below 128 ignored),
// in rank order; empty when no pixel is opaque.
std::vector<QColor> paletteFromRgba(const QByteArray& rgba, int max);
// As above for the bytes of an image file; empty when they do not decode.
std::vector<QColor> paletteFromImage(const QByteArray& bytes, int max);
// The small copy that `paletteFromImage` reads, as RGBA: kPhotoDecodeWidth
// wide and at most kPhotoDecodeMaxHeight high; null when the bytes do not
// decode, are too many, or the picture has a side of zero.
QImage photoSmallCopy(const QByteArray& bytes);
// The picture `width` wide (at most that, and no wider than the picture,
// when `narrower`) and at most `maxHeight` high, bounded as above; null when
// it does not decode.
QImage photoDecoded(const QByteArray& bytes, int width, int maxHeight, bool narrower);

// Asks the user for one picture file: its path, or nothing when nothing was
// picked. The program's own is a file dialog filtered to images; tests put
// in their own.
using PhotoFilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;
void setPhotoFilePicker(PhotoFilePicker picker);
QCoro::Task<std::optional<QString>> photoFileDialog(QWidget* context);

// The whole pick: picker, read, extraction, dialog. The kept colours as
// "#rrggbb" texts, or nothing (cancelled, unreadable, too few colours, the
// dialog cancelled, or the calling screen gone); says why on the snack bar
// where the user must learn it.
QCoro::Task<std::optional<QStringList>> pickPhotoPalette(QWidget* context, int max = 5);

// The same as colours, for the effect editor's photo button.
QCoro::Task<std::optional<std::vector<QColor>>> pickPhotoPaletteColors(QWidget* context, int max);

// The photo with its colours; a tap on a colour leaves it out or puts it
// back. Answers the kept colours' texts in their order (at least two).
class PhotoPaletteDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kSwatch = 44;
    static constexpr int kSwatchGap = 10;
    static constexpr int kPhotoRadius = 12;

    // `context` gives the texts their language; the dialog is opened over it.
    PhotoPaletteDialog(QByteArray imageBytes, std::vector<QColor> colors, QWidget* context = nullptr);

    const std::vector<QColor>& colors() const { return m_colors; }
    const std::set<int>& leftOut() const { return m_leftOut; }
    QStringList kept() const;
    void toggle(int position);
    ui::Button* useButton() const { return m_use; }

private:
    void refresh();

    QByteArray m_bytes;
    std::vector<QColor> m_colors;
    std::set<int> m_leftOut;
    std::vector<QWidget*> m_swatches;
    ui::Button* m_use = nullptr;
};

} // namespace lumavex
