// The host's one JSON type, for the documents it writes with the JSON library
// (the reports, serve's answers) and those it reads (a request's body, a
// coverage summary). Its objects keep their keys in the order they are
// written: the order of a report's fields is part of what users read, and a
// writer whose keys must come sorted writes them sorted. Texts from outside go
// in through json_text (formats/text_safety.h), so the library never refuses one.
// Only floors that link the JSON library include this.
#ifndef MIVO_HOST_JSON_H
#define MIVO_HOST_JSON_H

#include <nlohmann/json.hpp>

namespace mivo_host_emu {

using json = nlohmann::ordered_json;

}  // namespace mivo_host_emu

#endif
