// The host's side of the module's debug output: the receiver of each thread,
// the native hook the program exports, the Windows catcher of the debug
// string call and the patch of the module's imports that reaches it.
#include "process/debug_output.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "mivo_debug_output.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstring>
#endif

namespace mivo_host_emu {
namespace {

thread_local debug_output_receiver* current = nullptr;  // this thread's receiver, if any

}  // namespace

debug_output_receiver::debug_output_receiver(debug_text_receiver take) : take_(std::move(take)), previous_(current) {
    current = this;
}

debug_output_receiver::~debug_output_receiver() { current = previous_; }

bool debug_output_receiver::hand_on(const char* text) noexcept {
    if (current == nullptr || !current->take_) return false;
    try {
        return current->take_(text != nullptr ? text : "");
    } catch (...) {
        return false;  // the receiver could not take it: the platform's output shows it
    }
}

}  // namespace mivo_host_emu

#if defined(_WIN32)

namespace mivo_host_emu {
namespace {

constexpr const char* debug_string_call = "OutputDebugStringA";

// Where the module's debug string calls arrive once its imports are patched.
void WINAPI caught_debug_string(LPCSTR text) {
    if (!debug_output_receiver::hand_on(text)) OutputDebugStringA(text);
}

// Whether the import slot at `index` of `descriptor` is the debug string
// call: bound to the system's function, or naming it.
bool is_debug_string_slot(const unsigned char* base, const IMAGE_IMPORT_DESCRIPTOR& descriptor,
                          const IMAGE_THUNK_DATA& slot, std::size_t index, const void* system_call) {
    if (slot.u1.Function == reinterpret_cast<decltype(slot.u1.Function)>(system_call)) return true;
    if (descriptor.OriginalFirstThunk == 0) return false;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor.OriginalFirstThunk);
    if (IMAGE_SNAP_BY_ORDINAL(names[index].u1.Ordinal)) return false;
    const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[index].u1.AddressOfData);
    return std::strcmp(reinterpret_cast<const char*>(named->Name), debug_string_call) == 0;
}

}  // namespace

// Walks the module's import descriptors (its own image, as the loader mapped
// it) and rewrites each slot of the debug string call.
void catch_debug_output(void* library) {
    const auto* base = static_cast<const unsigned char*>(library);
    const HMODULE system = GetModuleHandleA("kernel32.dll");
    const void* system_call =
        system != nullptr ? reinterpret_cast<const void*>(GetProcAddress(system, debug_string_call)) : nullptr;
    if (base == nullptr || system_call == nullptr) return;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (headers->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0 || imports.Size == 0) return;
    const auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; descriptor->Name != 0; ++descriptor) {
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<unsigned char*>(base) + descriptor->FirstThunk);
        for (std::size_t i = 0; slots[i].u1.Function != 0; ++i) {
            if (!is_debug_string_slot(base, *descriptor, slots[i], i, system_call)) continue;
            DWORD was = 0;
            if (!VirtualProtect(&slots[i].u1.Function, sizeof slots[i].u1.Function, PAGE_READWRITE, &was)) continue;
            slots[i].u1.Function = reinterpret_cast<decltype(slots[i].u1.Function)>(&caught_debug_string);
            VirtualProtect(&slots[i].u1.Function, sizeof slots[i].u1.Function, was, &was);
        }
    }
}

}  // namespace mivo_host_emu

#else

namespace mivo_host_emu {

void catch_debug_output(void*) {}

}  // namespace mivo_host_emu

// The hook the stand-in debug output looks up: exported by the mivo_host
// program under MIVO_DEBUG_OUTPUT_HOOK (host/CMakeLists.txt names it to the
// linker), so a program without it leaves the stand-in on standard error.
extern "C" __attribute__((visibility("default"))) void mivo_host_debug_output(const char* text) noexcept {
    if (!mivo_host_emu::debug_output_receiver::hand_on(text)) std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}
[[maybe_unused]] static mivo_debug_output_hook* const hook_of_the_declared_type = &mivo_host_debug_output;
static_assert(std::string_view(MIVO_DEBUG_OUTPUT_HOOK) == "mivo_host_debug_output",
              "the hook is defined under the name the stand-in looks up");

#endif
