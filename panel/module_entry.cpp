// The module's export and, on Windows, its entry.
#include <new>

#include "Tavrin.h"

#if defined(_WIN32)
#include <windows.h>

// Turns off thread notices at process attach; nothing else runs at load.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif

// Allocates the panel with the module's allocator. Null when there is no
// memory, or when construction failed (the string library ran out of memory):
// no exception leaves the module.
extern "C" mivo_client_callback* load_mivo_client_script(mivo_client_callback* host, const char* path) {
    try {
        return new (std::nothrow) Tavrin(host, path);
    } catch (...) {
        return nullptr;
    }
}
