// Colours from a photo: what the extraction takes from small pictures (flat,
// transparent, grey, near colours at the duplicate limit, more colours than
// asked), the bounded decode of absurd and broken files, the dialog's
// choices, and the whole pick with its messages. Pictures of the dialog in
// both schemes go to the build folder (gallery/photo-palette-*.png).

#include "app/control/photo_palette.h"
#include "app/core/l10n.h"
#include "app/shared/hex_color.h"
#include "app/ui/button.h"
#include "app/ui/modal.h"
#include "app/ui/motion.h"
#include "app/ui/navigator.h"
#include "app/ui/page.h"
#include "tests/support/pictures.h"
#include "tests/support/task.h"
#include "tests/support/widget_finders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace lumavex;
namespace pictures = lumavex::test::pictures;

namespace {

// RGBA bytes of blocks of colours, each `count` pixels of one colour.
struct Block {
    QColor color;
    int count;
    int alpha = 255;
};

QByteArray rgbaOf(const std::vector<Block>& blocks)
{
    QByteArray out;
    for (const Block& b : blocks)
        for (int i = 0; i < b.count; ++i) {
            out.append(char(b.color.red()));
            out.append(char(b.color.green()));
            out.append(char(b.color.blue()));
            out.append(char(b.alpha));
        }
    return out;
}

QStringList textsOf(const std::vector<QColor>& colors)
{
    QStringList out;
    for (const QColor& c : colors)
        out << QString::fromStdString(colorHex(c));
    return out;
}

// A picture of vertical stripes of the given colours.
QImage stripes(const std::vector<QColor>& colors, int width = 160, int height = 120)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i)
        p.fillRect(QRect(i * width / n, 0, (i + 1) * width / n - i * width / n, height), colors[std::size_t(i)]);
    return image;
}

const std::vector<QColor> kEight = {QColor(230, 40, 40),  QColor(40, 200, 60),  QColor(40, 80, 230),
                                    QColor(240, 220, 30), QColor(200, 40, 200), QColor(30, 200, 210),
                                    QColor(250, 140, 20), QColor(120, 60, 220)};

struct Screen {
    ui::Navigator nav;
    ui::Page* page = new ui::Page;
    Screen()
    {
        nav.resize(480, 800);
        nav.setRoot(page);
        nav.show();
    }
    PhotoPaletteDialog* dialog() const { return qobject_cast<PhotoPaletteDialog*>(nav.topModal()); }
};

} // namespace

class TestPhotoPalette : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return path;
    }

