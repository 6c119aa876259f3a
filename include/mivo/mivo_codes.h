// The message codes of `exchange`, in both directions.
#ifndef MIVO_CODES_H
#define MIVO_CODES_H

// Host to panel: the panel's `exchange(data, code)`.
enum mivo_host_code : int {
    MIVO_ROUTER_STATUS = 1,    // data: router_status_event*; result null
    MIVO_BUTTON_EVENT = 2,     // data: button_event*; result null
    MIVO_COMMAND_REQUEST = 3,  // data: NUL-terminated command text; result: answer block or null
    MIVO_TIMER_TICK = 4,       // data: the timer id, as the pointer's value; result null
    MIVO_RELEASE_ANSWER = 5,   // data: an answer block of code 3, or null; result null
    MIVO_RECORD_NOTICE = 6,    // data: a host record the base library does not read; result null
    MIVO_VALUE_NOTICE = 7      // data: a 32-bit integer, as the pointer's value; result null
};

// Panel to host: the host's `exchange(data, code)`.
enum mivo_panel_code : int {
    MIVO_COMMAND = 0,   // data: NUL-terminated command text; result: the host's reply or null
    MIVO_HAND_BACK = 5  // data: a reply of a query, handed back once; result ignored
};

#endif
