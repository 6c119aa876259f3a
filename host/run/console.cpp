// The console: input on its own thread, the clock and the panel on this one.
#include "run/console.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "formats/text_file.h"
#include "formats/text_safety.h"
#include "process/crash_guard.h"
#include "process/exit_codes.h"
#include "world/session.h"
#include "world/session_recorder.h"

namespace mivo_host_emu {
namespace {

// Lines typed by the operator, handed from the reading thread to the console.
class input_queue {
public:
    void push(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        ready_.notify_one();
    }
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }
    // Waits up to `milliseconds` for the end of the input; true when it came.
    bool wait_closed(long long milliseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return ready_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return closed_; });
    }
    // Waits until a line comes, the input ends or `milliseconds` pass (-1: no limit).
    // True with `line` when a line came; `ended` tells the end of the input.
    bool wait(long long milliseconds, std::string& line, bool& ended) {
        std::unique_lock<std::mutex> lock(mutex_);
        auto have = [&] { return !lines_.empty() || closed_; };
        if (milliseconds < 0) {
            ready_.wait(lock, have);
        } else {
            ready_.wait_for(lock, std::chrono::milliseconds(milliseconds), have);
        }
        ended = lines_.empty() && closed_;
        if (lines_.empty()) return false;
        line = lines_.front();
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool closed_ = false;
};

// A pick by the operator, written to the record once it was made.
void pick(session& host, panel_id who, const std::string& panel, const std::string& control_id, std::int32_t item,
          std::FILE* out, session_recorder* record) {
    std::string error;
    if (!host.pick(who, panel, control_id, item, error)) {
        std::fprintf(out, "? %s\n", error.c_str());
    } else if (record) {
        record->step().pick(panel, control_id, item);
    }
}

// The values a control holds besides its text and selection (alarm, value,
// enabled ...), as " [NAME=VALUE ...]"; empty when it holds none.
std::string other_states(const control& each) {
    std::string states;
    for (const auto& value : each.values) {
        if (value.first == "text" || value.first == "select") continue;
        states += (states.empty() ? "" : " ") + value.first + "=" + quoted(value.second);
    }
    return states.empty() ? states : " [" + states + "]";
}

// The panels of one panel object as text, one line per panel.
std::string render(const std::vector<panel_layout>& panels) {
    std::string view;
    for (const panel_layout& panel : panels) {
        std::string line = "panel " + panel.id;
        for (const control& each : panel.controls) {
            if (each.kind == control_kind::button) {
                if (!each.values.empty()) line += " | " + each.id + ":" + other_states(each);  // an alarm's state
                continue;
            }
            if (each.kind == control_kind::selector) {
                const std::string* chosen = each.value("select");
                std::int32_t item = -1;
                if (chosen) parse_int(*chosen, item);
                line += " | " + each.id + ": ";
                line += item >= 1 && item <= each.items
                            ? std::to_string(item) + " (" + each.captions[static_cast<std::size_t>(item - 1)] + ")"
                            : std::string("none");
            } else {
                const std::string* text = each.value("text");
                line += " | " + each.id + ": " + quoted(text ? *text : std::string());
            }
            line += other_states(each);
        }
        view += line + "\n";
    }
    return view.empty() ? "no panel loaded\n" : view;
}

std::string item_list(const std::vector<panel_layout>& panels) {
    std::string list;
    for (const panel_layout& panel : panels) {
        for (const control& each : panel.controls) {
            if (each.kind != control_kind::selector) continue;
            list += each.id + ":";
            for (int i = 1; i <= each.items; ++i)
                list += " " + std::to_string(i) + "=" + each.captions[static_cast<std::size_t>(i - 1)];
            list += "\n";
        }
    }
    return list;
}

// The first selector of the panel object's panels: where a bare number
// picks (null when they have none), and the panel it is on.
const control* first_selector(const std::vector<panel_layout>& panels, std::string& panel) {
    for (const panel_layout& each : panels) {
        for (const control& c : each.controls) {
            if (c.kind == control_kind::selector) {
                panel = each.id;
                return &c;
            }
        }
    }
    return nullptr;
}

// The commands, with what a bare number picks on these panels (their first
// selector's id and items), then the items of every selector.
std::string help_text(const std::vector<panel_layout>& panels) {
    std::string panel;
    const control* first = first_selector(panels, panel);
    const std::string bare =
        first == nullptr ? "" : "N (pick item N of " + first->id + ", 1 to " + std::to_string(first->items) + ")  ";
    return "commands: " + bare +
           "pick PANEL CONTROL N  status DEVICE INDEX TEXT  route DEVICE SOURCE DESTINATION\n"
           "          press PANEL CONTROL COMMAND  request TEXT  wait MILLISECONDS  unload  help  quit\n" +
           item_list(panels);
}

// Lets the real clock run for `milliseconds` before the next line is read,
// delivering the ticks that fall due and showing each change.
void wait_a_while(session& host, long long milliseconds, const std::function<std::int64_t()>& clock,
                  const std::function<void()>& show) {
    const std::int64_t until = clock() + milliseconds;
    while (clock() < until) {
        std::int64_t due = until;
        if (!host.view().earliest_tick(due) || due > until) due = until;
        const std::int64_t left = due - clock();
        if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        host.advance_to(clock());
        show();
    }
}

