"""The files mivo_host writes: reproducers of two checks in one folder, the
paths after a module changed the working directory, and check interrupted
by Ctrl-C (SIGINT) or SIGTERM.

usage: files_test.py MIVO_HOST WORK_DIR ELSEWHERE BREACHING OTHER_BREACHING HANGING CHDIR CHDIR_CRASH [TEST...]
(TEST: a class or a test of this file, as unittest names it; all when none is named)"""
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HOST, WORK, ELSEWHERE, BREACHING, OTHER_BREACHING, HANGING, CHDIR, CHDIR_CRASH = sys.argv[1:9]
EMULATOR = shlex.split(os.environ.get("MIVO_HOST_EMULATOR", ""))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serve"))
from serve_support import served  # noqa: E402

# A bound on every wait of these tests (never a timing asserted).
PATIENCE = 60


def host(*arguments, cwd):
    return subprocess.run([*EMULATOR, HOST, *arguments], capture_output=True, text=True, errors="replace",
                          timeout=PATIENCE, cwd=cwd)


def fresh_folder():
    return tempfile.mkdtemp(dir=WORK)


def files_in(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class two_checks_in_one_folder(unittest.TestCase):
    def test_each_keeps_its_reproducer_and_names_it_and_a_rerun_takes_its_own_again(self):
        folder = fresh_folder()
        reports = {}
        for module, name in [(BREACHING, "first"), (OTHER_BREACHING, "other"), (BREACHING, "first again")]:
            done = host("check", "--case=random-1", "--events=40", "--shrink-replays=1",
                        "--report=%s.json" % name.split()[0], module, cwd=folder)
            self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
            shown = re.search(r"reproducer: (\S+) \(", done.stdout)
            self.assertIsNotNone(shown, done.stdout)
            with open(os.path.join(folder, name.split()[0] + ".json")) as f:
                reports[name] = json.load(f)["cases"][0]["reproducer"]["path"]
            self.assertEqual(reports[name], shown.group(1), "the report and the console name the file written")
            with open(os.path.join(folder, shown.group(1))) as f:
                text = f.read()
            self.assertIn("of the check case random-1 of " + module + "\n", text)
            # The Replay line names the file from the root, to run from any folder.
            self.assertRegex(text, r"Replay: [^\n]* \S*/" + re.escape(shown.group(1)) + "\n")
        self.assertEqual(reports["first"], "mivo_host-failures/random-1.scenario")
        self.assertEqual(reports["other"], "mivo_host-failures/random-1-2.scenario")
        self.assertEqual(reports["first again"], reports["first"], "a rerun replaces its own reproducer")
        self.assertEqual(files_in(os.path.join(folder, "mivo_host-failures")),
                         ["random-1-2.scenario", "random-1.scenario"], "no trial file is left")


class a_module_that_changes_the_working_directory(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(ELSEWHERE, ignore_errors=True)
        os.makedirs(ELSEWHERE)

    def test_serve_names_a_reproducer_that_exists_where_it_started(self):
        folder = fresh_folder()
        server = served(HOST, CHDIR_CRASH, cwd=folder)
        server.act_nowait("press", {"panel": "1", "control": "Sources", "command": "index=1"})
        code, _, err = server.end(wait_only=True)
        self.assertEqual(code, 2, err)
        place = re.search(r" at (mivo_host-failures/serve-[^\s:]+\.scenario):\d+\n$", err)
        self.assertIsNotNone(place, err)
        self.assertTrue(os.path.isfile(os.path.join(folder, place.group(1))), err)
        self.assertEqual(files_in(ELSEWHERE), [], "nothing is written where the module went")

    def test_play_opens_its_scenarios_and_writes_its_reports_where_they_were_named(self):
        # The reports of a run that ends well, and natively of one the module's crash ends (written on the
        # crash path; under wine a crash takes seconds, and serve's case covers the crash path there).
        for module, code in [(CHDIR, 0)] + ([] if EMULATOR else [(CHDIR_CRASH, 2)]):
            with self.subTest(module=os.path.basename(module)):
                folder = fresh_folder()
                for name in ("first.scenario", "second.scenario"):
                    with open(os.path.join(folder, name), "w") as f:
                        f.write("start\npick 1 Sources 3\n")
                done = host("play", "--trace=none", "--report=played.json", "--junit=played.xml", module,
                            "first.scenario", "second.scenario", cwd=folder)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertNotIn("cannot open", done.stderr)
                if code == 0:
                    self.assertIn("second.scenario: 0 of 0 expectations met", done.stderr)
                self.assertEqual(files_in(folder), ["first.scenario", "played.json", "played.xml", "second.scenario"])
                self.assertEqual(files_in(ELSEWHERE), [])


def children_of(pid):
    """The processes `pid` started (natively, from /proc), each a number."""
    found = []
    for task in files_in("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(each) for each in f.read().split()]
        except OSError:
            pass
    return found


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def wait_for(condition, what):
    waited_until = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > waited_until:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.02)


class an_interrupted_check(unittest.TestCase):
    def start(self, folder, *options):
        return subprocess.Popen([*EMULATOR, HOST, "check", "--events=40", "--report=report.json", "--junit=junit.xml",
                                 *options, HANGING], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    @unittest.skipIf(EMULATOR, "natively only: the case's children are looked for in /proc")
    def test_ctrl_c_once_a_case_runs_ends_the_children_and_writes_the_reports_marked_interrupted(self):
        for jobs in ("1", "3"):
            with self.subTest(jobs=jobs):
                folder = fresh_folder()
                check = self.start(folder, "--jobs=" + jobs)
                wait_for(lambda: children_of(check.pid), "a case's child")
                started = children_of(check.pid)
                check.send_signal(signal.SIGINT)
                out, err = check.communicate(timeout=PATIENCE)
                self.assertEqual(check.returncode, 130, out + err)
                self.assertRegex(out, r"\ninterrupted by Ctrl-C \(SIGINT\): \d+ of 13 cases run\n$")
                self.assertEqual([each for each in started if alive(each)], [], "a case's child outlived check")
                with open(os.path.join(folder, "report.json")) as f:
                    report = json.load(f)
                self.assertTrue(report["interrupted"])
                self.assertEqual(report["not_run"] + len(report["cases"]), 13)
                with open(os.path.join(folder, "junit.xml")) as f:
                    self.assertIn('message="not run: check was interrupted by Ctrl-C (SIGINT)"', f.read())
                left = [each for each in files_in(os.path.join(folder, "mivo_host-failures")) if ".trial-" in each]
                self.assertEqual(left, [])

    def test_an_interruption_while_shrinking_keeps_the_reproducer_found_so_far_and_no_trial_file(self):
        # Under wine a SIGINT is the console's Ctrl-C, and wine ends the process itself on SIGTERM. While the
        # first check shrinks, a second check of the same module in the same folder keeps a file of its own.
        ends = [(signal.SIGINT, 130, "Ctrl-C (SIGINT)")] + ([] if EMULATOR else [(signal.SIGTERM, 2, "SIGTERM")])
        for number, code, words in ends:
            with self.subTest(signal=words):
                folder = fresh_folder()
                failures = os.path.join(folder, "mivo_host-failures")
                check = self.start(folder, "--case=random-1", "--jobs=1")
                wait_for(lambda: any(".trial-" in each for each in files_in(failures)), "a replay while shrinking")
                second = None
                if number == signal.SIGINT:  # it hangs after 100 ms a call: done while the first still shrinks
                    second = host("check", "--case=random-1", "--events=40", "--call-timeout=100",
                                  "--shrink-replays=1", HANGING, cwd=folder)
                    second = second if check.poll() is None else None  # else the first ended before it took its file
                check.send_signal(number)
                out, err = check.communicate(timeout=PATIENCE)
                self.assertEqual(check.returncode, code, out + err)
                self.assertIn("\ninterrupted by %s: 1 of 1 case run\n" % words, out)
                self.assertRegex(out, r"reproducer: mivo_host-failures/random-1\.scenario \(\d+ of \d+ steps; not "
                                      r"shrunk[^\n]*: check was interrupted")
                with open(os.path.join(folder, "report.json")) as f:
                    self.assertTrue(json.load(f)["cases"][0]["reproducer"]["interrupted"])
                if second is not None:
                    self.assertIn("reproducer: mivo_host-failures/random-1-2.scenario (", second.stdout)
                    self.assertEqual(files_in(failures), ["random-1-2.scenario", "random-1.scenario"])
                else:
                    self.assertEqual([each for each in files_in(failures) if ".trial-" in each], [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[9:], verbosity=2)
