#pragma once
// Progress indicators in the primary colour: a circular spinner (48 across,
// 4 stroke by default) and a 4-high linear bar. Without a value they run
// indeterminately, and only while they are visible.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace lumavex::ui {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int diameter = 48, QWidget* parent = nullptr);

    // 0..1 for a determinate ring; nothing for the turning arc.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    void setDiameter(int diameter);
    bool isRunning() const { return m_tick.isActive(); }

    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();

    int m_diameter;
    std::optional<double> m_value;
    QTimer m_tick;
    QElapsedTimer m_clock;
};

class LinearProgress : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgress(QWidget* parent = nullptr);

    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    bool isRunning() const { return m_tick.isActive(); }

    QSize sizeHint() const override { return {200, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();

    std::optional<double> m_value;
    QTimer m_tick;
    QElapsedTimer m_clock;
};

} // namespace lumavex::ui
