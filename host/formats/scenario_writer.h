// The one writer of scenario files: a session as it happened, written as the
// steps and expectations `play` performs and checks (format in
// host/README.md). A front end tells it, in order, what the operator and the
// world did, what the panel sent and, at the end, what the world holds; the
// writer puts a "wait" before a line whose time is later than the last. It
// knows no session and calls nothing: it writes only what it is told.
#ifndef MIVO_HOST_SCENARIO_WRITER_H
#define MIVO_HOST_SCENARIO_WRITER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/layout.h"

namespace mivo_host_emu {

class scenario_writer {
public:
    // A comment line ("# TEXT"); a line break in TEXT starts another comment line.
    void comment(const std::string& text);
    // What follows happens at `milliseconds` of session time; an earlier time is taken as the last one.
    void at(std::int64_t milliseconds);

    // Steps. Each word is quoted as the scenario reader needs.
    void start(const std::string& path_text);
    void pick(const std::string& panel, const std::string& control, std::int32_t item);
    void press(const std::string& panel, const std::string& control, const std::string& command);
    void status(std::int32_t device, std::int32_t index, const std::string& text);
    void route(std::int32_t device, std::int32_t source, std::int32_t destination);
    // A command request; null for a request whose text is null.
    void request(const std::string* text);
    // A value notice and a record notice.
    void value(std::int32_t number);
    void record(const std::string& text);
    // A timer tick delivered directly.
    void tick(std::int32_t id);
    // The steps after it drive the panel object of the scenario's Nth start.
    void use(std::int32_t n);
    // Virtual time running on by `milliseconds` here, written at once (a
    // "wait" at the end of a scenario is written too).
    void wait(std::int64_t milliseconds);
    void unload();

    // Expectations.
    void sent(const std::string& text);
    // The last request's answer; null for no answer.
    void answer(const std::string* text);
    // A "control" line for every value of every control of `panels`.
    void controls(const std::vector<panel_layout>& panels);
    void routed(std::int32_t device, std::int32_t source, std::int32_t destination);
    void timer(std::int32_t id, bool running);

    // The scenario so far, one line each (the lines kept: none once an output is set).
    std::string text() const;

    // Where each line goes as it is written (without its line end), in place
    // of being kept: a long session then costs no memory. Empty: kept.
    using line_output = std::function<void(const std::string& line)>;
    void set_output(line_output output) { output_ = std::move(output); }
    // A copy that goes on from where this one is (its time, its waits) and
    // keeps its own lines, none yet: for a closing written apart.
    scenario_writer continued() const;
    // The session time the waits written so far reach (for a front end that
    // must end the file by itself, with a last "wait").
    std::int64_t written_until() const { return written_until_; }

    // Whether `text` can stand as one word of a scenario line: it holds no
    // line break and not both kinds of quote.
    static bool writable_word(const std::string& text);
    // Whether `text` can stand as the rest of a "sent" line: no line break (and not empty).
    static bool writable_rest(const std::string& text);

private:
    void line(const std::string& text);
    // `text` as one word; when it cannot be one, the line being made is
    // written as a comment instead (see `step`).
    std::string word(const std::string& text);
    // Writes the "wait" that brings the scenario's time to now, if any.
    void catch_up();
    // Writes a step or expectation made of words, after the wait it needs.
    void step(const std::string& words);

    std::vector<std::string> lines_;
    line_output output_;              // when set, lines go there and lines_ stays empty
    std::int64_t written_until_ = 0;  // the session time the waits written so far reach
    std::int64_t now_ = 0;            // the time of the next line
    bool unwritable_ = false;         // a word of the line being made could not be written
};

}  // namespace mivo_host_emu

#endif
