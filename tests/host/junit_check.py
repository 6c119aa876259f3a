"""Runs a mivo_host command that writes a JUnit report and reads the report
back with an XML parser: it must be well formed, have one testsuite whose
counts agree with its testcases, and hold what the test expects.

  junit_check.py --workdir DIR --xml FILE --code N [--tests N] [--failed NAME=REGEX]...
                 [--skipped NAME]... [--passed NAME]... [--property NAME=PROPERTY]...
                 [--text NAME=TEXT]... [--output NAME=TEXT]... -- COMMAND...

--failed: the testcase NAME has a failure whose message matches REGEX (and
a type and a text); --property: the testcase has the property (its value a
file that exists, taken from DIR); --text: its failure's text holds TEXT,
in which {U+XXXX} stands for that character; --output: its system-out holds
TEXT.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def split_pairs(pairs):
    return [tuple(pair.split("=", 1)) for pair in pairs]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--xml", required=True)
    parser.add_argument("--code", type=int, required=True)
    parser.add_argument("--tests", type=int)
    parser.add_argument("--failed", action="append", default=[])
    parser.add_argument("--skipped", action="append", default=[])
    parser.add_argument("--passed", action="append", default=[])
    parser.add_argument("--property", action="append", default=[])
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--output", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = [each for each in args.command if each != "--"] if args.command[:1] == ["--"] else args.command
    command = [each for each in command if each != ""]

    shutil.rmtree(args.workdir, ignore_errors=True)
    os.makedirs(args.workdir)
    run = subprocess.run(command, cwd=args.workdir, capture_output=True, timeout=280)
    problems = []
    if run.returncode != args.code:
        problems.append(f"exit code {run.returncode}, expected {args.code}")
    try:
        suite = ElementTree.parse(os.path.join(args.workdir, args.xml)).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        sys.exit(f"the JUnit report cannot be read: {error}")

    cases = {}
    for case in suite.findall("testcase"):
        cases.setdefault(case.get("name"), case)
        for attribute in ("name", "classname", "time"):
            if case.get(attribute) is None:
                problems.append(f"a testcase without {attribute}")
    counted = {"failures": len(suite.findall("testcase/failure")), "skipped": len(suite.findall("testcase/skipped")),
               "tests": len(suite.findall("testcase"))}
    if suite.tag != "testsuite":
        problems.append(f"the root is {suite.tag}, not testsuite")
    for name, count in counted.items():
        if suite.get(name) != str(count):
            problems.append(f"testsuite {name}={suite.get(name)}, but {count} are there")
    if args.tests is not None and counted["tests"] != args.tests:
        problems.append(f"{counted['tests']} testcases, expected {args.tests}")

    def case_of(name):
        if name not in cases:
            problems.append(f"no testcase {name}")
        return cases.get(name)

    for name, pattern in split_pairs(args.failed):
        case = case_of(name)
        failure = case.find("failure") if case is not None else None
        if case is not None and failure is None:
            problems.append(f"{name} has no failure")
        elif failure is not None:
            if not re.search(pattern, failure.get("message", "")):
                problems.append(f"{name}'s failure message {failure.get('message')!r} does not match {pattern!r}")
            if not failure.get("type") or not (failure.text or "").strip():
                problems.append(f"{name}'s failure has no type or no text")
    for name in args.skipped:
        case = case_of(name)
        if case is not None and case.find("skipped") is None:
            problems.append(f"{name} is not skipped")
    for name in args.passed:
        case = case_of(name)
        if case is not None and (case.find("failure") is not None or case.find("skipped") is not None):
            problems.append(f"{name} did not pass")
    for name, wanted in split_pairs(args.property):
        case = case_of(name)
        found = case.find(f"properties/property[@name='{wanted}']") if case is not None else None
        if case is not None and found is None:
            problems.append(f"{name} has no property {wanted}")
        elif found is not None and not os.path.isfile(os.path.join(args.workdir, found.get("value"))):
            problems.append(f"{name}'s {wanted} {found.get('value')} is no file")
    for name, text in split_pairs(args.text):
        case = case_of(name)
        failure = case.find("failure") if case is not None else None
        wanted = re.sub(r"\{U\+([0-9A-Fa-f]{4})\}", lambda m: chr(int(m.group(1), 16)), text)
        if case is not None and (failure is None or wanted not in (failure.text or "")):
            problems.append(f"{name}'s failure text does not hold {wanted!r}")

    for name, text in split_pairs(args.output):
        case = case_of(name)
        output = case.find("system-out") if case is not None else None
        if case is not None and (output is None or text not in (output.text or "")):
            problems.append(f"{name}'s system-out does not hold {text!r}")

    if problems:
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
