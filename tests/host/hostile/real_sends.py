"""Reads readable traces of mivo_host and checks that what the host sent in
them a real host could: every timer tick goes to a timer that runs, no
earlier than its interval after the timer's start or its last tick, and
with --statuses DEVICE:FIRST-LAST every router status is of that device and
of an index in that range.

  real_sends.py [--count] [--least N] [--statuses D:F-L] TRACE...
  real_sends.py --workdir DIR [--least N] [--statuses D:F-L] [--stray CASE] [--skip CASE]... -- COMMAND...

Prints the ticks seen, those early and those to a stopped timer, and the
statuses out of the range, and fails (exit code 1) when there is any of
them, or when fewer than N ticks were seen; with --count it only prints the
figures. With --workdir it first runs COMMAND (a check writing
--trace-dir=traces) in DIR, made afresh, which must end with exit code 0,
then reads every trace in DIR/traces but those of the cases skipped and
the stray CASE's, which must hold at least one tick the clock could not give
and one status out of the range.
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
STATUS = re.compile(r"^1 router status device=(-?\d+) index=(-?\d+) ")


def check(path, totals, statuses):
    running = {}  # (panel, id) -> [interval, time of the start or the last tick]
    with open(path, encoding="utf-8", errors="replace") as trace:
        for line in trace:
            found = LINE.match(line.rstrip("\r\n"))
            if not found:
                continue
            now, panel, what = int(found.group(1)), found.group(2), found.group(4)
            started, stopped, tick = TIMER.match(what), STOPPED.match(what), TICK.match(what)
            status = STATUS.match(what)
            if status and statuses:
                device, first, last = statuses
                if int(status.group(1)) != device or not first <= int(status.group(2)) <= last:
                    totals["statuses"] += 1
                    print(f"{path}: at {now} ms a status of device {status.group(1)} index {status.group(2)}")
            elif started:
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


def totals_of(paths, statuses):
    totals = {"ticks": 0, "early": 0, "stopped": 0, "statuses": 0}
    for path in paths:
        check(path, totals, statuses)
    print(f"{totals['ticks']} ticks: {totals['early']} early, {totals['stopped']} to a stopped timer; "
          f"{totals['statuses']} statuses out of the range")
    return totals


def status_range(text):
    device, indexes = text.split(":")
    first, last = indexes.split("-")
    return int(device), int(first), int(last)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", action="store_true")
    parser.add_argument("--least", type=int, default=1)
    parser.add_argument("--workdir")
    parser.add_argument("--stray")
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--statuses", type=status_range)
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
        skipped = [os.path.join(args.workdir, "traces", name + ".trace") for name in args.skip]
        traces = [path for path in sorted(glob.glob(os.path.join(args.workdir, "traces", "*.trace")))
                  if path not in skipped]
        if args.stray:
            stray = os.path.join(args.workdir, "traces", args.stray + ".trace")
            traces = [path for path in traces if path != stray]
            found = totals_of([stray], args.statuses)
            if found["early"] + found["stopped"] == 0 or (args.statuses and found["statuses"] == 0):
                print(f"{stray}: no tick the clock could not give, or no status out of the range")
                return 1
    totals = totals_of(traces, args.statuses)
    if args.count:
        return 0
    return 1 if totals["early"] or totals["stopped"] or totals["statuses"] or totals["ticks"] < args.least else 0


if __name__ == "__main__":
    sys.exit(main())
