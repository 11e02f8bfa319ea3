#pragma once
// The program's company and product names, which the application support
// folder is named after (made safe for a path).

#include <QString>

namespace lumavex::os {

struct ProgramNames {
    QString company;
    QString product;
};

// On Windows the names in the program's version resource; elsewhere, and
// when the resource lacks them, "Lumavex" and "LUMAVEX".
ProgramNames programNames();

} // namespace lumavex::os
