// A library that the DLL search check puts where the program must not look:
// the current folder and a folder of PATH.

extern "C" __declspec(dllexport) int lumavexSearchProbe()
{
    return 64;
}
