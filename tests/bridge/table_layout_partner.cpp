// The C++ half of the table layout check: an object of the interface made by
// this compiler, and plain C++ calls of the interface on any object, both
// offered to the C half through table_layout_probe.h.
#include <new>

#include "mivo_allocator.h"
#include "test_allocators.h"
#include "mivo_client_callback.h"
#include "table_layout_probe.h"

namespace {

// Records every call in the C side's probe_record. Its exchange answers
// data + code bytes, so the result proves both arguments arrived.
class recording_callback : public mivo_client_callback {
public:
    explicit recording_callback(probe_record* record) noexcept : record_(record) {}
    ~recording_callback() override { ++record_->destroyed; }

    void* MIVO_THISCALL exchange(void* data, int code) override {
        record_->data = data;
        record_->code = code;
        ++record_->exchanges;
        return static_cast<char*>(data) + code;
    }

    // The memory goes back to the allocator it came from.
    static void operator delete(void* block) noexcept { mivo_release(block); }

private:
    probe_record* record_;
};

}  // namespace

extern "C" void* probe_make_cpp_object(probe_record* record) {
    void* block = mivo_allocate(sizeof(recording_callback));
    if (block == nullptr) return nullptr;
    mivo_client_callback* object = new (block) recording_callback(record);
    return object;
}

extern "C" long probe_live_blocks(void) { return mivo_allocator_live_blocks(); }

extern "C" void probe_release_block(void* block) { mivo_release(block); }

extern "C" void* probe_cpp_exchange(void* object, void* data, int code) {
    return static_cast<mivo_client_callback*>(object)->exchange(data, code);
}

extern "C" void probe_cpp_destroy(void* object) { mivo_destroy(static_cast<mivo_client_callback*>(object)); }