private slots:
    void initTestCase()
    {
        ui::timing::themeChange = std::chrono::milliseconds(0);
        ui::Theme::instance().setMode(ui::ThemeMode::Light);
        QVERIFY(m_dir.isValid());
        setPhotoFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            if (m_path.isEmpty())
                co_return std::nullopt;
            co_return QString(m_path); // a copy: co_return moves out of an lvalue
        });
    }
    void cleanupTestCase() { setPhotoFilePicker({}); }
    void cleanup() { ui::Theme::instance().setMode(ui::ThemeMode::Light); }

    void extraction_data()
    {
        QTest::addColumn<QByteArray>("rgba");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("colors");
        QTest::newRow("flat colour: one centre, one colour")
            << rgbaOf({{QColor(200, 30, 30), 400}}) << 5 << QStringList{"#c81e1e"};
        QTest::newRow("alpha below 128 everywhere: nothing")
            << rgbaOf({{QColor(200, 30, 30), 200, 127}, {QColor(30, 30, 200), 200, 0}}) << 5 << QStringList{};
        QTest::newRow("alpha 128 counts")
            << rgbaOf({{QColor(200, 30, 30), 10, 128}, {QColor(30, 30, 200), 10, 0}}) << 5 << QStringList{"#c81e1e"};
        // No grey is usable: all of them, brightest (highest score) first.
        QTest::newRow("greys only") << rgbaOf(
            {{QColor(30, 30, 30), 100}, {QColor(128, 128, 128), 100}, {QColor(220, 220, 220), 100}})
                                    << 5 << QStringList{"#dcdcdc", "#808080", "#1e1e1e"};
        // 4 × 25² = 2500 apart: both are taken, the larger first.
        QTest::newRow("2500 apart: both") << rgbaOf({{QColor(200, 60, 60), 300}, {QColor(200, 85, 60), 200}}) << 5
                                          << QStringList{"#c83c3c", "#c8553c"};
        // 2 × 4² + 4 × 20² + 3 × 17² = 2499 apart: the smaller one is dropped.
        QTest::newRow("2499 apart: one") << rgbaOf({{QColor(200, 60, 60), 300}, {QColor(204, 80, 77), 200}}) << 5
                                         << QStringList{"#c83c3c"};
        QTest::newRow("a trailing partial pixel is no sample")
            << rgbaOf({{QColor(200, 30, 30), 4}}) + QByteArray("\x10\x20\x30", 3) << 5 << QStringList{"#c81e1e"};
        QTest::newRow("no bytes") << QByteArray() << 5 << QStringList{};
    }
    void extraction()
    {
        QFETCH(QByteArray, rgba);
        QFETCH(int, max);
        QFETCH(QStringList, colors);
        QCOMPARE(textsOf(paletteFromRgba(rgba, max)), colors);
    }

    // More distinct colours than asked: exactly max, the same each time.
    void maxColorsRepeatable()
    {
        std::vector<Block> blocks;
        for (std::size_t i = 0; i < kEight.size(); ++i)
            blocks.push_back({kEight[i], 50 + int(i) * 10});
        const QByteArray rgba = rgbaOf(blocks);
        const QStringList first = textsOf(paletteFromRgba(rgba, 5));
        QCOMPARE(first.size(), 5);
        QCOMPARE(textsOf(paletteFromRgba(rgba, 5)), first);
        // Every colour taken is one of the picture's own.
        const QStringList own = textsOf(kEight);
        for (const QString& c : first)
            QVERIFY2(own.contains(c), qPrintable(c));
        QCOMPARE(textsOf(paletteFromRgba(rgba, 8)).size(), 8);
    }

    void decode()
    {
        const QByteArray png = pictures::pngBytes(stripes(kEight));
        const QImage small = photoSmallCopy(png);
        QCOMPARE(small.size(), QSize(kPhotoDecodeWidth, 75));
        QCOMPARE(small.format(), QImage::Format_RGBA8888);
        QCOMPARE(paletteFromImage(png, 5).size(), std::size_t(5));
    }

    // What a file claims cannot make the decode large, and what does not
    // decode gives no colours (the sanitizers watch the allocations).
    void boundedDecode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("copy");
        QImage tall(1, 100000, QImage::Format_RGB32);
        tall.fill(QColor(10, 200, 30));
        const QByteArray png = pictures::pngBytes(stripes(kEight));
        QByteArray zeroWide = png;
        zeroWide.replace(16, 4, QByteArray(4, '\0')); // the header's width
        QByteArray huge = png;
        huge.replace(16, 8, QByteArray::fromHex("0000ea600000ea60")); // 60000 × 60000
        QTest::newRow("1 x 100000") << pictures::pngBytes(tall) << QSize(kPhotoDecodeWidth, kPhotoDecodeMaxHeight);
        QTest::newRow("truncated") << png.left(png.size() / 2) << QSize();
        QTest::newRow("header only") << png.left(33) << QSize();
        QTest::newRow("zero width") << zeroWide << QSize();
        QTest::newRow("claims 60000 x 60000") << huge << QSize();
        QTest::newRow("not a picture") << QByteArray("hello, this is text") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
    }
    void boundedDecode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, copy);
        const QImage small = photoSmallCopy(bytes);
        QCOMPARE(small.isNull() ? QSize() : small.size(), copy);
        QVERIFY(paletteFromImage(bytes, 5).size() <= 1);
    }

    void dialogChoices()
    {
        Screen s;
        const std::vector<QColor> colors(kEight.begin(), kEight.begin() + 3);
        auto* d = new PhotoPaletteDialog(pictures::pngBytes(stripes(colors)), colors, s.page);
        auto task = d->open<QStringList>(s.page);
        const QList<QAbstractButton*> swatches = d->findChildren<QAbstractButton*>(QStringLiteral("photoColor"));
        QCOMPARE(swatches.size(), 3);
        QCOMPARE(swatches[0]->accessibleName(), QStringLiteral("#e62828"));
        QVERIFY(d->useButton()->isEnabled());
        // Leaving out all but one disables the button; one back enables it.
        swatches[0]->click();
        swatches[1]->click();
        QVERIFY(!d->useButton()->isEnabled());
        QVERIFY(!swatches[0]->isChecked());
        swatches[0]->click();
        QVERIFY(d->useButton()->isEnabled());
        // Put back in another order: the answer keeps the extraction order.
        swatches[2]->click();
        QVERIFY(!d->useButton()->isEnabled());
        swatches[2]->click();
        swatches[1]->click();
        d->useButton()->click();
        const std::optional<QStringList> got = test::run(std::move(task));
        QCOMPARE(got, std::optional<QStringList>(textsOf(colors)));
    }

    void dialogCancel()
    {
        Screen s;
        const std::vector<QColor> colors(kEight.begin(), kEight.begin() + 2);
        auto* d = new PhotoPaletteDialog(pictures::pngBytes(stripes(colors)), colors, s.page);
        auto task = d->open<QStringList>(s.page);
        for (auto* b : d->findChildren<ui::Button*>())
            if (b->text() == lumavex::tr(s.page, QStringLiteral("cancel")))
                b->click();
        QCOMPARE(test::run(std::move(task)), std::optional<QStringList>());
    }

    // The whole pick: what the user is told and what comes back.
    void pick_data()
    {
        QTest::addColumn<QString>("file"); // "" picks nothing, "-" a file that cannot be read
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("colors");
        QTest::newRow("nothing picked") << ""
                                        << "" << 0;
        QTest::newRow("unreadable") << "-"
                                    << "ph_noAccess" << 0;
        QTest::newRow("flat colour") << "flat.png"
                                     << "ph_noColors" << 0;
        QTest::newRow("not a picture") << "text.png"
                                       << "ph_noColors" << 0;
        QTest::newRow("colourful") << "stripes.png"
                                   << "" << 5;
    }
    void pick()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(int, colors);
        QImage flat(50, 50, QImage::Format_RGB32);
        flat.fill(QColor(20, 90, 200));
        if (file.isEmpty())
            m_path.clear();
        else if (file == QLatin1String("-"))
            m_path = m_dir.filePath(QStringLiteral("missing/none.png"));
        else if (file == QLatin1String("flat.png"))
            m_path = write(file, pictures::pngBytes(flat));
        else if (file == QLatin1String("text.png"))
            m_path = write(file, "just text");
        else
            m_path = write(file, pictures::pngBytes(stripes(kEight)));
        Screen s;
        auto task = pickPhotoPalette(s.page, 5);
        if (colors > 0) {
            QVERIFY(QTest::qWaitFor([&] { return s.dialog() != nullptr; }, 2000));
            QCOMPARE(int(s.dialog()->colors().size()), colors);
            s.dialog()->useButton()->click();
        }
        const std::optional<QStringList> got = test::run(std::move(task));
        QCOMPARE(got.has_value(), colors > 0);
        if (got)
            QCOMPARE(got->size(), colors);
        QCOMPARE(test::snackText(s.nav), message.isEmpty() ? QString() : lumavex::tr(s.page, message));
    }

    // A screen closed while the photo was read and decoded gets nothing: no
    // message (for a photo of too few colours) and no dialog (for a good one).
    void pickScreenGone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("too few colours") << "flat2.png";
        QTest::newRow("colourful") << "stripes2.png";
    }
    void pickScreenGone()
    {
        QFETCH(QString, file);
        const QString path = write(
            file,
            pictures::pngBytes(file == QLatin1String("flat2.png") ? stripes({QColor(20, 90, 200)}) : stripes(kEight)));
        QVERIFY(!path.isEmpty());
        Screen s;
        auto* page = new ui::Page;
        auto pushed = s.nav.push(page);
        QTest::qWait(20);
        // The screen closes while the picker is open: the file is there and
        // readable, so the pick goes on to decoding it.
        setPhotoFilePicker([&s, page, path](QWidget*) -> QCoro::Task<std::optional<QString>> {
            s.nav.pop(page);
            co_return QString(path);
        });
        bool opened = false;
        auto task = pickPhotoPalette(page, 5);
        const std::optional<QStringList> got = test::run(std::move(task), [&opened] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* d = qobject_cast<PhotoPaletteDialog*>(w); d && d->isVisible()) {
                    opened = true;
                    d->dismiss();
                }
        });
        QCOMPARE(got, std::optional<QStringList>());
        QVERIFY(!opened);
        QCOMPARE(test::snackText(s.nav), QString());
        setPhotoFilePicker([this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            if (m_path.isEmpty())
                co_return std::nullopt;
            co_return QString(m_path); // a copy: co_return moves out of an lvalue
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void picture_data() { pictures::schemes(); }
    void picture()
    {
        QFETCH(bool, dark);
        pictures::useScheme(dark);
        Screen s;
        QVERIFY(QTest::qWaitForWindowExposed(&s.nav));
        const std::vector<QColor> colors(kEight.begin(), kEight.begin() + 5);
        auto* d = new PhotoPaletteDialog(pictures::pngBytes(stripes(colors, 400, 260)), colors, s.page);
        auto task = d->open<QStringList>(s.page);
        d->toggle(3);
        QTest::qWait(50);
        QVERIFY(pictures::save(&s.nav, pictures::inScheme(QStringLiteral("photo-palette"))));
        d->dismiss();
        QCOMPARE(test::run(std::move(task)), std::optional<QStringList>());
    }
};

QTEST_MAIN(TestPhotoPalette)
#include "tst_photo_palette.moc"
