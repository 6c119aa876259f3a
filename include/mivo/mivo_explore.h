// The hit counters of a panel module built for exploration
// (mivo_add_panel(... EXPLORE), natively): the module's own code is compiled
// to call the counter piece (the library mivo::explore) at every branch it
// takes, and the piece counts each branch from where it came in a byte
// table. A host that explores (`mivo_host check --explore`) finds the table
// through the function below and reads which branches a run reached. A
// module built without it has no such function; nothing else changes.
#ifndef MIVO_EXPLORE_H
#define MIVO_EXPLORE_H

// The name the module exports the function under, and its type: it returns
// the table (owned by the module, living as long as the module is loaded)
// and stores its size in bytes in `size`. Each byte counts the times one
// branch was taken, up to 255.
#define MIVO_EXPLORE_COUNTERS_NAME "mivo_explore_counters"
extern "C" typedef unsigned char* mivo_explore_counters_function(unsigned* size);

#endif
