// The heap across repeated steps, and a scenario's repeated tail.
#include "play/leak_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "formats/scenario_file.h"
#include "process/heap_usage.h"

namespace mivo_host_emu {
namespace {

// The Z-array of `s`: z[i] is the length of the longest common prefix of s
// and s[i..] (z[0] is left 0).
std::vector<std::size_t> z_array(const std::vector<std::size_t>& s) {
    const std::size_t n = s.size();
    // An empty `s` gives an empty result, and every entry not reached by a match stays 0.
    std::vector<std::size_t> z(n, 0);
    std::size_t left = 0, right = 0;  // the rightmost match [left, right) found so far
    for (std::size_t i = 1; i < n; ++i) {
        // Inside the known match, s[i..] repeats s[i - left..], so its z-value can be reused, but
        // only up to `right`, past which nothing has been compared yet. For four equal items, i =
        // 1 finds 3 and sets right = 4; i = 2 then starts at min(2, 3) = 2 without comparing
        // again. This keeps the work linear in the length.
        if (i < right) z[i] = std::min(right - i, z[i - left]);
        while (i + z[i] < n && s[z[i]] == s[i + z[i]]) ++z[i];
        if (i + z[i] > right) {
            left = i;
            right = i + z[i];
        }
    }
    return z;
}

// Each step of the file: a hash of its text and its line.
struct step_marks {
    // The two vectors run in parallel: entry i of each belongs to step i of the file.
    std::vector<std::size_t> hashes;
    std::vector<int> lines;
};

bool read_marks(const std::string& path, step_marks& marks, input_error& error) {
    scenario_reader reader;
    if (!reader.open(path, error)) return false;
    step_view step;
    while (reader.next(step, error)) {
        marks.hashes.push_back(std::hash<std::string_view>()(reader.step_text()));
        marks.lines.push_back(step.line);
    }
    // `next` gives false at the end of the file and on an error alike, so the message decides
    // which it was.
    return error.message.empty();
}

// The text of the step at `line`.
std::string step_at(const std::string& path, int line) {
    scenario_reader reader;
    input_error error;
    if (!reader.open(path, error)) return std::string();
    step_view step;
    while (reader.next(step, error)) {
        // The text is copied out because the reader ends with this function. A file that cannot be
        // opened and a line with no step both give an empty string.
        if (step.line == line) return std::string(reader.step_text());
    }
    return std::string();
}

}  // namespace

// A quarter, rounded down but at least one: 20 repeats give 5, 25 give 6, 3 give 1.
std::size_t leak_warm_up(std::size_t repeats) { return std::max<std::size_t>(1, repeats / 4); }

bool heap_growth::start() {
    started_ = heap_in_use(before_);
    measured_ = false;
    return started_;
}

void heap_growth::halfway(std::size_t steps) {
    // The step count is stored only after a reading succeeded; `stop` takes a zero there as a
    // missing halfway reading and measures nothing.
    if (!started_ || !heap_in_use(middle_)) return;
    middle_steps_ = steps;
}

void heap_growth::stop(std::size_t steps) {
    // The end must lie beyond the halfway point: `leaks` divides the run at it, and the unsigned
    // steps_ - middle_steps_ would otherwise be zero or wrap round.
    if (!started_ || middle_steps_ == 0 || steps <= middle_steps_) return;
    measured_ = heap_in_use(after_);
    steps_ = steps;
}

// The average over both halves together. It is negative when the heap shrank, since bytes() is
// signed.
double heap_growth::per_step() const {
    if (!measured_ || steps_ == 0) return 0;
    return static_cast<double>(bytes()) / static_cast<double>(steps_);
}

// With 100 steps in each half, a heap of 1000, 1100 and 1200 bytes leaks. One of 1000, 1000 and
// 5000 does not, although its average is 20 bytes per step, because the first half did not grow.
bool heap_growth::leaks() const {
    if (!measured_) return false;
    const auto grew = [](std::size_t from, std::size_t to, std::size_t steps) {
        // `to > from` comes first because the unsigned subtraction would turn a shrinking heap
        // into a huge growth.
        return to > from && static_cast<double>(to - from) >= static_cast<double>(steps);
    };
    return grew(before_, middle_, middle_steps_) && grew(middle_, after_, steps_ - middle_steps_);
}

std::string bytes_text(double bytes) {
    // Rounding comes before the choice of format and of the plural, so 48.04 reads "48 bytes",
    // 6.46 "6.5 bytes" and 0.96 "1 byte".
    const double tenths = std::round(bytes * 10) / 10;
    char text[48];
    if (tenths == std::floor(tenths)) std::snprintf(text, sizeof text, "%.0f", tenths);
    else std::snprintf(text, sizeof text, "%.1f", tenths);
    return std::string(text) + (tenths == 1 ? " byte" : " bytes");
}

std::string repeated_tail::what() const {
    if (block == 1) return "`" + first_step + "`";
    return "the " + std::to_string(block) + " steps from line " + std::to_string(first_line);
}

bool find_repeated_tail(const std::string& path, repeated_tail& tail, input_error& error) {
    // The result is cleared first, so that true with `block` still 0 means the file was read but
    // ends in no such repeats.
    tail = repeated_tail{};
    step_marks marks;
    if (!read_marks(path, marks, error)) return false;
    // Read from the end, a block of p steps repeated k times is a prefix
    // of length k * p whose z-value at p is at least (k - 1) * p.
    std::vector<std::size_t> backwards(marks.hashes.rbegin(), marks.hashes.rend());
    const std::vector<std::size_t> z = z_array(backwards);
    const std::size_t n = backwards.size();
    std::size_t covered = 0;
    // The bound keeps z[p] in range and skips blocks too long to fit often enough. Take 3 setup
    // steps, then a block of 2 performed 25 times: n is 53, z[2] is 48, and (2 + 48) / 2 gives 25
    // repeats covering 50 steps.
    for (std::size_t p = 1; p * leak_fewest_repeats <= n; ++p) {
        const std::size_t repeats = (p + z[p]) / p;
        // Only a strictly longer stretch replaces the one found. As p rises, the shortest block
        // wins a tie: a single step repeated 40 times is not reported as a pair repeated 20 times.
        if (repeats < leak_fewest_repeats || repeats * p <= covered) continue;
        covered = repeats * p;
        tail.block = p;
        tail.repeats = repeats;
    }
    if (tail.block == 0) return true;
    // Back to file order. In the example above, first = 3, the warm-up is 6 repeats, and measuring
    // starts at index 3 + 6 * 2 = 15. Of the 19 repeats left, 9 form the first half, so halfway is
    // index 15 + 18 = 33.
    const std::size_t first = n - covered;
    tail.first_line = marks.lines[first];
    const std::size_t measured_from = first + leak_warm_up(tail.repeats) * tail.block;
    tail.measured_from_line = marks.lines[measured_from];
    tail.halfway_line = marks.lines[measured_from + tail.first_half_steps()];
    tail.first_step = step_at(path, tail.first_line);
    return true;
}

void leak_watch::at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) {
    if (line == tail_.measured_from_line && !measuring_) measuring_ = growth_.start();
    if (line == tail_.halfway_line && measuring_) growth_.halfway(tail_.first_half_steps());
    if (line == 0 && measuring_) growth_.stop(tail_.measured_steps());
    if (next_ != nullptr) next_->at_step(line, so_far, breaches);
}

