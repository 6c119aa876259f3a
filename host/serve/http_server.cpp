// serve's HTTP transport on one io_context thread: the acceptor, one
// `connection` per client (a request at a time, each read within the limits),
// the live feeds, and the gate through which answers come back from other
// threads.
#include "serve/http_server.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "formats/text_safety.h"
#include "process/crash_guard.h"
#include "process/platform.h"

namespace mivo_host_emu {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

std::string text_of(beast::string_view view) { return std::string(view.data(), view.size()); }

// A request the parser refused for what it holds (not for the connection's end).
bool is_malformed(const error_code& ec) {
    return ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

std::string millis(std::chrono::milliseconds time) { return std::to_string(time.count()) + " ms"; }

// Where answers from other threads go in. Closed by `stop`, after which an
// answer is dropped where it is, so no thread posts to a stopped server.
struct reply_gate {
    std::mutex lock;
    bool open = true;
    net::io_context* context = nullptr;
};

}  // namespace

const std::string* http_request::header(const std::string& name) const {
    for (const auto& field : headers) {
        if (beast::iequals(field.first, name)) return &field.second;
    }
    return nullptr;
}

http_response http_line(int status, const std::string& line) {
    http_response response;
    response.status = status;
    response.body = line + "\n";
    return response;
}

class http_connection;

// The most of what has arrived that one read at once takes.
constexpr std::size_t arrived_piece = 16 * 1024;
// The most chunks one feed writes at once before the other connections' turn.
constexpr int most_chunks_at_once = 4;

struct http_server::core {
    explicit core(http_limits l) : limits(l), gate(std::make_shared<reply_gate>()) { gate->context = &context; }

    struct feed_route {
        std::string content_type;
        feed_opener open;
    };

    const http_limits limits;
    guard_handler guard;
    std::map<std::string, std::map<std::string, route_handler>> routes;  // path -> method -> handler
    std::map<std::string, feed_route> feeds;                             // GET path -> feed
    std::shared_ptr<reply_gate> gate;
    std::thread runner;

    // The HTTP thread only.
    std::size_t open_connections = 0;
    std::list<std::weak_ptr<http_connection>> open_feeds;
    std::vector<std::shared_ptr<http_connection>> pumped;  // the feeds of one pump, its storage kept
    std::atomic<bool> wake_pending{false};

    // Destroyed first (members go in reverse): the acceptor, then the
    // context with the handlers that keep connections alive, while the books
    // above still stand for the connections' destructors.
    net::io_context context{1};
    std::optional<net::steady_timer> retry;
    std::optional<tcp::acceptor> acceptor;

    void accept();
    void pump_feeds();
};

// How one answer goes out: without its body (the answer to a HEAD), and
// whether the connection is closed after it.
struct answer_form {
    bool head_only = false;
    bool close_after = false;
};

// The answer form of a refusal: with its body, and the connection closed after it.
constexpr answer_form closing_form{false, true};

// One client's connection: reads a request at a time (head, guard, body),
// hands it to its route and writes the answer; or, once it asked for a feed,
// writes the feed's chunks until either side ends it. It is in one phase at
// a time; `closed` is the last, which nothing leaves.
class http_connection : public std::enable_shared_from_this<http_connection> {
public:
    http_connection(http_server::core& server, tcp::socket socket)
        : server_(server),
          limits_(server.limits),
          stream_(std::move(socket)),
          timer_(server.context),
          feed_timer_(server.context) {
        ++server_.open_connections;
        error_code ignored;
        local_address_ = stream_.socket().local_endpoint(ignored).address().to_string();
        stream_.socket().non_blocking(true, ignored);  // its reads and writes at once never wait
    }

    ~http_connection() {
        --server_.open_connections;
        if (feed_place_) server_.open_feeds.erase(*feed_place_);
    }

    void start() { wait_for_request(); }

