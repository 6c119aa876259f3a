// The routes of serve, over its HTTP transport (serve/http_server): the
// page, the JSON interface, the live feed, the guard that keeps other web
// pages out, and the JSON actions read and checked before the session sees
// them.
#include "serve/serve.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/json.h"
#include "formats/text_safety.h"
#include "process/crash_guard.h"
#include "process/end_signals.h"
#include "process/exit_codes.h"
#include "serve/event_hub.h"
#include "serve/http_server.h"
#include "serve/live_session.h"
#include "serve/module_watch.h"
#include "serve/page.h"
#include "serve/recording_file.h"

namespace mivo_host_emu {
namespace {

// Trace records kept for a page that opens later.
constexpr std::size_t feed_backlog = 2000;
// How long the end waits for a call into the module before it is a hang.
constexpr int end_grace_ms = 1000;

const char* page_policy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool is_loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string with_port(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// The names this server is reached by (a Host header, or an Origin without
// its "http://"): the address a connection came in on, or "localhost" when
// that is a loopback address, each with the port. Made once for each address
// (the last kept), as every request is looked at; the HTTP thread's alone.
class server_names {
public:
    explicit server_names(int port) : port_(port), localhost_(with_port("localhost", port)) {}

    bool named_by(std::string_view host, const http_request& req) {
        if (req.local_address != address_ || own_.empty()) {
            address_ = req.local_address;
            own_ = with_port(address_, port_);
        }
        if (host == own_) return true;
        return is_loopback(address_) && host == localhost_;
    }

private:
    const int port_;
    const std::string localhost_;
    std::string address_;
    std::string own_;  // with_port(address_, port_)
};

// Run on the head of every request before anything else: a Host or an Origin
// that is not this server's is refused, so that no other web page can read or
// drive the panel.
std::optional<http_response> guard(const http_request& req, server_names& names) {
    const std::string* host_field = req.header("Host");
    const std::string_view host = host_field != nullptr ? std::string_view(*host_field) : std::string_view();
    if (!names.named_by(host, req))
        return http_line(403, "forbidden: the Host '" + echoed(host) + "' is not this server's address");
    if (const std::string* origin = req.header("Origin")) {
        const std::string scheme = "http://";
        if (origin->rfind(scheme, 0) != 0 || !names.named_by(std::string_view(*origin).substr(scheme.size()), req))
            return http_line(403, "forbidden: requests from the origin '" + echoed(*origin) + "' are refused");
    }
    return std::nullopt;
}

// ---- the JSON bodies of the actions

// One field of an action's body as read: its key, and its value when that is
// a text or a whole number (else only its kind).
struct body_field {
    enum class kind { text, whole, null, other };
    std::string key;
    kind is = kind::other;
    std::string text;
    bool in_range = false;  // a whole number that fits 32 bits
    std::int32_t number = 0;
};

// Reads a body's top-level fields as the parser finds them, building no
// document: what a field holds deeper than its own value is only its kind.
// A key given twice counts as its last.
class body_reader : public nlohmann::json_sax<json> {
public:
    body_reader() { fields.reserve(8); }
    std::vector<body_field> fields;
    bool object = false;  // the body is one object

    bool null() override { return value(body_field::kind::null); }
    bool boolean(bool) override { return value(body_field::kind::other); }
    bool number_integer(std::int64_t n) override {
        return whole(n >= INT32_MIN && n <= INT32_MAX, static_cast<std::int32_t>(n));
    }
    bool number_unsigned(std::uint64_t n) override {
        return whole(n <= static_cast<std::uint64_t>(INT32_MAX), static_cast<std::int32_t>(n));
    }
    bool number_float(double, const std::string&) override { return value(body_field::kind::other); }
    bool string(std::string& s) override {
        if (!value(body_field::kind::text)) return false;
        if (in_field()) fields.back().text = std::move(s);
        return true;
    }
    bool binary(binary_t&) override { return value(body_field::kind::other); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) object = true;
        return open();
    }
    bool key(std::string& k) override {
        if (depth_ != 1 || !object) return true;
        const auto same = std::find_if(fields.begin(), fields.end(), [&](const body_field& f) { return f.key == k; });
        if (same != fields.end()) fields.erase(same);
        body_field added;
        added.key = std::move(k);
        fields.push_back(std::move(added));
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A value at the top (not an object), as a field's or deeper.
    bool value(body_field::kind is) {
        if (in_field()) fields.back().is = is;
        return true;
    }
    bool whole(bool in_range, std::int32_t n) {
        if (in_field()) {
            fields.back().is = body_field::kind::whole;
            fields.back().in_range = in_range;
            fields.back().number = n;
        }
        return true;
    }
    // Whether a value read now is a field's own (not deeper, nor in an array at the top).
    bool in_field() const { return depth_ == 1 && object && !fields.empty(); }
    bool open() {
        if (in_field()) fields.back().is = body_field::kind::other;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    int depth_ = 0;
};

// One action's body: its fields, each taken once and checked for its kind.
class body_fields {
public:
    explicit body_fields(const std::vector<body_field>& body) : body_(body) { taken_.reserve(8); }

    bool text(const char* key, std::string& out, bool needed) {
        const body_field* value = take(key, needed);
        if (value == nullptr) return ok_;
        if (value->is != body_field::kind::text) return fail(std::string(key) + " must be a text");
        out = value->text;
        if (out.find('\0') != std::string::npos) return fail(std::string(key) + " holds a NUL");
        return true;
    }
    bool number(const char* key, std::int32_t& out) {
        const body_field* value = take(key, true);
        if (value == nullptr) return false;
        if (value->is != body_field::kind::whole) return fail(std::string(key) + " must be a whole number");
        if (!value->in_range) return fail(std::string(key) + " is out of range (a 32-bit whole number)");
        out = value->number;
        return true;
    }
    // A text or null, or absent (null).
    bool text_or_null(const char* key, std::string& out, bool& present) {
        const body_field* value = take(key, false);
        present = value != nullptr && value->is != body_field::kind::null;
        if (!present) return ok_;
        return text(key, out, true);
    }
    bool has(const char* key) const { return find(key) != nullptr; }
    // Every field of the body was one the action takes.
    bool all_known() {
        for (const body_field& each : body_) {
            if (std::find(taken_.begin(), taken_.end(), each.key) == taken_.end())
                return fail("unknown field '" + echoed(each.key) + "'");
        }
        return ok_;
    }
    const std::string& reason() const { return reason_; }

private:
    const body_field* find(std::string_view key) const {
        for (const body_field& each : body_) {
            if (each.key == key) return &each;
        }
        return nullptr;
    }
    const body_field* take(const char* key, bool needed) {
        taken_.push_back(key);
        const body_field* found = find(key);
        if (found == nullptr && needed) fail(std::string("missing field '") + key + "'");
        return found;
    }
    bool fail(const std::string& reason) {
        if (ok_) reason_ = reason;
        ok_ = false;
        return false;
    }

    const std::vector<body_field>& body_;
    std::vector<std::string_view> taken_;  // the keys asked for, each a word in this file
    std::string reason_;
    bool ok_ = true;
};

// Reads the body of POST /api/NAME into `what`; false with a one-line `reason`.
bool read_action(const std::string& name, const std::vector<body_field>& body, action& what, std::string& reason) {
    body_fields f(body);
    bool ok = true;
    if (name == "pick") {
        pick_action a;
        ok = f.text("panel", a.panel, true) && f.text("control", a.control, true) && f.number("item", a.item);
        what = a;
    } else if (name == "press") {
        press_action a;
        const bool has_command = f.has("command");
        std::string command;
        ok = f.text("panel", a.panel, true) && f.text("control", a.control, true) && f.text("command", command, false);
        if (has_command) a.command = command;
        what = a;
    } else if (name == "status") {
        status_action a;
        ok = f.number("device", a.device) && f.number("index", a.index) && f.text("text", a.text, true);
        what = a;
    } else if (name == "route") {
        route_action a;
        ok = f.number("device", a.device) && f.number("source", a.source) && f.number("destination", a.destination);
        what = a;
    } else if (name == "request") {
        request_action a;
        bool has_text = false;
        std::string text;
        ok = f.text_or_null("text", text, has_text);
        if (has_text) a.text = text;
        what = a;
    } else if (name == "end") {
        what = end_action{};
    } else if (name == "reload") {
        what = reload_action{};
    } else {
        what = start_action{};
    }
    ok = ok && f.all_known();
    reason = f.reason();
    return ok;
}

// A refused action's answer: its status, or the route's own (`route_status`)
// when it set none.
http_response refusal(const action_result& done, int route_status) {
    return http_line(done.status != 0 ? done.status : route_status, done.error);
}

// Answers `reply` with what the session made of `what`: its body as
// `content_type`, or its refusal with `refused_status`.
void answer_from_session(live_session& live, const action& what, http_reply reply, const char* content_type,
                         int refused_status) {
    live.perform(what, [reply, content_type, refused_status](action_result done) {
        if (!done.ok) return reply(refusal(done, refused_status));
        http_response response;
        response.content_type = content_type;
        response.headers.emplace_back("Cache-Control", "no-store");
        response.body = std::move(done.body);
        reply(std::move(response));
    });
}

void post_action(live_session& live, const std::string& name, const http_request& req, http_reply reply) {
    const std::string* type = req.header("Content-Type");
    if (type == nullptr || type->rfind("application/json", 0) != 0)
        return reply(http_line(400, "the body must be JSON (Content-Type: application/json)"));
    body_reader body;
    if (!json::sax_parse(req.body, &body)) return reply(http_line(400, "the body is not valid JSON"));
    if (!body.object) return reply(http_line(400, "the body must be a JSON object"));
    action what;
    std::string reason;
    if (!read_action(name, body.fields, what, reason)) return reply(http_line(400, reason));
    answer_from_session(live, what, std::move(reply), "application/json", 400);
}

// ---- the routes

// How much of the recording file a download holds at a time.
constexpr std::size_t download_piece = 64 * 1024;

// The recording as it was when it was asked for: the file's first `size`
// bytes, read a piece at a time as the client takes them, then the closing
// lines the session gave. It reads only what was written by then, so the
// session writing on does not disturb it.
class recording_download : public http_body_source {
public:
    recording_download(const recording_file& file, std::uint64_t size, std::string closing)
        : file_(file), size_(size), closing_(std::move(closing)) {}

    bool next(std::string& piece) override {
        if (at_ < size_) {
            const std::uint64_t left = size_ - at_;
            if (!file_.read(at_, left < download_piece ? static_cast<std::size_t>(left) : download_piece, piece))
                return false;
            at_ += piece.size();
            return !piece.empty();  // the file shorter than it was: cut off, never passed off as whole
        }
        piece.swap(closing_);
        closing_.clear();
        return true;
    }

private:
    const recording_file& file_;
    const std::uint64_t size_;
    std::uint64_t at_ = 0;
    std::string closing_;
};

// The recording so far, streamed from its file: the session says only how
// much of it is written and what closes it now.
void answer_recording(live_session& live, const recording_file& file, http_reply reply) {
    live.perform(recording_query{}, [&file, reply](action_result done) {
        if (!done.ok) return reply(refusal(done, 503));
        http_response response;
        response.headers = {{"Content-Disposition", "attachment; filename=\"session.scenario\""},
                            {"Cache-Control", "no-store"}};
        response.pieces = std::make_shared<recording_download>(file, done.recorded_size, std::move(done.body));
        reply(std::move(response));
    });
}

// One open page's feed: what the hub has that this page has not had yet.
// While it is open the session builds its states for the feed.
class page_feed : public http_feed {
public:
    page_feed(event_hub& hub, live_session& live) : hub_(hub) {
        hub_.join();
        live.refresh();
    }
    ~page_feed() override { hub_.leave(); }
    page_feed(const page_feed&) = delete;
    page_feed& operator=(const page_feed&) = delete;
    bool next(std::string& chunk) override { return hub_.take(at_, chunk); }
    std::string idle_chunk() const override { return event_hub::idle_chunk(); }

private:
    event_hub& hub_;
    event_hub::cursor at_;
};

void add_routes(http_server& server, live_session& live, event_hub& hub, const recording_file& file) {
    server.route("GET", "/", [](const http_request&, http_reply reply) {
        http_response page;
        page.content_type = "text/html; charset=utf-8";
        page.headers = {{"Content-Security-Policy", page_policy},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Cache-Control", "no-store"}};
        page.body.assign(serve_page, serve_page_size);
        reply(std::move(page));
    });
    server.route("GET", "/api/state", [&live](const http_request&, http_reply reply) {
        answer_from_session(live, state_query{}, std::move(reply), "application/json", 503);
    });
    server.route("GET", "/api/recording", [&live, &file](const http_request&, http_reply reply) {
        answer_recording(live, file, std::move(reply));
    });
    server.feed("/api/events", "text/event-stream",
                [&hub, &live](const http_request&) { return std::make_unique<page_feed>(hub, live); });
    for (const char* name : {"pick", "press", "status", "route", "request", "end", "start", "reload"}) {
        const std::string action_name = name;
        server.route("POST", "/api/" + action_name, [&live, action_name](const http_request& req, http_reply reply) {
            post_action(live, action_name, req, std::move(reply));
        });
    }
}

}  // namespace

int run_serve(const host_setup& setup, const serve_options& options, end_signals& ending) {
    module_build build(options.module_path);
    std::string load_error;
    if (!build.load(load_error)) {
        std::fprintf(stderr, "%s\n", load_error.c_str());
        return exit_failure;
    }
    http_server server;
    std::string why;
    const int port = server.listen(options.bind, options.port, why);
    if (port < 0) {
        std::fprintf(stderr, "mivo_host: cannot listen on %s (%s)\n", with_port(options.bind, options.port).c_str(),
                     why.c_str());
        return exit_failure;
    }
    recording_file file(options.record_path);
    if (!file.open()) return exit_failure;
    event_hub hub(feed_backlog);
    hub.on_change([&server] { server.wake_feeds(); });
    live_setup live_options;
    live_options.file = &file;
    live_options.build = &build;
    live_options.trace_copy = options.trace_copy;
    live_options.copy_format = options.copy_format;
    live_options.recorded_with = "recorded by mivo_host serve " + options.module_path;
    live_session live(setup, live_options, hub);
    auto names = std::make_shared<server_names>(port);
    server.set_guard([names](const http_request& head) { return guard(head, *names); });
    add_routes(server, live, hub, file);

    ending.wait([&live] { live.stop(); });
    server.start();
    module_watch watch;  // before the start line: a change made once a client may act is seen
    if (options.watch)
        watch.start(options.module_path, [&live] { live.perform(reload_action{}, [](action_result) {}); });
    std::printf("serving http://%s/\n", with_port(options.bind, port).c_str());
    std::fflush(stdout);
    live.start();  // after the start line: the trace may go to standard output too

    const int code = live.wait_end(end_grace_ms);
    watch.stop();
    hub.close();
    server.stop();
    ending.stop();
    if (live.abandoned()) {
        // The hung call still runs on the session's thread: nothing of the module may be ended under it.
        std::fflush(stdout);
        std::fflush(stderr);
        end_at_once(code);
    }
    file.finish();
    return code;
}

}  // namespace mivo_host_emu
