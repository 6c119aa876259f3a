// The built-in world and router file reading.
#include "formats/router_file.h"

#include "formats/text_safety.h"

namespace mivo_host_emu {
namespace {

// Builds the simulated world of named instances and routers, either from fixed values or from the
// lines of a file. read_router_file starts from an empty world and passes each line, by its first
// word, to a function that checks the fields before it changes the world. A router gets default
// labels and routes when its line is read, and later 'label' and 'route' lines overwrite single
// entries, so they must follow their 'router' line.
constexpr std::int32_t most_ports = 4096;

// `sources` must be at least 1, since the routes are taken modulo it. With 16 sources, destination
// 16 gets (15 % 16) + 1 = 16 and destination 17 gets (16 % 16) + 1 = 1, so each route names an
// existing source.
router_setup make_router(std::int32_t device, std::int32_t sources, std::int32_t destinations) {
    router_setup router;
    router.device = device;
    for (std::int32_t s = 1; s <= sources; ++s) router.labels.push_back("SRC " + std::to_string(s));
    for (std::int32_t d = 1; d <= destinations; ++d) router.routed.push_back((d - 1) % sources + 1);
    return router;
}

bool number(const std::string& text, const char* what, std::int32_t& value, std::string& error) {
    if (parse_int(text, value)) return true;
    error = std::string(what) + " must be a number, got '" + echoed(text) + "'";
    return false;
}

bool in_range(std::int32_t value, std::int32_t last, const char* what, std::string& error) {
    if (value >= 1 && value <= last) return true;
    error = std::string(what) + " must be from 1 to " + std::to_string(last) + ", got " + std::to_string(value);
    return false;
}

bool read_instance(const std::vector<std::string>& t, world_setup& world, std::string& error) {
    if (t.size() < 3 || t.size() > 4) {
        error = "expected: instance NAME DEVICE [OFFSET]";
        return false;
    }
    instance_entry entry;
    entry.name = t[1];
    if (!number(t[2], "DEVICE", entry.device, error)) return false;
    // Without OFFSET the entry keeps its default of 0.
    if (t.size() == 4 && !number(t[3], "OFFSET", entry.offset, error)) return false;
    for (const instance_entry& known : world.instances) {
        if (known.name == entry.name) {
            error = "instance '" + echoed(entry.name) + "' is defined twice";
            return false;
        }
    }
    world.instances.push_back(entry);
    return true;
}

bool read_router(const std::vector<std::string>& t, world_setup& world, std::string& error) {
    if (t.size() != 4) {
        error = "expected: router DEVICE SOURCES DESTINATIONS";
        return false;
    }
    std::int32_t device = 0, sources = 0, destinations = 0;
    // The tests stop at the first field that fails, so `error` describes that field.
    if (!number(t[1], "DEVICE", device, error) || !number(t[2], "SOURCES", sources, error) ||
        !number(t[3], "DESTINATIONS", destinations, error))
        return false;
    // Must come before make_router: it keeps 0 away from the modulo there and limits how many
    // labels and routes one line can create.
    if (!in_range(sources, most_ports, "SOURCES", error) || !in_range(destinations, most_ports, "DESTINATIONS", error))
        return false;
    if (find_router(world.routers, device) != nullptr) {
        error = "a router at device " + std::to_string(device) + " is defined twice";
        return false;
    }
    world.routers.push_back(make_router(device, sources, destinations));
    return true;
}

// "label DEVICE SOURCE TEXT" and "route DEVICE SOURCE DESTINATION" (the order of "RC").
bool read_port_line(const std::vector<std::string>& t, world_setup& world, std::string& error) {
    const bool is_label = t[0] == "label";
    if (t.size() != 4) {
        error = is_label ? "expected: label DEVICE SOURCE TEXT" : "expected: route DEVICE SOURCE DESTINATION";
        return false;
    }
    std::int32_t device = 0, port = 0;
    if (!number(t[1], "DEVICE", device, error)) return false;
    // Points into world.routers, so it is good only while no router is added; nothing in this
    // function adds one.
    router_setup* router = find_router(world.routers, device);
    if (router == nullptr) {
        error = "no router at device " + std::to_string(device) + " (a 'router' line must come first)";
        return false;
    }
    const auto sources = static_cast<std::int32_t>(router->labels.size());
    const auto destinations = static_cast<std::int32_t>(router->routed.size());
    if (is_label) {
        if (!number(t[2], "SOURCE", port, error) || !in_range(port, sources, "SOURCE", error)) return false;
        // Ports count from 1 and the vector from 0: 'label 12 3 VTR' changes labels[2].
        router->labels[static_cast<std::size_t>(port - 1)] = t[3];
        return true;
    }
    std::int32_t source = 0;
    if (!number(t[2], "SOURCE", source, error) || !in_range(source, sources, "SOURCE", error) ||
        !number(t[3], "DESTINATION", port, error) || !in_range(port, destinations, "DESTINATION", error))
        return false;
    // 'route 12 3 5' stores 3 in routed[4]. `port` is the destination here, and a later line for
    // the same destination wins.
    router->routed[static_cast<std::size_t>(port - 1)] = source;
    return true;
}

}  // namespace

world_setup default_world() {
    world_setup world;
    world.instances.push_back(instance_entry{"Ostrel HD-SDI Router", 12, 0});
    world.routers.push_back(make_router(12, 16, 128));
    return world;
}

bool read_router_file(const std::string& path, world_setup& world, input_error& error) {
    // Nothing of the caller's world or of default_world() is kept. After a bad line the world
    // holds the entries read before it.
    world = world_setup{};
    std::vector<file_line> lines;
    if (!read_text_file(path, lines, error)) return false;
    for (const file_line& line : lines) {
        const std::string& word = line.tokens[0];
        std::string problem;
        // Stays false for an unknown word, so that case shares the error path below.
        bool ok = false;
        if (word == "instance") {
            ok = read_instance(line.tokens, world, problem);
        } else if (word == "router") {
            ok = read_router(line.tokens, world, problem);
        } else if (word == "label" || word == "route") {
            ok = read_port_line(line.tokens, world, problem);
        } else {
            problem = "unknown word '" + echoed(word) + "' (instance, router, label or route)";
        }
        if (!ok) {
            error.message = located(path, line.number, problem);
            return false;
        }
    }
    return true;
}

}  // namespace mivo_host_emu
