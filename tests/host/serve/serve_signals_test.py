"""`mivo_host serve` when the module ends the process by a signal (the
hostile modules of tests/host/hostile/signals.cmake): a stack overflow on the
session's thread, a crash, an exit or a SIGTERM in a thread the module
started 300 ms after its call returned, SIGALRM raised or sent by alarm(1), a reset of
SIGSEGV before a crash, a SIGTERM raised or sent to its own process. Each is
the module's end: exit code 2, one line naming the reproducer, the page told,
and a reproducer that `play` fails too; a SIGTERM from outside still ends
serve as asked (exit code 0).

usage: serve_signals_test.py MIVO_HOST WORK_DIR TAVRIN NAME=MODULE..."""
import os
import subprocess
import sys
import tempfile
import unittest

from serve_support import EMULATOR, ended_by_a_press, host_command, served

HOST, WORK, TAVRIN = sys.argv[1:4]
MODULES = dict(each.split("=", 1) for each in sys.argv[4:])


def play(module, scenario, cwd):
    return subprocess.run(host_command(HOST, "play", "--trace=none", module, scenario), capture_output=True,
                          text=True, timeout=60, cwd=cwd)

IN_PRESS = r"during code 2 \(button event\) into panel #1"
AFTER_CALL = r"\d+ ms after its last call into panel #1 during the host's loop"
CRASH = r"\((signal 11|exception 0xC0000005)\)"
OVERFLOW = r"\((signal 11|exception 0xC00000FD)\)"
# name: (the words of serve's line, the words of play on the reproducer)
CASES = {
    "stack_overflow": ("the module crashed " + OVERFLOW + " " + IN_PRESS, "the module crashed " + OVERFLOW),
    "thread_crash": ("a thread of the module crashed " + CRASH + " " + AFTER_CALL,
                     "a thread of the module crashed " + CRASH),
    "thread_exit": (r"a thread of the module ended the process with exit( code 3)? " + AFTER_CALL,
                    r"a thread of the module ended the process with exit"),
    "raise_sigalrm": (r"the module ended the process with signal 14 \(SIGALRM\) " + IN_PRESS,
                      r"the module ended the process with signal 14 \(SIGALRM\) " + IN_PRESS),
    "alarm": (r"the module ended the process with signal 14 \(SIGALRM\) " + AFTER_CALL,
              r"the module ended the process with signal 14 \(SIGALRM\)"),
    "default_segv": ("the module crashed " + CRASH + " " + IN_PRESS, "the module crashed " + CRASH + " " + IN_PRESS),
    "raise_sigterm": (r"the module ended the process with signal 15 \(SIGTERM\) " + IN_PRESS,
                      r"the module ended the process with signal 15 \(SIGTERM\) " + IN_PRESS),
    # (sent to the process, it may be taken by another thread as the call returns, or after)
    "kill_term": (r"the module ended the process with signal 15 \(SIGTERM\) [^\n]*(during|after)[^\n]*",
                  r"the module ended the process with signal 15 \(SIGTERM\) " + IN_PRESS),
    "thread_term": (r"a thread of the module ended the process with signal 15 \(SIGTERM\) " + AFTER_CALL,
                    r"a thread of the module ended the process with signal 15 \(SIGTERM\)"),
}


class module_signal(unittest.TestCase):
    def test_each_is_the_modules_end_told_on_the_page_with_a_reproducer(self):
        for name, (words, replayed) in CASES.items():
            if name not in MODULES:
                continue
            module = MODULES[name]
            with self.subTest(module=name):
                folder = tempfile.mkdtemp(dir=WORK)
                code, err, feed = ended_by_a_press(HOST, module, folder)
                self.assertEqual(code, 2, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertRegex(err, "^mivo_host: " + words +
                                 r" at mivo_host-failures/serve-\d{8}-\d{6}-\d+\.scenario:\d+\n$")
                self.assertIsNotNone(feed.ended, "no ended event on the page's feed")
                self.assertRegex(feed.ended["what"], "^" + words)
                self.assertEqual(feed.ended["step"], "press 1 Sources index=1")
                played = play(module, os.path.join(folder, feed.ended["recording"]), cwd=folder)
                self.assertEqual(played.returncode, 2, played.stderr)
                self.assertRegex(played.stderr, "mivo_host: " + replayed)

    @unittest.skipIf(EMULATOR, "wine ends the process at once on SIGTERM")
    def test_a_sigterm_from_outside_still_ends_serve_as_asked(self):
        server = served(HOST, TAVRIN)
        status, _ = server.act("press", {"panel": "1", "control": "Sources", "command": "index=1"})
        self.assertEqual(status, 200)
        code, _, err = server.end()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
