// The HTTP transport of serve: one thread that accepts, reads requests within
// their limits, hands each to its route and writes the answer, and keeps the
// live feeds going. It knows nothing of panels: the routes, the guard and
// what the feeds carry are given by serve.cpp. Nothing here waits on the
// session: a route answers through its `http_reply`, from any thread, when
// its answer is ready.
#ifndef MIVO_HOST_HTTP_SERVER_H
#define MIVO_HOST_HTTP_SERVER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivo_host_emu {

using http_fields = std::vector<std::pair<std::string, std::string>>;

// One request as a route sees it: its head read whole and its body within the limit.
struct http_request {
    std::string method;         // "GET", "POST", ...
    std::string path;           // the target up to any '?'
    http_fields headers;        // in the order they came, names as sent
    std::string body;           // empty for the guard, which runs before the body is read
    std::string local_address;  // the address the connection came in on ("127.0.0.1", "::1", ...)

    // The value of the first header named `name` (in any case), or null.
    const std::string* header(const std::string& name) const;
};

// A body made a piece at a time as it is sent, for an answer too large to
// hold whole. The transport pulls it on the HTTP thread, the next piece only
// once the last one is written, so a client that reads slowly costs one
// piece. It must not wait: what it reads must be at hand (a local file).
class http_body_source {
public:
    virtual ~http_body_source() = default;
    // Fills `piece` with what comes next; left empty, the body is whole.
    // False when it cannot be had: the answer is cut off and the connection
    // closed, so that the client sees it incomplete.
    virtual bool next(std::string& piece) = 0;
};

// One answer.
struct http_response {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    http_fields headers;  // besides Content-Type and Content-Length (or Transfer-Encoding)
    std::string body;
    // When set, the body instead of `body`: sent in chunks as pulled.
    std::shared_ptr<http_body_source> pieces;
};

// A one-line text answer (the line and its line end), as every refusal is.
http_response http_line(int status, const std::string& line);

// Hands a route's answer to the HTTP thread. Callable from any thread; only
// the first call counts, and a call after the connection or the server has
// gone does nothing.
using http_reply = std::function<void(http_response)>;

// What one open live feed reads: its next chunk, taken without waiting.
class http_feed {
public:
    virtual ~http_feed() = default;
    // Fills `chunk` with what is new for this reader (empty: nothing yet).
    // False when the feed has ended: the connection is closed.
    virtual bool next(std::string& chunk) = 0;
    // What is sent when nothing came for a while, so that the reader and
    // everything between see the connection alive.
    virtual std::string idle_chunk() const = 0;
};

// The bounds that keep one client from taking the server from the others.
struct http_limits {
    std::size_t head_bytes = 16 * 1024;               // request line and headers; past it 431
    std::size_t body_bytes = 256 * 1024;              // a body in any transfer encoding; past it 413
    std::chrono::milliseconds head_time{10000};       // for a whole head once a request is due
    std::chrono::milliseconds body_time{10000};       // for a whole body once its head is read
    std::chrono::milliseconds idle_time{30000};       // a kept-alive connection waiting for its next request
    std::chrono::milliseconds answer_time{30000};     // a route's answer; past it 503
    std::chrono::milliseconds write_time{30000};      // one write to a client that does not read
    std::chrono::milliseconds feed_idle_time{10000};  // a feed quiet this long gets its idle chunk
    std::chrono::milliseconds linger_time{2000};      // reading on (and dropping) after a refusal, before closing
    std::size_t connections = 256;                    // open at once; past it 503 and closed
    std::size_t feeds = 32;                           // live feeds at once; past it 503
};

class http_server {
public:
    // A route: reads the request on the HTTP thread, must not wait there, and answers through `reply`.
    using route_handler = std::function<void(const http_request& request, http_reply reply)>;
    // The guard: looks at the head of every request before anything else is
    // done with it (the body unread). An answer refuses the request with it.
    using guard_handler = std::function<std::optional<http_response>(const http_request& head)>;
    // Opens a live feed for one reader, on the HTTP thread.
    using feed_opener = std::function<std::unique_ptr<http_feed>(const http_request& request)>;

    explicit http_server(http_limits limits = http_limits());
    ~http_server();
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    // Before `start`: the guard, and the routes by method and exact path.
    void set_guard(guard_handler guard);
    void route(const std::string& method, const std::string& path, route_handler handler);
    // GET `path` is a live feed: `content_type` (e.g. "text/event-stream"), its chunks from what `open` makes.
    void feed(const std::string& path, const std::string& content_type, feed_opener open);

    // Listens on `address` ("127.0.0.1", "::1", a name) at `port` (0: a free
    // one). The port listened on, or -1 with `error` saying why.
    int listen(const std::string& address, int port, std::string& error);
    // Runs the server on a thread of its own until `stop`.
    void start();
    // From any thread: every open feed looks for something new.
    void wake_feeds();
    // Ends every connection and the server's thread; idempotent.
    void stop();

    struct core;  // the transport's state, http_server.cpp's alone

private:
    std::unique_ptr<core> core_;
};

}  // namespace mivo_host_emu

#endif
