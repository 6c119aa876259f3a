"""`mivo_host serve` against clients that do not play fair: bodies past the
limit in either transfer encoding, heads without end, slow clients and many
open feeds, none of which may take the page and the API from the others;
a module that hangs, which may stop its session but not the page; and a
kept-alive connection answered without delay. Every client here is local and
every loop has a bound.

usage: serve_limits_test.py MIVO_HOST MODULE WORK_DIR DEBUG_MODULE HANGING_MODULE
(HANGING_MODULE never returns from its panel's destructor)"""
import http.client
import json
import os
import select
import socket
import sys
import threading
import time
import unittest

from serve_support import served

HOST, MODULE, WORK, _, HANGING_MODULE = sys.argv[1:6]
MB = 1024 * 1024
PICK = json.dumps({"panel": "1", "control": "Sources", "item": 3}).encode()


def peak_and_now_kb(pid):
    """(peak, current) resident memory of a process in KiB, or None where /proc cannot tell."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmHWM"].split()[0]), int(fields["VmRSS"].split()[0])
    except (OSError, KeyError, ValueError):
        return None


def connect(server):
    return socket.create_connection(("127.0.0.1", server.port), timeout=10)


def head(server, method, path, *fields):
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1:%d" % server.port, *fields, "", ""]
    return "\r\n".join(lines).encode()


def answer_of(sock, method="POST"):
    """(status, body text) of the answer waiting on `sock`."""
    response = http.client.HTTPResponse(sock, method=method)
    response.begin()
    return response.status, response.read().decode("utf-8", "replace")


def send_until_answered(sock, first, then, most):
    """Sends `first`, then `then` over and over, at most `most` bytes in all,
    until the server answers (or stops reading and closes); the bytes sent."""
    sent = 0
    data = first
    while sent < most:
        try:
            sock.sendall(data)
        except OSError:
            break  # the server closed after answering
        sent += len(data)
        if select.select([sock], [], [], 0)[0]:
            break
        data = then
    return sent


class oversized_requests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = served(HOST, MODULE)

    @classmethod
    def tearDownClass(cls):
        code, _, err = cls.server.end()
        assert code == 0, err

    def test_a_body_past_the_limit_is_refused_in_either_encoding_and_not_kept(self):
        start = peak_and_now_kb(self.server.process.pid)
        piece = b"x" * 65536
        chunk = b"%x\r\n" % len(piece) + piece + b"\r\n"
        cases = [
            # (what, head fields, what is sent again and again after the head)
            ("chunked", ["Content-Type: application/json", "Transfer-Encoding: chunked"], chunk),
            ("Content-Length", ["Content-Type: application/json", "Content-Length: %d" % (100 * MB)], piece),
        ]
        for what, fields, then in cases:
            with self.subTest(what):
                with connect(self.server) as sock:
                    sent = send_until_answered(sock, head(self.server, "POST", "/api/pick", *fields), then, 100 * MB)
                    status, text = answer_of(sock)
                self.assertEqual(status, 413, text)
                self.assertEqual(text, "the body is larger than 262144 bytes\n")
                self.assertLess(sent, 100 * MB, "the server read on past the limit")
        if start is not None:
            peak, _ = peak_and_now_kb(self.server.process.pid)
            self.assertLess(peak - start[1], 100 * 1024, "resident memory grew by %d KiB" % (peak - start[1]))
        self.assertEqual(self.server.act("pick", {"panel": "1", "control": "Sources", "item": 2})[0], 200)

    def test_a_head_without_end_is_refused(self):
        cases = [
            # (what, the head's start, what is sent again and again)
            ("endless header lines", head(self.server, "GET", "/api/state")[:-2], b"X-Filler: " + b"a" * 1000 + b"\r\n"),
            ("one endless header line", head(self.server, "GET", "/api/state")[:-2] + b"X-Filler: ", b"a" * 1000),
            ("an endless target", b"GET /", b"a" * 1000),
        ]
        for what, first, then in cases:
            with self.subTest(what):
                with connect(self.server) as sock:
                    sent = send_until_answered(sock, first, then, 8 * MB)
                    status, text = answer_of(sock, "GET")
                self.assertEqual(status, 431, text)
                self.assertEqual(text, "the request head is larger than 16384 bytes\n")
                self.assertLess(sent, 8 * MB)


class capacity(unittest.TestCase):
    def test_open_feeds_and_slow_clients_leave_the_page_and_the_api_answered(self):
        server = served(HOST, MODULE)
        feeds, slow = [], []
        try:
            # 40 pages that open the live feed and never read it.
            statuses = []
            for _ in range(40):
                sock = connect(server)
                sock.sendall(head(server, "GET", "/api/events"))
                line = sock.recv(64).split(b"\r\n")[0]
                statuses.append(int(line.split()[1]))
                feeds.append(sock)
            self.assertEqual(statuses.count(200), 32, statuses)
            self.assertEqual(statuses.count(503), 8, statuses)
            # 30 clients that trickle their request, a piece every 2 s: half
            # of them header lines, half a body after a whole head.
            for i in range(30):
                sock = connect(server)
                if i % 2:
                    sock.sendall(head(server, "POST", "/api/pick", "Content-Type: application/json",
                                      "Content-Length: 1000"))
                else:
                    sock.sendall(b"POST /api/pick HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % server.port)
                slow.append(sock)
            closed_at = {}
            started = time.monotonic()
            trickle = threading.Thread(target=trickle_lines, args=(slow, closed_at, started, 16.0))
            trickle.start()
            time.sleep(0.5)
            for method, path, body in (("GET", "/", None), ("POST", "/api/pick", PICK), ("GET", "/api/state", None)):
                with self.subTest(path):
                    asked = time.monotonic()
                    status, _ = server.request(method, path, body, {"Content-Type": "application/json"})
                    self.assertEqual(status, 200)
                    self.assertLess(time.monotonic() - asked, 1.0)
            trickle.join()
            # A head or a body that comes too slowly is cut off: none of them is still open.
            self.assertEqual(len(closed_at), len(slow), "slow requests left open: %d" % (len(slow) - len(closed_at)))
            self.assertLess(max(closed_at.values()), 14.0)
        finally:
            for sock in feeds + slow:
                sock.close()
            code, _, err = server.end()
        self.assertEqual(code, 0, err)


    def test_the_bound_on_connections_holds_and_frees_what_was_closed(self):
        server = served(HOST, MODULE)
        try:
            for round_number in range(2):  # a bound whose count leaked would refuse the second round
                with self.subTest(round=round_number):
                    held = [connect(server) for _ in range(256)]
                    try:
                        held[-1].sendall(head(server, "GET", "/api/state"))
                        self.assertEqual(answer_of(held[-1], "GET")[0], 200)
                        with connect(server) as past:
                            past.sendall(head(server, "GET", "/api/state"))
                            status, text = answer_of(past, "GET")
                        self.assertEqual((status, text), (503, "the server has 256 connections open; try again later\n"))
                    finally:
                        for sock in held:
                            sock.close()
                    # The server sees them closed as their ends arrive.
                    deadline = time.monotonic() + 10
                    while server.request("GET", "/api/state")[0] != 200 and time.monotonic() < deadline:
                        time.sleep(0.05)
                    time.sleep(0.5)
        finally:
            code, _, err = server.end()
        self.assertEqual(code, 0, err)


def trickle_lines(socks, closed_at, started, most_seconds):
    """Sends each open socket a piece of its request every 2 s (a header line,
    which is also a body's 14 bytes) for at most `most_seconds`; notes in
    `closed_at` when the server closed each."""
    next_line = started
    while len(closed_at) < len(socks) and time.monotonic() - started < most_seconds:
        now = time.monotonic()
        if now >= next_line:
            for i, sock in enumerate(socks):
                if i not in closed_at:
                    try:
                        sock.sendall(b"X-Slow-%d: 1\r\n" % i)
                    except OSError:
                        closed_at[i] = now - started
            next_line = now + 2.0
        waiting = [sock for i, sock in enumerate(socks) if i not in closed_at]
        readable = select.select(waiting, [], [], max(0.0, min(0.2, next_line - time.monotonic())))[0]
        for sock in readable:
            try:
                ended = sock.recv(4096) == b""
            except OSError:
                ended = True
            if ended:
                closed_at[socks.index(sock)] = time.monotonic() - started


class hung_session(unittest.TestCase):
    def test_a_hung_call_into_the_module_leaves_the_page_and_the_feed_answered(self):
        server = served(HOST, HANGING_MODULE)
        try:
            ending = connect(server)
            ending.sendall(head(server, "POST", "/api/end", "Content-Type: application/json", "Content-Length: 2") +
                           b"{}")
            time.sleep(0.5)  # the session's thread is in the destructor by now, for good
            asked = time.monotonic()
            self.assertEqual(server.request("GET", "/")[0], 200)
            with connect(server) as feed:
                feed.sendall(head(server, "GET", "/api/events"))
                self.assertTrue(feed.recv(64).startswith(b"HTTP/1.1 200 "))
            self.assertLess(time.monotonic() - asked, 1.0)
            ending.close()
        finally:
            server.kill()


def timed_pick(connection, i):
    """Seconds from the send of pick `i` on `connection` to its whole answer."""
    asked = time.monotonic()
    connection.request("POST", "/api/pick", PICK if i % 2 else PICK.replace(b"3", b"4"),
                       {"Content-Type": "application/json"})
    answer = connection.getresponse()
    assert (answer.status, answer.read()) == (200, b"{}")
    return time.monotonic() - asked


class kept_alive(unittest.TestCase):
    def test_requests_on_one_kept_alive_connection_are_answered_at_once(self):
        server = served(HOST, MODULE)
        try:
            kept = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            on_kept, on_fresh = [], []
            for i in range(8):
                on_kept.append(timed_pick(kept, i))
                fresh = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
                on_fresh.append(timed_pick(fresh, i + 1))
                fresh.close()
            kept.close()
            # The first one opened the kept connection. A request held on a kept-alive connection (an
            # answer waiting for the acknowledgement of the one before) takes 40 ms or more longer than
            # one on a connection of its own; the machine's load moves both alike.
            took = sorted(on_kept[1:]), sorted(on_fresh)
            self.assertLess(took[0][len(took[0]) // 2], took[1][len(took[1]) // 2] + 0.030,
                            [["%.1f ms" % (t * 1000) for t in times] for times in took])
        finally:
            code, _, err = server.end()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
