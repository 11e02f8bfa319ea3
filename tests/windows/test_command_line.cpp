// The command line as the program sees it: split by the system's rules,
// converted to UTF-8, and the launched-hidden switch.

#include "host/os/windows/command_line.h"
#include "host/os/windows/win_text.h"

#include "tests/windows/win_check.h"

#include <string>
#include <vector>

using namespace lumavex::os::win;

namespace {

// Checks argument splitting, text conversion and the hidden-launch switch with fixed inputs, and
// then the real command line by means of a second process. For that, ownArgumentsArrive() starts
// this same program with --child, and the child compares what it received and reports through its
// exit code. The parent and the child thus share no memory, only the command line and that code.
void splitsLikeTheSystem()
{
    struct Case {
        const char* label;
        const wchar_t* line;
        std::vector<std::string> args;
    };
    // The program name is dropped from each result. Two backslashes before a quote give one
    // backslash and let the quote close, while a single one makes the quote literal; elsewhere
    // backslashes are kept as they are. An argument that cannot be converted still keeps its
    // place, so later ones do not shift.
    const Case cases[] = {
        {"program only", L"LUMAVEX.exe", {}},
        {"plain words", L"LUMAVEX.exe a b", {"a", "b"}},
        {"quoted spaces", L"\"C:\\Program Files\\LUMAVEX.exe\" \"a b\" c", {"a b", "c"}},
        {"escaped quote", L"LUMAVEX.exe a\\\"b", {"a\"b"}},
        {"backslashes before a closing quote", L"LUMAVEX.exe \"a\\\\\" b", {"a\\", "b"}},
        {"backslashes elsewhere stay", L"LUMAVEX.exe C:\\dir\\file", {"C:\\dir\\file"}},
        {"empty quoted argument", L"LUMAVEX.exe \"\" x", {"", "x"}},
        {"non-ASCII text",
         L"LUMAVEX.exe Gr\u00FC\u00DFe \u65E5\u672C \U0001F4A1",
         {"Gr\xC3\xBC\xC3\x9F"
          "e",
          "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x92\xA1"}},
        {"unpaired surrogate becomes empty", L"LUMAVEX.exe ok \xD800x", {"ok", ""}},
    };
    for (const Case& c : cases)
        WCHECK_EQ(splitCommandLine(c.line), c.args, c.label);
}

void converts()
{
    WCHECK_EQ(toUtf8(static_cast<const wchar_t*>(nullptr)), std::string(), "null");
    WCHECK_EQ(toUtf8(L""), std::string(), "empty");
    // One bad unit empties the whole result; no replacement character is put in.
    WCHECK_EQ(toUtf8(L"\xDC00"), std::string(), "lone low surrogate");
    WCHECK_EQ(toUtf8(L"caf\u00E9"), std::string("caf\xC3\xA9"), "accented");
    // At most 32767 characters are converted.
    const std::wstring longText(40000, L'a');
    // Each 'a' takes one byte in UTF-8, so the byte count equals the number of characters
    // converted.
    WCHECK_EQ(toUtf8(longText.c_str()).size(), std::size_t(32767), "long text cut");
    WCHECK(fromUtf8("caf\xC3\xA9") == L"caf\u00E9");
    WCHECK(fromUtf8("bad \xC3") == L"");
    WCHECK(fromUtf8(toUtf8(L"\U0001F4A1 \u00FC")) == L"\U0001F4A1 \u00FC");
}

void trayOnlyWhenExact()
{
    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool hidden;
    };
    const Case cases[] = {
        {"alone", {"--tray"}, true},
        {"among others", {"x", "--tray", "y"}, true},
        {"capitals", {"--TRAY"}, false},
        {"single dash", {"-tray"}, false},
        {"part of an argument", {"--tray=1"}, false},
        {"none", {}, false},
    };
    for (const Case& c : cases)
        WCHECK_EQ(launchedHidden(c.args), c.hidden, c.label);
}

// A process started with non-ASCII, quoted arguments reads them back from
// its own command line, in order and without the program.
void ownArgumentsArrive()
{
    WCHECK_EQ(wincheck::runSelf(L"--child --tray \"\u00E4 b\" \\\"q"), 0L, "child saw its arguments");
}

bool childSeesItsArguments()
{
    const std::vector<std::string> expected{"--child", "--tray", "\xC3\xA4 b", "\"q"};
    // Comparing the whole list also catches a wrong order or a program name left in front.
    return commandLineArgs() == expected && launchedHidden(commandLineArgs());
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Must come before the tests: a child that went on to ownArgumentsArrive() would start another
    // child, and so on without end.
    if (argc > 1 && std::wstring(argv[1]) == L"--child")
        return childSeesItsArguments() ? 0 : 3;
    ownArgumentsArrive();
    splitsLikeTheSystem();
    converts();
    trayOnlyWhenExact();
    return wincheck::finish("test_command_line");
}
