/*
 * Turns the raw planes of a camera frame into colours and resamples them into small RGB pictures.
 * pictureOf checks the plane sizes once and wraps them as a picture, and the rgb methods rely on
 * that check when they read single pixels. rectify and thumbnail work through rgb alone, so the
 * byte layout doesn't matter to them. Corners are fractions of the unturned picture; toImage and
 * toView convert between those and the turned picture on screen.
 */
#include "app/sync/camera_pane_picture.h"

#include <algorithm>
#include <cmath>

namespace lumavex {

namespace {

std::uint8_t clampByte(int v)
{
    return std::uint8_t(std::clamp(v, 0, 255));
}

// floor(v) as an index of 0 .. n − 1; clamped while still a double, so a
// point far outside the picture (or not a number) never becomes an
// out-of-range integer.
int indexIn(double v, int n)
{
    const double f = std::floor(v);
    // Written as a negation so that a NaN, for which every comparison is false, ends at 0 too.
    // With n = 640, 639.7 gives 639 and so does 700.
    if (!(f > 0))
        return 0;
    if (f >= double(n - 1))
        return n - 1;
    return int(f);
}

bool wholeBytes(const CameraPlane& plane, int rows, int stride, int rowBytes)
{
    // In 64 bits: a hostile size or stride cannot wrap the sum.
    const std::int64_t need = std::int64_t(rows - 1) * stride + rowBytes;
    // The last row needs only its pixels, not the padding after them: 1080 rows of 1920 bytes with
    // a stride of 2048 need 1079 * 2048 + 1920 = 2211712 bytes.
    return std::int64_t(plane.bytes.size()) >= need;
}

} // namespace

std::uint32_t YuvPicture::rgb(int x, int y) const
{
    // Not checked here: x and y must lie inside the picture, and pictureOf has made sure the plane
    // covers it.
    const int luma = yPlane[std::size_t(x) + std::size_t(y) * std::size_t(yStride)];
    const std::int64_t uLen = std::int64_t(uPlane.size());
    const std::int64_t vLen = std::int64_t(vPlane.size());
    // One chroma sample serves a block of 2 × 2 pixels. With a row stride of 640 and a pixel
    // stride of 2, pixel (5, 3) reads index 1 * 640 + 2 * 2 = 644. Past the end of a short plane,
    // its last byte is used.
    std::int64_t i = std::int64_t(y / 2) * uvRowStride + std::int64_t(x / 2) * uvPixelStride;
    if (i >= uLen)
        i = uLen - 1;
    const std::int64_t vi = i >= vLen ? vLen - 1 : i;
    const int u = int(uPlane[std::size_t(i)]) - 128;
    const int v = int(vPlane[std::size_t(vi)]) - 128;
    // C++20 shifts negative values arithmetically: towards minus infinity.
    const int r = luma + ((v * 91881) >> 16);
    // The factors are fractions scaled by 65536. With luma 100, u = 0 and v = 100, red is 100 +
    // 140 = 240, green 100 - 71 = 29 and blue stays 100. Strong colours can leave 0 to 255, hence
    // the clamping.
    const int g = luma - ((u * 22554 + v * 46802) >> 16);
    const int b = luma + ((u * 116130) >> 16);
    return (std::uint32_t(clampByte(r)) << 16) | (std::uint32_t(clampByte(g)) << 8) | clampByte(b);
}

std::uint32_t BgraPicture::rgb(int x, int y) const
{
    // Blue comes first in memory and the fourth byte is ignored; the result is 0xRRGGBB.
    const std::size_t at = std::size_t(y) * std::size_t(rowStride) + std::size_t(x) * 4;
    return (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 1]) << 8) | bytes[at];
}

std::optional<AnyCamPicture> pictureOf(const CameraImage& image)
{
    const int w = image.width;
    const int h = image.height;
    if (w < 1 || h < 1)
        return std::nullopt;
    if (image.format == CameraImage::Format::Bgra8888 && !image.planes.empty()) {
        const CameraPlane& plane = image.planes[0];
        // The order matters: once the stride is known to hold four bytes a pixel, 4 * w fits an
        // int.
        if (std::int64_t(plane.bytesPerRow) < std::int64_t(w) * 4 || !wholeBytes(plane, h, plane.bytesPerRow, 4 * w))
            return std::nullopt;
        BgraPicture p;
        p.width = w;
        p.height = h;
        p.bytes = plane.bytes;
        p.rowStride = plane.bytesPerRow;
        return p;
    }
    if (image.format == CameraImage::Format::Yuv420 && image.planes.size() >= 3) {
        const CameraPlane& y = image.planes[0];
        const CameraPlane& u = image.planes[1];
        const CameraPlane& v = image.planes[2];
        // U's strides are used for both chroma planes. Without a stated pixel stride the samples
        // are taken as adjacent.
        const int pixelStride = u.bytesPerPixel.value_or(1);
        if (y.bytesPerRow < w || !wholeBytes(y, h, y.bytesPerRow, w))
            return std::nullopt;
        // The chroma index is only clamped from above: a negative stride would read before the plane.
        if (u.bytes.empty() || v.bytes.empty() || u.bytesPerRow < 0 || pixelStride < 0)
            return std::nullopt;
        YuvPicture p;
        p.width = w;
        p.height = h;
        p.yPlane = y.bytes;
        p.uPlane = u.bytes;
        p.vPlane = v.bytes;
        p.yStride = y.bytesPerRow;
        p.uvRowStride = u.bytesPerRow;
        p.uvPixelStride = pixelStride;
        return p;
    }
    return std::nullopt;
}

