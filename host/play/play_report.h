// The report of `play --report=FILE`: one JSON document for the whole run,
// read by a panel developer's CI. Its format is in host/README.md.
#ifndef MIVO_HOST_PLAY_REPORT_H
#define MIVO_HOST_PLAY_REPORT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "world/contract.h"
#include "play/player.h"

namespace mivo_host_emu {

class play_report {
public:
    play_report(const std::string& path, const std::string& module) : path_(path), module_(module) {}

    // Writes the report with the scenarios played so far and `file` as the
    // one playing now, "ended": if the run ends in it (a crash or a hang),
    // that is what stays. False (reported on standard error) when the file
    // cannot be written.
    bool begin(const std::string& file);
    // The scenario that began last ended with `result`; writes the report.
    bool end(const play_result& result, const std::vector<breach_record>& breaches);

private:
    bool write(const std::string* playing) const;

    std::string path_;
    std::string module_;
    std::string file_;                                                 // the scenario playing now
    nlohmann::ordered_json played_ = nlohmann::ordered_json::array();  // an object per scenario played
};

}  // namespace mivo_host_emu

#endif
