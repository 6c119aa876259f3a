/* The meeting point of the table layout check: what the C side and the C++
 * side of one test program call across the language border. Both sides see
 * interface objects only as untyped pointers here. */
#ifndef TABLE_LAYOUT_PROBE_H
#define TABLE_LAYOUT_PROBE_H

#ifdef __cplusplus
extern "C" {
#endif

/* What a C++-made object saw: filled in by the object, read by the C side. */
struct probe_record {
    void* data;    /* data of the last exchange */
    int code;      /* code of the last exchange */
    int exchanges; /* exchange calls so far */
    int destroyed; /* destructor runs so far */
};

/* A C++ object of the interface that reports into `record`; null when there is
 * no memory. Its memory comes from the module's allocator. */
void* probe_make_cpp_object(struct probe_record* record);
/* Blocks of the module's allocator not yet released. */
long probe_live_blocks(void);
/* Gives a block of the module's allocator back. */
void probe_release_block(void* block);
/* Calls `exchange(data, code)` on `object` as C++ code does and returns the result. */
void* probe_cpp_exchange(void* object, void* data, int code);
/* Destroys `object` as C++ code does. */
void probe_cpp_destroy(void* object);

#ifdef __cplusplus
}
#endif

#endif
