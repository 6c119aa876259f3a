"""The instructions `mivo_host serve` spends on one pick, counted by
callgrind (valgrind) over all its threads, with no page open and with one
page reading the feed: the difference of a run of FEW picks and one of MORE,
so that the start, the loading and the end drop out. Prints each figure with
its goal.

usage: serve_instructions.py MIVO_HOST MODULE [--picks=N]   (MORE; FEW is a third of it; default 1500)

The module must have panel "1" with a selector "Sources" of 16 items, as
Tavrin has. Natively only. Exits 1 when valgrind is missing, a pick is
refused or serve does not start."""
import http.client
import os
import shutil
import sys
import tempfile

from serve_bench import ServeDidNotStart, arguments_of, page_listening, pick, serving

GOAL = 60000


def counted(host, module, picks, folder, pages):
    """The instructions of one serve run of `picks` picks with `pages` pages
    open; None when a pick is refused. A run that valgrind itself ends (its
    rare assertion on a signal) is run again, twice at most."""
    for tries_left in (2, 1, 0):
        try:
            return counted_once(host, module, picks, folder, pages)
        except (OSError, http.client.HTTPException, ServeDidNotStart):
            if tries_left == 0:
                raise
    return None


def counted_once(host, module, picks, folder, pages):
    out = os.path.join(folder, "serve.callgrind")
    wrapper = ["valgrind", "--tool=callgrind", "--quiet", "--dump-instr=no", "--callgrind-out-file=" + out]
    with serving(host, module, wrapper) as (_, port):
        open_pages = [page_listening(port) for _ in range(pages)]
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        for i in range(picks):
            status, text = pick(connection, i)
            if status != 200:
                print("serve_instructions.py: pick %d refused: %d %r" % (i, status, text), file=sys.stderr)
                return None
        connection.close()
    for page in open_pages:
        page.thread.join(timeout=30)
    total = None
    with open(out) as dump:
        for line in dump:
            for head in ("summary: ", "totals: "):
                if line.startswith(head):
                    total = int(line[len(head):].split()[0])
    os.remove(out)
    return total


def main(arguments):
    given = arguments_of(arguments, __doc__.split("\n\n")[1], "--picks", 1500)
    if given is None:
        return 2
    host, module, more = given
    few = max(1, more // 3)
    if shutil.which("valgrind") is None:
        print("serve_instructions.py: valgrind is not installed", file=sys.stderr)
        return 1
    folder = tempfile.mkdtemp(prefix="serve_instructions.")
    try:
        for pages, what in ((0, "no page open"), (1, "one page open")):
            few_counted = counted(host, module, few, folder, pages)
            more_counted = counted(host, module, more, folder, pages)
            if few_counted is None or more_counted is None:
                return 1
            per_pick = (more_counted - few_counted) / (more - few)
            verdict = "ok" if per_pick <= GOAL else "MISS"
            print("serve: %.0f instructions per pick, %s (callgrind, %d minus %d picks): %s (<= %d)"
                  % (per_pick, what, more, few, verdict, GOAL))
    except (OSError, http.client.HTTPException, ServeDidNotStart) as failed:
        print("serve_instructions.py: serve did not run to its end (%s)" % failed, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
