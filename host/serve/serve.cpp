// The HTTP side of serve: routes, the guard against other web pages, JSON
// actions read and checked before the session sees them, the live feed.
#include "serve/serve.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "formats/text_file.h"
#include "process/crash_guard.h"
#include "process/end_signals.h"
#include "process/exit_codes.h"
#include "serve/event_hub.h"
#include "serve/live_session.h"
#include "serve/page.h"
#include "serve/recording_file.h"

namespace mivo_host_emu {
namespace {

using json = nlohmann::json;

// The largest request body taken; a larger one is refused (413) unread.
constexpr std::size_t largest_body = 256 * 1024;
// Trace records kept for a page that opens later.
constexpr std::size_t feed_backlog = 2000;
// The most of the recording's file read for one write of its download.
constexpr std::size_t recording_chunk = 64 * 1024;
// How long the end waits for a call into the module before it is a hang.
constexpr int end_grace_ms = 1500;
// Threads of the HTTP server: each live feed holds one, and a browser keeps several connections.
constexpr std::size_t server_threads = 24;

const char* page_policy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

void reply_line(httplib::Response& res, int status, const std::string& line) {
    res.status = status;
    res.set_content(line + "\n", "text/plain; charset=utf-8");
}

bool is_loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string with_port(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// Whether `host` (a Host header, or an Origin without its "http://") names
// this server as reached on the connection of `req`: the address the
// connection came in on, or "localhost" when that is a loopback address.
bool names_this_server(const std::string& host, const httplib::Request& req, int port) {
    if (host == with_port(req.local_addr, port)) return true;
    return is_loopback(req.local_addr) && host == with_port("localhost", port);
}

// Run before anything else of a request: a Host or an Origin that is not this
// server's is refused, so that no other web page can read or drive the panel.
httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res, int port) {
    const std::string host = req.get_header_value("Host");
    if (!names_this_server(host, req, port)) {
        reply_line(res, 403, "forbidden: the Host '" + echoed(host) + "' is not this server's address");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin")) {
        const std::string origin = req.get_header_value("Origin");
        const std::string scheme = "http://";
        if (origin.rfind(scheme, 0) != 0 || !names_this_server(origin.substr(scheme.size()), req, port)) {
            reply_line(res, 403, "forbidden: requests from the origin '" + echoed(origin) + "' are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// ---- the JSON bodies of the actions

// One action's body: its fields, each taken once and checked for its kind.
class body_fields {
public:
    explicit body_fields(const json& body) : body_(body) {}

    bool text(const char* key, std::string& out, bool needed) {
        const json* value = take(key, needed);
        if (value == nullptr) return ok_;
        if (!value->is_string()) return fail(std::string(key) + " must be a text");
        out = value->get<std::string>();
        if (out.find('\0') != std::string::npos) return fail(std::string(key) + " holds a NUL");
        return true;
    }
    bool number(const char* key, std::int32_t& out) {
        const json* value = take(key, true);
        if (value == nullptr) return false;
        if (!value->is_number_integer()) return fail(std::string(key) + " must be a whole number");
        const auto wide = value->get<std::int64_t>();
        if (wide < INT32_MIN || wide > INT32_MAX) return fail(std::string(key) + " is out of range");
        out = static_cast<std::int32_t>(wide);
        return true;
    }
    // A text or null, or absent (null).
    bool text_or_null(const char* key, std::string& out, bool& present) {
        const json* value = take(key, false);
        present = value != nullptr && !value->is_null();
        if (!present) return ok_;
        return text(key, out, true);
    }
    bool has(const char* key) const { return body_.contains(key); }
    // Every field of the body was one the action takes.
    bool all_known() {
        for (const auto& item : body_.items()) {
            if (taken_.count(item.key()) == 0) return fail("unknown field '" + echoed(item.key()) + "'");
        }
        return ok_;
    }
    const std::string& reason() const { return reason_; }

private:
    const json* take(const char* key, bool needed) {
        taken_.insert(key);
        const auto found = body_.find(key);
        if (found == body_.end()) {
            if (needed) fail(std::string("missing field '") + key + "'");
            return nullptr;
        }
        return &*found;
    }
    bool fail(const std::string& reason) {
        if (ok_) reason_ = reason;
        ok_ = false;
        return false;
    }

    const json& body_;
    std::set<std::string> taken_;
    std::string reason_;
    bool ok_ = true;
};

// Reads the body of POST /api/NAME into `what`; false with a one-line `reason`.
bool read_action(const std::string& name, const json& body, action& what, std::string& reason) {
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
    } else {
        what = start_action{};
    }
    ok = ok && f.all_known();
    reason = f.reason();
    return ok;
}

void post_action(live_session& live, const httplib::Request& req, httplib::Response& res) {
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0)
        return reply_line(res, 400, "the body must be JSON (Content-Type: application/json)");
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return reply_line(res, 400, "the body is not valid JSON");
    if (!body.is_object()) return reply_line(res, 400, "the body must be a JSON object");
    action what;
    std::string reason;
    if (!read_action(req.matches[1], body, what, reason)) return reply_line(res, 400, reason);
    const action_result done = live.perform(what);
    if (!done.ok) return reply_line(res, 400, done.error);
    res.set_content(done.body, "application/json");
}

// ---- the routes

// Answers a GET with what the session reads out (`query`: the state or the recording).
bool read_session(live_session& live, const action& query, httplib::Response& res, const char* content_type) {
    const action_result done = live.perform(query);
    if (!done.ok) {
        reply_line(res, 503, done.error);
        return false;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(done.body, content_type);
    return true;
}

// The recording so far: its file up to what the session had written, then its closing lines, in chunks.
void send_recording(live_session& live, const recording_file& file, httplib::Response& res) {
    const action_result done = live.perform(recording_query{});
    if (!done.ok) return reply_line(res, 503, done.error);
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Disposition", "attachment; filename=\"session.scenario\"");
    const std::uint64_t size = done.recorded_size;
    auto closing = std::make_shared<std::string>(done.body);
    res.set_content_provider(size + closing->size(), "text/plain; charset=utf-8",
                             [&file, size, closing](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 std::string chunk;
                                 if (offset < size) {
                                     const auto most = static_cast<std::size_t>(
                                         std::min<std::uint64_t>(size - offset, recording_chunk));
                                     if (!file.read(offset, most, chunk) || chunk.empty()) return false;
                                 } else {
                                     chunk = closing->substr(static_cast<std::size_t>(offset - size));
                                 }
                                 return sink.write(chunk.data(), chunk.size());
                             });
}

void add_routes(httplib::Server& server, live_session& live, event_hub& feed, const recording_file& file) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy", page_policy);
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "no-store");
        res.set_content(serve_page, serve_page_size, "text/html; charset=utf-8");
    });
    server.Get("/api/state", [&live](const httplib::Request&, httplib::Response& res) {
        read_session(live, state_query{}, res, "application/json");
    });
    server.Get("/api/recording",
               [&live, &file](const httplib::Request&, httplib::Response& res) { send_recording(live, file, res); });
    server.Get("/api/events", [&feed](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        auto place = std::make_shared<event_hub::cursor>();
        res.set_chunked_content_provider("text/event-stream", [&feed, place](std::size_t, httplib::DataSink& sink) {
            std::string chunk;
            if (!feed.next(*place, chunk, std::chrono::seconds(10))) {
                sink.done();
                return true;
            }
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.Post(R"(/api/(pick|press|status|route|request|end|start))",
                [&live](const httplib::Request& req, httplib::Response& res) { post_action(live, req, res); });
    server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413)
            return reply_line(res, 413, "the body is larger than " + std::to_string(largest_body) + " bytes");
        if (res.status == 404) return reply_line(res, 404, "no such page: " + req.method + " " + echoed(req.path));
        reply_line(res, res.status, "the request was refused (" + std::to_string(res.status) + ")");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        reply_line(res, 500, "the server failed on this request");
    });
}

// Binds the server; the port bound, or -1.
int bind_server(httplib::Server& server, const serve_options& options) {
    // Only SO_REUSEADDR: a second server on a port in use must fail, not share it.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.new_task_queue = [] { return new httplib::ThreadPool(server_threads); };
    server.set_payload_max_length(largest_body);
    server.set_keep_alive_timeout(2);
    if (options.port == 0) return server.bind_to_any_port(options.bind);
    return server.bind_to_port(options.bind, options.port) ? options.port : -1;
}

}  // namespace

