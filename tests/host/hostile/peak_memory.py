"""Runs a command and checks that it passed (exit code 0, its output
matching a pattern) within a bound on memory: the peak resident size of the
largest process it made, or it, read from the system's accounting of the
processes ended (the case children of a check included).

usage: peak_memory.py MOST_MIB PATTERN COMMAND..."""
import re
import resource
import subprocess
import sys

most_mib, pattern, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
ran = subprocess.run(command, capture_output=True, text=True, timeout=240)
output = ran.stdout + ran.stderr
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024  # KiB on Linux
print("peak resident size: %d MiB (at most %d)" % (peak_mib, most_mib))
failed = []
if ran.returncode != 0:
    failed.append("exit code %d, expected 0" % ran.returncode)
if not re.search(pattern, output):
    failed.append("output does not match: " + pattern)
if peak_mib > most_mib:
    failed.append("peak resident size %d MiB, at most %d expected" % (peak_mib, most_mib))
if failed:
    print("\n".join(failed) + "\noutput:\n" + output[:4000])
    sys.exit(1)
