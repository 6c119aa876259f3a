// The hit counters and the traced compares of a panel module built for
// exploration (mivo_add_panel(... EXPLORE), natively): the module's own code
// is compiled to call the explore piece (the library mivo::explore) at every
// branch it takes and at every compare, and the piece counts each branch
// from where it came in a byte table and keeps the latest operands that look
// like text in a ring. A host that explores (`mivo_host check --explore`)
// finds both through the functions below and reads, after each event, which
// branches a run reached and which words the module compared its texts
// with. A module built without it has neither function; nothing else changes.
#ifndef MIVO_EXPLORE_H
#define MIVO_EXPLORE_H

#include <cstddef>

// The name the module exports the function under, and its type: it returns
// the table (owned by the module, living as long as the module is loaded)
// and stores its size in bytes in `size`. Each byte counts the times one
// branch was taken, up to 255.
#define MIVO_EXPLORE_COUNTERS_NAME "mivo_explore_counters"
extern "C" typedef unsigned char* mivo_explore_counters_function(unsigned* size);

// One operand of a compare the module made: an integer constant of 2, 4 or 8
// bytes whose bytes are all printable (its bytes in memory order, little
// end first), or one side of a compare of texts (memcmp, strcmp, strncmp:
// at most `most_bytes` of it, cut there).
struct mivo_explore_operand {
    enum : unsigned char { integer = 1, text = 2 };
    static constexpr unsigned most_bytes = 46;
    unsigned char kind;  // integer or text
    unsigned char size;  // bytes of `bytes` used
    unsigned char bytes[most_bytes];
};

// The ring of the latest operands: `written` counts every operand kept since
// the module was loaded; operand number N (from 0) is ring[N % ring_size],
// so the ring holds the last ring_size of them. The piece writes it on the
// thread that compares; the host reads it between its calls into the module.
struct mivo_explore_compare_ring {
    static constexpr unsigned ring_size = 256;
    unsigned written;
    mivo_explore_operand ring[ring_size];
};

// The records cross the module boundary: their layout is fixed.
static_assert(offsetof(mivo_explore_operand, kind) == 0, "mivo_explore_operand layout");
static_assert(offsetof(mivo_explore_operand, size) == 1, "mivo_explore_operand layout");
static_assert(offsetof(mivo_explore_operand, bytes) == 2, "mivo_explore_operand layout");
static_assert(sizeof(mivo_explore_operand) == 48, "mivo_explore_operand layout");
static_assert(offsetof(mivo_explore_compare_ring, written) == 0, "mivo_explore_compare_ring layout");
static_assert(offsetof(mivo_explore_compare_ring, ring) == 4, "mivo_explore_compare_ring layout");
static_assert(sizeof(mivo_explore_compare_ring) == 4 + 256 * 48, "mivo_explore_compare_ring layout");

// The name the module exports the ring's function under, and its type: it
// returns the ring, owned by the module, living as long as it is loaded.
#define MIVO_EXPLORE_COMPARES_NAME "mivo_explore_compares"
extern "C" typedef const mivo_explore_compare_ring* mivo_explore_compares_function();

#endif
