#pragma once
// The live strip of the screen sync page: one equal rectangle per zone, in
// the zone's colour, left to right in strip order.

#include <QByteArray>
#include <QWidget>

class QPainter;

namespace lumavex {

// Paints zone colours (3 bytes per zone) over a rectangle; each rectangle
// reaches half a pixel into the next, so no seams show between them.
class PreviewPainter {
public:
    explicit PreviewPainter(QByteArray colors) : colors(std::move(colors)) {}
    void paint(QPainter& painter, const QRectF& area) const;
    // Always repainted: the colours change with every frame sent.
    bool shouldRepaint() const { return true; }

    QByteArray colors;
};

class Preview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;

    explicit Preview(QWidget* parent = nullptr);
    void setColors(const QByteArray& colors);
    const QByteArray& colors() const { return m_colors; }
    QSize sizeHint() const override { return {240, kHeight}; }
    QSize minimumSizeHint() const override { return {24, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray m_colors;
};

} // namespace lumavex