leak_verdict judge_leak(const std::string& path, const repeated_tail& tail, const leak_watch& watch) {
    leak_verdict verdict;
    // Without a tail its lines are all 0 and the readings mean nothing, so this is settled before
    // the meter is asked. Both notes leave `leaked` false and so do not fail the run.
    if (tail.block == 0) {
        verdict.line = path + ": note: --leaks: no block of steps repeated " + std::to_string(leak_fewest_repeats) +
                       " times or more at the end; nothing measured";
        return verdict;
    }
    const heap_growth& growth = watch.growth();
    if (!growth.measured()) {
        verdict.line = path + ": note: --leaks: the heap is not measured on this platform";
        return verdict;
    }
    // Counts only the repeats after the warm-up: 400 in the file are reported as 300.
    const std::string over = std::to_string(tail.repeats - leak_warm_up(tail.repeats)) + " repeats of " + tail.what() +
                             " (" + std::to_string(growth.bytes()) + " bytes in all)";
    verdict.leaked = growth.leaks();
    verdict.line = verdict.leaked
                       ? path + ": a leak: the heap grew by " + bytes_text(growth.per_step()) + " per step over " + over
                       : path + ": no leak: the heap grew by less than a byte per step over " + over;
    return verdict;
}

}  // namespace mivo_host_emu
