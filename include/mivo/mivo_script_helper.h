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
// Every text a member sends is built, sent and released within the call; in
// a quoted field each ' of a value is sent as ` (the command writer's rule).
// The texts a handler's view hands out are new copies the handler owns.
//
// The one-panel rule. A module may load several panels, but the group alarm
// action works on the panel whose id is "1" alone: `alarmAction` lists and
// sets the controls of panel "1", whatever panel a button event came from.
//
// Alarms. A panel's alarm controls are the controls of panel "1" whose ids
// start with "alm_". `alarmAction(state)` asks the host for them ("XI '1'
// 'alm_'") and, for each control in the order of the reply, sets its "alarm"
// to `state` ("TP 'alarm=STATE' '1' 'CONTROL'") and then its "value" to the
// state's level:
//   - a state of one character has the level of its integer: "0" to "9"
//     give 0 to 9, any other single character 0;
//   - "ack" (lower case only) has level 4, like "4";
//   - any other state (empty, longer: "12", "-1", "ACK") has no level: only
//     the "alarm" text is set.
// Level 4 is the acknowledge: the control's "value" is read first ("TG '1'
// 'CONTROL' 'value'") and set to 4 only when it is not 0, 2, 3, 4 or 5 (so
// it replaces 1, any other number and an empty value); every other level is
// set as it is. The base class gives no other meaning to the levels 0 to 5:
// what each shows is the layout's.
//
// The alarm routing. With `alarmRouting` true, the dispatcher takes two kinds
// of button events itself before `onButton` sees them, from any panel:
//   - control "ActionAll" with the command "alarm": `alarmAction(VALUE)`,
//     VALUE the command's value ("alarm=2" acts with "2");
//   - control "AckAll", with any command: `alarmAction("4")`, the acknowledge.
// Every other button event, and all of them while `alarmRouting` is false
// (its value after construction), reaches `onButton`.
//
// The router's device. `deviceLookup(instance, &device, &offset)` asks the
// host's registry for a named router instance ("SD 'INSTANCE'"). The reply
// is two numbers, "DEVICE OFFSET": DEVICE is the number every route command
// ("RC", "RR", "RP", "RU") and every router status report names; OFFSET is
// the second number the registry gives for the instance (0 in mivo_host's
// built-in world; its router file's `instance NAME DEVICE [OFFSET]`). The base
// class reads it and hands it over; it never uses it.
//
// An example: a panel that routes the picked source of its selector, shows
// the tally, and lets "ActionAll"/"AckAll" drive its "alm_" controls.
//
//   class studio : public mivo_script_helper {
//   public:
//       studio(mivo_client_callback* host, const char* path) : mivo_script_helper(host, path) {
//           alarmRouting = true;                                  // ActionAll and AckAll go to alarmAction
//           deviceLookup("Ostrel HD-SDI Router", &device, nullptr);  // "SD '...'", reply handed back
//           panelLoad("1", "studio.mivo_ui", "");                 // "PS '1' 'studio.mivo_ui'"
//           routeWatch(device, 64, 64, false);                    // "RR 12 64 64"
//       }
//       ~studio() override { routeUnwatch(device); }              // "RU 12", then the base sends "AS"
//   protected:
//       void onButton(button_event_ref& event) override {         // "Sources" sends index=N
//           if (event.control() == "Sources") routeSet(device, event.value().toInt(), 64, "", false);
//       }
//       std::int32_t onRouterStatus(router_status_ref& status) override {
//           if (status.index() == 64) textSet("text", status.text(), "1", "Tally");
//           return 0;
//       }
//       mivo_string onCommand(command_ref&) override { return mivo_string(); }  // no answer: null
//       void onTimer(std::int32_t) override {}
//   private:
//       std::int32_t device = 0;
//   };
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
    // Stores `host` (not owned; null: nothing is ever sent) and a copy of
    // `path`, the layout directory the export was given (null is the empty
    // text); `alarmRouting` starts false. Sends nothing; throws only what the
    // string library throws when the copy cannot be had.
    mivo_script_helper(mivo_client_callback* host, const char* path);
    // Sends "AS" (when there is a host) as the panel's last message: a derived
    // panel's destructor sends its own closing commands first ("RU", "ET id").
    ~mivo_script_helper() override;
    mivo_script_helper(const mivo_script_helper&) = delete;
    mivo_script_helper& operator=(const mivo_script_helper&) = delete;

    // The dispatcher: code 1 to onRouterStatus, 2 to the alarm routing or
    // onButton, 3 to onCommand (its answer returned), 4 to onTimer, 5 (the
    // host handing an answer back) releases the block, 6 to onNotifyRecord, 7
    // to onNotifyValue; any other code does nothing. Returns null but for
    // code 3. No exception leaves it. Derived panels do not override it.
    void* MIVO_THISCALL exchange(void* data, int code) override;

    // Panels live in blocks of the module's allocator: the export makes one
    // with `new (std::nothrow)`, which is null when no block can be had.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

