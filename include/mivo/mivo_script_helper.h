// The base class of every panel.
//
// It implements the panel's side of mivo_client_callback: keeps the host's
// interface and the layout directory, turns each message code into one virtual
// handler call, offers button events to the alarm routing when a panel has
// switched it on, returns command answers as blocks the host hands back, and
// sends the close notice "AS" when the panel goes away. A derived panel
// overrides the handlers and calls the command and query members.
//
// Ownership: `host` is never owned and may be null (every command and query
// then sends nothing). No exception leaves `exchange`: an event whose handling
// fails (an allocation of the string library) is dropped with a null result.
#ifndef MIVO_SCRIPT_HELPER_H
#define MIVO_SCRIPT_HELPER_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "command_parts.h"
#include "mivo_command_writer.h"
#include "mivo_client_callback.h"
#include "mivo_events.h"
#include "mivo_string.h"

class mivo_script_helper : public mivo_client_callback {
public:
    // Stores `host` and a copy of `path` (null is the empty text); sends nothing.
    mivo_script_helper(mivo_client_callback* host, const char* path);
    // Sends "AS" (when there is a host) as the panel's last message.
    ~mivo_script_helper() override;
    mivo_script_helper(const mivo_script_helper&) = delete;
    mivo_script_helper& operator=(const mivo_script_helper&) = delete;

    // The dispatcher. Derived panels do not override it.
    void* MIVO_THISCALL exchange(void* data, int code) override;

    // Panels live in blocks of the module's allocator.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

protected:
    // Handlers, called only by the dispatcher.
    virtual void onButton(button_event_ref& event) = 0;
    virtual std::int32_t onRouterStatus(router_status_ref& status) = 0;  // result dropped
    virtual mivo_string onCommand(command_ref& request) = 0;             // the answer
    virtual void onNotifyValue(std::int32_t& value);                     // does nothing
    virtual void onTimer(std::int32_t id) = 0;
    virtual void onNotifyRecord(record_ref& record);  // does nothing

    // One-way commands. Each builds one text and sends it with code 0; the
    // reply is never read, kept or handed back.
    bool panelLoad(const mivo_string& panel, const mivo_string& layoutFile, const mivo_string& extra) {
        return loadPanel(panel, layoutFile, extra);
    }
    void textSet(const mivo_string& command, const mivo_string& value, const mivo_string& panel,
                 const mivo_string& control) {
        setText(command, value, panel, control);
    }
    void textSet(const mivo_string& text, const mivo_string& panel, const mivo_string& control) {
        setText(text, panel, control);
    }
    void routeSet(std::int32_t device, std::int32_t source, std::int32_t destination, const mivo_string& extra,
                  bool flag) {
        setRoute(device, source, destination, extra, flag);
    }
    void routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add);
    void routeQuery(std::int32_t device, std::int32_t first, std::int32_t last);
    void routeUnwatch(std::int32_t device);
    void timerSet(std::int32_t id, std::int32_t interval);
    void timerClear(std::int32_t id);

    // The same text commands on plain NUL-terminated texts, or any mix of
    // them with mivo_string: the same texts are sent, read in place, so a
    // panel's constant texts are never copied.
    template <class Panel, class File, class Extra>
    bool panelLoad(const Panel& panel, const File& layoutFile, const Extra& extra) {
        return loadPanel(panel, layoutFile, extra);
    }
    template <class Command, class Value, class Panel, class Control>
    void textSet(const Command& command, const Value& value, const Panel& panel, const Control& control) {
        setText(command, value, panel, control);
    }
    template <class Text, class Panel, class Control>
    void textSet(const Text& text, const Panel& panel, const Control& control) {
        setText(text, panel, control);
    }
    void routeSet(std::int32_t device, std::int32_t source, std::int32_t destination, const char* extra, bool flag) {
        setRoute(device, source, destination, extra, flag);
    }

    // Queries. Each non-null reply is handed back once before the member returns.
    bool deviceLookup(mivo_string instance, std::int32_t* device, std::int32_t* offset);
    mivo_stringlist controlIdList(const mivo_string& panel, const mivo_string& prefix);
    void textGet(const mivo_string& command, const mivo_string& panel, const mivo_string& control, mivo_string& result);
    // Fills the placeholders %1..%9 of `format` with the nine values in one
    // pass (the lowest placeholder present takes the first value, and so on;
    // what a value brings in is never searched) and writes the text to the
    // platform's debug output.
    void debugOut(const mivo_string& format, const mivo_string& v1, const mivo_string& v2, const mivo_string& v3,
                  const mivo_string& v4, const mivo_string& v5, const mivo_string& v6, const mivo_string& v7,
                  const mivo_string& v8, const mivo_string& v9);

    // Sets the alarm state of every "alm_" control of panel "1".
    void alarmAction(const mivo_string& state);

    mivo_client_callback* host;  // the host's interface; not owned; may be null
    mivo_string basePath;        // the layout directory given at creation
    bool alarmRouting;           // offer button events to the alarm routing first

private:
    class held_reply;  // a query's reply, handed back once whatever happens

    void closeNotify();
    // The text commands, on values read in place.
    bool loadPanel(mivo_command::value panel, mivo_command::value layoutFile, mivo_command::value extra);
    void setText(mivo_command::value command, mivo_command::value value, mivo_command::value panel,
                 mivo_command::value control);
    void setText(mivo_command::value text, mivo_command::value panel, mivo_command::value control);
    void setRoute(std::int32_t device, std::int32_t source, std::int32_t destination, mivo_command::value extra,
                  bool flag);
    // One command, reply dropped.
    void send(const char* text) { ask(text); }
    // One command, reply returned to the caller; nothing is sent without a host.
    void* ask(const char* text) {
        return host != nullptr ? host->exchange(const_cast<char*>(text), MIVO_COMMAND) : nullptr;
    }
    void handBack(void* reply);            // code 5 for a non-null reply
    void* dispatch(void* data, int code);  // `exchange` without its guard; may throw
    void dispatchButton(button_event_ref& event);
    void* answerCommand(const char* text);
    void alarmControl(const mivo_string& state, std::int32_t level, const mivo_string& control);
};

#include "one_way_commands.h"

#endif