// Acts on one typed line; false for "quit".
bool obey(session& host, panel_id who, const std::string& line, std::FILE* out,
          const std::function<std::int64_t()>& clock, const std::function<void()>& show, session_recorder* record) {
    std::vector<std::string> t;
    std::string error;
    if (!split_tokens(line, t, error)) {
        std::fprintf(out, "? %s\n", error.c_str());
        return true;
    }
    if (t.empty()) return true;
    const std::string& w = t[0];
    std::int32_t a = 0, b = 0, c = 0;
    if (w == "quit" || w == "q" || w == "exit") return false;
    if (w == "help" || w == "?") {
        std::fprintf(out, "%s", help_text(host.view().panels(who)).c_str());
    } else if (t.size() == 1 && parse_int(w, a)) {
        std::string panel;
        const control* first = first_selector(host.view().panels(who), panel);
        if (first == nullptr) {
            std::fprintf(out, "? no selector on a loaded panel\n");
        } else {
            pick(host, who, panel, first->id, a, out, record);
        }
    } else if (w == "pick" && t.size() == 4 && parse_int(t[3], a)) {
        pick(host, who, t[1], t[2], a, out, record);
    } else if (w == "status" && t.size() == 4 && parse_int(t[1], a) && parse_int(t[2], b)) {
        host.router_status(who, a, b, t[3]);
        if (record) record->step().status(a, b, t[3]);
    } else if (w == "route" && t.size() == 4 && parse_int(t[1], a) && parse_int(t[2], b) && parse_int(t[3], c)) {
        if (!host.route(a, b, c, error)) std::fprintf(out, "? %s\n", error.c_str());
        else if (record) record->step().route(a, b, c);
    } else if (w == "press" && t.size() == 4) {
        if (record) record->step().press(t[1], t[2], t[3]);
        host.button(who, t[1], t[2], t[3]);
    } else if (w == "unload" && t.size() == 1) {
        if (record) {
            record->controls(who);
            record->step().unload();
        }
        host.destroy(who);
    } else if (w == "wait" && t.size() == 2 && parse_int(t[1], a) && a >= 0) {
        wait_a_while(host, a, clock, show);
    } else if (w == "request" && t.size() == 2) {
        const request_answer answer = host.request(who, t[1].c_str());
        if (record) {
            record->step().request(&t[1]);
            record->flush();
            record->step().answer(answer.present ? &answer.text : nullptr);
        }
        std::fprintf(out, "answer: %s\n", answer.present ? quoted(answer.text).c_str() : "null");
    } else {
        std::fprintf(out, "? unknown input; type help\n");
    }
    return true;
}

}  // namespace

int run_console(const host_setup& setup, const console_options& options, std::istream& in, std::FILE* out) {
    trace shown(options.format, options.trace_out != nullptr ? options.trace_out : out);
    session host(setup.module, setup.world, setup.layout_dir, shown, out);
    host.keep_sent_texts(false);          // the console checks nothing; a long session must not grow
    host.contract().show_refusals(true);  // each command the host refused is a line, as a breach is
    std::unique_ptr<session_recorder> record;
    if (!options.record.empty()) record = std::make_unique<session_recorder>(host, session_recorder::stamp::when_sent);
    const auto started = std::chrono::steady_clock::now();
    const std::function<std::int64_t()> clock = [&] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    const std::string path_text = export_path_text(setup);
    if (record) record->start(path_text);
    const panel_id who = host.create(path_text);
    if (record) record->flush();
    if (!host.alive(who)) {
        std::fprintf(out, "the export returned no panel\n");
        return exit_failure;
    }
    std::fprintf(out, "%s", help_text(host.view().panels(who)).c_str());
    std::string last_view;
    const std::function<void()> show = [&] {
        const std::string view = render(host.view().panels(who));
        if (view != last_view) std::fprintf(out, "%s", view.c_str());
        std::fflush(out);
        last_view = view;
    };
    show();

    // The reading thread shares the queue, which outlives whichever side ends last.
    auto typed = std::make_shared<input_queue>();
    std::thread reader([typed, &in] {
        mark_host_thread();
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            typed->push(line);
        }
        typed->close();
    });

    while (host.alive(who)) {
        std::int64_t due = 0;
        const bool ticking = host.view().earliest_tick(due);
        const long long wait = ticking ? std::max<long long>(0, due - clock()) : -1;
        std::string line;
        bool ended = false;
        const bool got = typed->wait(wait, line, ended);
        host.advance_to(clock());
        if (record) record->flush();  // what the ticks made the panel send comes before the next step
        const bool go_on = !got || obey(host, who, line, out, clock, show, record.get());
        if (record) record->flush();
        if (!go_on) break;
        show();
        if (ended) break;
    }
    if (record && host.alive(who)) {
        record->controls(who);  // the end: the controls' values, then the panel ended and its last texts
        record->step().unload();
    }
    if (host.alive(who)) host.destroy(who);
    std::fprintf(out, "bye\n");
    std::fflush(out);
    // An input that ends (a file, a closed pipe) lets the reading thread end
    // before the process does: a process ended with the thread still running
    // may be killed instead of exiting under wine. On a terminal it may stay
    // blocked in a read; the caller then ends the process without joining it.
    if (typed->wait_closed(500)) {
        reader.join();
    } else {
        reader.detach();
    }
    bool recorded = true;
    if (record) {
        record->flush();
        recorded = record->save(options.record.full);
        if (!recorded) std::fprintf(out, "%s: cannot write the recorded scenario\n", options.record.shown.c_str());
    }
    return host.view().breaches().empty() && host.view().input_errors() == 0 && recorded ? exit_ok : exit_failure;
}

}  // namespace mivo_host_emu
