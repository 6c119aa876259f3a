/* Proves the interface's table is the platform's two-slot table: slot 0 the
 * destructor entry (one flags argument, bit 0 = release the memory), slot 1
 * exchange, both thiscall. Written in C, so nothing here knows the C++
 * declaration; the tables are read and built by hand.
 * Exits with the number of failed checks. */
#include <stdio.h>

#include "table_layout_probe.h"

/* thiscall on plain C functions is the whole point here; under -Wpedantic
 * GCC would warn that they are not class methods. */
#pragma GCC diagnostic ignored "-Wattributes"
#define THISCALL __attribute__((thiscall))

/* The table as a foreign caller sees it: two pointers, in slot order. */
struct callback_table {
    void*(THISCALL* destroy)(void* self, unsigned int flags);
    void*(THISCALL* exchange)(void* self, void* data, int code);
};

/* Any object of the interface: the table pointer comes first. */
struct callback_object {
    const struct callback_table* table;
};

static int failures = 0;

#define CHECK(condition) \
    do { \
        if (!(condition)) { \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures; \
        } \
    } while (0)

static const struct callback_table* table_of(void* object) { return ((struct callback_object*)object)->table; }

/* A C++ object called through its table's slots. */
static void call_cpp_object_by_hand(void) {
    struct probe_record record = {0, 0, 0, 0};
    char bytes[16];
    long before = probe_live_blocks();
    void* object = probe_make_cpp_object(&record);
    CHECK(object != NULL);
    if (object == NULL) return;
    CHECK(probe_live_blocks() == before + 1);

    CHECK(table_of(object)->exchange(object, bytes, 3) == bytes + 3);
    CHECK(record.exchanges == 1 && record.data == bytes && record.code == 3);
    CHECK(table_of(object)->exchange(object, bytes + 1, 7) == bytes + 8);
    CHECK(record.exchanges == 2 && record.data == bytes + 1 && record.code == 7);

    table_of(object)->destroy(object, 1u);
    CHECK(record.destroyed == 1);
    CHECK(record.exchanges == 2);
    CHECK(probe_live_blocks() == before);
}

/* Slot 0 without bit 0 destroys the object and leaves its memory to the caller. */
static void destroy_cpp_object_keeping_memory(void) {
    struct probe_record record = {0, 0, 0, 0};
    long before = probe_live_blocks();
    void* object = probe_make_cpp_object(&record);
    CHECK(object != NULL);
    if (object == NULL) return;

    table_of(object)->destroy(object, 0u);
    CHECK(record.destroyed == 1);
    CHECK(probe_live_blocks() == before + 1);
    probe_release_block(object);
    CHECK(probe_live_blocks() == before);
}

/* The host object of this file, with its table made by hand. */
struct c_host {
    const struct callback_table* table;
    void* data;
    int code;
    int exchanges;
    int destroyed;
    unsigned int destroy_flags;
};

static void* THISCALL c_host_destroy(void* self, unsigned int flags) {
    struct c_host* host = (struct c_host*)self;
    ++host->destroyed;
    host->destroy_flags = flags;
    return self;
}

static void* THISCALL c_host_exchange(void* self, void* data, int code) {
    struct c_host* host = (struct c_host*)self;
    host->data = data;
    host->code = code;
    ++host->exchanges;
    return (char*)data + 2 * code;
}

static const struct callback_table c_host_table = {c_host_destroy, c_host_exchange};

/* A C object handed to C++ code that uses it as an interface object. */
static void hand_c_object_to_cpp(void) {
    struct c_host host = {&c_host_table, NULL, -1, 0, 0, 0};
    char bytes[16];

    CHECK(probe_cpp_exchange(&host, bytes, 0) == bytes);
    CHECK(host.exchanges == 1 && host.data == bytes && host.code == 0);
    CHECK(probe_cpp_exchange(&host, bytes + 2, 5) == bytes + 12);
    CHECK(host.exchanges == 2 && host.data == bytes + 2 && host.code == 5);
    CHECK(host.destroyed == 0);

    probe_cpp_destroy(&host);
    CHECK(host.destroyed == 1);
    CHECK(host.destroy_flags == 1u);
    CHECK(host.exchanges == 2);
}

int main(void) {
    call_cpp_object_by_hand();
    destroy_cpp_object_keeping_memory();
    hand_c_object_to_cpp();
    if (failures == 0) printf("table layout: all checks passed\n");
    return failures;
}
