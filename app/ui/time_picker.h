#pragma once
// A time of day on a 24-hour clock, typed or stepped: two boxes (hours and
// minutes, display-medium digits) with a colon between them; the chosen box
// shows the primary container. With the focus, Left and Right (and Tab
// between the two) choose the box, Up and Down step it round, Page Up and
// Page Down by 10, Home and End go to its ends, and digits type it (two
// digits, or one that cannot start a longer number, move on to the minutes).
// A click chooses a box, the wheel steps it. Assistive technology reads it
// as one spin box named by its accessible name, its value "07:05".
//
//     auto time = co_await askTime(this, {tr("t_wakeAt"), QTime(7, 0), tr("ok"), tr("cancel")});

#include <qcoro/qcorotask.h>

#include <QString>
#include <QTime>
#include <QWidget>

#include <optional>

namespace lumavex::ui {

class TimePicker : public QWidget {
    Q_OBJECT
public:
    enum class Part { Hour, Minute };

    explicit TimePicker(QWidget* parent = nullptr);

    QTime time() const { return QTime(m_hour, m_minute); }
    // Shows the time without telling.
    void setTime(const QTime& time);
    Part part() const { return m_part; }
    void setPart(Part part);
    // "07:05".
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Every change the user makes.
    void changed(const QTime& time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QRectF box(Part part) const;
    void step(int by);
    void set(int hour, int minute);
    void typeDigit(int digit);

    int m_hour = 0;
    int m_minute = 0;
    Part m_part = Part::Hour;
    int m_typed = -1; // the first digit typed into the chosen box, or -1
};

struct TimeQuestion {
    QString title;
    QTime initial = QTime(0, 0);
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
};

// Answers the picked time; nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<QTime>> askTime(QWidget* context, TimeQuestion question);

} // namespace lumavex::ui