int reducedTurn(std::int64_t degrees)
{
    // In C++ the remainder keeps the sign, so 360 is added before the second one: -90 becomes 270,
    // and 450 becomes 90.
    return int(((degrees % 360) + 360) % 360);
}

QPointF toImage(QPointF view, int rot)
{
    const double x = view.x();
    const double y = view.y();
    switch (rot) {
    // The inverse of the same case in toView: the view point (0.2, 0.25) becomes (0.25, 0.8) here,
    // and toView brings it back.
    case 90: return {y, 1 - x};
    case 180: return {1 - x, 1 - y};
    case 270: return {1 - y, x};
    default: return view;
    }
}

QPointF toView(QPointF image, int rot)
{
    const double x = image.x();
    const double y = image.y();
    switch (rot) {
    case 90: return {1 - y, x};
    case 180: return {1 - x, 1 - y};
    case 270: return {y, 1 - x};
    default: return image;
    }
}

CamQuad defaultQuad(int rot)
{
    return {toImage({0.2, 0.25}, rot), toImage({0.8, 0.25}, rot), toImage({0.8, 0.75}, rot), toImage({0.2, 0.75}, rot)};
}

QPointF quadPoint(const CamQuad& quad, double u, double v)
{
    // Goes the fraction u along the top and the bottom edge, then v from one to the other. Corners
    // run top left, top right, bottom right, bottom left.
    const double topX = quad[0].x() + (quad[1].x() - quad[0].x()) * u;
    const double topY = quad[0].y() + (quad[1].y() - quad[0].y()) * u;
    const double bottomX = quad[3].x() + (quad[2].x() - quad[3].x()) * u;
    const double bottomY = quad[3].y() + (quad[2].y() - quad[3].y()) * u;
    return {topX + (bottomX - topX) * v, topY + (bottomY - topY) * v};
}

QByteArray rectify(const CamPicture& picture, const CamQuad& quad)
{
    QByteArray out(qsizetype(kRectifiedWidth) * kRectifiedHeight * 3, Qt::Uninitialized);
    char* o = out.data();
    for (int j = 0; j < kRectifiedHeight; ++j) {
        // Samples the middle of each cell, so the outermost samples lie half a cell inside the
        // quad.
        const double v = (j + 0.5) / kRectifiedHeight;
        for (int k = 0; k < kRectifiedWidth; ++k) {
            const QPointF p = quadPoint(quad, (k + 0.5) / kRectifiedWidth, v);
            // No turn is needed here: the order of the corners already carries it, so the result
            // is upright. Each cell takes one pixel, without averaging.
            const int x = indexIn(p.x() * picture.width, picture.width);
            const int y = indexIn(p.y() * picture.height, picture.height);
            const std::uint32_t c = picture.rgb(x, y);
            *o++ = char((c >> 16) & 0xff);
            *o++ = char((c >> 8) & 0xff);
            *o++ = char(c & 0xff);
        }
    }
    return out;
}

int thumbnailStep(int width)
{
    // Rounded up so that a thumbnail is at most 200 wide until the step reaches its limit of 64:
    // 1920 gives step 10 and a width of 192.
    const int step = width > 0 ? (width + 199) / 200 : 1;
    return std::clamp(step, 1, 64);
}

CamThumbnail thumbnail(const CamPicture& picture)
{
    const int step = thumbnailStep(picture.width);
    CamThumbnail t;
    t.width = picture.width / step;
    // Rounds down, so a frame with fewer rows than the step gets height 0 and no bytes; callers
    // must expect that.
    t.height = picture.height / step;
    t.rgba = QByteArray(qsizetype(t.width) * t.height * 4, Qt::Uninitialized);
    char* o = t.rgba.data();
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const std::uint32_t c = picture.rgb(step * x, step * y);
            *o++ = char((c >> 16) & 0xff);
            *o++ = char((c >> 8) & 0xff);
            *o++ = char(c & 0xff);
            *o++ = char(0xff);
        }
    }
    return t;
}

} // namespace lumavex
