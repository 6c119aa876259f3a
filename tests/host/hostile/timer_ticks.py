"""Reads readable traces of mivo_host and checks every timer tick in them
against the host's clock: a tick must go to a timer that runs, and come no
earlier than its interval after the timer's start or its last tick.

  timer_ticks.py [--count] [--least N] TRACE...

Prints the ticks seen, those early and those to a stopped timer, and fails
(exit code 1) when any is either, or when fewer than N ticks were seen;
with --count it only prints the figures.
"""
import argparse
import re
import sys

LINE = re.compile(r"^\[ *(\d+) ms\] #(\d+) +(world|host>panel) +(.*)$")
TIMER = re.compile(r"^timer (-?\d+) (started|restarted), every (\d+) ms$")
STOPPED = re.compile(r"^timer (-?\d+) stopped$")
TICK = re.compile(r"^4 timer tick id=(-?\d+)$")


def check(path, totals):
    running = {}  # (panel, id) -> [interval, time of the start or the last tick]
    with open(path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            found = LINE.match(line.rstrip("\n"))
            if not found:
                continue
            now, panel, what = int(found.group(1)), found.group(2), found.group(4)
            started, stopped, tick = TIMER.match(what), STOPPED.match(what), TICK.match(what)
            if started:
                running[(panel, started.group(1))] = [int(started.group(3)), now]
            elif stopped:
                running.pop((panel, stopped.group(1)), None)
            elif tick:
                totals["ticks"] += 1
                timer = running.get((panel, tick.group(1)))
                if timer is None:
                    totals["stopped"] += 1
                    print(f"{path}: at {now} ms a tick of timer {tick.group(1)} of panel #{panel}, which is not running")
                    continue
                if now < timer[1] + timer[0]:
                    totals["early"] += 1
                    print(f"{path}: at {now} ms a tick of timer {tick.group(1)} of panel #{panel}, "
                          f"due at {timer[1] + timer[0]} ms")
                timer[1] = now


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", action="store_true")
    parser.add_argument("--least", type=int, default=1)
    parser.add_argument("traces", nargs="+")
    args = parser.parse_args()
    totals = {"ticks": 0, "early": 0, "stopped": 0}
    for path in args.traces:
        check(path, totals)
    print(f"{totals['ticks']} ticks: {totals['early']} early, {totals['stopped']} to a stopped timer")
    if args.count:
        return 0
    return 1 if totals["early"] or totals["stopped"] or totals["ticks"] < args.least else 0


if __name__ == "__main__":
    sys.exit(main())
