"""`mivo_host serve`'s reloads release the build before: a few hundred reloads
leave serve's mappings and resident size where they were and no copy of the
module in the temporary folder (natively: /proc and TMPDIR); a module file
cut short is refused on a reload with the words of the whole-file check, its
copy removed; and `--watch` loads a module written slowly in pieces only once
it is whole.

usage: serve_reload_test.py MIVO_HOST TAVRIN WORK_DIR"""
import os
import shutil
import sys
import tempfile
import time
import unittest

from serve_support import EMULATOR, served, wait_for

HOST, TAVRIN, WORK = sys.argv[1:4]
NATIVE = not EMULATOR
# A sanitizer's allocator holds what is freed for a while: the resident size is not a measure there.
SANITIZED = os.environ.get("MIVO_SERVE_SANITIZED") == "1"
LAYOUTS = os.path.dirname(TAVRIN)
EXTENSION = os.path.splitext(TAVRIN)[1]


def mappings(pid):
    with open("/proc/%d/maps" % pid) as f:
        return f.readlines()


def module_mappings(lines, folder):
    """The mappings of a module copy made in `folder`, removed from it or not."""
    return [line for line in lines if folder + os.sep in line]


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def module_copies(folder):
    """The copies of the module serve made in `folder` (its recording lives there too while it runs)."""
    return [name for name in os.listdir(folder) if name.startswith("panel")]


class reloads(unittest.TestCase):
    """The module is a copy of Tavrin in a folder of its own; natively serve's temporary folder is one of the test's."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(dir=WORK)
        self.temp = os.path.join(self.folder, "temp")
        os.mkdir(self.temp)
        self.module = os.path.join(self.folder, "panel" + EXTENSION)
        shutil.copy(TAVRIN, self.module)
        if TAVRIN.endswith(".dll"):
            shutil.copy(os.path.join(LAYOUTS, "mivo_string.dll"), self.folder)
        if NATIVE:  # under the emulator TMPDIR is the emulator's own (its server's folder)
            os.environ["TMPDIR"] = self.temp

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def serve(self, *options):
        return served(HOST, self.module, "--layouts=" + LAYOUTS, *options)

    def reload(self, server, times):
        for _ in range(times):
            self.assertEqual(server.act("reload", {}), (200, "{}"))

    def test_reloads_release_the_build_before_and_a_module_file_cut_short_is_refused(self):
        server = self.serve()
        # Natively a few hundred, measured after the first few (the allocator's own first growth);
        # under the emulator fewer, for the reloads alone.
        self.reload(server, 20 if NATIVE else 5)
        if NATIVE:
            maps_before, resident_before = mappings(server.process.pid), resident_kib(server.process.pid)
        self.reload(server, 300 if NATIVE else 20)
        state = server.state()
        self.assertEqual((state["reloads"], state["alive"]), (320 if NATIVE else 25, True))
        if NATIVE:
            maps_after, resident_after = mappings(server.process.pid), resident_kib(server.process.pid)
            copies_before, copies_after = (len(module_mappings(maps, self.temp)) for maps in (maps_before, maps_after))
            print("mappings %d -> %d (of module copies %d -> %d), resident %d KiB -> %d KiB over 300 reloads"
                  % (len(maps_before), len(maps_after), copies_before, copies_after, resident_before, resident_after))
            # Each build kept would add a mapping per segment of its copy and tens of KiB.
            self.assertLessEqual(copies_after, copies_before)
            if not SANITIZED:  # the sanitizer's allocator maps more of its own as it goes
                self.assertLessEqual(len(maps_after), len(maps_before) + 10)
                self.assertLess(resident_after, resident_before + 4096)
            self.assertEqual(module_copies(self.temp), [])
        # A file cut short: refused with the check's words, its copy removed, the last build going on.
        with open(TAVRIN, "rb") as whole:
            start = whole.read(20000)
        with open(self.module, "wb") as cut:
            cut.write(start)
        status, text = server.act("reload", {})
        self.assertEqual(status, 400)
        self.assertIn("cannot reload the module: %s: the module file is cut short (20000 bytes; its segments need "
                      % self.module, text)
        state = server.state()
        self.assertEqual((state["reloads"], state["alive"]), (320 if NATIVE else 25, True))
        if NATIVE:
            self.assertEqual(module_copies(self.temp), [])
        code, _, err = server.end()
        self.assertEqual(code, 0, err)

    def test_watch_loads_a_module_written_slowly_only_once_it_is_whole(self):
        server = self.serve("--watch")
        with open(TAVRIN, "rb") as source:
            whole = source.read()
        pieces = 4
        step = len(whole) // pieces + 1
        with open(self.module, "r+b") as target:  # written over in place, a piece at a time
            target.truncate(0)
            for at in range(0, len(whole), step):
                target.write(whole[at:at + step])
                target.flush()
                if at + step < len(whole):
                    time.sleep(0.5)  # more than two looks of the watch
                    self.assertEqual(server.state()["reloads"], 0, "a partial copy was loaded")
        self.assertTrue(wait_for(lambda: server.state()["reloads"] == 1), "the whole file was not loaded")
        self.assertIn(", %d bytes" % len(whole), server.state()["build"])
        code, _, err = server.end()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
