// The base class's lifecycle and its dispatcher: one virtual handler per
// message code, answer blocks for command requests, and the close notice.
#include "mivo_script_helper.h"

#include <cstdint>

#include "command_request.h"
#include "mivo_allocator.h"
#include "mivo_command_writer.h"

namespace {

// The library's identification record. No code reads it; it is there to be
// found in the bytes of every module the library is linked into. It lives in
// the same object file as the constructor, which every panel needs, so static
// linking always brings it along, and `used` keeps the optimiser from dropping it.
__attribute__((used)) const char identificationRecord[] =
    "MIVO_SIG,name=mivo_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,author=Tavrin Panel Team";

// The 32-bit integer a host carries in the value of a pointer (codes 4 and 7).
std::int32_t pointerInteger(void* data) { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(data)); }

}  // namespace

mivo_script_helper::mivo_script_helper(mivo_client_callback* host, const char* path)
    : host(host), basePath(path), alarmRouting(false) {}

mivo_script_helper::~mivo_script_helper() { closeNotify(); }

void* mivo_script_helper::operator new(std::size_t size, const std::nothrow_t&) noexcept { return mivo_allocate(size); }

void mivo_script_helper::operator delete(void* block) noexcept { mivo_release(block); }

void mivo_script_helper::operator delete(void* block, const std::nothrow_t&) noexcept { mivo_release(block); }

// The close notice, the panel's last message: the word alone.
void mivo_script_helper::closeNotify() {
    if (host == nullptr) return;
    send(mivo_command::command("AS"));
}

void mivo_script_helper::handBack(void* reply) {
    if (host != nullptr && reply != nullptr) host->exchange(reply, MIVO_HAND_BACK);
}

// Nothing leaves here: a handler that fails (the string library throws when
// it runs out of memory) has its event dropped, and the host sees null.
void* MIVO_THISCALL mivo_script_helper::exchange(void* data, int code) {
    try {
        return dispatch(data, code);
    } catch (...) {
        return nullptr;
    }
}

void* mivo_script_helper::dispatch(void* data, int code) {
    switch (code) {
    case MIVO_ROUTER_STATUS: {
        router_status_ref status(static_cast<const router_status_event*>(data));
        onRouterStatus(status);
        return nullptr;
    }
    case MIVO_BUTTON_EVENT: {
        // A press goes straight to the handler unless the alarm routing is on.
        button_event_ref event(static_cast<const button_event*>(data));
        if (alarmRouting) {
            routeAlarm(event);
        } else {
            onButton(event);
        }
        return nullptr;
    }
    case MIVO_COMMAND_REQUEST: return answerCommand(static_cast<const char*>(data));
    case MIVO_TIMER_TICK: onTimer(pointerInteger(data)); return nullptr;
    case MIVO_RELEASE_ANSWER: mivo_release(data); return nullptr;
    case MIVO_RECORD_NOTICE: {
        record_ref record(data);
        onNotifyRecord(record);
        return nullptr;
    }
    case MIVO_VALUE_NOTICE: {
        std::int32_t value = pointerInteger(data);
        onNotifyValue(value);
        return nullptr;
    }
    default: return nullptr;
    }
}

// The answer to a command request: a block of the module's allocator holding
// the handler's text and a NUL, or null for an empty answer or when no block
// can be had. A request whose copy cannot be had is dropped: no handler runs.
// The parsed request (on this stack, its copy too when the text is short) and
// the handler's text go with this call.
void* mivo_script_helper::answerCommand(const char* text) {
    const command_request parsed(text);
    if (!parsed.copied()) return nullptr;
    command_ref request(&parsed.parts());
    const mivo_string answer = onCommand(request);
    const std::size_t length = answer.length();
    if (length == 0) return nullptr;
    return mivo_allocate_copy(answer, length);
}

void mivo_script_helper::onNotifyValue(std::int32_t&) {}

void mivo_script_helper::onNotifyRecord(record_ref&) {}
