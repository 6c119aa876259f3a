// check's coverage report: the module's count files, gcovr's run over them.
#include "check/report/coverage_report.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "check/drivers/command_dictionary.h"
#include "formats/json.h"
#include "process/child_process.h"
#include "process/loader.h"

namespace mivo_host_emu {
namespace {

namespace fs = std::filesystem;

// The text the module's build wrote before the folder of its sources.
constexpr const char sources_mark[] = "mivo-panel-sources=";
// The most time gcovr may take over a panel's counts.
constexpr int gcovr_deadline_ms = 300000;

// The size test comes first because the subtraction would wrap round for a text shorter than
// `end`.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The program `name` as a shell finds it on PATH; empty when there is none.
std::string found_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    std::error_code failed;
    // The bound is <= so that an empty last entry, or an empty PATH, still gets its turn. An empty
    // entry means the current folder: "/a::/b" gives /a, then "." (at 3, end 3), then /b, and
    // stops with at 7 past size 6.
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        const fs::path candidate = fs::path(end > at ? folders.substr(at, end - at) : ".") / name;
        const fs::file_status status = fs::status(candidate, failed);
        const bool runnable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
        // Both tests are needed: a folder usually has its execute bit set too, and a path that
        // does not exist is no regular file. Only the owner's execute bit is looked at.
        if (fs::is_regular_file(status) && runnable) return candidate.string();
        at = end + 1;
    }
    return "";
}

// `path` (from the root) taken as a path under `folder`.
fs::path under(const std::string& folder, const std::string& path) { return fs::path(folder + path); }

// The module's runs write under counts; gcovr reads only data, which gather_counts fills with
// matching pairs of count and notes files.
std::string counts_folder(const coverage_plan& plan) { return plan.folder.full + "/counts"; }
std::string data_folder(const coverage_plan& plan) { return plan.folder.full + "/data"; }

// Copies each count file written, with the notes file of its build beside
// it, into the folder gcovr reads. The number copied, or -1 with `error`.
int gather_counts(const coverage_plan& plan, std::string& error) {
    int gathered = 0;
    std::error_code failed;
    for (const std::string& count : plan.counts) {
        // The count names are absolute, so `under` joins them as plain strings: /b/x.gcda goes to
        // FOLDER/counts/b/x.gcda. The path operator / would drop the folder before an absolute
        // path.
        const fs::path written = under(counts_folder(plan), count);
        if (!fs::exists(written, failed)) continue;  // no run reached the unit
        // Cuts the five characters of ".gcda", which start_coverage has checked each name ends
        // with: /b/x.gcda becomes /b/x.gcno.
        const std::string notes = count.substr(0, count.size() - 5) + ".gcno";
        const fs::path copy = under(data_folder(plan), count);
        // One call serves both copies, as the notes and the count share a parent folder. A failure
        // here is not tested; it shows when the first copy fails.
        fs::create_directories(copy.parent_path(), failed);
        const fs::copy_options over = fs::copy_options::overwrite_existing;
        // The notes are read from the build's own folder, not from the counts folder, because the
        // compiler wrote them there and a run does not.
        if (!fs::copy_file(notes, under(data_folder(plan), notes), over, failed)) {
            error = notes + ": cannot read the notes file of the module's build (" + failed.message() +
                    "): the module's build folder is gone or was cleaned; build the module again";
            return -1;
        }
        if (!fs::copy_file(written, copy, over, failed)) {
            error = written.string() + ": cannot copy (" + failed.message() + ")";
            return -1;
        }
        ++gathered;
    }
    return gathered;
}

// The first lines of what a program wrote, for a failure's reason.
std::string first_lines(const std::string& output) {
    std::string shown;
    std::size_t at = 0;
    for (int line = 0; line < 5 && at < output.size(); ++line) {
        // Without a further line end, find gives npos and min turns it into the text's end, so the
        // last line is shown too and the loop then stops.
        const std::size_t end = std::min(output.find('\n', at), output.size());
        shown += "\n  " + output.substr(at, end - at);
        at = end + 1;
    }
    return shown;
}

bool run_gcovr(const coverage_plan& plan, const std::string& summary, std::string& error) {
    std::error_code failed;
    // A module that carries no sources mark is reported relative to the folder the check was
    // started in.
    const std::string root = plan.sources.empty() ? fs::current_path(failed).string() : plan.sources;
    child_job job;
    job.program = plan.gcovr;
    job.arguments = {"--root",
                     root,
                     "--object-directory",
                     data_folder(plan),
                     "--html-details",
                     plan.folder.full + "/index.html",
                     "--html-title",
                     "mivo_host check: " + fs::path(root).filename().string(),
                     "--json-summary",
                     summary,
                     "--exclude-throw-branches",
                     "--exclude-unreachable-branches",
                     data_folder(plan)};
    child_limits limits;
    limits.deadline_ms = gcovr_deadline_ms;
    const child_ending ended = run_child(job, limits);
    // Ending by itself and code 0 are both required, so a gcovr stopped at the deadline fails as
    // well, with its ending and first lines of output as the reason.
    if (ended.ending == child_ending::how::exited && ended.code == 0) return true;
    error = "gcovr failed (" + ending_words(ended) + "):" + first_lines(ended.output);
    return false;
}

