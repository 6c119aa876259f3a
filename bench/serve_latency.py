"""The answer time of `mivo_host serve` as a page sees it: picks posted one
after another on one kept-alive connection, each timed from its send to its
whole answer; prints the median and the 99th percentile.

usage: serve_latency.py MIVO_HOST MODULE [--picks=N]   (default 1000)

The module must have panel "1" with a selector "Sources" of 16 items, as
Tavrin has. MIVO_HOST_EMULATOR, when set, is the command that runs MIVO_HOST
(cmake/wine-run.sh for the Windows build). Exits 1 when a pick is refused or
serve does not start."""
import http.client
import json
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import time


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    host, module = arguments[0], arguments[1]
    picks = 1000
    for option in arguments[2:]:
        if not option.startswith("--picks="):
            print("serve_latency.py: unknown option %r" % option, file=sys.stderr)
            return 2
        picks = int(option.split("=", 1)[1])
    emulator = shlex.split(os.environ.get("MIVO_HOST_EMULATOR", ""))
    server = subprocess.Popen([*emulator, host, "serve", "--port=0", module], stdout=subprocess.PIPE, text=True)
    try:
        found = re.match(r"^serving http://127\.0\.0\.1:(\d+)/$", server.stdout.readline().strip())
        if not found:
            print("serve_latency.py: serve did not start", file=sys.stderr)
            return 1
        connection = http.client.HTTPConnection("127.0.0.1", int(found.group(1)), timeout=10)
        took = []
        for i in range(picks):
            body = json.dumps({"panel": "1", "control": "Sources", "item": 1 + i % 16})
            asked = time.perf_counter()
            connection.request("POST", "/api/pick", body, {"Content-Type": "application/json"})
            answer = connection.getresponse()
            text = answer.read()
            took.append(time.perf_counter() - asked)
            if answer.status != 200:
                print("serve_latency.py: pick %d refused: %d %r" % (i, answer.status, text), file=sys.stderr)
                return 1
        connection.close()
    finally:
        server.send_signal(signal.SIGINT)
        server.communicate(timeout=30)
    took.sort()
    p99 = took[min(len(took) - 1, int(len(took) * 0.99))]
    print("serve: %d picks on one kept-alive connection: median %.3f ms, p99 %.3f ms"
          % (picks, statistics.median(took) * 1000, p99 * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