    // Past the bound on connections: one answer, and the connection is closed.
    void refuse_busy() {
        refuse(http_line(503, "the server has " + std::to_string(limits_.connections) +
                                  " connections open; try again later"));
    }

    // The feed's next chunks, if it is not writing already: each the socket
    // takes whole is written at once, a few at most before the others' turn
    // (and, past them, this feed's turn comes again).
    void pump() {
        for (int round = 0; round < most_chunks_at_once; ++round) {
            if (phase_ != phase::feeding) return;
            if (!feed_->next(feed_chunk_)) return close();
            if (feed_chunk_.empty() || !wrote_chunk_at_once(feed_chunk_)) return;
        }
        net::post(server_.context, [self = shared_from_this()] { self->pump(); });
    }

    // A route's answer to request `turn`, in `form`; the first one counts.
    // An answer the socket takes whole at once is not waited for.
    void answer(std::uint64_t turn, http_response response, answer_form form) {
        if (phase_ != phase::answering || turn != turn_) return;
        timer_.cancel();
        if (response.pieces || form.head_only) return write(std::move(response), form);
        enter(phase::writing);
        auto out = std::make_shared<std::string>(head_text(response, form.close_after, false));
        *out += response.body;
        error_code ec;
        const std::size_t sent = stream_.socket().write_some(net::buffer(*out), ec);
        if (!ec && sent == out->size()) return answered(form.close_after);
        if (ec && ec != net::error::would_block && ec != net::error::try_again) return close();
        out->erase(0, ec ? 0 : sent);
        write_text(std::move(out), form.close_after);
    }

private:
    // Where the connection is.
    enum class phase {
        waiting,       // for the first byte of the next request, within the idle time
        reading_head,  // a request's head, within the head time
        reading_body,  // its body, within the body time
        answering,     // its route has not answered yet, within the answer time
        writing,       // an answer
        lingering,     // after the last answer: what the client still sends is dropped
        feeding,       // a live feed, nothing being written
        feed_writing,  // a live feed's head or one of its chunks being written
        closed,        // the last
    };

    void enter(phase next) {
        if (phase_ != phase::closed) phase_ = next;
    }