protected:
    // Handlers, called only by the dispatcher, each on the host's thread
    // while the host calls the panel; a handler may call any member. The
    // views they get are the host's records, valid for the call alone; each
    // text accessor returns a copy the handler owns. An exception a handler
    // lets out drops the event (the host sees null).

    // Code 2: the operator worked a control of a loaded panel: its panel id,
    // control id and command, split into `command()` (up to the first "." or
    // "=") and `value()` (after the "="); a selector's pick of item N is
    // "COMMAND=N". Events the
    // alarm routing takes never come here.
    virtual void onButton(button_event_ref& event) = 0;
    // Code 1: a router status report of a watched or queried index: the
    // device, the index (destination) and its text (the routed source's
    // label; `textInPlace()` hands it to a command without a copy). The
    // result is dropped.
    virtual std::int32_t onRouterStatus(router_status_ref& status) = 0;
    // Code 3: a command request, split as a button's command into `name()`
    // and `value()` (a null text is empty; `nameIs("...")` and `valueIs`
    // compare them without a copy). The returned text is the answer: the
    // base class copies it into a block of the module's allocator, which the
    // host hands back (code 5); an empty text answers null. A request whose
    // copy cannot be had is answered null without calling this.
    virtual mivo_string onCommand(command_ref& request) = 0;
    // Code 7: a value notice, the 32-bit integer the host sends. Does nothing
    // unless overridden.
    virtual void onNotifyValue(std::int32_t& value);
    // Code 4: the tick of timer `id` started by timerSet; it ticks until
    // timerClear.
    virtual void onTimer(std::int32_t id) = 0;
    // Code 6: a record notice; the record is the host's and is never read by
    // the base class. Does nothing unless overridden.
    virtual void onNotifyRecord(record_ref& record);

    // One-way commands. Each builds one text and sends it with code 0; the
    // reply is never read, kept or handed back. Without a host nothing is
    // sent. None reports a failure but panelLoad: the host refuses a bad
    // command (and mivo_host reports it as a contract breach).

    // "PS 'PANEL' 'FILE'" loads the layout FILE's panel under the id PANEL;
    // FILE is sent as 'basePath/FILE' when the export was given a path, and
    // ` 'EXTRA'` follows when `extra` is not empty. True when the host's
    // reply is not null (it loaded the layout), and true without a host.
    bool panelLoad(const mivo_string& panel, const mivo_string& layoutFile, const mivo_string& extra) {
        return sendPanelLoad(panel, layoutFile, extra);
    }
    // "TP 'COMMAND=VALUE' 'PANEL' 'CONTROL'": sets the control's value for
    // COMMAND ("text" of a label, "select" of a selector, -1 clearing it).
    void textSet(const mivo_string& command, const mivo_string& value, const mivo_string& panel,
                 const mivo_string& control) {
        sendTextSet(command, value, panel, control);
    }
    // "TP 'TEXT' 'PANEL' 'CONTROL'": the same with TEXT already "COMMAND=VALUE".
    void textSet(const mivo_string& text, const mivo_string& panel, const mivo_string& control) {
        sendTextSet(text, panel, control);
    }
    // "RC DEVICE SOURCE DESTINATION ',EXTRA' FLAG" (FLAG 1 when `flag`, else
    // 0): routes SOURCE to DESTINATION; the watchers of DESTINATION then get
    // a router status report.
    void routeSet(std::int32_t device, std::int32_t source, std::int32_t destination, const mivo_string& extra,
                  bool flag) {
        sendRouteSet(device, source, destination, extra, flag);
    }
    // "RR DEVICE FIRST LAST", with " 'ADD'" when `add`: watches the index
    // range (replacing the device's watched ranges, or adding to them);
    // status reports of the range come to onRouterStatus from then on.
    void routeWatch(std::int32_t device, std::int32_t first, std::int32_t last, bool add);
    // "RP DEVICE FIRST LAST": one status report for each index of the range.
    void routeQuery(std::int32_t device, std::int32_t first, std::int32_t last);
    // "RU DEVICE": ends every watch of the panel on the device.
    void routeUnwatch(std::int32_t device);
    // "ET ID INTERVAL": onTimer(ID) every INTERVAL milliseconds, restarting a
    // running timer ID; an interval of 0 sends "ET ID", which stops it.
    void timerSet(std::int32_t id, std::int32_t interval);
    // "ET ID": stops timer ID.
    void timerClear(std::int32_t id);

    // The same text commands on plain NUL-terminated texts, or any mix of
    // them with mivo_string: the same texts are sent, read in place, so a
    // panel's constant texts are never copied.
    template <class Panel, class File, class Extra>
    bool panelLoad(const Panel& panel, const File& layoutFile, const Extra& extra) {
        return sendPanelLoad(panel, layoutFile, extra);
    }
    template <class Command, class Value, class Panel, class Control>
    void textSet(const Command& command, const Value& value, const Panel& panel, const Control& control) {
        sendTextSet(command, value, panel, control);
    }
    template <class Text, class Panel, class Control>
    void textSet(const Text& text, const Panel& panel, const Control& control) {
        sendTextSet(text, panel, control);
    }
    void routeSet(std::int32_t device, std::int32_t source, std::int32_t destination, const char* extra, bool flag) {
        sendRouteSet(device, source, destination, extra, flag);
    }

    // Queries. Each sends one text and copies what it needs out of the reply;
    // each non-null reply is handed back (code 5) once before the member
    // returns, also when a copy fails half-way (the failure is then thrown on).
    // Without a host, or with a null reply, each gives its empty result.

    // "SD 'INSTANCE'": the registry's "DEVICE OFFSET" for the instance, read
    // into `*device` and `*offset` (either may be null to leave it out); true
    // with a reply. False with 0 and 0 when there is no host or no reply (an
    // unknown instance). See "The router's device" above.
    bool deviceLookup(mivo_string instance, std::int32_t* device, std::int32_t* offset);
    // "XI 'PANEL' 'PREFIX'": the ids of the panel's controls that start with
    // PREFIX, in the order of the reply (comma-separated); empty without one.
    mivo_stringlist controlIdList(const mivo_string& panel, const mivo_string& prefix);
    // "TG 'PANEL' 'CONTROL' 'COMMAND'": the control's value for COMMAND into
    // `result`; for COMMAND "all" the whole reply, every "command=value"
    // comma-separated. A reply that names another command than the one asked
    // is reported on the debug output and gives the empty text, as does no reply.
    void textGet(const mivo_string& command, const mivo_string& panel, const mivo_string& control, mivo_string& result);
    // Sends nothing to the host. Fills the placeholders %1..%9 of `format`
    // with the nine values in one pass (the lowest placeholder present takes the first value, and so on;
    // what a value brings in is never searched) and writes the text to the
    // platform's debug output.
    void debugOut(const mivo_string& format, const mivo_string& v1, const mivo_string& v2, const mivo_string& v3,
                  const mivo_string& v4, const mivo_string& v5, const mivo_string& v6, const mivo_string& v7,
                  const mivo_string& v8, const mivo_string& v9);

    // The group alarm action: sets `state` on every "alm_" control of panel
    // "1", and its level where it has one (see "Alarms" above): "XI '1'
    // 'alm_'", then for each control "TP 'alarm=STATE' '1' 'CONTROL'" and, by
    // the level, "TP 'value=LEVEL' '1' 'CONTROL'" (at level 4 after "TG '1'
    // 'CONTROL' 'value'"). Nothing more without controls.
    void alarmAction(const mivo_string& state);

    mivo_client_callback* host;  // the host's interface; not owned; may be null (nothing is sent)
    mivo_string basePath;        // the layout directory given at creation; panelLoad puts it before the file
    bool alarmRouting;           // true: ActionAll/AckAll presses go to alarmAction, not onButton (see above)

