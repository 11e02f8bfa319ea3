#pragma once
// A modal bottom sheet: extra-large top corners (28), surface container low,
// a 32 x 4 drag handle, at the bottom of the window, at most 640 wide and
// centred. It answers what its content closes it with (done(value)), or
// nothing when it is dismissed. Content taller than the window scrolls.
//
//     auto* sheet = new BottomSheet;
//     for (const auto& type : types) {
//         auto* row = new ListRow(name(type), description(type));
//         row->setClickable(true);
//         QObject::connect(row, &ListRow::clicked, sheet, [sheet, type] { sheet->done(type); });
//         sheet->column()->addWidget(row);
//     }
//     auto chosen = co_await sheet->open<QString>(this);

#include <QVBoxLayout>

#include "app/ui/modal.h"

class QScrollArea;

namespace lumavex::ui {

class BottomSheet : public Modal {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* parent = nullptr);

    // The sheet's column: add the content here (16 side padding).
    QVBoxLayout* column() const { return m_column; }
    QWidget* contentArea() const { return m_content; }

protected:
    void place(const QRect& area) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
};

} // namespace lumavex::ui
