// The corpus folder: kept runs as scenario files, written whole, read back.
#include "check/explore/corpus_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "formats/scenario_file.h"
#include "formats/scenario_writer.h"
#include "formats/text_file.h"
#include "process/child_process.h"

namespace mivo_host_emu {
namespace {

const std::string lead_mark = "# lead: ";
const std::string tape_mark = "# tape: ";
const std::string failure_prefix = "crash-";
const std::string scenario_suffix = ".scenario";

bool begins_with(const std::string& text, const std::string& lead) { return text.compare(0, lead.size(), lead) == 0; }

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A name part made of what a file name can hold on any system.
std::string name_part(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        part += plain ? c : '_';
    }
    return part.empty() ? "host" : part.substr(0, 64);
}

// The lead and tape comment lines of a kept run; false when it has none.
bool read_kept_run(const std::string& path, explore_input& input) {
    std::ifstream in(path, std::ios::binary);
    std::string line, rows;
    bool kept = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (begins_with(line, lead_mark)) {
            input.lead.push_back(line.substr(lead_mark.size()));
            kept = true;
        } else if (begins_with(line, tape_mark)) {
            rows += line.substr(tape_mark.size()) + "\n";
            kept = true;
        }
    }
    return kept && read_tape_text(rows, input.tape);
}

// A user's scenario: the events into its first panel object as the lead.
bool read_scenario_lead(const std::string& path, explore_input& input, std::string& error,
                        std::vector<std::string>* names) {
    scenario_reader reader;
    input_error failed;
    if (!reader.open(path, failed)) {
        error = failed.message;
        return false;
    }
    scenario_step step;
    int starts = 0;
    while (reader.next(step, failed)) {
        if (step.word == step_word::start && ++starts == 1) continue;
        if (step.word == step_word::start || step.word == step_word::use || step.word == step_word::unload) break;
        const bool event = step.word <= step_word::tick;  // the words before `use` are the events
        if (event) input.lead.emplace_back(reader.step_text());
        if (names != nullptr && step.word == step_word::request && !step.args.empty() && !step.args[0].empty())
            names->push_back(step.args[0].substr(0, step.args[0].find('=')));
    }
    if (!failed.message.empty()) {
        error = failed.message;
        return false;
    }
    return true;
}

}  // namespace

std::string corpus_file_text(const explore_input& input, const std::vector<std::string>& steps,
                             const std::string& about) {
    scenario_writer writer;
    writer.comment("A run of check's exploration of " + about + " that showed new behaviour; play replays it.");
    writer.start("");
    std::string text = writer.text();
    for (const std::string& step : steps) text += step + "\n";
    text += "# What the exploration reads back: the steps it performed first, then its events as choices.\n";
    for (const std::string& line : input.lead) text += lead_mark + line + "\n";
    const std::string rows = tape_text(input.tape);
    std::size_t start = 0;
    while (start < rows.size()) {
        const std::size_t end = rows.find('\n', start);
        text += tape_mark + rows.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

bool read_corpus_file(const std::string& path, explore_input& input, std::string& error,
                      std::vector<std::string>* names) {
    input = explore_input{};
    if (read_kept_run(path, input)) return true;
    input = explore_input{};
    return read_scenario_lead(path, input, error, names);
}

bool read_failure_file(const std::string& path, explore_input& input, std::string& error) {
    input = explore_input{};
    return read_scenario_lead(path, input, error, nullptr);
}

bool read_scenario_folder(const std::string& dir, std::vector<corpus_entry>& entries, std::string& error) {
    std::error_code failed;
    if (!std::filesystem::is_directory(dir, failed)) {
        error = dir + ": no such folder of scenarios";
        return false;
    }
    std::vector<std::string> names;
    for (const auto& each : std::filesystem::directory_iterator(dir, failed)) {
        const std::string name = each.path().filename().string();
        if (ends_with(name, scenario_suffix) && name[0] != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        corpus_entry entry;
        entry.path = dir + "/" + name;
        entry.scenario = true;
        if (!read_corpus_file(entry.path, entry.input, error, &entry.names)) return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

corpus_folder::corpus_folder(const std::string& dir)
    : dir_(dir),
      // the second it started too: a later process of the same number writes names of its own
      stem_(name_part(host_name()) + "-" + std::to_string(process_id()) + "-" +
            std::to_string(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                    .count())) {}

bool corpus_folder::open(std::string& error) {
    std::error_code failed;
    std::filesystem::create_directories(dir_, failed);
    if (std::filesystem::is_directory(dir_, failed)) return true;
    error = dir_ + ": cannot make the corpus folder";
    return false;
}

std::string corpus_folder::keep(const std::string& text, bool failure, std::string& error) {
    const std::string name =
        (failure ? failure_prefix : std::string("run-")) + stem_ + "-" + std::to_string(++counter_) + scenario_suffix;
    const std::string hidden = dir_ + "/." + name + ".part";
    const std::string path = dir_ + "/" + name;
    std::error_code failed;
    if (!write_whole_file(hidden, text) || (std::filesystem::rename(hidden, path, failed), failed)) {
        std::filesystem::remove(hidden, failed);
        error = path + ": cannot write the kept run";
        return "";
    }
    seen_.insert(name);
    return path;
}

std::vector<corpus_entry> corpus_folder::news() {
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& each : std::filesystem::directory_iterator(dir_, failed)) {
        const std::string name = each.path().filename().string();
        if (ends_with(name, scenario_suffix) && name[0] != '.' && seen_.count(name) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return begins_with(name, failure_prefix); });
    std::vector<corpus_entry> found;
    for (const std::string& name : names) {
        corpus_entry entry;
        entry.path = dir_ + "/" + name;
        entry.failure = begins_with(name, failure_prefix);
        std::string error;
        std::error_code gone;
        if (!std::filesystem::is_regular_file(entry.path, gone)) continue;
        seen_.insert(name);
        const bool read = entry.failure ? read_failure_file(entry.path, entry.input, error)
                                        : read_corpus_file(entry.path, entry.input, error);
        if (read) found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace mivo_host_emu
