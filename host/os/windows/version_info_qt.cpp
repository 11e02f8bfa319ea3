// The program's names on Windows: those of its version resource.

#include "host/os/program_names.h"

#include "host/os/windows/version_info.h"

namespace lumavex::os {

ProgramNames programNames()
{
    const std::optional<win::ProgramNames> names = win::programNames();
    if (!names)
        return {QStringLiteral("Lumavex"), QStringLiteral("LUMAVEX")};
    return {QString::fromStdString(names->company), QString::fromStdString(names->product)};
}

} // namespace lumavex::os
