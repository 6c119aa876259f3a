"""Reads readable traces of mivo_host and checks every timer tick in them
against the host's clock: a tick must go to a timer that runs, and come no
earlier than its interval after the timer's start or its last tick.

  timer_ticks.py [--count] [--least N] TRACE...
  timer_ticks.py --workdir DIR [--least N] [--stray CASE] -- COMMAND...

Prints the ticks seen, those early and those to a stopped timer, and fails
(exit code 1) when any is either, or when fewer than N ticks were seen;
with --count it only prints the figures. With --workdir it first runs
COMMAND (a check writing --trace-dir=traces) in DIR, made afresh, which must
end with exit code 0, then reads every trace in DIR/traces but CASE's,
which must hold at least one tick the clock could not give.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

LINE = re.compile(r"^\[ *(\d+) ms\] #(\d+) +(world|host>panel) +(.*)$")
TIMER = re.compile(r"^timer (-?\d+) (started|restarted), every (\d+) ms$")
STOPPED = re.compile(r"^timer (-?\d+) stopped$")
TICK = re.compile(r"^4 timer tick id=(-?\d+)$")


def check(path, totals):
    running = {}  # (panel, id) -> [interval, time of the start or the last tick]
    with open(path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            found = LINE.match(line.rstrip("\r\n"))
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


def totals_of(paths):
    totals = {"ticks": 0, "early": 0, "stopped": 0}
    for path in paths:
        check(path, totals)
    print(f"{totals['ticks']} ticks: {totals['early']} early, {totals['stopped']} to a stopped timer")
    return totals


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", action="store_true")
    parser.add_argument("--least", type=int, default=1)
    parser.add_argument("--workdir")
    parser.add_argument("--stray")
    parser.add_argument("rest", nargs="+")
    args = parser.parse_args()
    traces = args.rest
    if args.workdir:
        shutil.rmtree(args.workdir, ignore_errors=True)
        os.makedirs(args.workdir)
        run = subprocess.run(args.rest, cwd=args.workdir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(run.stdout, end="")
        if run.returncode != 0:
            print(f"the command ended with exit code {run.returncode}, not 0")
            return 1
        traces = sorted(glob.glob(os.path.join(args.workdir, "traces", "*.trace")))
        if args.stray:
            stray = os.path.join(args.workdir, "traces", args.stray + ".trace")
            traces = [path for path in traces if path != stray]
            found = totals_of([stray])
            if found["early"] + found["stopped"] == 0:
                print(f"{stray}: no tick the clock could not give")
                return 1
    totals = totals_of(traces)
    if args.count:
        return 0
    return 1 if totals["early"] or totals["stopped"] or totals["ticks"] < args.least else 0


if __name__ == "__main__":
    sys.exit(main())