int run_serve(const host_setup& setup, const serve_options& options) {
    // An end asked from outside is taken by one thread of ours, made before any other.
    end_signals ending;

    httplib::Server server;
    const int port = bind_server(server, options);
    if (port < 0) {
        std::fprintf(stderr, "mivo_host: cannot listen on %s\n", with_port(options.bind, options.port).c_str());
        return exit_breach;
    }
    recording_file file(options.record_path);
    if (!file.open()) return exit_breach;
    event_hub feed(feed_backlog);
    live_setup live_options;
    live_options.file = &file;
    live_options.trace_copy = options.trace_copy;
    live_options.copy_format = options.copy_format;
    live_options.recorded_with = "recorded by mivo_host serve " + options.module_path;
    live_session live(setup, live_options, feed);
    server.set_pre_routing_handler(
        [port](const httplib::Request& req, httplib::Response& res) { return guard(req, res, port); });
    add_routes(server, live, feed, file);

    start_call_watchdog(options.timeout_ms);
    ending.wait([&live] { live.stop(); });
    live.start();
    std::thread listener([&server] { server.listen_after_bind(); });
    std::printf("serving http://%s/\n", with_port(options.bind, port).c_str());
    std::fflush(stdout);

    const int code = live.wait_end(end_grace_ms);
    feed.close();
    server.stop();
    listener.join();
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
