// The one interface between the host and a panel module, the message codes of
// both directions, and the module's single export.
//
// Both sides present a `mivo_client_callback`: the host hands its object to the
// export, the export returns the panel object. Every message is one call of
// `exchange(data, code)` on the receiver.
//
// Ownership of what crosses:
//   - The panel object is the host's once the export has returned; the host
//     ends it only with `mivo_destroy` (the virtual destructor).
//   - The host's object is the host's; the panel never destroys it, and it
//     stays valid until the panel's destructor has returned.
//   - A command text (code 0) is the module's, valid for that one call.
//   - A reply to code 0 is the host's. Only the three queries read it and hand
//     it back once with code 5; other replies are never read nor handed back.
//   - A command text of code 3 is the host's, read only during the call.
//   - An answer of code 3 is a block from the module's allocator, its length
//     + 1 bytes; the host hands it back once with code 5 and never frees it.
//   - The records of codes 1, 2 and 6 are the host's, read only during the call.
#ifndef MIVO_CLIENT_CALLBACK_H
#define MIVO_CLIENT_CALLBACK_H

#include "mivo_codes.h"

#if defined(_WIN32)
#define MIVO_THISCALL __attribute__((thiscall))
#define MIVO_MODULE_EXPORT __declspec(dllexport)
#else
#define MIVO_THISCALL
#define MIVO_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
// The platform's table for this interface has two slots: slot 0 is the
// deleting destructor entry (one unsigned flags argument; bit 0 set means
// release the memory after destroying), slot 1 is `exchange`, both thiscall.
// GCC would give a virtual destructor two slots of its own and move
// `exchange` to slot 2, so here slot 0 is declared by hand and forwards to a
// virtual destructor that sits behind `exchange`, where a foreign caller never
// looks.
class mivo_client_callback {
public:
    // Slot 0. Destroys the object; releases its memory when bit 0 of `flags`
    // is set. Returns the object's address, as the platform's entry does.
    virtual void* MIVO_THISCALL destroyEntry(unsigned int flags) {
        if (flags & 1u) {
            delete this;
        } else {
            this->~mivo_client_callback();
        }
        return this;
    }
    // Slot 1. One message to this object; see the codes in mivo_codes.h.
    virtual void* MIVO_THISCALL exchange(void* data, int code) = 0;
    // Slots 2 and later, seen only by code built with this compiler.
    virtual ~mivo_client_callback() {}
};

// Destroys an object of the interface, whoever built it.
inline void mivo_destroy(mivo_client_callback* object) {
    if (object != nullptr) object->destroyEntry(1u);
}
#else
class mivo_client_callback {
public:
    // Destroys the object and releases its memory.
    virtual ~mivo_client_callback() {}
    // One message to this object; see the codes in mivo_codes.h.
    virtual void* exchange(void* data, int code) = 0;
};

// Destroys an object of the interface, whoever built it.
inline void mivo_destroy(mivo_client_callback* object) { delete object; }
#endif

// The module's export, found by this plain name. `host` may be null (the panel
// then sends nothing); `path` is the directory of the layout files, NUL-
// terminated, possibly empty, copied. Returns a new panel object, or null when
// none could be made.
extern "C" MIVO_MODULE_EXPORT mivo_client_callback* load_mivo_client_script(mivo_client_callback* host,
                                                                            const char* path);

// The export's type, for hosts that look it up by name.
typedef mivo_client_callback* (*mivo_load_function)(mivo_client_callback* host, const char* path);

// The export's name, as a host looks it up.
#define MIVO_LOAD_FUNCTION_NAME "load_mivo_client_script"

#endif
