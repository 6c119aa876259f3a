// The page `mivo_host serve` serves: serve/page.html, compiled in by the build.
#ifndef MIVO_HOST_PAGE_H
#define MIVO_HOST_PAGE_H

#include <cstddef>

namespace mivo_host_emu {

extern const char serve_page[];
extern const std::size_t serve_page_size;

}  // namespace mivo_host_emu

#endif
