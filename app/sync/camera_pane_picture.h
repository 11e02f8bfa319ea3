#pragma once
// The arithmetic of the camera sync pane: camera frames read as RGB
// pictures, the turn between the camera picture and the picture shown, the
// quadrilateral of the TV screen, the 64 × 36 picture of the TV screen that
// feeds the screen sync engine, and the thumbnail the pane shows.
//
// Points are fractions of a picture: "image" points of the frame as the
// camera delivers it, "view" points of the picture as shown, after the turn.

#include "app/sync/camera_backend.h"

#include <QByteArray>
#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace lumavex {

// The TV screen's corners in image fractions: 0 top left, 1 top right,
// 2 bottom right, 3 bottom left of the TV picture.
using CamQuad = std::array<QPointF, 4>;

// One camera frame read as pixels; rgb answers 0xRRGGBB.
class CamPicture {
public:
    virtual ~CamPicture() = default;
    virtual std::uint32_t rgb(int x, int y) const = 0;
    int width = 0;
    int height = 0;
};

// A three-plane YUV 4:2:0 frame: Y, U (Cb) and V (Cr).
class YuvPicture final : public CamPicture {
public:
    std::span<const std::uint8_t> yPlane;
    std::span<const std::uint8_t> uPlane;
    std::span<const std::uint8_t> vPlane;
    int yStride = 0;
    int uvRowStride = 0;
    // Bytes per pixel of the U plane (1 when the camera gives none).
    int uvPixelStride = 1;

    // Full-range BT.601 in 16-bit fixed point.
    std::uint32_t rgb(int x, int y) const override;
};

// A BGRA 8888 frame.
class BgraPicture final : public CamPicture {
public:
    std::span<const std::uint8_t> bytes;
    int rowStride = 0;

    std::uint32_t rgb(int x, int y) const override;
};

using AnyCamPicture = std::variant<YuvPicture, BgraPicture>;

// A frame as a picture when its planes hold every pixel that its size and
// strides name; none for any other frame (another format, too few planes,
// planes too short for their strides, strides below the width, empty U or V
// planes, negative chroma strides).
std::optional<AnyCamPicture> pictureOf(const CameraImage& image);

// Degrees reduced to 0..359.
int reducedTurn(std::int64_t degrees);

// View fraction point → image fraction point for a picture turned by `rot`
// (clockwise, 0, 90, 180 or 270; any other value leaves the point).
QPointF toImage(QPointF view, int rot);
// The inverse of toImage.
QPointF toView(QPointF image, int rot);
// The middle half of the picture as shown, in image fractions.
CamQuad defaultQuad(int rot);
// Bilinear through the quad (u along the top and bottom edges, v down).
QPointF quadPoint(const CamQuad& quad, double u, double v);

constexpr int kRectifiedWidth = 64;
constexpr int kRectifiedHeight = 36;

// The TV screen upright: 64 × 36 pixels of R, G, B sampled at the quad's cell
// centres from the nearest camera pixel, rows from the top.
QByteArray rectify(const CamPicture& picture, const CamQuad& quad);

struct CamThumbnail {
    int width = 0;
    int height = 0;
    // R, G, B, 255 per pixel, rows from the top.
    QByteArray rgba;
};

// About 200 pixels wide, made by skipping pixels.
CamThumbnail thumbnail(const CamPicture& picture);
// The step between the pixels a thumbnail takes from a frame `width` wide.
int thumbnailStep(int width);

} // namespace lumavex