    // Waits for the first byte of the next request, at most the idle time.
    void wait_for_request() {
        if (buffer_.size() > 0) return read_head();
        stream_.expires_never();
        enter(phase::waiting);
        timer_.expires_after(limits_.idle_time);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            // A tick that raced the first byte is not an idle end.
            if (!ec && self->phase_ == phase::waiting) self->close();
        });
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            self->timer_.cancel();
            if (ec || self->phase_ != phase::waiting) return self->close();
            self->read_arrived();
        });
    }

    // What has arrived is read at once, without waiting, and its head parsed:
    // only a head not whole yet is read on, within the head time.
    void read_arrived() {
        enter(phase::reading_head);
        start_parser();
        error_code ec;
        const std::size_t got = stream_.socket().read_some(buffer_.prepare(arrived_piece), ec);
        if (ec == net::error::would_block || ec == net::error::try_again) return read_head_on();
        if (ec) return close();
        buffer_.commit(got);
        buffer_.consume(parser_->put(buffer_.data(), ec));
        if (ec == http::error::need_more) return read_head_on();
        on_head(ec);
    }

    void start_parser() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.head_bytes));
        // The guard looks at the head before a body's size is judged.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    void read_head() {
        enter(phase::reading_head);
        start_parser();
        read_head_on();
    }

    void read_head_on() {
        stream_.expires_after(limits_.head_time);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(error_code ec) {
        if (ec == http::error::header_limit)
            return refuse(
                http_line(431, "the request head is larger than " + std::to_string(limits_.head_bytes) + " bytes"));
        if (is_malformed(ec)) return refuse(http_line(400, "a malformed request (" + ec.message() + ")"));
        if (ec) return close();
        const auto& head = parser_->get();
        request_ = http_request();
        request_.headers.reserve(16);
        request_.method = text_of(head.method_string());
        const std::string target = text_of(head.target());
        request_.path = target.substr(0, target.find('?'));
        request_.local_address = local_address_;
        for (const auto& field : head)
            request_.headers.emplace_back(text_of(field.name_string()), text_of(field.value()));
        if (server_.guard) {
            if (std::optional<http_response> refused = server_.guard(request_)) return refuse(std::move(*refused));
        }
        const auto length = parser_->content_length();
        if (length && *length > limits_.body_bytes) return refuse(too_large());
        parser_->body_limit(limits_.body_bytes);
        enter(phase::reading_body);
        if (parser_->is_done()) return dispatch();
        const std::string* expect = request_.header("Expect");
        if (expect != nullptr && beast::iequals(*expect, "100-continue")) return continue_then_read_body();
        read_body();
    }

    http_response too_large() const {
        return http_line(413, "the body is larger than " + std::to_string(limits_.body_bytes) + " bytes");
    }

    void continue_then_read_body() {
        static const std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        stream_.expires_after(limits_.write_time);
        net::async_write(stream_, net::buffer(go_on), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->read_body();
        });
    }

    void read_body() {
        if (took_buffered_body()) return;
        stream_.expires_after(limits_.body_time);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
    }

    // A body of a known length read whole with the head is parsed at once,
    // without another read; false when more of it is to come.
    bool took_buffered_body() {
        const auto length = parser_->content_length();
        if (!length || buffer_.size() < *length) return false;
        error_code ec;
        buffer_.consume(parser_->put(buffer_.data(), ec));
        if (!ec && !parser_->is_done()) return false;
        on_body(ec);
        return true;
    }

    void on_body(error_code ec) {
        if (ec == http::error::body_limit) return refuse(too_large());
        if (is_malformed(ec)) return refuse(http_line(400, "a malformed request body (" + ec.message() + ")"));
        if (ec) return close();
        request_.body = std::move(parser_->get().body());
        dispatch();
    }

    void dispatch() {
        const answer_form form{request_.method == "HEAD", !parser_->get().keep_alive()};
        const answer_form with_body{false, form.close_after};
        const auto feed = server_.feeds.find(request_.path);
        if (feed != server_.feeds.end() && request_.method == "GET") return open_feed(feed->second, form.close_after);
        const auto by_path = server_.routes.find(request_.path);
        if (by_path == server_.routes.end()) {
            if (feed == server_.feeds.end())
                return write(http_line(404, "no such page: " + echoed(request_.method) + " " + echoed(request_.path)),
                             with_body);
            return write(not_taken("GET"), with_body);
        }
        // HEAD is a GET whose answer goes without its body.
        const auto handler = by_path->second.find(form.head_only ? std::string("GET") : request_.method);
        if (handler == by_path->second.end()) {
            std::string allowed;
            for (const auto& each : by_path->second) {
                allowed += (allowed.empty() ? "" : ", ") + each.first;
                if (each.first == "GET") allowed += ", HEAD";
            }
            return write(not_taken(allowed), with_body);
        }
        enter(phase::answering);
        const std::uint64_t turn = turn_;
        timer_.expires_after(limits_.answer_time);
        timer_.async_wait([self = shared_from_this(), turn, form](error_code ec) {
            if (!ec)
                self->answer(turn,
                             http_line(503, "no answer within " + millis(self->limits_.answer_time) +
                                                " (the session is busy)"),
                             form);
        });
        handler->second(request_, reply_for(turn, form));
    }

    http_response not_taken(const std::string& allowed) const {
        http_response response = http_line(405, echoed(request_.method) + " is not taken by " + echoed(request_.path) +
                                                    " (" + allowed + ")");
        response.headers.emplace_back("Allow", allowed);
        return response;
    }

    http_reply reply_for(std::uint64_t turn, answer_form form) {
        std::shared_ptr<reply_gate> gate = server_.gate;
        std::weak_ptr<http_connection> self = shared_from_this();
        return [gate, self, turn, form](http_response response) {
            std::lock_guard<std::mutex> hold(gate->lock);
            if (!gate->open) return;
            net::post(*gate->context, [self, turn, form, response = std::move(response)]() mutable {
                if (auto alive = self.lock()) alive->answer(turn, std::move(response), form);
            });
        };
    }

    // A whole answer: its head and its body (none to a HEAD) in one buffer.
    void write(http_response answer, answer_form form) {
        enter(phase::writing);
        if (answer.pieces) return write_in_pieces(std::move(answer), form);
        auto out = std::make_shared<std::string>(head_text(answer, form.close_after, false));
        if (!form.head_only) *out += answer.body;
        write_text(std::move(out), form.close_after);
    }

    // Bytes of an answer written, within the write time.
    void write_text(std::shared_ptr<std::string> out, bool close_after) {
        stream_.expires_after(limits_.write_time);
        net::async_write(stream_, net::buffer(*out),
                         [self = shared_from_this(), out, close_after](error_code ec, std::size_t) {
                             if (ec) return self->close();
                             self->answered(close_after);
                         });
    }

    // The head of every answer: the status line and the fields, then the
    // length of the body, or, `chunked`, that it comes in chunks.
    static std::string head_text(const http_response& answer, bool close_after, bool chunked) {
        const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(answer.status));
        std::string head;
        head.reserve(192 + answer.body.size());
        head += "HTTP/1.1 ";
        head += std::to_string(answer.status);
        head += ' ';
        head.append(reason.data(), reason.size());
        head += "\r\nContent-Type: ";
        head += answer.content_type;
        for (const auto& field : answer.headers) {
            head += "\r\n";
            head += field.first;
            head += ": ";
            head += field.second;
        }
        if (close_after) head += "\r\nConnection: close";
        if (chunked) {
            head += "\r\nTransfer-Encoding: chunked";
        } else {
            head += "\r\nContent-Length: ";
            head += std::to_string(answer.body.size());
        }
        head += "\r\n\r\n";
        return head;
    }

    // An answer written whole: the next request, or the end of the connection.
    void answered(bool close_after) {
        if (close_after) return linger();
        ++turn_;
        wait_for_request();
    }

    // An answer whose body comes from its source: the head (chunked), then a
    // piece at a time, each pulled once the one before is written.
    void write_in_pieces(http_response answer, answer_form form) {
        auto head = std::make_shared<std::string>(head_text(answer, form.close_after, true));
        stream_.expires_after(limits_.write_time);
        net::async_write(stream_, net::buffer(*head),
                         [self = shared_from_this(), head, source = std::move(answer.pieces), form](error_code ec,
                                                                                                    std::size_t) {
                             if (ec) return self->close();
                             if (form.head_only) return self->answered(form.close_after);
                             self->write_piece(source, form.close_after);
                         });
    }

    void write_piece(const std::shared_ptr<http_body_source>& source, bool close_after) {
        if (phase_ == phase::closed) return;
        chunk_.clear();
        if (!source->next(chunk_)) return close();
        stream_.expires_after(limits_.write_time);
        if (chunk_.empty()) {
            net::async_write(stream_, http::make_chunk_last(),
                             [self = shared_from_this(), close_after](error_code ec, std::size_t) {
                                 if (ec) return self->close();
                                 self->answered(close_after);
                             });
            return;
        }
        net::async_write(stream_, http::make_chunk(net::buffer(chunk_)),
                         [self = shared_from_this(), source, close_after](error_code ec, std::size_t) {
                             if (ec) return self->close();
                             self->write_piece(source, close_after);
                         });
    }

    // Answers and closes, reading no more of the request than was read.
    void refuse(http_response answer) { write(std::move(answer), closing_form); }

    // After a last answer: no more is sent, and what the client still sends
    // is read and dropped for a while, so that the answer reaches it before
    // the connection is closed.
    void linger() {
        enter(phase::lingering);
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(limits_.linger_time);
        drop_input();
    }

    void drop_input() {
        stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drop_input();
        });
    }

    // ---- a live feed

    void open_feed(const http_server::core::feed_route& route, bool close_after) {
        const answer_form with_body{false, close_after};
        if (server_.open_feeds.size() >= limits_.feeds)
            return write(http_line(503, "the server has " + std::to_string(limits_.feeds) +
                                            " live feeds open; close one and try again"),
                         with_body);
        feed_ = route.open(request_);
        if (!feed_) return write(http_line(503, "the feed has ended"), with_body);
        feed_place_ = server_.open_feeds.insert(server_.open_feeds.end(), weak_from_this());
        http_response answer;
        answer.content_type = route.content_type;
        answer.headers.emplace_back("Cache-Control", "no-store");
        auto head = std::make_shared<std::string>(head_text(answer, false, true));
        enter(phase::feed_writing);  // no chunk goes out before the head is written
        stream_.expires_after(limits_.write_time);
        net::async_write(stream_, net::buffer(*head), [self = shared_from_this(), head](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->enter(phase::feeding);
            self->stream_.expires_never();
            self->watch_for_close();
            self->keep_feed_alive();
            self->pump();
        });
    }

    // A feed reads nothing from its client; a read that ends tells it left.
    void watch_for_close() {
        stream_.socket().async_read_some(net::buffer(scratch_),
                                         [self = shared_from_this()](error_code ec, std::size_t) {
                                             if (ec) return self->close();
                                             self->watch_for_close();
                                         });
    }

    void keep_feed_alive() {
        feed_timer_.expires_after(limits_.feed_idle_time);
        feed_timer_.async_wait([self = shared_from_this()](error_code ec) {
            if (ec || self->phase_ == phase::closed) return;
            if (self->phase_ == phase::feeding) self->wrote_chunk_at_once(self->feed_->idle_chunk());
            self->keep_feed_alive();
        });
    }

    // Writes `text` as one chunk as far as the socket takes it now; true
    // when it took it whole, else the rest is written within the write time
    // (or the connection is closed).
    bool wrote_chunk_at_once(std::string_view text) {
        frame_chunk(text);
        error_code ec;
        const std::size_t sent = stream_.socket().write_some(net::buffer(chunk_), ec);
        if (!ec && sent == chunk_.size()) return true;
        if (ec && ec != net::error::would_block && ec != net::error::try_again) {
            close();
            return false;
        }
        enter(phase::feed_writing);
        stream_.expires_after(limits_.write_time);
        net::async_write(stream_, net::buffer(chunk_) + (ec ? 0 : sent),
                         [self = shared_from_this()](error_code failed, std::size_t) {
                             if (failed) return self->close();
                             self->enter(phase::feeding);
                             self->stream_.expires_never();
                             self->pump();
                         });
        return false;
    }

    // `text` framed as one chunk of the chunked encoding, into chunk_.
    void frame_chunk(std::string_view text) {
        static const char hex[] = "0123456789abcdef";
        char size[2 * sizeof(std::size_t)];
        std::size_t digits = 0;
        for (std::size_t left = text.size(); left != 0 || digits == 0; left >>= 4)
            size[sizeof size - ++digits] = hex[left & 15];
        chunk_.clear();
        chunk_.reserve(digits + text.size() + 4);
        chunk_.append(size + sizeof size - digits, digits);
        chunk_ += "\r\n";
        chunk_ += text;
        chunk_ += "\r\n";
    }

    void close() {
        if (phase_ == phase::closed) return;
        phase_ = phase::closed;
        timer_.cancel();
        feed_timer_.cancel();
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    http_server::core& server_;
    const http_limits& limits_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string local_address_;
    net::steady_timer timer_;  // the idle wait, then the wait for an answer
    std::optional<http::request_parser<http::string_body>> parser_;
    http_request request_;
    phase phase_ = phase::waiting;
    std::uint64_t turn_ = 0;                 // the number of the request being read or answered, counted from 0
    std::array<char, 16 * 1024> scratch_{};  // what is read only to be dropped

    // A feed's.
    std::unique_ptr<http_feed> feed_;
    std::optional<std::list<std::weak_ptr<http_connection>>::iterator> feed_place_;  // in the server's open feeds
    net::steady_timer feed_timer_;
    std::string feed_chunk_;  // the feed's next chunk, as taken
    std::string chunk_;       // the feed's chunk (framed) or the answer's piece being written
};