private:
    class held_reply;  // a query's reply, handed back once whatever happens

    void closeNotify();
    // What panelLoad, textSet and routeSet send: each builds its command
    // text (PS, TP, RC) from values read in place and sends it with code 0.
    bool sendPanelLoad(mivo_command::value panel, mivo_command::value layoutFile, mivo_command::value extra);
    void sendTextSet(mivo_command::value command, mivo_command::value value, mivo_command::value panel,
                     mivo_command::value control);
    void sendTextSet(mivo_command::value text, mivo_command::value panel, mivo_command::value control);
    void sendRouteSet(std::int32_t device, std::int32_t source, std::int32_t destination, mivo_command::value extra,
                      bool flag);
    // One command, reply dropped.
    void send(const char* text) { ask(text); }
    // One command, reply returned to the caller; nothing is sent without a host.
    void* ask(const char* text) {
        return host != nullptr ? host->exchange(const_cast<char*>(text), MIVO_COMMAND) : nullptr;
    }
    void handBack(void* reply);                // code 5 for a non-null reply
    void* dispatch(void* data, int code);      // `exchange` without its guard; may throw
    void routeAlarm(button_event_ref& event);  // code 2 with alarmRouting on
    void* answerCommand(const char* text);
    void alarmControl(const mivo_string& state, std::int32_t level, const mivo_string& control);
};

#include "one_way_commands.h"

#endif
