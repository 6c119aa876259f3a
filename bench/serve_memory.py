"""The memory of `mivo_host serve` over a long session: router statuses
posted one after another on one kept-alive connection; prints the resident
size (VmRSS) at the start and after the last action.

usage: serve_memory.py MIVO_HOST MODULE [--actions=N]   (default 100000)

The module must watch device 12, index 64, as Tavrin does. Natively only (the
size is read from /proc). Exits 1 when an action is refused or serve does not
start."""
import http.client
import json
import re
import sys

from serve_bench import ServeDidNotStart, arguments_of, serving


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        return int(re.search(r"VmRSS:\s+(\d+)", status.read()).group(1))


def main(arguments):
    given = arguments_of(arguments, __doc__.split("\n\n")[1], "--actions", 100000)
    if given is None:
        return 2
    host, module, actions = given
    try:
        with serving(host, module) as (server, port):
            at_start = resident_kib(server.pid)
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            for i in range(actions):
                body = json.dumps({"device": 12, "index": 64, "text": "Cam %d" % (i % 16)})
                connection.request("POST", "/api/status", body, {"Content-Type": "application/json"})
                answer = connection.getresponse()
                text = answer.read()
                if answer.status != 200:
                    print("serve_memory.py: action %d refused: %d %r" % (i, answer.status, text), file=sys.stderr)
                    return 1
            connection.close()
            at_end = resident_kib(server.pid)
    except ServeDidNotStart:
        print("serve_memory.py: serve did not start", file=sys.stderr)
        return 1
    print("serve: resident %d KiB at the start, %d KiB after %d actions" % (at_start, at_end, actions))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
