#include "app/ui/bottom_sheet.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "app/ui/metrics.h"
#include "app/ui/paint.h"

namespace lumavex::ui {

namespace {
constexpr int kHandleTop = 22;
constexpr int kContentTop = kHandleTop + metrics::sheetHandleHeight + 16;
constexpr double kMaxHeight = 0.9; // of the window; the scrim stays visible above
} // namespace

// The drag handle is part of the panel, so the panel paints it.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        fillRounded(p, rect(), metrics::sheetHandleHeight / 2.0, withAlpha(Theme::color(Role::onSurfaceVariant), 0.4));
    }
};

BottomSheet::BottomSheet(QWidget* parent)
    : Modal(Role::surfaceContainerLow, metrics::cornerExtraLarge, true, parent),
      m_scroll(new QScrollArea(panel())),
      m_content(new QWidget),
      m_column(new QVBoxLayout(m_content))
{
    auto* handle = new SheetHandle(panel());
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->resize(metrics::sheetHandleWidth, metrics::sheetHandleHeight);
    m_column->setContentsMargins(metrics::pagePadding, 0, metrics::pagePadding, metrics::pagePadding);
    m_column->setSpacing(metrics::gapSmall);
    // No focus stop of its own: Tab goes to its rows, which it scrolls to.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on
    m_content->installEventFilter(this);
}

void BottomSheet::place(const QRect& area)
{
    const int w = std::min(area.width(), metrics::sheetMaxWidth);
    const int contentH = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    const int h = std::min(kContentTop + contentH, static_cast<int>(area.height() * kMaxHeight));
    panel()->setGeometry(area.x() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h);
    m_scroll->setGeometry(0, kContentTop, w, h - kContentTop);
    if (auto* handle = panel()->findChild<QWidget*>(QStringLiteral("sheetHandle")))
        handle->move((w - metrics::sheetHandleWidth) / 2, kHandleTop);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The content changed (a redraw of the sheet's state): fit the panel again.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && isOpen())
        place(rect());
    return Modal::eventFilter(watched, event);
}

} // namespace lumavex::ui
