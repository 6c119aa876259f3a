"""Running `mivo_host serve` for the tests: start it on a free port, read
its start line, talk plain HTTP to it, and end it with a signal.

MIVO_HOST_EMULATOR, when set, is the command that runs the program (wine for
the Windows build's `mivo_host.exe`); the tests talk to it over loopback the
same way."""
import http.client
import json
import os
import re
import shlex
import signal
import socket
import subprocess
import tempfile
import threading
import time

START_LINE = re.compile(r"^serving (http://127\.0\.0\.1:(\d+)/)\n$")
EMULATOR = shlex.split(os.environ.get("MIVO_HOST_EMULATOR", ""))
# The signals that end serve through the panel's destructor. Under wine only
# SIGINT does: it arrives as the console's Ctrl-C, while wine ends the
# process at once on SIGTERM.
END_SIGNALS = (signal.SIGINT,) if EMULATOR else (signal.SIGINT, signal.SIGTERM)
# Where serve's output files go: the temporary folder as the tests began (a test may point TMPDIR at a
# folder of its own for serve, and remove it).
OUTPUT_FOLDER = tempfile.gettempdir()


def host_command(host_program, *arguments):
    """The command line that runs `mivo_host` with `arguments`."""
    return [*EMULATOR, host_program, *arguments]


class served:
    """One `mivo_host serve` process; its start line gives the address. Its
    output goes to files, not pipes: under the emulator a helper process that
    serve started may hold a pipe open long after serve ended, so the end of
    a pipe is not the end of serve."""

    def __init__(self, host_program, module, *options, cwd=None):
        self.output = tempfile.TemporaryFile(dir=OUTPUT_FOLDER)
        self.errors = tempfile.TemporaryFile(dir=OUTPUT_FOLDER)
        self.process = subprocess.Popen(host_command(host_program, "serve", "--port=0", *options, module),
                                        stdout=self.output, stderr=self.errors, cwd=cwd)
        self.first_line = self.start_line()
        found = START_LINE.match(self.first_line)
        if not found:
            self.kill()
            raise AssertionError("unexpected start line %r (stderr: %s)" % (self.first_line, self.written(self.errors)))
        self.url, self.port = found.group(1), int(found.group(2))

    @staticmethod
    def written(file):
        """What the process has written to `file` so far (read without moving the offset it writes at),
        its line ends read as a text pipe reads them."""
        text = os.pread(file.fileno(), os.fstat(file.fileno()).st_size, 0).decode("utf-8", "replace")
        return text.replace("\r\n", "\n").replace("\r", "\n")

    def start_line(self, seconds=60):
        """The first line of standard output, once whole (or what there is when serve ended or `seconds` passed)."""
        deadline = time.monotonic() + seconds
        while True:
            text = self.written(self.output)
            if "\n" in text or self.process.poll() is not None or time.monotonic() > deadline:
                return text[:text.index("\n") + 1] if "\n" in text else text
            time.sleep(0.01)

    def request(self, method, path, body=None, headers=None):
        """(status, body text) of one request; `body` is sent as is (bytes or str)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            return answer.status, answer.read().decode("utf-8", "replace")
        finally:
            connection.close()

    def act(self, name, fields):
        """POSTs an action as a page would; (status, body text)."""
        return self.request("POST", "/api/" + name, json.dumps(fields),
                            {"Content-Type": "application/json", "Origin": self.url.rstrip("/")})

    def act_nowait(self, name, fields):
        """POSTs an action whose answer may never come (the module ends the process); a thread waits for it."""
        def post():
            try:
                self.act(name, fields)
            except (OSError, http.client.HTTPException):
                pass
        threading.Thread(target=post, daemon=True).start()

    def state(self):
        status, text = self.request("GET", "/api/state")
        assert status == 200, text
        return json.loads(text)

    def end(self, signal_number=END_SIGNALS[-1], wait_only=False):
        """Sends the signal (unless `wait_only`) and waits: (exit code, the rest of stdout, stderr)."""
        if not wait_only and self.process.poll() is None:
            self.process.send_signal(signal_number)
        self.process.wait(timeout=30)
        return self.process.returncode, self.written(self.output)[len(self.first_line):], self.written(self.errors)

    def kill(self):
        """Kills serve and waits for it to end."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=30)


class feed_reader(threading.Thread):
    """Reads /api/events in the background, keeping every (event, data) in
    order, until the "ended" event (its data in `ended`) or the end of the
    connection."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
        self.connection.request("GET", "/api/events")
        self.answer = self.connection.getresponse()
        self.events = []
        self.ended = None
        self.start()

    def run(self):
        event = None
        try:
            for raw in self.answer:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                if line.startswith("event: "):
                    event = line[7:]
                elif line.startswith("data: "):
                    self.events.append((event, line[6:]))
                    if event == "ended":
                        self.ended = json.loads(line[6:])
                        return
        except (OSError, http.client.HTTPException):
            pass

    def data(self, name):
        return [data for event, data in list(self.events) if event == name]

    def last_state(self):
        states = self.data("state")
        return json.loads(states[-1]) if states else None

    def close(self):
        """Leaves the feed: the reading thread's wait ends at once and it is joined."""
        self.connection.sock.shutdown(socket.SHUT_RDWR)
        self.join(timeout=10)
        self.connection.close()


def ended_by_a_press(host_program, module, folder):
    """Serves `module` in `folder` with a page's feed open, presses Sources
    (which ends the process, as the module makes it) and waits for serve's
    end: (exit code, its standard error, the feed read)."""
    server = served(host_program, module, cwd=folder)
    feed = feed_reader(server.port)
    server.act_nowait("press", {"panel": "1", "control": "Sources", "command": "index=1"})
    code, _, err = server.end(wait_only=True)
    feed.join(5)
    return code, err, feed


def wait_for(condition, seconds=10):
    """Waits until `condition()` is true; False when it never was."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False
