// SetDefaultDllDirectories for the whole process.

#include "host/os/windows/dll_search.h"

#include <windows.h>

namespace lumavex::os::win {

bool restrictDllSearch()
{
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
}

} // namespace lumavex::os::win
