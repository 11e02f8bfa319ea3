#pragma once
// The program's own version resource: the company and product names whose
// path-safe forms make the application support folder.

#include <optional>
#include <string>

namespace lumavex::os::win {

struct ProgramNames {
    std::string company; // UTF-8
    std::string product; // UTF-8
};

// CompanyName and ProductName of the first translation in the version
// resource of the program file of this process; nothing when it has no
// version resource or either name is missing or empty.
std::optional<ProgramNames> programNames();

} // namespace lumavex::os::win
