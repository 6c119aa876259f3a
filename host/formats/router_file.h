// The simulated world's make-up: the device registry and the routers, as the
// built-in default or read from a router file (format in host/README.md).
#ifndef MIVO_HOST_ROUTER_FILE_H
#define MIVO_HOST_ROUTER_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "formats/text_file.h"

namespace mivo_host_emu {

// A registry entry: "SD 'name'" is answered "device offset".
struct instance_entry {
    std::string name;
    std::int32_t device = 0;
    std::int32_t offset = 0;
};

// A router at a device number: sources 1..labels.size(), destinations
// 1..routed.size(); routed[d - 1] is the source on destination d.
struct router_setup {
    std::int32_t device = 0;
    std::vector<std::string> labels;
    std::vector<std::int32_t> routed;
};

// The router at `device` among `routers`, or null; const when `routers` is.
template <typename Routers>
auto find_router(Routers& routers, std::int32_t device) -> decltype(&routers.front()) {
    for (auto& router : routers) {
        if (router.device == device) return &router;
    }
    return nullptr;
}

struct world_setup {
    std::vector<instance_entry> instances;
    std::vector<router_setup> routers;
};

// The built-in world: "Ostrel HD-SDI Router" at device 12, offset 0, a router
// there with 16 sources "SRC 1".."SRC 16" and 128 destinations, destination d
// showing source ((d - 1) mod 16) + 1.
world_setup default_world();

// Reads a router file. False with `error` ("file:line: ...").
bool read_router_file(const std::string& path, world_setup& world, input_error& error);

}  // namespace mivo_host_emu

#endif
