#pragma once
// A segmented button: 40 high, full corners, an outline border; segments of
// equal width with an icon and/or a text; the selected one shows the
// secondary container and, unless turned off, a check mark in place of its
// icon. One segment is selected at a time.

#include <QString>
#include <QVector>
#include <QWidget>

namespace lumavex::ui {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString key;
        QString text;
        QString iconName;
    };

    explicit SegmentedControl(QWidget* parent = nullptr);

    void addSegment(const QString& key, const QString& text, const QString& iconName = {});
    void clear();
    int count() const { return m_segments.size(); }
    const QVector<Segment>& segments() const { return m_segments; }

    // Shows the key as selected without telling anyone ("" for none).
    void setSelected(const QString& key);
    QString selectedKey() const { return m_selected; }
    // Whether the selected segment shows a check mark (on by default).
    void setShowCheck(bool show);

    // The rectangle of a segment, for tests and accessibility.
    QRect segmentRect(int index) const;
    // Chooses as a click on the segment would (assistive technology's press).
    void choose(const QString& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user chose a segment (also when it was selected already).
    void chosen(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int indexAt(const QPoint& pos) const;
    int indexOf(const QString& key) const;
    void choose(int index);
    void announceSelection();

    QVector<Segment> m_segments;
    QString m_selected;
    bool m_showCheck = true;
    int m_pressed = -1;
    int m_hover = -1;
};

} // namespace lumavex::ui
