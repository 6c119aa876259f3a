// The heap across repeated steps: the one rule of `play --leaks` and of
// check's leak case. The same steps are performed again and again; the heap
// in use is read once the first quarter of the repeats has run (the warm-up:
// what a panel allocates once, on its first few, does not count), halfway
// through the rest and after the last. A growth of a byte or more per step
// in both halves is a leak: the points follow the same steps, so only what
// each repeat keeps counts, and a block allocated once after the warm-up
// (by the panel, the host or the platform's own heap) grows one half only.
// The reading itself is the platform's (process/heap_usage.h).
#ifndef MIVO_HOST_LEAK_METER_H
#define MIVO_HOST_LEAK_METER_H

#include <cstddef>
#include <string>

#include "formats/text_file.h"
#include "play/player.h"

namespace mivo_host_emu {

// How often check's leak case performs each event, and its reproducer repeats it.
constexpr int leak_repeats = 400;
// The fewest repeats of a block of steps that `play --leaks` measures across.
constexpr std::size_t leak_fewest_repeats = 20;

// The repeats of `repeats` that run before the heap is first read.
std::size_t leak_warm_up(std::size_t repeats);

class heap_growth {
public:
    // Reads the heap at the end of the warm-up; false (nothing measured)
    // where the platform cannot tell.
    bool start();
    // Reads it halfway, `steps` steps after start.
    void halfway(std::size_t steps);
    // Reads it at the end, `steps` steps after start.
    void stop(std::size_t steps);
    bool measured() const { return measured_; }
    // A byte or more per step, in each half.
    bool leaks() const;
    double per_step() const;
    long long bytes() const { return measured_ ? static_cast<long long>(after_) - static_cast<long long>(before_) : 0; }
    std::size_t steps() const { return steps_; }

private:
    std::size_t before_ = 0;
    std::size_t middle_ = 0;
    std::size_t after_ = 0;
    std::size_t middle_steps_ = 0;
    std::size_t steps_ = 0;
    bool started_ = false;
    bool measured_ = false;
};

// A growth per step as the messages show it: "48 bytes", "6.5 bytes", "1 byte".
std::string bytes_text(double bytes);

// The end of a scenario file made of one block of steps performed again
// and again, at least leak_fewest_repeats times (the block as short as it
// can be, the stretch as long).
struct repeated_tail {
    std::size_t block = 0;       // steps in the block; 0: the file ends in no such repeats
    std::size_t repeats = 0;     // how often the block is performed at the end
    int measured_from_line = 0;  // the line of the first step after the warm-up
    int halfway_line = 0;        // and of the first step of the second half after it
    std::string first_step;      // the block's first step, as written
    int first_line = 0;          // its line, in the first repeat
    std::size_t measured_steps() const { return (repeats - leak_warm_up(repeats)) * block; }
    std::size_t first_half_steps() const { return (repeats - leak_warm_up(repeats)) / 2 * block; }
    // "`request status`" for a block of one step, else "the 3 steps from line 5".
    std::string what() const;
};

// Reads the scenario file `path` (already checked) for its repeated tail.
// False with `error` when it cannot be read.
bool find_repeated_tail(const std::string& path, repeated_tail& tail, input_error& error);

// Reads the heap while a scenario plays, at the lines of its repeated tail
// (after the warm-up, halfway, and before the end's unloads), then tells
// `next` (when given) of each step.
class leak_watch : public play_progress {
public:
    leak_watch(const repeated_tail& tail, play_progress* next) : tail_(tail), next_(next) {}

    void at_step(int line, const play_result& so_far, const std::vector<breach_record>& breaches) override;
    const heap_growth& growth() const { return growth_; }

private:
    const repeated_tail& tail_;
    play_progress* next_;
    heap_growth growth_;
    bool measuring_ = false;
};

// What `play --leaks` says of one scenario it played: its one line ("PATH:
// a leak: ...", "PATH: no leak: ...", or a note why nothing was measured).
struct leak_verdict {
    bool leaked = false;
    std::string line;
};
leak_verdict judge_leak(const std::string& path, const repeated_tail& tail, const leak_watch& watch);

}  // namespace mivo_host_emu

#endif
