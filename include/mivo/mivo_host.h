// What the host performs for a panel module: the command words it accepts
// with code 0, the form of each word's fields, and what becomes of the reply.
//
// A command text is NUL-terminated: a word of two upper-case letters, then
// each field after exactly one space; no space at the end, no line end at the
// end. Field kinds, one character each in a form string:
//   't'  text: a value between single quotes, inserted unchanged (nothing is
//        escaped). The field ends at the first quote that is followed by a
//        space or by the end of the text, so a value may hold a quote that is
//        not followed by a space; a value holding "' " cannot be told apart
//        from two fields.
//   'n'  number: a signed 32-bit integer in decimal, unquoted; "-" before a
//        negative one, no "+", no leading zeros.
//   'f'  flag: "0" or "1", unquoted.
//   'o'  option: a quoted word, the command's `option`, present or absent.
//
// Replies, by `mivo_reply_rule`:
//   none         the reply is null; the panel hands nothing back.
//   kept         a non-null text when the command was carried out, null when
//                not; the host keeps it, the panel never hands it back.
//   handed_back  null, or a NUL-terminated text the panel reads and hands back
//                with code 5, once, before its call into the host that led to
//                the query returns (the export, a handler, the destructor).
//
// Life of a panel object: a host never destroys a panel object while a call
// into it (the export, exchange, the destructor) or a call of it into the
// host is running; it ends a panel only from its own loop, between calls.
#ifndef MIVO_HOST_H
#define MIVO_HOST_H

enum mivo_reply_rule : int { mivo_reply_none = 0, mivo_reply_kept = 1, mivo_reply_handed_back = 2 };

// One command word the host performs.
struct mivo_host_command {
    char word[3];           // the two upper-case letters and a NUL
    const char* fields;     // the form: one field kind per field, in order
    int required;           // how many leading fields must be present; the rest may be left off
    const char* option;     // the word an 'o' field holds, or null
    mivo_reply_rule reply;  // what becomes of the reply
    const char* meaning;    // what the host does, in one line
};

// Every word the host accepts; any other word is refused with a null reply
// and reported.
inline constexpr mivo_host_command mivo_host_commands[] = {
    {"PS", "ttt", 2, nullptr, mivo_reply_kept,
     "PS 'panel' 'layout path' ['extra']: load the layout's panel under the id; reply any text when loaded"},
    {"TP", "ttt", 3, nullptr, mivo_reply_none,
     "TP 'command=value' 'panel' 'control': apply the text to the control; select=-1 clears a selection"},
    {"RC", "nnntf", 5, nullptr, mivo_reply_none,
     "RC device source destination ',extra' flag: set the crosspoint; watchers get the new status"},
    {"RR", "nnno", 3, "ADD", mivo_reply_none,
     "RR device first last ['ADD']: watch the index range, replacing the device's ranges or adding to them"},
    {"RP", "nnn", 3, nullptr, mivo_reply_none, "RP device first last: report the current status of the range once"},
    {"RU", "n", 1, nullptr, mivo_reply_none, "RU device: end every watch on the device"},
    {"ET", "nn", 1, nullptr, mivo_reply_none,
     "ET id interval: tick every interval milliseconds, restarting a running timer; ET id: stop it"},
    {"AS", "", 0, nullptr, mivo_reply_none, "AS: the panel is going away; its last message"},
    {"SD", "t", 1, nullptr, mivo_reply_handed_back,
     "SD 'instance': reply \"device offset\" in decimal, or null for an unknown instance"},
    {"XI", "tt", 2, nullptr, mivo_reply_handed_back,
     "XI 'panel' 'prefix': reply the ids of the panel's controls that start with the prefix, comma-separated"},
    {"TG", "ttt", 3, nullptr, mivo_reply_handed_back,
     "TG 'panel' 'control' 'command': reply command=value; for the command all, every command=value, comma-separated"},
};

#endif
