// A hostile module for the host's handling of module files: a panel that
// loads panel "1" from Tavrin.mivo_ui and, on a button event, cuts its own
// file down to its first page, then reads a byte of its own from a later
// page of the file (natively; a loaded DLL cannot be written on Windows).
// The host must tell the bus error that follows as the module file's fault,
// never its own.
#include <cstdlib>
#include <string>

#include "../../support/raw_panel.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// Bytes of the file's read-only data, far from its first page.
const volatile unsigned char far_bytes[64 * 1024] = {1, 2, 3};

void cut_own_file() {
#if !defined(_WIN32)
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&cut_own_file), &self) == 0 || self.dli_fname == nullptr) return;
    if (::truncate(self.dli_fname, 4096) != 0) return;
    volatile unsigned char read = far_bytes[sizeof far_bytes - 1];
    (void)read;
#endif
}

class modfile_panel : public tavrin_layout_panel {
public:
    using tavrin_layout_panel::tavrin_layout_panel;

private:
    void on_button(const button_event*) override { cut_own_file(); }
};

}  // namespace

extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path) {
    return new modfile_panel(host, path);
}
