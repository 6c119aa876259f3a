// What a run of a panel did, as a set of behaviours: the explorer keeps a
// sequence of events when its run shows one it had not seen. A behaviour is
// one of
//   - a shape of sent text: the command word with its fields' kinds
//     ("RC n n n q n"; a text that does not split is one shape of its own);
//   - a control state: a panel's control holding a value for a command
//     (values cut to their first 40 bytes);
//   - a timer started, restarted or stopped, by its id;
//   - a kind of answer to a command request (null, or the text with its
//     quoted texts and numbers masked, cut to 40 bytes), a kind of note
//     of the world and a kind of refusal of it;
//   - a kind of breach (the breach without the texts and numbers it names);
//   - for a module built for exploration, a branch of its code taken, with
//     how often in powers of two (1, 2, 3, 4-7, 8-15, ... 128-255).
// Each is kept as a 64-bit hash, with the number of the event during which
// it was first seen (the explorer cuts a kept sequence after it). The
// signature listens to the session's trace and reads the module's hit
// counters when asked (after each event); it owns nothing of the session.
#ifndef MIVO_HOST_BEHAVIOUR_H
#define MIVO_HOST_BEHAVIOUR_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "world/trace.h"

namespace mivo_host_emu {

// The shape of a command text: its word and a letter for each field, 'n' a
// number, 'q' a quoted text, 'w' any other word ("RC n n n q n"); "?" for a
// text that does not split.
std::string text_shape(const std::string& text);

class behaviour_signature : public trace_sink {
public:
    void take(const trace_event& event) override;
    // What is seen from now on is seen during event `number` (from 0).
    void at_event(std::size_t number) { event_ = number; }
    // The branches the module's hit counters hold (`table` of `size` bytes)
    // that were not taken, or not as often, when last read.
    void add_counters(const unsigned char* table, unsigned size);
    // The behaviours found, distinct, in the order found, and the event of each.
    const std::vector<std::uint64_t>& behaviours() const { return order_; }
    const std::vector<std::size_t>& events() const { return events_; }
    // The branches taken so far.
    std::size_t branches() const { return branches_; }

private:
    void add(char family, std::string_view text);

    std::unordered_set<std::uint64_t> seen_;
    std::vector<std::uint64_t> order_;
    std::vector<std::size_t> events_;
    std::size_t event_ = 0;
    std::vector<unsigned char> classes_;  // each branch's count class when last read
    std::size_t branches_ = 0;
};

}  // namespace mivo_host_emu

#endif
