"""`mivo_host serve`'s session: when the module fails it, a hung call, an
exit and a crash of the module are each told on the page (the feed's "ended"
event) with exit code 2 and a recording that `play` fails the same way, and a
hang in the destructor still lets SIGTERM end serve within 2 s; a long
session's memory stays flat, its download is streamed (serve's peak size
barely moves) and is the file byte for byte, and its recording plays from
another folder, with the module moved too; a client that reads a download
slowly stops no other request; `--watch` and `POST /api/reload` load a rebuilt module,
keeping the world.

usage: serve_session_test.py MIVO_HOST TAVRIN WORK_DIR EXITING HUNG DESTRUCTOR_HANG OTHER_MODULE ABORTING"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from serve_support import EMULATOR, ended_by_a_press, feed_reader, host_command, served, wait_for

HOST, TAVRIN, WORK, EXITING, HUNG, DESTRUCTOR_HANG, OTHER, ABORTING = sys.argv[1:9]


def rss_kib(pid, field="VmRSS"):
    """The resident size (or with "VmHWM" its peak so far) of process `pid`."""
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(field + r":\s+(\d+)", f.read()).group(1))


def statuses(test, server, count, text="x" * 2000):
    """`count` status reports, each recorded with the text the panel sends back."""
    for _ in range(count):
        status, _ = server.act("status", {"device": 12, "index": 64, "text": text})
        test.assertEqual(status, 200)


def open_download(server, receive_buffer=None):
    """A raw connection that has asked for the recording and read nothing of the answer."""
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    client.settimeout(20)
    client.connect(("127.0.0.1", server.port))
    client.sendall(b"GET /api/recording HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % server.port)
    return client


def read_download(client, pause=0.0):
    """The rest of a download opened by open_download: (head, body de-chunked), reading 64 KiB at a time."""
    raw = bytearray()
    while True:
        got = client.recv(65536)
        if not got:
            break
        raw += got
        if pause:
            time.sleep(pause)
    client.close()
    head, _, chunked = bytes(raw).partition(b"\r\n\r\n")
    body = bytearray()
    while True:
        size_line, _, chunked = chunked.partition(b"\r\n")
        size = int(size_line, 16)
        if size == 0:
            break
        body += chunked[:size]
        assert chunked[size:size + 2] == b"\r\n", "a chunk without its line end"
        chunked = chunked[size + 2:]
    assert chunked == b"\r\n", "the download is cut off or has more than its last chunk"
    return head.decode(), bytes(body)


def copy_module(folder, name=None):
    """Tavrin with its layout (and on Windows the string library it links) copied into `folder`."""
    beside = os.path.dirname(TAVRIN)
    target = os.path.join(folder, name) if name else folder
    shutil.copy(TAVRIN, target)
    for each in ["Tavrin.mivo_ui"] + (["mivo_string.dll"] if TAVRIN.endswith(".dll") else []):
        shutil.copy(os.path.join(beside, each), folder)
    return target


# How long serve may take to end: 2 s, and more where the build's emulator or
# sanitizer takes its own time to end a process besides (MIVO_SERVE_END_SECONDS).
END_WITHIN = float(os.environ.get("MIVO_SERVE_END_SECONDS", "2"))


def play(module, scenario, *options, cwd=None):
    return subprocess.run(host_command(HOST, "play", "--trace=none", *options, module, scenario), capture_output=True,
                          text=True, timeout=60, cwd=cwd)


class failing_module(unittest.TestCase):
    def test_an_exit_or_a_crash_of_the_module_is_told_on_the_page_and_leaves_a_reproducer(self):
        # (module, the words of its end; on Windows an exit's code is not known and abort is told by name)
        cases = [(EXITING, r"the module ended the process with exit( code 0)?"),
                 (ABORTING, r"the module crashed \((signal 6|abort)\)")]
        for module, words in cases:
            with self.subTest(module=os.path.basename(module)):
                folder = tempfile.mkdtemp(dir=WORK)
                code, err, feed = ended_by_a_press(HOST, module, folder)
                self.assertEqual(code, 2, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertRegex(err, r"^mivo_host: " + words + r" during code 2 \(button event\) into panel #1 "
                                      r"at mivo_host-failures/serve-\d{8}-\d{6}-\d+\.scenario:\d+\n$")
                self.assertIsNotNone(feed.ended, "no ended event on the page's feed")
                self.assertRegex(feed.ended["what"], "^" + words + " during")
                self.assertEqual(feed.ended["step"], "press 1 Sources index=1")
                played = play(module, os.path.join(folder, feed.ended["recording"]), cwd=folder)
                self.assertEqual(played.returncode, 2, played.stderr)
                self.assertRegex(played.stderr, words + r" during code 2 \(button event\)")

    def test_a_hung_call_abandons_the_panel_the_page_stays_and_sigterm_ends_with_2(self):
        recording = os.path.join(WORK, "hung.scenario")
        server = served(HOST, HUNG, "--timeout=300", "--record=" + recording)
        feed = feed_reader(server.port)
        status, text = server.act("press", {"panel": "1", "control": "Sources", "command": "index=1"})
        self.assertEqual((status, text), (400, "the panel hung and was abandoned; end serve and start it again\n"))
        feed.join(5)
        self.assertIsNotNone(feed.ended)
        self.assertRegex(feed.ended["what"], r"^the module hung \(no return within 300 ms\) during code 2 "
                                             r"\(button event\) into panel #1 at .*hung\.scenario:\d+$")
        self.assertEqual(server.request("GET", "/")[0], 200)
        self.assertEqual(server.act("route", {"device": 12, "source": 2, "destination": 64})[0], 400)
        started = time.monotonic()
        code, _, err = server.end()
        self.assertLess(time.monotonic() - started, END_WITHIN)
        self.assertEqual(code, 2, err)
        self.assertIn("the module hung (no return within 300 ms)", err)
        played = play(HUNG, recording, "--timeout=300")
        self.assertEqual(played.returncode, 2, played.stderr)
        self.assertIn("the module hung (no return within 300 ms) during code 2 (button event)", played.stderr)

    def test_sigterm_ends_serve_within_2_s_when_the_destructor_hangs(self):
        server = served(HOST, DESTRUCTOR_HANG)
        started = time.monotonic()
        code, _, err = server.end()
        self.assertLess(time.monotonic() - started, END_WITHIN)
        self.assertEqual(code, 2, err)
        self.assertIn("the module hung (no return within 1000 ms of the end being asked) during the destructor", err)


@unittest.skipIf(EMULATOR, "the resident size is read from /proc, natively")
class long_session(unittest.TestCase):
    def test_memory_stays_flat_and_the_recording_plays_from_another_folder(self):
        folder = tempfile.mkdtemp(dir=WORK)
        recording = os.path.join(folder, "long.scenario")
        server = served(HOST, TAVRIN, "--record=" + recording)
        statuses(self, server, 2000)
        before = rss_kib(server.process.pid)
        statuses(self, server, 6000)  # held in memory, these would take some 24 MB
        grown = rss_kib(server.process.pid) - before
        self.assertLess(grown, 6000, "RSS grew by %d KiB over 6000 actions" % grown)
        # The download of the whole recording (tens of MB) is streamed: serve's peak size barely moves
        # (a few MB, more under a sanitizer's allocator); an answer held whole would add the file's size.
        recorded = os.path.getsize(recording)
        self.assertGreater(recorded, 20 * 1024 * 1024)
        peak = rss_kib(server.process.pid, "VmHWM")
        head, downloaded = read_download(open_download(server))
        grown = rss_kib(server.process.pid, "VmHWM") - peak
        self.assertLess(grown, 8000, "the peak size grew by %d KiB over a %d byte download" % (grown, recorded))
        self.assertIn("200 OK", head.split("\r\n")[0])
        self.assertEqual(downloaded.count(b"status 12 64 "), 8000)
        # The file byte for byte (nothing was recorded since), then the lines that close it.
        with open(recording, "rb") as f:
            written = f.read()
        self.assertEqual(downloaded[:len(written)], written)
        self.assertRegex(downloaded[len(written):].decode(), r"^(wait \d+\n)?(control .*\n)+(routed .*\n)*$")
        code, _, err = server.end()
        self.assertEqual(code, 0, err)
        # The module, its layout and the recording in a folder of their own, played from another.
        moved = os.path.join(folder, "moved")
        os.mkdir(moved)
        copy_module(moved)
        shutil.move(recording, os.path.join(moved, "long.scenario"))
        with open(os.path.join(moved, "long.scenario")) as f:
            head = f.read(4000)
        self.assertIn("\nstart\n", head)
        self.assertIn("sent PS '1' 'Tavrin.mivo_ui'", head)
        played = play("moved/Tavrin.so", "moved/long.scenario", cwd=folder)
        self.assertEqual(played.returncode, 0, played.stderr)
        self.assertRegex(played.stderr, r"(\d+) of \1 expectations met, 0 contract breaches")


class slow_download(unittest.TestCase):
    def test_a_client_that_reads_slowly_stops_no_other_request_and_gets_the_recording_whole(self):
        recording = os.path.join(WORK, "slow_download.scenario")
        server = served(HOST, TAVRIN, "--record=" + recording)
        statuses(self, server, 1500)  # some 6 MB: more than the sockets between hold
        stalled = open_download(server, receive_buffer=4096)
        time.sleep(0.5)  # serve writes until the client's buffers are full, then waits for it
        for _ in range(20):
            started = time.monotonic()
            self.assertEqual(server.act("route", {"device": 12, "source": 5, "destination": 64})[0], 200)
            server.state()
            self.assertLess(time.monotonic() - started, 1.0, "a request waited on the slow download")
        _, downloaded = read_download(stalled, pause=0.002)
        # What was written when it was asked for (the file then), and the few lines that closed it then.
        with open(recording, "rb") as f:
            written = f.read()
        same = len(os.path.commonprefix([downloaded, written]))
        self.assertEqual(downloaded[:same].count(b"status 12 64 "), 1500)
        self.assertLess(len(downloaded) - same, 5000)  # the tally holds the last text
        self.assertNotIn(b"route 12 5 64", downloaded)
        code, _, err = server.end()
        self.assertEqual(code, 0, err)


class reloading(unittest.TestCase):
    """The module is a copy of Tavrin in a folder of its own; OTHER is another
    module on the same layout, which sends no "SD" as it starts."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.module = copy_module(self.folder, "panel" + os.path.splitext(TAVRIN)[1])

    def after_last_load(self, server):
        """The recording after its last reload comment."""
        status, text = server.request("GET", "/api/recording")
        self.assertEqual(status, 200, text)
        return text.rsplit("# the module was loaded again: ", 1)[-1]

    def test_watch_loads_a_new_file_and_a_file_rewritten_in_place_keeping_the_world(self):
        server = served(HOST, self.module, "--watch")
        self.assertEqual(server.act("route", {"device": 12, "source": 5, "destination": 64})[0], 200)
        first_build = server.state()["build"]
        replacement = self.module + ".new"
        shutil.copy(OTHER, replacement)
        os.replace(replacement, self.module)  # a new file (a new inode)
        self.assertTrue(wait_for(lambda: server.state()["reloads"] == 1), "the new file was not loaded")
        self.assertNotEqual(server.state()["build"], first_build)
        self.assertNotIn("sent SD ", self.after_last_load(server))
        with open(TAVRIN, "rb") as source, open(self.module, "r+b") as target:  # the same file written over
            target.truncate(0)
            shutil.copyfileobj(source, target)
        self.assertTrue(wait_for(lambda: server.state()["reloads"] == 2), "the rewritten file was not loaded")
        state = server.state()
        self.assertEqual(state["panel_object"], 3)
        self.assertIn("sent SD ", self.after_last_load(server))
        # The world was kept: the crosspoint switched before the reloads, told to the new panel.
        self.assertEqual(state["crosspoints"], [{"device": 12, "destination": 64, "source": 5, "label": "SRC 5"}])
        code, _, err = server.end()
        self.assertEqual(code, 0, err)

    def test_reload_on_demand_and_a_module_that_cannot_load(self):
        server = served(HOST, self.module)
        shutil.copy(OTHER, self.module)
        self.assertEqual(server.act("reload", {}), (200, "{}"))
        self.assertEqual(server.state()["reloads"], 1)
        self.assertNotIn("sent SD ", self.after_last_load(server))
        with open(self.module, "w") as broken:
            broken.write("not a module")
        status, text = server.act("reload", {})
        self.assertEqual(status, 400)
        self.assertIn("cannot reload the module", text)
        state = server.state()  # the last build goes on, with a new panel object
        self.assertEqual((state["reloads"], state["alive"]), (1, True))
        code, _, err = server.end()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
