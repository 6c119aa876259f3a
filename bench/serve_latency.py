"""The answer time of `mivo_host serve` as a page sees it: picks posted one
after another on one kept-alive connection, each timed from its send to its
whole answer; then the same from 8 clients at once (8 processes, a
connection each). Prints the median and the 99th percentile of each, and
whether the median with 8 clients is within 2x of one client's.

usage: serve_latency.py MIVO_HOST MODULE [--picks=N]   (default 1000, for each client)

The module must have panel "1" with a selector "Sources" of 16 items, as
Tavrin has. MIVO_HOST_EMULATOR, when set, is the command that runs MIVO_HOST
(cmake/wine-run.sh for the Windows build). Exits 1 when a pick is refused or
serve does not start."""
import http.client
import multiprocessing
import statistics
import sys
import time

from serve_bench import ServeDidNotStart, arguments_of, pick, serving

CLIENTS = 8


def timed_picks(port, picks):
    """The seconds each of `picks` picks took on one connection; None when one is refused."""
    took = []
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    for i in range(picks):
        asked = time.perf_counter()
        status, text = pick(connection, i)
        took.append(time.perf_counter() - asked)
        if status != 200:
            print("serve_latency.py: pick %d refused: %d %r" % (i, status, text), file=sys.stderr)
            return None
    connection.close()
    return took


def client(arguments):
    return timed_picks(*arguments)


def figures(took):
    took = sorted(took)
    return statistics.median(took) * 1000, took[min(len(took) - 1, int(len(took) * 0.99))] * 1000


def main(arguments):
    given = arguments_of(arguments, __doc__.split("\n\n")[1], "--picks", 1000)
    if given is None:
        return 2
    host, module, picks = given
    try:
        with serving(host, module) as (_, port):
            alone = timed_picks(port, picks)
            if alone is None:
                return 1
            with multiprocessing.Pool(CLIENTS) as pool:
                each = pool.map(client, [(port, picks)] * CLIENTS)
            if any(took is None for took in each):
                return 1
    except ServeDidNotStart:
        print("serve_latency.py: serve did not start", file=sys.stderr)
        return 1
    median, p99 = figures(alone)
    print("serve: %d picks on one kept-alive connection: median %.3f ms, p99 %.3f ms" % (picks, median, p99))
    crowd_median, crowd_p99 = figures([t for took in each for t in took])
    verdict = "ok" if crowd_median <= 2 * median else "MISS"
    print("serve: %d clients at once, %d picks each: median %.3f ms, p99 %.3f ms; median %.1fx one client's: %s (<= 2x)"
          % (CLIENTS, picks, crowd_median, crowd_p99, crowd_median / median, verdict))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
