"""Runs a mivo_host check command once with --jobs=1 and once with many jobs,
each in the same folder made afresh (the reproducers' Replay lines name it),
and fails unless both printed the same, byte for
byte, and wrote the same report (its times aside) and the same files.

  same_output.py --workdir DIR --jobs N -- COMMAND...   (COMMAND writes report.json)
"""
import argparse
import json
import os
import shutil
import subprocess
import sys


def without_times(value):
    if isinstance(value, dict):
        return {key: without_times(item) for key, item in value.items() if "seconds" not in key}
    if isinstance(value, list):
        return [without_times(item) for item in value]
    return value


def files_under(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if name != "report.json":
                with open(path, "rb") as file:
                    found[os.path.relpath(path, folder)] = file.read()
    return found


def run(command, folder, jobs):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    done = subprocess.run(command + [f"--jobs={jobs}"], cwd=folder, capture_output=True, timeout=280)
    with open(os.path.join(folder, "report.json"), encoding="utf-8") as file:
        report = without_times(json.load(file))
    return done.returncode, done.stdout + done.stderr, report, files_under(folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--jobs", type=int, required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = [each for each in args.command if each not in ("--", "")]
    one = run(command, os.path.join(args.workdir, "run"), 1)
    many = run(command, os.path.join(args.workdir, "run"), args.jobs)
    problems = [what for what, a, b in zip(("exit code", "output", "report", "files"), one, many) if a != b]
    if problems:
        print("--jobs=1:\n" + one[1].decode(errors="replace"))
        print(f"--jobs={args.jobs}:\n" + many[1].decode(errors="replace"))
        sys.exit(f"--jobs={args.jobs} differs from --jobs=1 in: " + ", ".join(problems))


if __name__ == "__main__":
    main()