void http_server::core::accept() {
    acceptor->async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
        if (ec) {
            // Out of descriptors or the like: try again shortly, not in a busy loop.
            retry->expires_after(std::chrono::milliseconds(100));
            retry->async_wait([this](error_code waited) {
                if (!waited) accept();
            });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<http_connection>(*this, std::move(socket));
        if (open_connections > limits.connections) {
            connection->refuse_busy();
        } else {
            connection->start();
        }
        accept();
    });
}

void http_server::core::pump_feeds() {
    wake_pending = false;
    // Held here, so that a feed that ends while pumped leaves the list only after the walk.
    pumped.clear();
    for (const auto& each : open_feeds) {
        if (auto feed = each.lock()) pumped.push_back(std::move(feed));
    }
    for (const auto& feed : pumped) feed->pump();
    pumped.clear();
}

http_server::http_server(http_limits limits) : core_(std::make_unique<core>(limits)) {}

http_server::~http_server() { stop(); }

void http_server::set_guard(guard_handler guard) { core_->guard = std::move(guard); }

void http_server::route(const std::string& method, const std::string& path, route_handler handler) {
    core_->routes[path][method] = std::move(handler);
}

void http_server::feed(const std::string& path, const std::string& content_type, feed_opener open) {
    core_->feeds[path] = core::feed_route{content_type, std::move(open)};
}

