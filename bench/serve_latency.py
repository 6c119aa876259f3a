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
import statistics
import sys
import time

from serve_bench import ServeDidNotStart, arguments_of, serving


def main(arguments):
    given = arguments_of(arguments, __doc__.split("\n\n")[1], "--picks", 1000)
    if given is None:
        return 2
    host, module, picks = given
    took = []
    try:
        with serving(host, module) as (_, port):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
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
    except ServeDidNotStart:
        print("serve_latency.py: serve did not start", file=sys.stderr)
        return 1
    took.sort()
    p99 = took[min(len(took) - 1, int(len(took) * 0.99))]
    print("serve: %d picks on one kept-alive connection: median %.3f ms, p99 %.3f ms"
          % (picks, statistics.median(took) * 1000, p99 * 1000))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
