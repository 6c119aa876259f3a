"""`mivo_host serve` over plain HTTP: the start line, the end at a signal
with the panel's destructor run, the recording written at the end, and the
rules that keep other web pages and bad requests away from the panel.

usage: serve_http_test.py MIVO_HOST MODULE WORK_DIR"""
import http.client
import json
import os
import signal
import subprocess
import sys
import unittest

from serve_support import END_SIGNALS, host_command, served

HOST, MODULE, WORK = sys.argv[1:4]


def sends(trace_text):
    """The command texts of the "send" records of a JSON-lines trace."""
    texts = []
    for line in trace_text.splitlines():
        record = json.loads(line)
        if record["kind"] == "send":
            texts.append(record.get("text"))
    return texts


class ending(unittest.TestCase):
    def test_each_signal_ends_the_panel_through_its_destructor_and_exits_0(self):
        for number in END_SIGNALS:
            with self.subTest(signal=number.name):
                server = served(HOST, MODULE, "--trace=jsonl")
                self.assertEqual(server.state()["alive"], True)
                code, out, err = server.end(number)
                self.assertEqual(code, 0, err)
                self.assertEqual(sends(out)[-2:], ["RU 12", "AS"])

    def test_the_recording_written_at_the_end_plays(self):
        recording = os.path.join(WORK, "http_test.scenario")
        server = served(HOST, MODULE, "--record=" + recording)
        self.assertEqual(server.act("pick", {"panel": "1", "control": "Sources", "item": 5})[0], 200)
        self.assertEqual(server.act("status", {"device": 12, "index": 64, "text": "Cam's \"5\""})[0], 400)
        self.assertEqual(server.act("status", {"device": 12, "index": 64, "text": "Cam's 5"})[0], 200)
        self.assertEqual(server.act("request", {"text": None})[0], 200)
        code, _, err = server.end(signal.SIGINT)
        self.assertEqual(code, 0, err)
        with open(recording) as f:
            text = f.read()
        for line in ("pick 1 Sources 5", "sent RC 12 5 64 ',' 0", "status 12 64 \"Cam's 5\"", "request\nanswer\n",
                     "unload\nsent RU 12\nsent AS\n", "control 1 Mon_TALLY text 'Cam`s 5'"):
            self.assertIn(line, text)
        played = subprocess.run(host_command(HOST, "play", "--trace=none", MODULE, recording), capture_output=True, text=True)
        self.assertEqual(played.returncode, 0, played.stderr)
        self.assertRegex(played.stderr, r"(\d+) of \1 expectations met, 0 contract breaches")

    def test_a_port_in_use_is_one_line_and_exit_2(self):
        first = served(HOST, MODULE)
        try:
            second = subprocess.run(host_command(HOST, "serve", "--port=%d" % first.port, MODULE),
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(second.returncode, 2)
            self.assertTrue(second.stderr.startswith("mivo_host: cannot listen on 127.0.0.1:%d (" % first.port), second.stderr)
        finally:
            first.end()


class refusing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = served(HOST, MODULE, "--trace=jsonl")

    @classmethod
    def tearDownClass(cls):
        code, cls.trace, err = cls.server.end()
        assert code == 0, err

    def test_bad_requests_are_refused_with_one_line_before_the_panel(self):
        own = self.server.url.rstrip("/")
        port = self.server.port
        json_type = {"Content-Type": "application/json"}
        pick = json.dumps({"panel": "1", "control": "Sources", "item": 2})
        cases = [
            # (what, method, path, headers, body, status, reason)
            ("foreign origin", "POST", "/api/pick", {**json_type, "Origin": "http://evil.example"}, pick,
             403, "forbidden: requests from the origin 'http://evil.example' are refused"),
            ("foreign origin, before the body is read", "POST", "/api/pick", {"Origin": "http://evil.example"},
             "x" * 300000, 403, "forbidden: requests from the origin 'http://evil.example' are refused"),
            ("same host, other port", "POST", "/api/pick", {**json_type, "Origin": "http://127.0.0.1:%d" % (port + 1)},
             pick, 403, "forbidden: requests from the origin"),
            ("null origin", "POST", "/api/pick", {**json_type, "Origin": "null"}, pick, 403, "forbidden"),
            ("foreign host", "GET", "/api/state", {"Host": "evil.example:%d" % port}, None,
             403, "forbidden: the Host 'evil.example:%d' is not this server's address" % port),
            ("body too large", "POST", "/api/pick", json_type, "x" * 300000, 413, "the body is larger than 262144 bytes"),
            ("not JSON", "POST", "/api/pick", {"Content-Type": "text/plain"}, pick,
             400, "the body must be JSON (Content-Type: application/json)"),
            ("bad JSON", "POST", "/api/pick", json_type, "{\"panel\":", 400, "the body is not valid JSON"),
            ("not an object", "POST", "/api/pick", json_type, "[1]", 400, "the body must be a JSON object"),
            ("missing field", "POST", "/api/pick", json_type, '{"panel":"1","control":"Sources"}',
             400, "missing field 'item'"),
            ("wrong kind", "POST", "/api/pick", json_type, '{"panel":1,"control":"Sources","item":2}',
             400, "panel must be a text"),
            ("unknown field", "POST", "/api/pick", json_type, '{"panel":"1","control":"Sources","item":2,"x\\u0007":0}',
             400, "unknown field 'x\\x07'"),
            ("no such item", "POST", "/api/pick", json_type, '{"panel":"1","control":"Sources","item":17}',
             400, "selector 'Sources' has items 1 to 16"),
            ("no such button", "POST", "/api/press", json_type, '{"panel":"1","control":"Nope"}',
             400, "no control 'Nope' on a loaded panel '1'"),
            ("a text a recording cannot hold", "POST", "/api/status", json_type,
             '{"device":12,"index":64,"text":"a\\nb"}', 400, "line break"),
            ("a number past 64 bits' signed range", "POST", "/api/status", json_type,
             '{"device":18446744073709551615,"index":64,"text":"x"}', 400, "device is out of range"),
            ("a number past 32 bits", "POST", "/api/route", json_type,
             '{"device":12,"source":-2147483649,"destination":64}', 400, "source is out of range"),
            ("a NUL", "POST", "/api/request", json_type, '{"text":"a\\u0000b"}', 400, "text holds a NUL"),
            ("no such page", "GET", "/nowhere", {}, None, 404, "no such page: GET /nowhere"),
            ("a method the page does not take", "DELETE", "/api/state", {}, None, 405,
             "DELETE is not taken by /api/state (GET, HEAD)"),
        ]
        for what, method, path, headers, body, status, reason in cases:
            with self.subTest(what):
                got_status, text = self.server.request(method, path, body, headers)
                self.assertEqual(got_status, status, text)
                self.assertIn(reason, text)
                self.assertTrue(text.endswith("\n") and text.count("\n") == 1, repr(text))
        # The page's own origin, under either name of the loopback address, is served.
        for host in ("127.0.0.1:%d" % port, "localhost:%d" % port):
            with self.subTest(host=host):
                status, text = self.server.request("GET", "/api/state", None,
                                                   {"Host": host, "Origin": "http://" + host})
                self.assertEqual(status, 200, text)
        status, page = self.server.request("GET", "/", None, {"Origin": own})
        self.assertEqual(status, 200)
        # HEAD is a GET without the body: the same length, nothing after the head.
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("HEAD", "/")
        answer = connection.getresponse()
        self.assertEqual((answer.status, answer.getheader("Content-Length")), (200, str(len(page.encode()))))
        self.assertEqual(answer.read(), b"")
        # The same on the same connection for answers the session gives later, whole or in chunks;
        # a GET after them reads its own answer.
        for path, length_field in (("/api/state", "Content-Length"), ("/api/recording", "Transfer-Encoding")):
            with self.subTest(head=path):
                connection.request("HEAD", path)
                answer = connection.getresponse()
                self.assertEqual(answer.status, 200)
                self.assertIsNotNone(answer.getheader(length_field))
                self.assertEqual(answer.read(), b"")
        connection.request("GET", "/api/state")
        answer = connection.getresponse()
        self.assertEqual(json.loads(answer.read())["crosspoints"][0]["source"], 16)
        connection.close()
        # None of the refused picks reached the panel.
        self.assertEqual(self.server.state()["crosspoints"][0]["source"], 16)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
