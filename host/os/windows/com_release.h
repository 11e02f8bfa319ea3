#pragma once
// Drops a COM reference and forgets the pointer; harmless on null.

namespace lumavex::os::win {

template<typename T>
void comRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace lumavex::os::win
