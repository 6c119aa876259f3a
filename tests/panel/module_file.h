// Loads a built panel module the way a host does: by file, with the export
// found by its plain name. Test-only.
#ifndef MIVO_TEST_MODULE_FILE_H
#define MIVO_TEST_MODULE_FILE_H

#include <string>

#include "mivo_client_callback.h"

// The folder the running test program lives in, ending in a separator.
std::string program_folder();

class module_file {
public:
    // Loads `path`; on failure `load` is null and `error` says why.
    explicit module_file(const std::string& path);
    ~module_file();
    module_file(const module_file&) = delete;
    module_file& operator=(const module_file&) = delete;

    mivo_load_function load() const { return load_; }
    const std::string& error() const { return error_; }
    // A named symbol of the module, or null.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;            // the loaded module; unloaded by the destructor
    mivo_load_function load_ = nullptr; // the export, or null
    std::string error_;
};

#endif
