#pragma once
// A filled circle in a colour role with one widget centred in it: an
// avatar's letter, a badge's icon.

#include <QWidget>

#include "app/ui/theme.h"

namespace lumavex::ui {

class Disc : public QWidget {
    Q_OBJECT
public:
    // `content` becomes the disc's child (may be null).
    Disc(int diameter, Role role, QWidget* content = nullptr, QWidget* parent = nullptr);

    void setRole(Role role);
    Role role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role m_role;
};

} // namespace lumavex::ui
