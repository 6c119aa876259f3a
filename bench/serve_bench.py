"""What the serve figures share: their command line, a `mivo_host serve`
started on a free port and ended with SIGINT (as Ctrl-C ends it), the picks
they post and a page's feed read to its end. MIVO_HOST_EMULATOR, when set, is
the command that runs MIVO_HOST (cmake/wine-run.sh for the Windows build)."""
import contextlib
import http.client
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import threading


def arguments_of(arguments, usage, option, default):
    """(host, module, count) from `MIVO_HOST MODULE [--OPTION=N]`, or None
    after printing the usage or the bad option."""
    if len(arguments) < 2:
        print(usage, file=sys.stderr)
        return None
    count = default
    for each in arguments[2:]:
        if not each.startswith(option + "="):
            print("unknown option %r" % each, file=sys.stderr)
            return None
        count = int(each.split("=", 1)[1])
    return arguments[0], arguments[1], count


class ServeDidNotStart(Exception):
    pass


@contextlib.contextmanager
def serving(host, module, wrapper=()):
    """Starts serve on a free port (run by `wrapper`, a command such as
    valgrind's, when given); yields (the process, its port)."""
    emulator = list(wrapper) or shlex.split(os.environ.get("MIVO_HOST_EMULATOR", ""))
    server = subprocess.Popen([*emulator, host, "serve", "--port=0", module], stdout=subprocess.PIPE, text=True)
    try:
        found = re.match(r"^serving http://127\.0\.0\.1:(\d+)/$", server.stdout.readline().strip())
        if not found:
            raise ServeDidNotStart()
        yield server, int(found.group(1))
    finally:
        server.send_signal(signal.SIGINT)
        server.communicate(timeout=30)


def pick(connection, i):
    """Posts the i-th pick (item 1 to 16 of Tavrin's "Sources" in turn); the
    answer's (status, body)."""
    body = json.dumps({"panel": "1", "control": "Sources", "item": 1 + i % 16})
    connection.request("POST", "/api/pick", body, {"Content-Type": "application/json"})
    answer = connection.getresponse()
    return answer.status, answer.read()


class page_listening:
    """An open page's feed (GET /api/events) read on a thread of its own
    until serve ends it."""

    def __init__(self, port):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=600)
        self.connection.request("GET", "/api/events")
        self.answer = self.connection.getresponse()
        self.bytes = 0
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        try:
            while True:
                piece = self.answer.read1(65536)
                if not piece:
                    return
                self.bytes += len(piece)
        except (OSError, http.client.HTTPException):
            return
