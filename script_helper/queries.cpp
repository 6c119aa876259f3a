// The three queries and the diagnostic output. Each query sends one text,
// copies what it needs out of the host's reply and hands every non-null reply
// back exactly once before it returns, also when the string library fails
// half-way; a null reply is never handed back.
#include "mivo_script_helper.h"

#include <cstdint>
#include <new>

#include "mivo_command_writer.h"
#include "decodeMIVOString.h"
#include "mivo_debug_output.h"

namespace {

// The report of a "TG" reply that names another command than the one asked.
const char mismatchFormat[] =
    "textGet: value returned \"%1\" was not the value requested \"%2\" "
    "(value returned was \"%3\" from control \"%4\", on panel \"%5\")";

const char allCommand[] = "all";

// The integer at the start of a token, read as the string library reads any
// text: white space skipped, an optional sign, decimal digits up to the first
// non-digit, 0 without digits, saturating at the signed 32-bit limits.
std::int32_t tokenInteger(const char* token) { return mivo_string(token).toInt(); }

}  // namespace

using mivo_command::quoted;
using mivo_command::value;

// Owns the duty to hand one reply back: `handBack` does it early, the
// destructor does it otherwise (when a copy of the reply throws, say).
class mivo_script_helper::held_reply {
public:
    held_reply(mivo_script_helper& owner, void* reply) noexcept : owner_(owner), reply_(reply) {}
    ~held_reply() { handBack(); }
    held_reply(const held_reply&) = delete;
    held_reply& operator=(const held_reply&) = delete;

    // The reply's text; null when there was no reply or it went back already.
    const char* text() const noexcept { return static_cast<const char*>(reply_); }

    void handBack() {
        void* reply = reply_;
        reply_ = nullptr;
        owner_.handBack(reply);
    }

private:
    mivo_script_helper& owner_;
    void* reply_;  // the host's; null once handed back
};

bool mivo_script_helper::deviceLookup(mivo_string instance, std::int32_t* device, std::int32_t* offset) {
    if (device != nullptr) *device = 0;
    if (offset != nullptr) *offset = 0;
    if (host == nullptr) return false;
    held_reply reply(*this, ask(mivo_command::command("SD", quoted(value(instance)))));
    if (reply.text() == nullptr) return false;
    bool copied = false;
    const decodeMIVOString tokens(reply.text(), '\'', copied);
    if (!copied) throw std::bad_alloc();  // a failed copy fails the lookup like any allocation
    reply.handBack();
    if (device != nullptr) *device = tokenInteger(tokens.tokens[0]);
    if (offset != nullptr) *offset = tokenInteger(tokens.tokens[1]);
    return true;
}

mivo_stringlist mivo_script_helper::controlIdList(const mivo_string& panel, const mivo_string& prefix) {
    if (host == nullptr) return mivo_stringlist();
    held_reply reply(*this, ask(mivo_command::command("XI", quoted(value(panel)), quoted(value(prefix)))));
    if (reply.text() == nullptr) return mivo_stringlist();
    const mivo_string copy(reply.text());
    mivo_stringlist ids(copy, ',');
    reply.handBack();
    return ids;
}

void mivo_script_helper::textGet(const mivo_string& command, const mivo_string& panel, const mivo_string& control,
                                 mivo_string& result) {
    if (host == nullptr) {
        result = "";
        return;
    }
    held_reply reply(*this, ask(mivo_command::command("TG", quoted(value(panel)), quoted(value(control)),
                                                      quoted(value(command)))));
    if (reply.text() == nullptr) {
        result = "";
        return;
    }
    const mivo_string whole(reply.text());
    reply.handBack();
    if (command == allCommand) {
        result = whole;
        return;
    }
    mivo_string name;
    mivo_string value;
    whole.split('=', name, value);
    if (name == static_cast<const char*>(command)) {
        result = value;
        return;
    }
    debugOut(mismatchFormat, name, command, whole, control, panel, mivo_string(), mivo_string(), mivo_string(),
             mivo_string());
    result = "";
}

void mivo_script_helper::debugOut(const mivo_string& format, const mivo_string& v1, const mivo_string& v2,
                                  const mivo_string& v3, const mivo_string& v4, const mivo_string& v5,
                                  const mivo_string& v6, const mivo_string& v7, const mivo_string& v8,
                                  const mivo_string& v9) {
    const value values[] = {v1, v2, v3, v4, v5, v6, v7, v8, v9};
    mivo_debug_output(mivo_command::text(mivo_command::filled(format, values, 9)));
}
