// The program's names on Linux, where a program file carries none.

#include "host/os/program_names.h"

namespace lumavex::os {

ProgramNames programNames()
{
    return {QStringLiteral("Lumavex"), QStringLiteral("LUMAVEX")};
}

} // namespace lumavex::os
