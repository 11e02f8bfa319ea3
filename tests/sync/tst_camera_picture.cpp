// The camera pane's pixel arithmetic: the turn between camera and view, the
// default quad, the 64 × 36 picture through the quad, the thumbnail, YUV and
// BGRA pixels, and frames that must be dropped before anything reads them
// (their planes are exactly as long as they say, so the sanitizers see any
// read past them).

#include "app/sync/camera_pane_picture.h"
#include "tests/support/scripted_camera.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace lumavex;
using namespace lumavex::test;

// Both types travel through QTest tables as QVariant values, so Qt's meta type system has to know
// them. The macro belongs outside any namespace, hence the full names.
Q_DECLARE_METATYPE(lumavex::CamQuad)
Q_DECLARE_METATYPE(lumavex::test::ScriptedFrame)

namespace {

// Equal to the last bits that printing shows.
bool near(QPointF a, QPointF b)
{
    // The tolerance is absolute, which suits coordinates around 0 to 1. A NaN makes the comparison
    // false, so a bad point fails the check instead of slipping through.
    return std::abs(a.x() - b.x()) < 1e-12 && std::abs(a.y() - b.y()) < 1e-12;
}

// Puts the corners on one line for the failure message of defaultQuads, since QVERIFY2 prints just
// the text it is given.
QString shown(const CamQuad& q)
{
    QStringList out;
    for (const QPointF& p : q)
        out << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return out.join(QStringLiteral(", "));
}

// A pixel that tells where it is: R = x, G = y, B = 7 (for frames up to 256 across).
std::uint32_t whereColor(int x, int y)
{
    // Only the low eight bits survive, so the colours repeat every 256 pixels: x = 636 gives R =
    // 124. Wider frames can still be checked by asking this function for the expected colour.
    return (std::uint32_t(x & 0xff) << 16) | (std::uint32_t(y & 0xff) << 8) | 7u;
}

// Reads packed rows, three bytes a pixel without padding, and joins the bytes as 0xRRGGBB to match
// whereColor. The cast to unsigned bytes matters: a plain char of 0x80 or more may be negative and
// would spill ones into the higher channels.
std::uint32_t rgbAt(const QByteArray& rgb, int width, int x, int y)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.constData()) + (std::size_t(y) * width + x) * 3;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// A picture of one pixel, so the strides play no part and rgb(0, 0) shows the colour conversion
// alone. The caller has to keep the vectors alive while it uses the picture, as the planes are
// spans.
YuvPicture yuvPixel(const std::vector<std::uint8_t>& y, const std::vector<std::uint8_t>& u,
                    const std::vector<std::uint8_t>& v)
{
    YuvPicture p;
    p.width = 1;
    p.height = 1;
    p.yPlane = y;
    p.uPlane = u;
    p.vPlane = v;
    p.yStride = 1;
    p.uvRowStride = 1;
    p.uvPixelStride = 1;
    return p;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills a table,
// and the slot of the same name without the ending then runs once for each row.
class TestCameraPicture : public QObject {
    Q_OBJECT

private slots:
    void defaultQuads_data()
    {
        QTest::addColumn<int>("rot");
        QTest::addColumn<CamQuad>("quad");
        QTest::newRow("0") << 0 << CamQuad{{{0.2, 0.25}, {0.8, 0.25}, {0.8, 0.75}, {0.2, 0.75}}};
        // The upright corners turned by (x, y) → (y, 1 − x): the first, (0.2, 0.25), becomes
        // (0.25, 0.8). The corners stay in the view's order, so the list starts at another camera
        // corner for each quarter turn.
        QTest::newRow("90") << 90 << CamQuad{{{0.25, 0.8}, {0.25, 0.2}, {0.75, 0.2}, {0.75, 0.8}}};
        QTest::newRow("180") << 180 << CamQuad{{{0.8, 0.75}, {0.2, 0.75}, {0.2, 0.25}, {0.8, 0.25}}};
        QTest::newRow("270") << 270 << CamQuad{{{0.75, 0.2}, {0.75, 0.8}, {0.25, 0.8}, {0.25, 0.2}}};
        QTest::newRow("not a quarter turn: as 0")
            << 45 << CamQuad{{{0.2, 0.25}, {0.8, 0.25}, {0.8, 0.75}, {0.2, 0.75}}};
    }
    void defaultQuads()
    {
        QFETCH(int, rot);
        QFETCH(CamQuad, quad);
        const CamQuad got = defaultQuad(rot);
        // Compared with a tolerance because the turned corners may come from subtractions: 1 − 0.8
        // is not exactly 0.2 in a double.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(near(got[std::size_t(i)], quad[std::size_t(i)]), qPrintable(shown(got)));
    }

    // toView undoes toImage, and the view's top-left corner lands where a
    // clockwise turn puts the camera picture's corner.
    void turnsRoundTrip_data()
    {
        QTest::addColumn<int>("rot");
        QTest::addColumn<QPointF>("imageOfTopLeft");
        QTest::newRow("0") << 0 << QPointF(0, 0);
        // After a quarter turn clockwise the camera's bottom-left corner stands at the top left of
        // the view, and y grows downwards, so that corner is (0, 1).
        QTest::newRow("90") << 90 << QPointF(0, 1);
        QTest::newRow("180") << 180 << QPointF(1, 1);
        QTest::newRow("270") << 270 << QPointF(1, 0);
        QTest::newRow("other") << 30 << QPointF(0, 0);
    }
    void turnsRoundTrip()
    {
        QFETCH(int, rot);
        QFETCH(QPointF, imageOfTopLeft);
        QCOMPARE(toImage({0, 0}, rot), imageOfTopLeft);
        // The corners alone would not tell every mix-up of x, y, 1 − x and 1 − y apart. The point
        // (0.1, 0.7) does: a quarter turn sends it to (0.7, 0.9), four different numbers. Both
        // orders are tried, as each function has to undo the other.
        for (const QPointF p : {QPointF(0, 0), QPointF(0.1, 0.7), QPointF(1, 0.25), QPointF(0.5, 1), QPointF(1, 1)}) {
            QVERIFY(near(toView(toImage(p, rot), rot), p));
            QVERIFY(near(toImage(toView(p, rot), rot), p));
        }
    }

    void turnsReduce_data()
    {
        // Degrees are 64 bits wide so that the table can hold the least value there is, which
        // cannot be negated without overflow.
        QTest::addColumn<qint64>("degrees");
        QTest::addColumn<int>("rot");
        // The remainder operator keeps the sign, −90 % 360 being −90, so a negative remainder
        // needs another 360 to land in 0 to 359.
        QTest::newRow("-90") << qint64(-90) << 270;
        QTest::newRow("450") << qint64(450) << 90;
        QTest::newRow("360") << qint64(360) << 0;
        QTest::newRow("-720") << qint64(-720) << 0;
        // Reducing does not round to a quarter turn. An angle such as 45 passes through, and the
        // quad and point functions treat it as 0 themselves.
        QTest::newRow("45") << qint64(45) << 45;
        // −9223372036854775808 = −25620477880152156 × 360 + 352.
        QTest::newRow("far below") << std::numeric_limits<qint64>::min() << 352;
    }
    void turnsReduce()
    {
        QFETCH(qint64, degrees);
        QFETCH(int, rot);
        QCOMPARE(reducedTurn(degrees), rot);
    }

    void quadPointIsBilinear()
    {
        // A lopsided quad with four different corners, listed top left, top right, bottom right,
        // bottom left, so that swapped corners or swapped parameters change the result.
        const CamQuad q{{{0, 0}, {1, 0.2}, {0.9, 1}, {0.1, 0.8}}};
        QCOMPARE(quadPoint(q, 0, 0), QPointF(0, 0));
        QCOMPARE(quadPoint(q, 1, 0), QPointF(1, 0.2));
        QCOMPARE(quadPoint(q, 1, 1), QPointF(0.9, 1));
        QCOMPARE(quadPoint(q, 0, 1), QPointF(0.1, 0.8));
        // Halfway along the top (0.5, 0.1) and the bottom (0.5, 0.9), then halfway down.
        QVERIFY(near(quadPoint(q, 0.5, 0.5), QPointF(0.5, 0.5)));
        // A quarter of the way down from (0.5, 0.1) to (0.5, 0.9): 0.1 + 0.25 × 0.8 = 0.3.
        QVERIFY(near(quadPoint(q, 0.5, 0.25), QPointF(0.5, 0.3)));
    }

    // The whole picture as the quad samples the cell centres of an even 64 × 36 grid.
    void rectifyWholePicture_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("64 × 36: every pixel once") << 64 << 36;
        // Cell centres fall on the odd pixels: k = 0 gives 0.5 / 64 × 128 = 1, k = 3 gives 7.
        QTest::newRow("128 × 72: every other") << 128 << 72;
        QTest::newRow("200 × 100") << 200 << 100;
        QTest::newRow("one pixel") << 1 << 1;
    }
    void rectifyWholePicture()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        const ScriptedFrame f = bgraFrame(w, h, whereColor);
        const auto picture = pictureOf(f.image());
        QVERIFY(picture);
        const QByteArray out = rectify(std::get<BgraPicture>(*picture), CamQuad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
        // 64 × 36 cells of three bytes, whatever the size of the frame.
        QCOMPARE(out.size(), 6912);
        for (int j = 0; j < 36; ++j)
            for (int k = 0; k < 64; ++k) {
                const int x = int(std::floor((k + 0.5) / 64 * w));
                // At 72 rows the product is a whole number, 2j + 1, but (j + 0.5) / 36 is rounded
                // in binary. Another order of operations could end up just below it and pick the
                // row above.
                const int y = int(std::floor((j + 0.5) / 36 * h));
                QCOMPARE(rgbAt(out, 64, k, j), whereColor(x, y));
            }
    }

    // Points outside the picture take its nearest edge, however far out
    // (the product is clamped before it becomes an index).
    void rectifyClampsOutside_data()
    {
        QTest::addColumn<double>("out");
        QTest::newRow("just outside") << 1.5;
        // 1e300 × 40 is still a finite double but fits no integer type, and converting it to int
        // would be undefined behaviour. This row fails if the clamp comes after the conversion.
        QTest::newRow("far outside") << 1e300;
    }
    void rectifyClampsOutside()
    {
        QFETCH(double, out);
        const ScriptedFrame f = bgraFrame(40, 30, whereColor);
        const auto picture = pictureOf(f.image());
        QVERIFY(picture);
        const QByteArray rgb =
            rectify(std::get<BgraPicture>(*picture), CamQuad{{{-out, -out}, {out, -out}, {out, out}, {-out, out}}});
        // The first cell centre is not the quad's corner but half a cell inside: with 1.5 it lies
        // at −1.5 + 3 × 0.5 / 64, about −1.48, still well outside the picture.
        QCOMPARE(rgbAt(rgb, 64, 0, 0), whereColor(0, 0));
        QCOMPARE(rgbAt(rgb, 64, 63, 0), whereColor(39, 0));
        QCOMPARE(rgbAt(rgb, 64, 63, 35), whereColor(39, 29));
        QCOMPARE(rgbAt(rgb, 64, 0, 35), whereColor(0, 29));
    }

    void thumbnails_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::newRow("640 × 480") << 640 << 480 << 4 << 160 << 120;
        QTest::newRow("200 wide: every pixel") << 200 << 150 << 1 << 200 << 150;
        // Sizes round down: 201 / 2 = 100 and 99 / 2 = 49, so the last column and row that do not
        // fill a step are left out.
        QTest::newRow("201 wide") << 201 << 99 << 2 << 100 << 49;
        // The cap makes this thumbnail wider than the others: 20000 / 64 = 312.
        QTest::newRow("very wide: step at most 64") << 20000 << 128 << 64 << 312 << 2;
        QTest::newRow("one pixel") << 1 << 1 << 1 << 1 << 1;
    }
    void thumbnails()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, step);
        QFETCH(int, tw);
        QFETCH(int, th);
        QCOMPARE(thumbnailStep(w), step);
        const ScriptedFrame f = bgraFrame(w, h, whereColor);
        const auto picture = pictureOf(f.image());
        QVERIFY(picture);
        const CamThumbnail t = thumbnail(std::get<BgraPicture>(*picture));
        QCOMPARE(t.width, tw);
        QCOMPARE(t.height, th);
        // Four bytes a pixel and no row padding, which the index below relies on. The product is
        // widened first so that it is not computed in int.
        QCOMPARE(t.rgba.size(), qsizetype(tw) * th * 4);
        const auto* px = reinterpret_cast<const std::uint8_t*>(t.rgba.constData());
        // The first pixel, the last and one inside. The last shows a wrong row length or step most
        // clearly; in the one-pixel row the three are the same point.
        for (const QPoint at : {QPoint(0, 0), QPoint(tw - 1, th - 1), QPoint(tw / 2, th / 3)}) {
            const std::uint8_t* p = px + (std::size_t(at.y()) * tw + at.x()) * 4;
            // A thumbnail pixel is the top-left pixel of its step × step block, not an average.
            // For 640 × 480 the last one, (159, 119), comes from (636, 476).
            const std::uint32_t c = whereColor(step * at.x(), step * at.y());
            QCOMPARE(int(p[0]), int(c >> 16));
            QCOMPARE(int(p[1]), int((c >> 8) & 0xff));
            QCOMPARE(int(p[2]), int(c & 0xff));
            QCOMPARE(int(p[3]), 255);
        }
    }

    void yuvPixels_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        // The expected colour is 0xRRGGBB. In the last row G is 0x65, one more than the grey's
        // 0x64, as a small negative term rounded down to −1 and then subtracted gives.
        QTest::addColumn<uint>("rgb");
        QTest::newRow("U = V = 128: grey") << 100 << 128 << 128 << 0x646464u;
        QTest::newRow("white") << 255 << 128 << 128 << 0xffffffu;
        // R = 255 + 178 clamps; G = 255 − 90.
        QTest::newRow("Y 255, V 255: R clamps") << 255 << 128 << 255 << 0xffa5ffu;
        // R = 0 − 180 clamps to 0; G = 0 + 92; B = 0.
        QTest::newRow("Y 0, V 0: R clamps at 0") << 0 << 128 << 0 << 0x005c00u;
        // U − 128 = −1: B = 100 + (−116130 >> 16) = 100 − 2, the shift rounds down.
        QTest::newRow("shifts round towards minus infinity") << 100 << 127 << 128 << 0x646562u;
    }
    void yuvPixels()
    {
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(uint, rgb);
        const std::vector<std::uint8_t> yp{std::uint8_t(y)}, up{std::uint8_t(u)}, vp{std::uint8_t(v)};
        // Compared as hexadecimal text so that a failure shows the channels.
        QCOMPARE(QString::number(yuvPixel(yp, up, vp).rgb(0, 0), 16), QString::number(rgb, 16));
    }

    // An interleaved chroma plane (U and V a byte apart, two bytes a pixel):
    // the chroma index past the end of a plane takes its last byte.
    void yuvChromaIndexClamps()
    {
        const std::vector<std::uint8_t> y(4 * 4, 128);
        // U, V of the top chroma row only: (U0 V0 U1 V1).
        const std::vector<std::uint8_t> uv{100, 200, 110, 210};
        YuvPicture p;
        p.width = 4;
        p.height = 4;
        p.yPlane = y;
        p.uPlane = std::span<const std::uint8_t>(uv.data(), uv.size());
        // V starts one byte after U in the same buffer, so its span is one byte shorter: three
        // bytes, ending on the same last byte as U's.
        p.vPlane = std::span<const std::uint8_t>(uv.data() + 1, uv.size() - 1);
        p.yStride = 4;
        p.uvRowStride = 4;
        p.uvPixelStride = 2;
        // Takes the expected colour from a one-pixel picture, so this test looks at the chroma
        // index alone and leaves the conversion to yuvPixels.
        const auto expect = [](int luma, int u, int v) {
            const std::vector<std::uint8_t> yy{std::uint8_t(luma)}, uu{std::uint8_t(u)}, vv{std::uint8_t(v)};
            return yuvPixel(yy, uu, vv).rgb(0, 0);
        };
        QCOMPARE(p.rgb(0, 0), expect(128, 100, 200));
        // Chroma is halved both ways, so pixel (2, 1) uses chroma column 1 of row 0: index 0 × 4 +
        // 1 × 2 = 2, which is 110 in U and 210 in V.
        QCOMPARE(p.rgb(2, 1), expect(128, 110, 210));
        // Row 1 of chroma lies past both planes: index 4 → U's last (210), V's last (210).
        QCOMPARE(p.rgb(0, 2), expect(128, 210, 210));
    }

    // Frames that do not hold what their size and strides promise are
    // dropped before any pixel is read.
    void hostileFrames_data()
    {
        QTest::addColumn<ScriptedFrame>("frame");
        QTest::addColumn<bool>("kept");
        const auto color = [](int, int) { return 0x123456u; };
        QTest::newRow("BGRA, whole") << bgraFrame(8, 6, color) << true;
        QTest::newRow("BGRA with row padding") << bgraFrame(8, 6, color, 12) << true;
        QTest::newRow("YUV, whole") << yuvFrame(8, 6, 50, 60, 70) << true;
        {
            // The last row needs only its pixels, not the padding after them.
            ScriptedFrame f = bgraFrame(8, 6, color, 16);
            // Rows are 32 + 16 = 48 bytes, so 5 × 48 + 32 = 272 of the 288 bytes are enough.
            f.planes[0].bytes.resize(f.planes[0].bytes.size() - 16);
            QTest::newRow("BGRA, last row without padding") << f << true;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            // 191 bytes where 6 rows of 32 need 192.
            f.planes[0].bytes.pop_back();
            QTest::newRow("BGRA plane one byte short") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            // The plane is long enough for this stride, 5 × 31 + 32 = 187 of 192 bytes, so a
            // length check alone would keep the frame although its rows overlap.
            f.planes[0].bytesPerRow = 8 * 4 - 1;
            QTest::newRow("BGRA stride below 4 × width") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            // A negative stride makes the needed length negative as well, 5 × −32 + 32 = −128,
            // which any plane satisfies. The sign needs a check of its own.
            f.planes[0].bytesPerRow = -32;
            QTest::newRow("BGRA stride negative") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            f.planes.clear();
            QTest::newRow("BGRA without a plane") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes[0].bytes.pop_back();
            QTest::newRow("Y plane one byte short") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes[0].bytesPerRow = 7;
            QTest::newRow("Y stride below the width") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            // Five rows of this stride come to 5368709120 bytes, more than 32 bits hold, so the
            // needed length has to be worked out in a wider type.
            f.planes[0].bytesPerRow = 1 << 30;
            QTest::newRow("Y stride far beyond the plane") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            // Clamping to the last byte needs a last byte, so an empty chroma plane is dropped
            // while a short one is kept.
            f.planes[1].bytes.clear();
            QTest::newRow("U plane empty") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes[2].bytes.clear();
            QTest::newRow("V plane empty") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            // The clamp covers indices past the end; a negative stride would lead to one before
            // the start.
            f.planes[1].bytesPerRow = -4;
            QTest::newRow("chroma row stride negative") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes[1].bytesPerPixel = -1;
            QTest::newRow("chroma pixel stride negative") << f << false;
        }
        {
            // Short chroma planes are the camera's business: their index is clamped.
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes[1].bytes.resize(1);
            f.planes[2].bytes.resize(2);
            QTest::newRow("chroma planes short: kept, index clamped") << f << true;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            f.planes.pop_back();
            QTest::newRow("YUV with two planes") << f << false;
        }
        {
            ScriptedFrame f = yuvFrame(8, 6, 50, 60, 70);
            // Without a pixel there is no nearest edge to clamp to.
            f.width = 0;
            f.height = 0;
            QTest::newRow("0 × 0") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            // With −6 rows the needed length is −7 × 32 + 32 = −192, so the length check would let
            // this frame through.
            f.height = -6;
            QTest::newRow("negative height") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            // Four bytes a pixel make 2^31 here, one more than the largest int. In 32 bits the
            // product could turn negative and pass both the stride and the length check.
            f.width = 1 << 29;
            QTest::newRow("width far beyond the plane") << f << false;
        }
        {
            ScriptedFrame f = bgraFrame(8, 6, color);
            f.format = CameraImage::Format::Other;
            QTest::newRow("another format") << f << false;
        }
    }
    void hostileFrames()
    {
        QFETCH(ScriptedFrame, frame);
        QFETCH(bool, kept);
        const std::optional<AnyCamPicture> picture = pictureOf(frame.image());
        QCOMPARE(picture.has_value(), kept);
        if (!picture)
            return;
        // Everything a kept frame feeds reads inside its planes.
        const CamPicture& p = std::visit([](const auto& x) -> const CamPicture& { return x; }, *picture);
        QCOMPARE(rectify(p, CamQuad{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}).size(), 6912);
        QVERIFY(thumbnail(p).width > 0);
        // The colours are thrown away; the reads are the point, since a sanitizer reports one that
        // leaves its plane. The kept row with short chroma planes depends on this loop.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                (void)p.rgb(x, y);
    }
};

// Starts a QCoreApplication, so the test runs without a display. The moc output is included at the
// end because the Q_OBJECT class is declared in a .cpp file and has to be complete first.
QTEST_GUILESS_MAIN(TestCameraPicture)
#include "tst_camera_picture.moc"