int http_server::listen(const std::string& address, int port, std::string& error) {
    error_code ec;
    tcp::resolver resolver(core_->context);
    const auto found =
        resolver.resolve(address, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = ec ? ec.message() : "no such address";
        return -1;
    }
    const tcp::endpoint at = found.begin()->endpoint();
    tcp::acceptor acceptor(core_->context);
    acceptor.open(at.protocol(), ec);
    if (!ec) {
        // Only where a second server on a port in use still fails (process/platform.h).
        if (listener_reuses_address()) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        acceptor.bind(at, ec);
    }
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = ec.message();
        return -1;
    }
    const int bound = acceptor.local_endpoint(ec).port();
    core_->acceptor.emplace(std::move(acceptor));
    core_->retry.emplace(core_->context);
    return bound;
}

void http_server::start() {
    core_->accept();
    // In slices: where the module closed the descriptors the context wakes
    // on, `stop` still ends the thread within a slice.
    core_->runner = std::thread([this] {
        mark_host_thread();
        keep_thread_from_end_signals();  // it must tell the page while another thread ends the process
        while (!core_->context.stopped()) core_->context.run_for(std::chrono::milliseconds(250));
    });
}

void http_server::wake_feeds() {
    if (core_->wake_pending.exchange(true)) return;
    std::lock_guard<std::mutex> hold(core_->gate->lock);
    if (!core_->gate->open) return;
    core* server = core_.get();
    net::post(server->context, [server] { server->pump_feeds(); });
}

void http_server::stop() {
    {
        std::lock_guard<std::mutex> hold(core_->gate->lock);
        core_->gate->open = false;
    }
    core_->context.stop();
    if (core_->runner.joinable()) core_->runner.join();
}

}  // namespace mivo_host_emu