bool read_summary(const std::string& summary, coverage_figures& figures, std::string& error) {
    std::ifstream in(summary, std::ios::binary);
    // With exceptions off, a missing or malformed file gives a discarded value, which is no
    // object, so the one test below covers both. A total missing from the summary reads as 0.
    const json read = json::parse(in, nullptr, false);
    if (!read.is_object()) {
        error = summary + ": gcovr wrote no summary that can be read";
        return false;
    }
    figures.lines = read.value("line_total", 0L);
    figures.lines_reached = read.value("line_covered", 0L);
    figures.branches = read.value("branch_total", 0L);
    figures.branches_reached = read.value("branch_covered", 0L);
    return true;
}

// A whole of 0 gives "0.0%" instead of a division by zero; 37 of 40 gives "92.5%".
std::string share(long part, long whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

}  // namespace

bool coverage_reports_made_here(std::string& note) {
    if (module_counts_written_here()) return true;
    note =
        "--coverage: no report on Windows: the counts of a module run under wine are not written where gcovr "
        "can read them; the battery runs without one (check --coverage natively makes it)";
    return false;
}

// Must succeed before the module's runs whose counts are wanted, and write_coverage_report comes
// after them with the same plan. The checks stand before any removal, so a failed start leaves an
// earlier check's counts in place.
bool start_coverage(const std::string& module_path, const user_path& folder, coverage_plan& plan, std::string& error) {
    plan = coverage_plan{};
    plan.folder = folder;
    for (const std::string& text : module_strings(module_path)) {
        // rfind from position 0 is a prefix test. sizeof counts the closing null, hence the 1
        // taken off: "mivo-panel-sources=/src/p" leaves "/src/p". If the mark occurs twice, the
        // later one wins.
        if (text.rfind(sources_mark, 0) == 0) plan.sources = text.substr(sizeof sources_mark - 1);
        else if (text.front() == '/' && ends_with(text, ".gcda")) plan.counts.push_back(text);
    }
    if (plan.counts.empty()) {
        error = module_path +
                ": the module has no counters for --coverage: build it with them "
                "(mivo_add_panel(NAME ... COVERAGE) builds coverage/NAME.so beside the module)";
        return false;
    }
    plan.gcovr = found_on_path("gcovr");
    if (plan.gcovr.empty()) {
        error =
            "--coverage: gcovr is not on PATH: it writes the report (Debian's package gcovr: "
            "apt install gcovr; or pip install gcovr)";
        return false;
    }
    std::error_code failed;
    fs::create_directories(folder.full, failed);
    // The folder itself is tested rather than the result of making it, so one that already exists
    // is accepted.
    if (!fs::is_directory(folder.full, failed)) {
        error = folder.shown + ": cannot make the coverage folder";
        return false;
    }
    // The gcov runtime adds to a count file it finds, so old files left here would be summed into
    // the new figures.
    fs::remove_all(counts_folder(plan), failed);  // the counts of this check alone
    fs::remove_all(data_folder(plan), failed);
    send_module_counts_to(counts_folder(plan));
    return true;
}

bool write_coverage_report(const coverage_plan& plan, coverage_figures& figures, std::string& error) {
    // -1 means a copy failed and `error` is already set; 0 means no count file was found, which
    // gets its own message below.
    const int gathered = gather_counts(plan, error);
    if (gathered < 0) return false;
    if (gathered == 0) {
        error = "no counts were written: every run of the module crashed (a run that crashes writes none)";
        return false;
    }
    const std::string summary = plan.folder.full + "/summary.json";
    // The summary is read only after gcovr has succeeded, since the folder may still hold a
    // summary.json from an earlier check. On failure the data folder stays as it is.
    if (!run_gcovr(plan, summary, error) || !read_summary(summary, figures, error)) return false;
    std::error_code failed;
    fs::remove_all(data_folder(plan), failed);  // copies, read now
    return true;
}

// Uses the folder as shown to the user, whereas the file work above uses its full path.
std::string coverage_page(const coverage_plan& plan) { return plan.folder.shown + "/index.html"; }

// With 37 of 40 lines and 5 of 10 branches: "coverage: 92.5% of the panel's lines (37 of 40),
// 50.0% of its branches (5 of 10), report FOLDER/index.html".
std::string coverage_line(const coverage_plan& plan, const coverage_figures& figures) {
    return "coverage: " + share(figures.lines_reached, figures.lines) + " of the panel's lines (" +
           std::to_string(figures.lines_reached) + " of " + std::to_string(figures.lines) + "), " +
           share(figures.branches_reached, figures.branches) + " of its branches (" +
           std::to_string(figures.branches_reached) + " of " + std::to_string(figures.branches) + "), report " +
           coverage_page(plan);
}

}  // namespace mivo_host_emu
