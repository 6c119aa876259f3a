// Where a battery driver's random choices come from. A driver asks for one
// number below a limit at a time, and says when it begins an event; the
// source answers from a seeded generator (the random cases: the same seed,
// the same events) or from a tape (exploration: a list of events, each a
// fixed row of numbers, that the explorer keeps, mutates and replays). A
// driver draws every choice of an event from that event's row, so that an
// event kept, moved or dropped on the tape keeps its meaning.
#ifndef MIVO_HOST_CHOICES_H
#define MIVO_HOST_CHOICES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mivo_host_emu {

class choice_source {
public:
    virtual ~choice_source() = default;
    // The driver begins an event: its choices come from here on.
    virtual void begin_event() {}
    // One choice, from 0 to limit - 1 (limit >= 1).
    virtual int below(int limit) = 0;
    // Whether the source has no event left to give (a tape at its end).
    virtual bool exhausted() const { return false; }
};

// Choices of a seeded generator, never exhausted.
class seeded_choices : public choice_source {
public:
    explicit seeded_choices(unsigned seed) : random_(seed) {}
    int below(int limit) override { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }

private:
    std::mt19937 random_;
};

// A tape: one row of numbers for each event, in order.
constexpr std::size_t choices_per_event = 8;
using event_row = std::array<std::uint32_t, choices_per_event>;
using choice_tape = std::vector<event_row>;

// Choices read from a tape, one row an event; an event that draws more than
// a row holds gets numbers mixed from its row. Exhausted after the last row.
class tape_choices : public choice_source {
public:
    explicit tape_choices(const choice_tape& tape) : tape_(tape) {}
    void begin_event() override;
    int below(int limit) override;
    bool exhausted() const override { return next_ >= tape_.size(); }

private:
    const choice_tape& tape_;
    std::size_t next_ = 0;   // the row the next event takes
    std::size_t row_ = 0;    // the row of the event being drawn
    std::size_t drawn_ = 0;  // choices drawn in it
    bool started_ = false;   // an event has begun
};

// A tape as text, one row a line of hexadecimal numbers, and back; false
// when a line is not such a row.
std::string tape_text(const choice_tape& tape);
bool read_tape_text(const std::string& text, choice_tape& tape);
// The same for a file; false when it cannot be read or is no tape.
bool read_tape_file(const std::string& path, choice_tape& tape);

// The mutations of the explorer on tapes: a row of fresh numbers, and a
// tape changed by one to four edits (a number changed, a row's choices drawn
// again from its second, third or fourth on, a row replaced,
// inserted, dropped or repeated, rows appended, a stretch of fresh rows
// inserted, a row of `other` inserted or put in place of one, or the tail
// taken from `other`), half of them near the end, at most `most_rows` long
// and never empty.
class tape_mutator {
public:
    explicit tape_mutator(unsigned seed) : random_(seed) {}
    event_row fresh_row();
    choice_tape fresh_tape(std::size_t rows);
    choice_tape mutate(const choice_tape& tape, const choice_tape& other, std::size_t most_rows);
    std::size_t below(std::size_t limit) { return std::uniform_int_distribution<std::size_t>(0, limit - 1)(random_); }

private:
    void edit(choice_tape& tape, const choice_tape& other);

    std::mt19937 random_;
};

}  // namespace mivo_host_emu

#endif
